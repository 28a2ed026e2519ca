// The menu bar of document windows: commands reach the active window's workspace, titles
// and enabled states follow it, shortcuts work with the menus closed, and the Help and
// Protection items use their settings. Also the registry and session mends.
#include "MenuWindows.h"

#include "shell/HelpAddresses.h"
#include "shell/QuillMarkDeskApp.h"
#include "workspace/PDFHistoryController.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"

#include <QDir>
#include <QRegularExpression>

using namespace qmd;
using namespace qmd::test;

namespace {

using MenuTest = MenuWindows;

// Reads the rotation from the document in memory, not from the file. The window must have an open
// tab, because activeTab() is dereferenced unchecked; page counts from 0.
int rotation(const DocumentWindow *w, int page = 0)
{
    return w->appState()->activeTab()->pdfDocument()->page(page)->rotation();
}

TEST_F(MenuTest, MenusComeInTheirOrderWithTheirItems)
{
    DocumentWindow *w = window();
    QStringList titles;
    for (QAction *menu : w->menuBar()->actions())
        titles << menu->text().remove(QLatin1Char('&'));
    // Comparing the whole list catches a menu that is added, dropped or moved, while the paths
    // below only sample the items inside.
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "View", "Go", "Tools", "Pages", "Protection", "Help"}));
    for (const QStringList &path : QList<QStringList>{
             {"File", "Export", "Pages as Images\u2026"}, {"File", "Quit"}, {"Edit", "Arrange", "Send Backward"},
             {"View", "Page Layout", "Two Pages Continuous"}, {"Go", "Go to Page\u2026"},
             {"Tools", "Stamps", "Reviewed (with date)"}, {"Tools", "Annotate Selected Text", "Squiggly"},
             {"Tools", "Stamp Pages", "Page Numbers\u2026"}, {"Pages", "Split PDF\u2026"},
             {"Protection", "Set Watermark Text\u2026"}, {"Help", "Acknowledgements\u2026"},
             {"Help", "About Quill Mark Desk"}})
        EXPECT_TRUE(item(w, path)) << path.join(" > ").toStdString();
    // An ampersand in a title or a file name shows as itself, not as a mnemonic mark.
    EXPECT_TRUE(item(w, {"Tools", "Stamp Pages", "Header & Footer\u2026"}));
    // The path only has to be listed, so no file is made for it. The ampersand in its name is what
    // matters.
    w->appState()->setRecentURLs({QDir::temp().filePath(QStringLiteral("Q&A notes.pdf"))});
    EXPECT_TRUE(item(w, {"File", "Open Recent", "Q&A notes.pdf"}));
    // Moved off keys the desktop keeps for itself.
    EXPECT_EQ(item(w, {"Pages", "Delete Page\u2026"})->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Del")));
    EXPECT_EQ(item(w, {"Tools", "Annotate Selected Text", "Underline"})->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+U")));
}

TEST_F(MenuTest, EnabledStatesFollowTheActiveWorkspaceAndItsDocument)
{
    // A router that has not found a workspace stands for "no document window".
    ActiveWindowRouter idle;
    // This bar gets no parent, so the unique_ptr has to own it. Being built on the idle router, it
    // keeps showing the state without a workspace while the real window's bar changes.
    std::unique_ptr<QMenuBar> idleBar(makeMenuBar(idle, [] {}, nullptr));
    ASSERT_EQ(idle.state(), nullptr);
    // Each row gives one item's expected state at three stages. Save, for instance, is false
    // without a window, false on the start screen and true once a document is open.
    struct Case {
        QStringList path;
        bool withoutWindow, onStartScreen, withDocument;
    };
    // Items that are true at all three stages need no workspace to be enabled, and Undo stays
    // false even with a document because nothing has been edited.
    const QList<Case> cases = {
        {{"File", "New Window"}, true, true, true},
        {{"File", "New PDF\u2026"}, false, true, true},
        {{"File", "Open Recent"}, false, true, true},
        {{"File", "Save"}, false, false, true},
        {{"File", "Print\u2026"}, false, false, true},
        {{"Edit", "Copy"}, true, true, true},
        {{"Edit", "Undo"}, false, false, false}, // nothing to undo yet
        {{"Edit", "Delete Selected Object"}, false, false, false},
        {{"View", "Zoom In"}, false, false, true},
        {{"Tools", "Select"}, false, false, true},
        {{"Pages", "Rotate Page"}, false, false, true},
        {{"Protection", "Watermark When Printing"}, true, true, true},
        {{"Protection", "Set Watermark Text\u2026"}, false, true, true},
        {{"Help", "Terms of Use"}, true, true, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(item(idleBar.get(), c.path)->isEnabled(), c.withoutWindow) << c.path.join(" > ").toStdString();
    // With no workspace to ask whether the panel is open, the title falls back to the "Show"
    // wording.
    EXPECT_EQ(item(idleBar.get(), {"View", "Show Pages Panel"})->text(), QStringLiteral("Show Pages Panel"));
    EXPECT_TRUE(item(idleBar.get(), {"Protection", "Watermark When Printing"})->isChecked()) << "its fallback is on";
    EXPECT_FALSE(item(idleBar.get(), {"Protection", "Show Watermark on Screen"})->isChecked());

    DocumentWindow *w = window();
    // The router has to find this workspace before the second column can apply, which the
    // assertion after it makes sure of.
    activate(w);
    ASSERT_EQ(router.state(), w->appState());
    for (const Case &c : cases)
        EXPECT_EQ(item(w, c.path)->isEnabled(), c.onStartScreen) << c.path.join(" > ").toStdString();

    // The same window moves on to the third column, so this also shows that existing items are
    // updated when a document opens.
    w->appState()->open(pdf(QStringLiteral("a.pdf"), 3));
    drainMainQueue();
    for (const Case &c : cases)
        EXPECT_EQ(item(w, c.path)->isEnabled(), c.withDocument) << c.path.join(" > ").toStdString();
    EXPECT_TRUE(item(w, {"Tools", "Select"})->isChecked());
}

TEST_F(MenuTest, ShortcutsReachTheActiveWindowAndUndoNamesItsStep)
{
    DocumentWindow *first = window();
    DocumentWindow *second = window();
    first->appState()->open(pdf(QStringLiteral("first.pdf")));
    second->appState()->open(pdf(QStringLiteral("second.pdf")));
    // Both windows have a document, so only activation decides which one the key presses reach.
    activate(second);
    ASSERT_EQ(router.state(), second->appState());

    QTest::keyClick(second, Qt::Key_R, Qt::ControlModifier); // Pages > Rotate Page
    EXPECT_EQ(rotation(second), 90);
    // Both documents start unrotated, so 0 here proves that the command did not go to the other
    // window as well.
    EXPECT_EQ(rotation(first), 0);
    drainMainQueue();
    // The step's name is taken from the history, so the test does not depend on its wording. It
    // must not be empty, or the comparison below would only check for "Undo " with nothing after
    // it.
    const QString step = second->appState()->activeTab()->history().undoActionName();
    ASSERT_FALSE(step.isEmpty());
    EXPECT_EQ(item(second, {"Edit", "Undo"})->text(), QStringLiteral("Undo ") + step);
    EXPECT_TRUE(item(second, {"Edit", "Undo"})->isEnabled());

    activate(first);
    // The first window has no edits, so its title has no step name although the second window
    // still has one to undo.
    EXPECT_EQ(item(first, {"Edit", "Undo"})->text(), QStringLiteral("Undo"));
    QTest::keyClick(first, Qt::Key_Z, Qt::ControlModifier); // nothing to undo here
    // The second window keeps its 90 degrees: an undo with nothing to do in the active window must
    // not fall through to another one.
    EXPECT_EQ(rotation(second), 90);

    activate(second);
    QTest::keyClick(second, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rotation(second), 0);
    drainMainQueue();
    // Undoing moves the step to the redo side under the same name.
    EXPECT_EQ(item(second, {"Edit", "Redo"})->text(), QStringLiteral("Redo ") + step);
}

TEST_F(MenuTest, SaveShortcutWritesTheFileAndClearsTheEditedMark)
{
    DocumentWindow *w = window();
    const QString path = pdf(QStringLiteral("edit.pdf"), 2);
    w->appState()->open(path);
    activate(w);
    // Rotating makes a real edit, so there is something to find in the file after saving, unlike
    // setting the dirty mark by hand.
    item(w, {"Pages", "Rotate Page"})->trigger();
    drainMainQueue();
    ASSERT_TRUE(w->appState()->activeTab()->isDirty());
    // The queue is drained after the key press so that work left by the save is done before the
    // marks and the file are read.
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    drainMainQueue();
    EXPECT_FALSE(w->appState()->activeTab()->isDirty());
    EXPECT_FALSE(w->isWindowModified());
    // The file on disk is read by outside tools from here on: qpdf checks that its structure is
    // sound, pdfinfo that the rotation was really written.
    const ToolResult check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    ASSERT_TRUE(check.available);
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    // Limiting pdfinfo to pages 1 to 1 makes it print its lines per page, among them the rotation.
    // The pattern allows any number of spaces because the columns are padded.
    const ToolResult info = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), path});
    ASSERT_TRUE(info.available);
    EXPECT_TRUE(QString::fromUtf8(info.output).contains(QRegularExpression(QStringLiteral("Page +1 rot: +90"))))
        << info.output.toStdString();
}

