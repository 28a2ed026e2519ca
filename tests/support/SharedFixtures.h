#pragma once
// Outside test inputs that live beside the repository in ../shared/fixtures.

#include <QString>
#include <QStringList>

namespace qmd::test {

QString sharedFixturesDir();
// Every damaged or malicious input (PDF bytes, whatever the extension).
QStringList hostileFixtures();
QString validFixture(const QString &name);

} // namespace qmd::test
