#include "support/SharedFixtures.h"

#include <QDir>

namespace qmd::test {

QString sharedFixturesDir()
{
    return QStringLiteral(QMD_SHARED_FIXTURES);
}

QStringList hostileFixtures()
{
    QDir dir(sharedFixturesDir() + QStringLiteral("/hostile"));
    QStringList paths;
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

QString validFixture(const QString &name)
{
    return sharedFixturesDir() + QStringLiteral("/valid/") + name;
}

} // namespace qmd::test
