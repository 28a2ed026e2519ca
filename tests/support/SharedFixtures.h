#pragma once
// Outside test inputs that live beside the repository in ../shared/fixtures.

#include <QString>
#include <QStringList>

namespace qmd::test {

QString sharedFixturesDir();
// Every file of a folder of the shared fixtures ("hostile", "valid", "realworld"), by name.
QStringList sharedFixtureFiles(const QString &folder);
// Every damaged or malicious input (PDF bytes, whatever the extension).
QStringList hostileFixtures();
// Every file of the real-world corpus: documents and reduced reproducers of other readers'
// bug reports, sorted by name.
QStringList realWorldFixtures();
QString validFixture(const QString &name);

} // namespace qmd::test
