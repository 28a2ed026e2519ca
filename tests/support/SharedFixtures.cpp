/*
 * Builds paths below the directory named by the QMD_SHARED_FIXTURES macro.
 */
#include "support/SharedFixtures.h"
#include "support/TestPaths.h"

#include <QDir>

namespace qmd::test {

QString sharedFixturesDir()
{
    return QStringLiteral(QMD_SHARED_FIXTURES);
}

QStringList sharedFixtureFiles(const QString &folder)
{
    // Subfolders and hidden files are left out, and a missing folder gives an empty list. Sorting
    // by name keeps the order steady, which dealing the corpus into shards depends on.
    QDir dir(sharedFixturesDir() + QLatin1Char('/') + folder);
    QStringList paths;
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

QStringList hostileFixtures()
{
    return sharedFixtureFiles(QStringLiteral("hostile"));
}

QStringList realWorldFixtures()
{
    return sharedFixtureFiles(QStringLiteral("realworld"));
}

QString validFixture(const QString &name)
{
    return sharedFixturesDir() + QStringLiteral("/valid/") + name;
}

} // namespace qmd::test
