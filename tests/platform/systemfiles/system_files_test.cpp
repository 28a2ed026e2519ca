// The list of files the program and the tests open outside the repository is the contract a
// fresh machine is built from: every file is there, comes from the package the list names,
// and that package is one the bootstrap installs. When a file is missing this is the test that
// fails, naming the file and its package; the suites that need it skip with the same words.
#include "support/FixturePdfs.h"
#include "support/TestPaths.h"
#include "support/SystemFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace qmd::test;

namespace {

// Packages dpkg names as owners of a path ("pkg:arch, other: /path"); diversions left out.
QSet<QString> owners(const QByteArray &dpkgOutput)
{
    QSet<QString> out;
    for (const QByteArray &line : dpkgOutput.split('\n')) {
        if (line.startsWith("diversion by") || !line.contains(": "))
            continue;
        for (const QByteArray &owner : line.left(line.indexOf(": ")).split(','))
            out.insert(QString::fromUtf8(owner.trimmed().split(':').first()));
    }
    return out;
}

QStringList bootstrapPackages()
{
    QProcess bootstrap;
    bootstrap.start(QStringLiteral(QMD_SOURCE_TREE "/scripts/bootstrap"), {QStringLiteral("--packages")});
    if (!bootstrap.waitForFinished(60000) || bootstrap.exitCode() != 0)
        return {};
    return QString::fromUtf8(bootstrap.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(SystemFiles, EveryListedFileIsOnTheMachineFromItsPackage)
{
    const QList<SystemFile> files = systemFiles();
    ASSERT_FALSE(files.isEmpty()) << "scripts/system-files could not be read";
    for (const SystemFile &file : files) {
        SCOPED_TRACE(file.key.toStdString());
        if (!QFileInfo::exists(file.path)) {
            ADD_FAILURE() << "not on this machine: " << missingSystemFiles({file.key}).toStdString()
                          << "; scripts/bootstrap installs it";
            continue;
        }
        const ToolResult owner = runTool(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), file.path});
        EXPECT_EQ(owner.exitCode, 0) << owner.output.constData();
        EXPECT_TRUE(owners(owner.output).contains(file.package))
            << file.path.toStdString() << " comes from " << owner.output.constData() << ", not from "
            << file.package.toStdString();
    }
}

TEST(SystemFiles, KeysAreUnique)
{
    QSet<QString> keys;
    for (const SystemFile &file : systemFiles()) {
        EXPECT_FALSE(keys.contains(file.key)) << "listed twice: " << file.key.toStdString();
        keys.insert(file.key);
    }
}

TEST(SystemFiles, TheBootstrapInstallsEveryListedPackage)
{
    const QStringList installed = bootstrapPackages();
    ASSERT_FALSE(installed.isEmpty()) << "scripts/bootstrap --packages printed nothing";
    for (const SystemFile &file : systemFiles())
        EXPECT_TRUE(installed.contains(file.package)) << file.package.toStdString() << " (for " << file.path.toStdString()
                                                      << ") is not installed by scripts/bootstrap";
}

TEST(SystemFiles, FontconfigKnowsEveryListedFont)
{
    // The program finds its fonts through fontconfig, never by path: a listed font it can't
    // see there would be as good as missing.
    const ToolResult fonts = runTool(QStringLiteral("fc-list"), {QStringLiteral("--format=%{file}\\n")});
    ASSERT_EQ(fonts.exitCode, 0) << fonts.output.constData();
    const QSet<QString> known = [&] {
        QSet<QString> out;
        for (const QByteArray &line : fonts.output.split('\n'))
            out.insert(QFileInfo(QString::fromUtf8(line)).canonicalFilePath());
        return out;
    }();
    int listedFonts = 0;
    for (const SystemFile &file : systemFiles()) {
        if (!file.path.endsWith(QStringLiteral(".ttf")) && !file.path.endsWith(QStringLiteral(".otf")))
            continue;
        ++listedFonts;
        EXPECT_TRUE(known.contains(QFileInfo(file.path).canonicalFilePath())) << file.path.toStdString();
    }
    EXPECT_GT(listedFonts, 0);
}

TEST(SystemFiles, FontconfigOffersTheTestsOnlyTheListedFonts)
{
    // A font the machine has besides the listed ones (here one in the user's font folder,
    // which fontconfig reads) is not offered to the tests or the tools they run.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("fonts")));
    ASSERT_TRUE(QFile::copy(systemFilePath(QStringLiteral("dejavu-serif")), home.filePath(QStringLiteral("fonts/extra.ttf"))));
    const QByteArray dataHomeBefore = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHomeBefore); });
    const ToolResult fonts = runTool(QStringLiteral("fc-list"), {QStringLiteral("--format=%{file}\\n")});
    ASSERT_EQ(fonts.exitCode, 0) << fonts.output.constData();

    QSet<QString> listed;
    for (const SystemFile &file : systemFiles())
        listed.insert(QFileInfo(file.path).canonicalFilePath());
    int offered = 0;
    for (const QByteArray &line : fonts.output.split('\n')) {
        if (line.isEmpty())
            continue;
        ++offered;
        EXPECT_TRUE(listed.contains(QFileInfo(QString::fromUtf8(line)).canonicalFilePath())) << line.constData();
    }
    EXPECT_GT(offered, 0);
}

TEST(SystemFiles, NoSourceNamesASystemPathOfItsOwn)
{
    // Every system path stands in the list; code and tests take it from there.
    const QRegularExpression systemPath(QStringLiteral("\"/(usr|etc|opt|bin|sbin|lib|share)/"));
    int read = 0;
    for (const char *folder : {"/src", "/tests", "/bench"}) {
        QDirIterator it(QStringLiteral(QMD_SOURCE_TREE) + QLatin1String(folder), {"*.cpp", "*.h", "*.c"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile source(it.next());
            ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << source.fileName().toStdString();
            ++read;
            const QString text = QString::fromUtf8(source.readAll());
            const QRegularExpressionMatch match = systemPath.match(text);
            EXPECT_FALSE(match.hasMatch()) << source.fileName().toStdString() << " names "
                                           << text.mid(match.capturedStart(), 60).toStdString();
        }
    }
    EXPECT_GT(read, 0);
}

TEST(SystemFiles, AFileOutsideTheListFailsTheTestThatAsksForIt)
{
    EXPECT_NONFATAL_FAILURE(systemFilePath(QStringLiteral("no-such-key")), "not in scripts/system-files");
}
