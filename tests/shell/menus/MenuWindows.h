/*
 * A test fixture that puts its own lambdas in place of alerts and desktop program starts, and
 * writes what they see to its own lists. SetUp installs these hooks; a test then makes windows,
 * queues answers, acts, and reads what was recorded. The hooks capture the fixture and are
 * process-wide, so TearDown has to take them out again.
 */
#pragma once
// Document windows with their menu bars as the application makes them, offscreen; alerts
// are answered from a list and the desktop programs that would be started are recorded.

#include "platform/defaults/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Beep.h"
#include "sheets/WelcomeSheetView.h"
#include "shell/WindowClosing.h"
#include "shell/ActiveWindowRouter.h"
#include "shell/ContentView.h"
#include "shell/DesktopPrograms.h"
#include "shell/DocumentWindow.h"
#include "shell/MenuBuilder.h"
#include "shell/WindowManagement.h"
#include "support/FixturePdfs.h"
#include "support/WidgetTesting.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace qmd::test {

class MenuWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::standard().setBool(WelcomeSheetView::kDidShowWelcomeKey, true);
        // Qt would otherwise quit the application once a test closes its last window.
        QApplication::setQuitOnLastWindowClosed(false);
        WindowRegistry::shared().clear();
        WindowRegistry::shared().setNewWindowRequester([this] { return window() != nullptr; });
        ASSERT_TRUE(dir.isValid());
        Alert::setResponderForTesting([this](const AlertRequest &request) {
            prompts << request.messageText;
            AlertResponse response;
            // Each alert takes one answer from the front. With {2} queued, the first alert gets 2
            // and a second falls back to button 0.
            response.button = answers.isEmpty() ? 0 : answers.takeFirst();
            return response;
        });
        setDesktopProgramStarterForTesting([this](const QString &program, const QStringList &arguments) {
            started << (QStringList{program} + arguments);
            return true;
        });
    }
    void TearDown() override
    {
        // Windows close while the hooks are still in place, so whatever closing sets off meets the
        // test's lambdas.
        closeWindowsAsAtQuit();
        Alert::setResponderForTesting({});
        setDesktopProgramStarterForTesting({});
        WindowRegistry::shared().setNewWindowRequester({});
    }

    // A one-page-per-name PDF in the test's folder.
    QString pdf(const QString &name, int pages = 1) { return writeNamedPagesPdf(dir.path(), name, pages); }

    DocumentWindow *window()
    {
        auto *w = new DocumentWindow;
        w->setMenuBar(makeMenuBar(router, [this] { ++quits; }, w));
        w->resize(1200, 800);
        w->show();
        drainMainQueue();
        return w;
    }
    static void activate(QWidget *w)
    {
        // Menu shortcuts sent as key presses need an active window.
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        drainMainQueue();
    }

    // The item of the window's menu bar at the path (menuItem).
    static QAction *item(QWidget *w, const QStringList &path)
    {
        // The cast is unchecked, so the widget must be a DocumentWindow.
        return item(static_cast<DocumentWindow *>(w)->menuBar(), path);
    }
    static QAction *item(QMenuBar *bar, const QStringList &path) { return menuItem(*bar, path); }

    ActiveWindowRouter router;
    // Removes its folder when the fixture is destroyed, after TearDown has closed the windows.
    QTemporaryDir dir;
    QStringList prompts;
    QList<int> answers; // 0 Save, 1 Don't Save, 2 Cancel
    QList<QStringList> started;
    int quits = 0;
};

} // namespace qmd::test
