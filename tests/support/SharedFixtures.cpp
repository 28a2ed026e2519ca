#include "support/SharedFixtures.h"

#include <QDir>

namespace qmd::test {

QString sharedFixturesDir()
{
    return QStringLiteral(QMD_SHARED_FIXTURES);
}

namespace {

QStringList filesIn(const QString &folder)
{
    QDir dir(sharedFixturesDir() + QLatin1Char('/') + folder);
    QStringList paths;
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

} // namespace

QStringList hostileFixtures()
{
    return filesIn(QStringLiteral("hostile"));
}

QStringList realWorldFixtures()
{
    return filesIn(QStringLiteral("realworld"));
}

QString validFixture(const QString &name)
{
    return sharedFixturesDir() + QStringLiteral("/valid/") + name;
}

} // namespace qmd::test
