#pragma once
// A real document window, offscreen, with a three-page document open and a person answering
// its panels and alerts; the in-place editor installed as the application installs it. The
// welcome is marked as shown unless a test asks for the first run.
#include "panels/sidebar/SidebarTesting.h"

#include "editing/ComponentEditingController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/pdf/PdfDocument.h"
#include "sheets/WelcomeSheetView.h"
#include "shell/WindowClosing.h"
#include "shell/ContentView.h"
#include "shell/DocumentWindow.h"
#include "shell/WindowManagement.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/documents/ScriptedWorkspace.h"

#include <QDir>
#include <gtest/gtest.h>

namespace qmd::test {

class SheetsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::setQuitOnLastWindowClosed(false);
        ComponentEditingController::install();
        UserDefaults::standard().setBool(WelcomeSheetView::kDidShowWelcomeKey, true);
    }
    void TearDown() override
    {
        closeWindowsAsAtQuit(QList<QWidget *>(windows.begin(), windows.end()));
        ComponentEditing::installFactory({});
    }

    DocumentWindow *newWindow()
    {
        auto *window = new DocumentWindow;
        window->resize(1400, 900);
        window->show();
        drainMainQueue();
        windows.push_back(window);
        return window;
    }
    // The first window with `pages` numbered pages open.
    void openDocument(int pages = 3)
    {
        window = newWindow();
        state().open(files.write(QStringLiteral("Letters.pdf"), numberedPdf(pages, QStringLiteral("Letter"))));
        ASSERT_TRUE(state().activeTab());
        drainMainQueue();
    }

    AppState &state() const { return *window->appState(); }
    ContentView &content() const { return *window->content(); }
    SidebarView &sidebar() const { return *content().sidebar(); }
    PdfDocument &document() const { return *state().activeTab()->pdfDocument(); }
    QDialog *sheet() const { return content().activeSheetDialog(); }
    QString saveCopy(const QString &name) const
    {
        const QString path = files.path(name);
        return document().write(path) ? path : QString();
    }
    static QString picturesFolder()
    {
        const QString folder = QDir::temp().filePath(QStringLiteral("qmd-sheets"));
        QDir().mkpath(folder);
        return folder;
    }

    WorkspaceFiles files;
    ScriptedUi ui;
    std::vector<DocumentWindow *> windows;
    DocumentWindow *window = nullptr;
};

} // namespace qmd::test
