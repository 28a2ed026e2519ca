#pragma once
// The end of a test with document windows: they close as at a confirmed quit, so no save
// prompt waits for an answer; the work their closing queues runs; the registry forgets them.

#include "shell/DocumentWindow.h"
#include "shell/WindowManagement.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QList>

namespace qmd::test {

// Closes and deletes `windows`; with none given, closes every top-level window instead.
inline void closeWindowsAsAtQuit(const QList<QWidget *> &windows = {})
{
    DocumentWindow::setQuitConfirmed(true);
    if (windows.isEmpty()) {
        for (QWidget *window : QApplication::topLevelWidgets())
            window->close();
    }
    for (QWidget *window : windows) {
        window->close();
        delete window;
    }
    drainMainQueue();
    DocumentWindow::setQuitConfirmed(false);
    WindowRegistry::shared().clear();
}

} // namespace qmd::test