TEST_F(MenuTest, ViewAndGoItemsKeepToTheLimitsOfTheDocument)
{
    DocumentWindow *w = window();
    w->appState()->open(pdf(QStringLiteral("pages.pdf"), 3));
    activate(w);
    const auto tab = w->appState()->activeTab();
    // 395 lies just under the limit, so the first Zoom In has to stop at 400 instead of taking a
    // full step, and the second has to leave it there.
    tab->setZoomPercent(395);
    item(w, {"View", "Zoom In"})->trigger();
    EXPECT_EQ(tab->zoomPercent(), 400);
    item(w, {"View", "Zoom In"})->trigger();
    EXPECT_EQ(tab->zoomPercent(), 400);
    item(w, {"View", "Actual Size"})->trigger();
    EXPECT_EQ(tab->zoomPercent(), 100);

    // Page indexes count from 0, so the last of three pages is 2, and Next Page must not go beyond
    // it.
    item(w, {"Go", "Last Page"})->trigger();
    EXPECT_EQ(tab->currentPageIndex(), 2);
    item(w, {"Go", "Next Page"})->trigger();
    EXPECT_EQ(tab->currentPageIndex(), 2);
    item(w, {"Go", "First Page"})->trigger();
    // Previous Page is chosen while already on the first page, so the index must stay 0 and not
    // become -1.
    item(w, {"Go", "Previous Page"})->trigger();
    EXPECT_EQ(tab->currentPageIndex(), 0);

    item(w, {"View", "Page Layout", "Two Pages"})->trigger();
    drainMainQueue();
    EXPECT_EQ(w->appState()->displayMode(), PdfDisplayMode::TwoUp);
    // The layouts exclude each other: checking one has to clear the mark of the other.
    EXPECT_TRUE(item(w, {"View", "Page Layout", "Two Pages"})->isChecked());
    EXPECT_FALSE(item(w, {"View", "Page Layout", "Single Page Continuous"})->isChecked());

    item(w, {"Tools", "Draw"})->trigger();
    // A checkable item flips its own mark when triggered, so a second choice could leave Draw
    // unchecked although it is still the selected tool.
    item(w, {"Tools", "Draw"})->trigger(); // choosing it again keeps it
    drainMainQueue();
    EXPECT_EQ(w->appState()->selectedTool(), AnnotationTool::draw);
    EXPECT_TRUE(item(w, {"Tools", "Draw"})->isChecked());
    EXPECT_FALSE(item(w, {"Tools", "Select"})->isChecked());

    // The item only has to bring up the sheet; no page is cropped here.
    item(w, {"Pages", "Crop Pages\u2026"})->trigger();
    EXPECT_EQ(w->appState()->activeSheet(), ActiveSheet::crop);
}

