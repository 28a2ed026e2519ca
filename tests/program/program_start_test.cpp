// The installed program started as the desktop starts it, offscreen, with its start-up
// moments printed (QMD_STARTUP_TIMES: it quits once a page is painted): the file given on
// the command line is opened and painted, a second launch hands its file to the first, and the
// libraries of features used later are not loaded on the way to the first paint.
#include "support/SharedFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The moments the program printed, in order ("main", "opened", "painted").
QStringList moments(const QByteArray &errorOutput)
{
    QStringList out;
    for (const QByteArray &line : errorOutput.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2 && !words[0].isEmpty() && words[1].toLongLong() > 0)
            out << QString::fromUtf8(words[0]);
    }
    return out;
}

class ProgramStart : public ::testing::Test {
protected:
    // A launch of the staged program in a home and a runtime folder of this test's own.
    void launch(QProcess &process, const QStringList &arguments, bool printMoments,
                const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(extra);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.remove(QStringLiteral("QMD_STARTUP_TIMES"));
        if (printMoments)
            environment.insert(QStringLiteral("QMD_STARTUP_TIMES"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QMD_STAGED_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForStarted()) << QMD_STAGED_PROGRAM << ": " << process.errorString().toStdString();
    }
    static void expectQuitAlone(QProcess &process)
    {
        ASSERT_TRUE(process.waitForFinished(120000)) << "still running";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAllStandardError().toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    QTemporaryDir home;
    QTemporaryDir runtime;
    const QString file = qmd::test::validFixture(QStringLiteral("11-pages-with-labels.pdf"));
};

} // namespace

TEST_F(ProgramStart, OpensAndPaintsTheFileItIsGiven)
{
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    QProcess program;
    // A path relative to where it starts, as a shell passes it.
    program.setWorkingDirectory(QFileInfo(file).absolutePath());
    launch(program, {QFileInfo(file).fileName()}, true);
    expectQuitAlone(program);
    EXPECT_EQ(moments(program.readAllStandardError()), (QStringList{"main", "opened", "painted"}));
}

TEST_F(ProgramStart, ASecondLaunchHandsItsFileToTheFirst)
{
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    // The first instance starts on its start screen: nothing painted, so it keeps running.
    QProcess first;
    launch(first, {}, true);
    const QString socket = QDir(runtime.path()).filePath(QStringLiteral("quillmarkdesk.socket"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket) || first.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    // The second hands the file over and ends at once; the first opens and paints it.
    QProcess second;
    launch(second, {file}, true);
    expectQuitAlone(second);
    EXPECT_EQ(moments(second.readAllStandardError()), QStringList{"main"}) << "the second launch opened nothing itself";
    expectQuitAlone(first);
    EXPECT_EQ(moments(first.readAllStandardError()), (QStringList{"main", "opened", "painted"}));
}

TEST_F(ProgramStart, TheFirstPaintLoadsNoLibraryOfAFeatureUsedLater)
{
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    QProcess program;
    // The dynamic loader names each library it maps ("file=NAME [0];  needed by…" or
    // "…dynamically loaded by…") on the same standard error as the program's moments.
    QProcessEnvironment loaderReport;
    loaderReport.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    launch(program, {file}, true, loaderReport);
    expectQuitAlone(program);
    const QString output = QString::fromLocal8Bit(program.readAllStandardError());
    const qsizetype painted = output.indexOf(QRegularExpression(QStringLiteral("^painted \\d+$"), QRegularExpression::MultilineOption));
    ASSERT_GT(painted, 0) << "the program did not report its first paint";
    const QString untilPainted = output.left(painted);
    ASSERT_TRUE(untilPainted.contains(QStringLiteral("file=libQt6Core.so.6"))) << "the loader did not report its libraries";
    for (const char *library : {"libtesseract.so", "libheif.so", "libflite", "libpulse-simple.so", "libpulse.so"})
        EXPECT_FALSE(untilPainted.contains(QStringLiteral("file=") + QString::fromLatin1(library)))
            << library << " was loaded before the first page was painted";
}
