#pragma once
// The desktop's own programs that open addresses and files for us: the browser or mail
// program for an address, the file manager for a folder, the mail program for a message
// with an attachment. They are started with an argument list, never through a shell, and
// found by name on the search path. Main thread only.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace qmd {

// Starts `program` with `arguments` and does not wait for it; false when it could not be
// found or started.
bool startDesktopProgram(const QString &program, const QStringList &arguments);

// Opens a web or mail address in the user's default program; an empty text or one that is
// not an address does nothing.
void openAddress(const QString &address);

// Tests watch what would be started instead of starting it; an empty starter undoes that.
using DesktopProgramStarter = std::function<bool(const QString &program, const QStringList &arguments)>;
void setDesktopProgramStarterForTesting(DesktopProgramStarter starter);

} // namespace qmd