TEST_F(MenuTest, ProtectionItemsStoreTheirSettingOnlyWithAWorkspace)
{
    // The item below toggles, so the test needs a known starting value: from true, one trigger
    // must give false.
    UserDefaults::standard().setBool(AppState::kProtectionPrintsKey, true);
    ActiveWindowRouter idle;
    std::unique_ptr<QMenuBar> idleBar(makeMenuBar(idle, [] {}, nullptr));
    // Triggering flips the item's mark at once. With no workspace to take the change, nothing may
    // be stored and the mark has to go back.
    item(idleBar.get(), {"Protection", "Show Watermark on Screen"})->trigger(); // no window
    EXPECT_FALSE(UserDefaults::standard().boolForKey(AppState::kProtectionScreenKey));
    EXPECT_FALSE(item(idleBar.get(), {"Protection", "Show Watermark on Screen"})->isChecked());
    DocumentWindow *w = window();
    activate(w);
    item(w, {"Protection", "Watermark When Printing"})->trigger();
    // The new value must arrive in two places: the open workspace, which uses it now, and the
    // stored settings, which later workspaces read.
    EXPECT_FALSE(w->appState()->protectPrints());
    EXPECT_FALSE(UserDefaults::standard().boolForKey(AppState::kProtectionPrintsKey));
    EXPECT_FALSE(AppState::create()->protectPrints()) << "a later window starts with the stored value";
    // The stored setting outlives this window, so it is put back on for the tests that follow.
    UserDefaults::standard().setBool(AppState::kProtectionPrintsKey, true);
}

