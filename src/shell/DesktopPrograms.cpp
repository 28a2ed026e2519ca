/*
 * Starts other programs without waiting for them and passes addresses to the desktop's opener
 * through the same function, so that a test's starter sees both.
 */
#include "shell/DesktopPrograms.h"

#include <QProcess>
#include <QStandardPaths>

namespace qmd {

namespace {

DesktopProgramStarter &testStarter()
{
    static DesktopProgramStarter starter;
    return starter;
}

} // namespace

bool startDesktopProgram(const QString &program, const QStringList &arguments)
{
    if (testStarter())
        return testStarter()(program, arguments);
    const QString path = QStandardPaths::findExecutable(program);
    return !path.isEmpty() && QProcess::startDetached(path, arguments);
}

void openAddress(const QString &address)
{
    if (address.isEmpty())
        return;
    // Strict parsing refuses malformed text instead of repairing it, and text without a scheme,
    // such as a bare host name, is dropped too.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    startDesktopProgram(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

void setDesktopProgramStarterForTesting(DesktopProgramStarter starter)
{
    testStarter() = std::move(starter);
}

} // namespace qmd
