#pragma once
// Files outside the repository that tests open by path — fonts and outside tools — come only
// from scripts/system-files, the list whose packages scripts/bootstrap installs. A test that
// asks for a file the list doesn't name fails: the list is what a fresh machine gets.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qmd::test {

struct SystemFile {
    QString key;
    QString package; // the Debian package that provides the file
    QString path;
};

// Every line of the list.
QList<SystemFile> systemFiles();

// The listed file of this key; a key the list doesn't name fails the calling test.
std::optional<SystemFile> systemFile(const QString &key);

// Path of the listed file of this key (empty, with a failure, for an unlisted key).
QString systemFilePath(const QString &key);

// The same, but empty too when the file is missing from the machine (fixture builders then
// give empty bytes, and the system files test names the file).
QString presentSystemFilePath(const QString &key);

// "<path> (Debian package <package>)" for each of these files that is missing from the
// machine, comma-separated; empty when all are there.
QString missingSystemFiles(const QStringList &keys);

// In a test environment's SetUp: a suite that cannot begin without these files skips as a
// whole, naming them; the system files test is the one test of the run that fails. The
// words are the ones CTest's skip expression looks for (cmake/QmdFolders.cmake).
#define QMD_SKIP_SUITE_WHEN_MISSING(missing)                                                        \
    do {                                                                                           \
        const QString qmdMissing = (missing);                                                      \
        if (!qmdMissing.isEmpty())                                                                 \
            GTEST_SKIP() << "missing on this machine, run scripts/bootstrap: " << qmdMissing.toStdString(); \
    } while (false)

} // namespace qmd::test