TEST_F(MenuTest, HelpItemsFollowTheirAddressSettings)
{
    struct Case {
        QString privacy, page, mail;
        bool privacyEnabled, supportEnabled;
        QStringList contact; // what "Contact Support…" starts
    };
    // The second row sets both a support page and a mail address and expects the page, so the page
    // comes first. The third has only the address, which is then opened as a mailto: link.
    const QList<Case> cases = {
        {"", "", "", false, false, {}},
        {"https://example.org/privacy-policies", "https://example.org/support", "help@example.org", true, true,
         {"xdg-open", "https://example.org/support"}},
        {"", "", "help@example.org", false, true, {"xdg-open", "mailto:help@example.org"}},
    };
    DocumentWindow *w = window();
    for (const Case &c : cases) {
        UserDefaults::standard().setString(kPrivacyPolicyURLKey, c.privacy);
        UserDefaults::standard().setString(kSupportPageURLKey, c.page);
        UserDefaults::standard().setString(kSupportEmailAddressKey, c.mail);
        UserDefaults::standard().setString(kTermsOfUseURLKey, QString());
        // The settings are written behind the menu's back, so it is refreshed by hand before its
        // items are read.
        static_cast<MenuBuilder *>(w->menuBar()->findChild<MenuBuilder *>())->refresh();
        EXPECT_EQ(item(w, {"Help", "Privacy Policy"})->isEnabled(), c.privacyEnabled);
        EXPECT_EQ(item(w, {"Help", "Contact Support\u2026"})->isEnabled(), c.supportEnabled);
        // Terms of Use stays enabled even when its address is empty, unlike Privacy Policy;
        // choosing it then simply starts nothing.
        EXPECT_TRUE(item(w, {"Help", "Terms of Use"})->isEnabled());
        // Clearing the record for each row lets the size checks below count only what this row
        // started.
        started.clear();
        item(w, {"Help", "Terms of Use"})->trigger(); // empty: nothing is opened
        EXPECT_TRUE(started.isEmpty());
        // The command is checked only where the item is enabled, so the first row's empty contact
        // list is never compared.
        if (c.supportEnabled) {
            item(w, {"Help", "Contact Support\u2026"})->trigger();
            ASSERT_EQ(started.size(), 1);
            EXPECT_EQ(started[0], c.contact);
        }
    }
    // Removing the keys, rather than storing empty strings, leaves the settings as if the test had
    // never written them.
    for (const QString &key : {kPrivacyPolicyURLKey, kSupportPageURLKey, kSupportEmailAddressKey, kTermsOfUseURLKey})
        UserDefaults::standard().removeObject(key);
}

