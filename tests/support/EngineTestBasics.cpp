/*
 * Installs renamed copies of free fonts into the running test process, and repeats the
 * executable's own suite in a child process that is told to do without the engine. Parent and
 * child share one signal, the environment variable QMD_TEST_ENGINE: the parent sets it to
 * "absent", and the child reads it back to choose its behaviour. The child's merged output is then
 * reduced to its failures and quoted in the calling test. Missing source fonts should be asked for
 * before installing, since installing reports an unreadable file as a test failure.
 */
#include "support/EngineTestBasics.h"

#include "support/FixturePdfs.h"
#include "support/HandWrittenPdf.h"
#include "support/SystemFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QFontDatabase>

namespace qmd::test {

std::map<QString, QString> installStandInFonts(std::span<const StandInFont> fonts, const QString &folder)
{
    std::map<QString, QString> paths;
    for (const StandInFont &font : fonts) {
        QFile source(systemFilePath(QLatin1String(font.source)));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
        // to return the map.
        EXPECT_TRUE(source.open(QIODevice::ReadOnly)) << qPrintable(source.fileName());
        const QString path = folder + QLatin1Char('/') + QLatin1String(font.fileName);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
        out.write(renamedTrueTypeFont(source.readAll(), QLatin1String(font.family), QLatin1String(font.style),
                                      QLatin1String(font.postScriptName)));
        // Closing flushes the file; the font database opens it by path on the next line and could
        // otherwise read a truncated font.
        out.close();
        EXPECT_GE(QFontDatabase::addApplicationFont(path), 0) << qPrintable(path);
        paths[QLatin1String(font.fileName)] = path;
    }
    return paths;
}

QString missingStandInSources(std::span<const StandInFont> fonts)
{
    QStringList keys;
    for (const StandInFont &font : fonts)
        keys << QLatin1String(font.source);
    return missingSystemFiles(keys);
}

bool engineIsAbsentInThisRun()
{
    return qEnvironmentVariable("QMD_TEST_ENGINE") == QLatin1String("absent");
}

QString missingEngineLibrary()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/no-engine-here/libpdfium.so");
}

namespace {

// What the child run reports of its failures: the output of every test that neither passed
// nor skipped (one the child died in included) and what it printed outside its tests.
// GoogleTest's skip lines are left out, so nothing in the failure this puts in the calling
// test reads as a skip.
QByteArray failuresOf(const QByteArray &output)
{
    QByteArray kept;
    QByteArray test; // the lines of the test that is running
    bool inTest = false;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("[ RUN      ]")) {
            inTest = true;
            test = line + '\n';
        } else if (inTest) {
            // The verdict comes on a test's last line, so its output waits here until it is kept
            // or thrown away.
            test += line + '\n';
            if (line.startsWith("[       OK ]") || line.startsWith("[  SKIPPED ]") || line.startsWith("[  FAILED  ]")) {
                if (line.startsWith("[  FAILED  ]"))
                    kept += test;
                inTest = false;
                test.clear();
            }
        } else if (!line.startsWith("[  SKIPPED ]")) {
            kept += line + '\n';
        }
    }
    // If the child died inside a test, no verdict line came and `test` still holds that test's
    // output; otherwise it is empty.
    return kept + test;
}

} // namespace

void runSuiteWithoutEngine(const QString &filter)
{
    // Keeps the child from starting a child of its own when `filter` selects the calling test.
    if (engineIsAbsentInThisRun())
        GTEST_SKIP() << "already the run without engine";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QMD_TEST_ENGINE"), QStringLiteral("absent"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    ASSERT_TRUE(child.waitForStarted());
    const bool finished = child.waitForFinished(540000);
    // Read before the assertions, so that a run stopped by the nine-minute limit still shows what
    // it printed.
    const QByteArray failures = failuresOf(child.readAll());
    ASSERT_TRUE(finished) << "the run without engine did not finish:\n" << failures.constData();
    // Checked before the exit code, which means nothing after a crash.
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << "the run without engine crashed:\n" << failures.constData();
    // A run whose every test skipped checked nothing: that fails here too.
    ASSERT_NE(child.exitCode(), QMD_SKIPPED_EXIT_CODE) << "no test of the run without engine ran to its end ("
                                                       << filter.toStdString() << ")";
    EXPECT_EQ(child.exitCode(), 0) << "the run without engine failed:\n" << failures.constData();
}

bool machineHasFontFamily(const QString &family)
{
    // fc-list prints nothing for an unknown family, so the output decides; without the tool the
    // answer is false.
    const ToolResult result = runTool(QStringLiteral("fc-list"), {QStringLiteral(":family=") + family, "family"});
    return result.available && !result.output.trimmed().isEmpty();
}

} // namespace qmd::test