TEST_F(MenuTest, CloseWindowAndQuitAskThroughTheSavePrompt)
{
    DocumentWindow *w = window();
    w->appState()->open(pdf(QStringLiteral("draft.pdf")));
    // Marking the tab as changed is enough to make closing ask; no edit is needed.
    w->appState()->activeTab()->setIsDirty(true);
    activate(w);
    // Answers are button positions counted from 0, and must be in place before the key press that
    // brings up the prompt.
    answers = {2}; // Cancel
    QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
    drainMainQueue();
    ASSERT_EQ(prompts.size(), 1);
    // Cancel has to stop the close, not just dismiss the prompt.
    EXPECT_TRUE(w->isVisible());
    QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
    // Ctrl+Q must ask for quitting exactly once, even with the unsaved document still open.
    EXPECT_EQ(quits, 1);
}

// ---------------------------------------------------------------------------------------
// Mends

TEST_F(MenuTest, AClosedWindowsWorkspaceReceivesNoFilesAndNoCommands)
{
    DocumentWindow *only = window();
    activate(only);
    const std::weak_ptr<AppState> closedState = only->appState();
    // The window goes while no other window becomes active; its workspace may outlive it
    // for a moment (a pending event holds it).
    const std::shared_ptr<AppState> held = only->appState();
    only->close();
    drainMainQueue();
    // held still owns the workspace, so a null result cannot come from its having been destroyed.
    // The registry and the router must themselves let go of a closed window's workspace.
    EXPECT_EQ(WindowRegistry::shared().lastActiveState(), nullptr);
    EXPECT_EQ(router.state(), nullptr);

    int requested = 0;
    // The requester reports success but makes no window, so the file has nowhere to go yet and
    // must wait in pendingURLs().
    WindowRegistry::shared().setNewWindowRequester([&] { ++requested; return true; });
    WindowRegistry::shared().open(pdf(QStringLiteral("sent.pdf")));
    // held makes this check possible: the closed window's workspace is still there to show that it
    // got no tab.
    EXPECT_EQ(held->activeTab(), nullptr) << "the file went to the closed window";
    EXPECT_EQ(WindowRegistry::shared().pendingURLs().size(), 1);
    EXPECT_EQ(requested, 1) << "no live window: a new one is asked for, and takes it";
}

TEST_F(MenuTest, ACancelledLogoutLeavesLaterClosesAsking)
{
    AppDelegate delegate;
    DocumentWindow *w = window();
    w->appState()->open(pdf(QStringLiteral("kept.pdf")));
    w->appState()->activeTab()->setIsDirty(true);
    // Position 1 is Don't Save, so the logout may go ahead without the changes being written and
    // the tab stays dirty.
    answers = {1}; // Don't Save, at the logout question
    // The argument says whether the user may be asked. True brings up the save question, and the
    // result says whether the session may end.
    EXPECT_TRUE(delegate.sessionCommitData(true));
    EXPECT_FALSE(DocumentWindow::quitConfirmed()) << "agreeing is not yet quitting";

    // The logout was cancelled elsewhere; the user works on and closes the window.
    prompts.clear();
    // Cancelling keeps the window open, so it can be seen that the earlier Don't Save was not
    // reused for this close.
    answers = {2}; // Cancel
    w->close();
    drainMainQueue();
    EXPECT_EQ(prompts.size(), 1) << "the close asked again";
    EXPECT_TRUE(w->isVisible());

    // A checkpoint without interaction agrees to nothing.
    EXPECT_TRUE(delegate.sessionCommitData(false));
    // Quitting is confirmed only when an agreement made with the user is followed by a quit
    // request. Here the latest commit asked nobody, so the request alone must not confirm it, and
    // the agreement from the cancelled logout must not count either.
    delegate.quitRequested();
    EXPECT_FALSE(DocumentWindow::quitConfirmed());

    answers = {1};
    EXPECT_TRUE(delegate.sessionCommitData(true));
    // This time the request follows an agreement given by the user, so the flag is set.
    delegate.quitRequested(); // the session really ends
    EXPECT_TRUE(DocumentWindow::quitConfirmed());
    // The flag is static and outlives the window. Left set, it would affect how windows close in
    // later tests.
    DocumentWindow::setQuitConfirmed(false);
}

} // namespace
