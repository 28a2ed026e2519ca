// Document windows as the shell runs them, offscreen: where files sent to the application
// go, the save prompts of closing and quitting, the active-window router, the title bar and
// the start screen. Windows are real; alerts, panels and beeps are answered or counted by
// the platform layer's test hooks.
#include "canvas/MarkupPDFView.h"
#include "canvas/PDFKitRepresentedView.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Beep.h"
#include "platform/ui/OpenPanel.h"
#include "shell/WindowClosing.h"
#include "shell/AcknowledgementsWindow.h"
#include "shell/ActiveWindowRouter.h"
#include "shell/ContentView.h"
#include "shell/DocumentWindow.h"
#include "sheets/WelcomeSheetView.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/HomeView.h"
#include "shell/QuillMarkDeskApp.h"
#include "shell/WindowManagement.h"
#include "support/FixturePdfs.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Base of every test below. GoogleTest builds a fresh object for each test, so `prompts`,
// `answers` and `dir` start empty, while the window registry, the alert hook and the user defaults
// belong to the process and have to be set and reset by hand.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These windows are not about the first-run welcome, which would cover them.
        UserDefaults::standard().setBool(WelcomeSheetView::kDidShowWelcomeKey, true);
        // Closing the last window must not end the application between tests. The one test that
        // needs quitting turns this on around its own event loop and off again.
        QApplication::setQuitOnLastWindowClosed(false);
        // Entries and a requester left by an earlier test would otherwise decide where this test's
        // files go.
        WindowRegistry::shared().clear();
        WindowRegistry::shared().setNewWindowRequester({});
        ASSERT_TRUE(dir.isValid());
        // Each alert is logged as "message | informative text" and answered at once with the next
        // button index from `answers`. The hook holds `this`, so TearDown has to remove it before
        // the fixture is destroyed.
        Alert::setResponderForTesting([this](const AlertRequest &request) {
            prompts << request.messageText + QStringLiteral(" | ") + request.informativeText;
            AlertResponse response;
            response.button = answers.isEmpty() ? 0 : answers.takeFirst();
            return response;
        });
    }
    void TearDown() override
    {
        // Runs while the alert hook is still installed, so a save prompt raised by closing is
        // answered by it instead of waiting for a user. `dir` goes later, with the fixture, so the
        // files outlive the windows.
        closeWindowsAsAtQuit();
        Alert::setResponderForTesting({});
        OpenPanel::setResponderForTesting({});
        WindowRegistry::shared().setNewWindowRequester({});
    }

    QString pdf(const QString &name, int pages = 1) { return writeNamedPagesPdf(dir.path(), name, pages); }

    // Returns a shown window with its queued work done: tests rely on it being registered, and on
    // it having taken any waiting file, by the time this returns. Nobody owns the pointer; a
    // window deletes itself after an accepted close.
    DocumentWindow *window()
    {
        auto *w = new DocumentWindow;
        w->show();
        drainMainQueue();
        return w;
    }
    // Activation arrives asynchronously and the registry and router go by the active window, so
    // this waits until it has really happened.
    static void activate(QWidget *w)
    {
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // Title of the active tab, which for an opened file is its file name. An empty string stands
    // for the start screen, where there is no tab.
    static QString shown(DocumentWindow *w)
    {
        const auto tab = w->appState()->activeTab();
        return tab ? tab->title() : QString();
    }

    QTemporaryDir dir;
    QStringList prompts;
    QList<int> answers; // buttons chosen in the prompts, in order; 0 when none is left
};

// ---------------------------------------------------------------------------------------
// File routing

TEST_F(ShellTest, WindowRegistryOpensAFileInTheActiveWindowShowingTheStartScreen)
{
    DocumentWindow *first = window();
    DocumentWindow *second = window();
    // The window registered second is made active, so a registry that simply took the first empty
    // window would fail here.
    activate(second);
    WindowRegistry::shared().open(pdf(QStringLiteral("a.pdf")));
    EXPECT_EQ(shown(second), QStringLiteral("a.pdf"));
    EXPECT_EQ(shown(first), QString());
    EXPECT_TRUE(prompts.isEmpty());
}

TEST_F(ShellTest, WindowRegistryPrefersTheFirstRegisteredEmptyWindowOverADocumentWindow)
{
    DocumentWindow *busy = window();
    DocumentWindow *emptyOne = window();
    DocumentWindow *emptyTwo = window();
    busy->appState()->open(pdf(QStringLiteral("kept.pdf")));
    // With unsaved changes, replacing this document would raise a save prompt, so the empty
    // `prompts` at the end also shows that no replacement was tried.
    busy->appState()->activeTab()->setIsDirty(true);
    activate(busy);
    WindowRegistry::shared().open(pdf(QStringLiteral("b.pdf")));
    EXPECT_EQ(shown(busy), QStringLiteral("kept.pdf"));
    // Both other windows are empty and neither is active, so registration order decides:
    // `emptyOne` was made before `emptyTwo`.
    EXPECT_EQ(shown(emptyOne), QStringLiteral("b.pdf"));
    EXPECT_EQ(shown(emptyTwo), QString());
    EXPECT_TRUE(prompts.isEmpty()); // a document is never replaced, so nothing is asked
}

TEST_F(ShellTest, WindowRegistryQueuesFilesForNewWindowsOldestFirst)
{
    QList<DocumentWindow *> opened;
    // Stands in for the application's window factory. It makes the window at once, inside the
    // request, and returns true to report success, so each file that finds no free window leads to
    // one entry in `opened`.
    WindowRegistry::shared().setNewWindowRequester([&] {
        opened << window();
        return true;
    });
    DocumentWindow *busy = window();
    busy->appState()->open(pdf(QStringLiteral("kept.pdf")));
    // The active window holds a document and no empty one exists, so neither file has a place to
    // go without a request.
    activate(busy);

    AppDelegate delegate;
    delegate.openURLs({pdf(QStringLiteral("one.pdf")), pdf(QStringLiteral("two.pdf"))});
    // Fatal on a mismatch, because the next lines index `opened`.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(shown(opened[0]), QStringLiteral("one.pdf"));
    EXPECT_EQ(shown(opened[1]), QStringLiteral("two.pdf"));
    EXPECT_EQ(shown(busy), QStringLiteral("kept.pdf"));
    EXPECT_TRUE(WindowRegistry::shared().pendingURLs().isEmpty());
}

TEST_F(ShellTest, WindowRegistryKeepsFilesSentBeforeAnyWindowForTheFirstOne)
{
    BeepRecorder beeps;
    bool requested = false;
    // The assignment both records that the requester was called and returns true, so a wrong call
    // would be seen below.
    WindowRegistry::shared().setNewWindowRequester([&] { return requested = true; });
    WindowRegistry::shared().open(pdf(QStringLiteral("early.pdf")));
    // With no window registered at all the registry only queues the file: it neither asks for a
    // window nor beeps, and the first window to appear picks the file up.
    EXPECT_FALSE(requested);
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_EQ(WindowRegistry::shared().pendingURLs().size(), 1);
    DocumentWindow *first = window();
    EXPECT_EQ(shown(first), QStringLiteral("early.pdf"));
}

TEST_F(ShellTest, WindowRegistryBeepsWhenNoNewWindowCanBeOpened)
{
    BeepRecorder beeps;
    // SetUp removed the requester, so with the only window occupied nothing can take the next
    // file.
    DocumentWindow *busy = window();
    busy->appState()->open(pdf(QStringLiteral("kept.pdf")));
    const QString late = pdf(QStringLiteral("late.pdf"));
    WindowRegistry::shared().open(late);
    EXPECT_EQ(beeps.count(), 1);
    // The beep reports the failure but the file is not dropped.
    EXPECT_EQ(WindowRegistry::shared().pendingURLs(), QStringList{late});
    // The next window that comes on screen takes it.
    EXPECT_EQ(shown(window()), QStringLiteral("late.pdf"));
}

TEST_F(ShellTest, WindowRegistryIgnoresWindowsThatAreGone)
{
    DocumentWindow *gone = window();
    DocumentWindow *kept = window();
    kept->appState()->open(pdf(QStringLiteral("kept.pdf")));
    // Deleted outright, without close(), so the registry has to notice the destruction itself
    // instead of relying on a close event.
    delete gone;
    EXPECT_EQ(WindowRegistry::shared().liveEntries().size(), 1u);
    // No requester is set and the remaining window is occupied, the state in which the registry
    // beeps; the recorder takes that beep.
    BeepRecorder beeps;
    WindowRegistry::shared().open(pdf(QStringLiteral("c.pdf")));
    EXPECT_EQ(WindowRegistry::shared().pendingURLs().size(), 1);
    EXPECT_EQ(shown(kept), QStringLiteral("kept.pdf"));
}

// Once every document window has closed nothing else takes a file: one sent then gets a new
// window, and so does a launch without files.
TEST_F(ShellTest, AfterTheLastWindowClosesFilesAndLaunchesGetAWindow)
{
    QuillMarkDeskApp application;
    DocumentWindow *first = application.start({});
    first->close();
    // The closed window leaves the registry only once the queued work has run, so the check has to
    // come after this.
    drainMainQueue();
    ASSERT_TRUE(WindowRegistry::shared().liveEntries().empty());

    application.receiveHandedFiles({pdf(QStringLiteral("sent.pdf"))});
    drainMainQueue();
    auto live = WindowRegistry::shared().liveEntries();
    ASSERT_EQ(live.size(), 1u);
    // The cast is unchecked and relies on the application having registered a DocumentWindow.
    EXPECT_EQ(shown(static_cast<DocumentWindow *>(live[0].first)), QStringLiteral("sent.pdf"));
    EXPECT_TRUE(WindowRegistry::shared().pendingURLs().isEmpty());

    live[0].first->close();
    drainMainQueue();
    // An empty list stands for a launch without files: it yields a window on the start screen,
    // hence the empty title below.
    application.receiveHandedFiles({});
    drainMainQueue();
    live = WindowRegistry::shared().liveEntries();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(shown(static_cast<DocumentWindow *>(live[0].first)), QString());
}

// The acknowledgements window has no menu bar: left alone on screen it kept the program
// running with no way to open anything. Closing the last document window ends the program
// as when no other window is open.
TEST_F(ShellTest, TheAcknowledgementsWindowAloneDoesNotKeepTheProgramRunning)
{
    DocumentWindow *w = window();
    showAcknowledgementsWindow();
    drainMainQueue();
    ASSERT_TRUE(acknowledgementsWindow()->isVisible());
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // The program's own event loop, as it runs: Qt decides on quitting only there.
    QApplication::setQuitOnLastWindowClosed(true);
    // Posted with a zero delay so that the close happens after exec() has started. With `w` as
    // context the call is dropped if the window is already gone.
    QTimer::singleShot(0, w, [w] { w->close(); });
    QTimer runsOn; // stops a program that would otherwise keep running
    runsOn.setSingleShot(true);
    // Exit code 2 tells this timeout, after 10 seconds, from the ordinary quit, which returns 0.
    QObject::connect(&runsOn, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    runsOn.start(10000);
    const int exitCode = QApplication::exec();
    // Restored before anything else closes, since the next close() and TearDown would otherwise
    // count as closing the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    EXPECT_EQ(exitCode, 0) << "still running with only the acknowledgements window";
    EXPECT_EQ(lastClosed.count(), 1);
    acknowledgementsWindow()->close();
}

TEST_F(ShellTest, ShellOpensOnlyFilesWithAPdfExtension)
{
    DocumentWindow *w = window();
    activate(w);
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    // Opening for writing creates an empty file, and the temporary closes it at the end of the
    // statement. The files exist, so they are refused for their names and not for being absent.
    QFile(text).open(QIODevice::WriteOnly);
    const QString bare = dir.filePath(QStringLiteral("README"));
    QFile(bare).open(QIODevice::WriteOnly);
    AppDelegate delegate;
    delegate.openURLs({text, bare});
    EXPECT_EQ(shown(w), QString());
    EXPECT_TRUE(prompts.isEmpty());
    // The extension is matched without regard to case.
    const QString upper = pdf(QStringLiteral("UPPER.PDF"));
    delegate.openURLs({upper});
    EXPECT_EQ(shown(w), QStringLiteral("UPPER.PDF"));
}

// ---------------------------------------------------------------------------------------
// Closing and quitting

TEST_F(ShellTest, WindowCloseAsksToSaveAChangedDocument)
{
    DocumentWindow *w = window();
    // Becomes null when the window is destroyed, which is how the test sees a deletion without
    // touching a dangling pointer.
    QPointer<DocumentWindow> guard(w);
    w->appState()->open(pdf(QStringLiteral("draft.pdf")));
    w->appState()->activeTab()->setIsDirty(true);

    answers = {2}; // Cancel
    // Cancel makes the window refuse the close event, so close() returns false and the document
    // stays open and changed.
    EXPECT_FALSE(w->close());
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts[0], QStringLiteral("Save changes to \"draft.pdf\"? | Your changes will be lost if you close it "
                                         "without saving."));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->appState()->activeTab()->isDirty());

    answers = {1}; // Don't Save
    EXPECT_TRUE(w->close());
    // Deletion is deferred, so the guard is null only after the queue has run.
    drainMainQueue();
    EXPECT_FALSE(guard);

    // A window on the start screen closes without a prompt.
    prompts.clear();
    EXPECT_TRUE(window()->close());
    EXPECT_TRUE(prompts.isEmpty());
}

TEST_F(ShellTest, WindowQuitAsksChangedWindowsInRegistrationOrderUntilACancel)
{
    DocumentWindow *first = window();
    DocumentWindow *clean = window();
    DocumentWindow *second = window();
    first->appState()->open(pdf(QStringLiteral("first.pdf")));
    first->appState()->activeTab()->setIsDirty(true);
    clean->appState()->open(pdf(QStringLiteral("clean.pdf")));
    second->appState()->open(pdf(QStringLiteral("second.pdf")));
    second->appState()->activeTab()->setIsDirty(true);

    AppDelegate delegate;
    // A single answer is enough, as asking stops at the first Cancel; the one logged prompt shows
    // that the second window was never reached.
    answers = {2}; // Cancel at the first window
    EXPECT_FALSE(delegate.applicationShouldTerminate());
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].startsWith(QStringLiteral("Save changes to \"first.pdf\"?")));
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("if you quit without saving")));
    EXPECT_TRUE(first->isVisible() && second->isVisible());

    prompts.clear();
    // Two answers for three windows: the unchanged document in the middle raises no prompt, so
    // `prompts[1]` belongs to second.pdf.
    answers = {1, 1}; // Don't Save twice
    EXPECT_TRUE(delegate.applicationShouldTerminate());
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_TRUE(prompts[1].startsWith(QStringLiteral("Save changes to \"second.pdf\"?")));
}

TEST_F(ShellTest, WindowQuitConfirmedClosesEveryWindowWithoutAskingAgain)
{
    DocumentWindow *w = window();
    QPointer<DocumentWindow> guard(w);
    w->appState()->open(pdf(QStringLiteral("draft.pdf")));
    w->appState()->activeTab()->setIsDirty(true);
    AppDelegate delegate;
    answers = {1};
    delegate.terminate();
    drainMainQueue();
    // One prompt in total: the windows that terminate() closes do not ask about the same changes
    // again.
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_FALSE(guard);
    // The flag belongs to the class and outlives this window, so it would carry over into later
    // tests.
    DocumentWindow::setQuitConfirmed(false);
}

// ---------------------------------------------------------------------------------------
// Active window router and title bar

TEST_F(ShellTest, RouterFollowsTheActiveRegisteredWindowAndForwardsItsChanges)
{
    ActiveWindowRouter router;
    DocumentWindow *first = window();
    DocumentWindow *second = window();
    activate(first);
    drainMainQueue();
    EXPECT_EQ(router.state(), first->appState());
    activate(second);
    drainMainQueue();
    EXPECT_EQ(router.state(), second->appState());

    // An unregistered window keeps the last active workspace.
    QWidget dialog;
    dialog.resize(200, 100);
    dialog.show();
    activate(&dialog);
    drainMainQueue();
    EXPECT_EQ(router.state(), second->appState());

    QSignalSpy changes(&router, &ActiveWindowRouter::changed);
    // The router forwards a change through the queue and not within the setter, so the count is
    // still 0 on the next line and rises after the drain.
    second->appState()->setSelectedTool(AnnotationTool::hand);
    EXPECT_EQ(changes.count(), 0);
    drainMainQueue();
    EXPECT_GE(changes.count(), 1);
    changes.clear();
    router.refresh(); // the same workspace again: nothing is published
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ShellTest, WindowTitleFollowsTheDocumentAndItsChanges)
{
    DocumentWindow *w = window();
    // "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it unreplaced, so the
    // changed state is checked separately through isWindowModified().
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quill Mark Desk[*]"));
    EXPECT_FALSE(w->isWindowModified());
    w->appState()->open(pdf(QStringLiteral("report.pdf")));
    drainMainQueue();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("report.pdf[*]"));
    EXPECT_EQ(w->windowFilePath(), dir.filePath(QStringLiteral("report.pdf")));
    w->appState()->activeTab()->setIsDirty(true);
    drainMainQueue();
    EXPECT_TRUE(w->isWindowModified());
    w->appState()->closeTab(*w->appState()->activeTab());
    drainMainQueue();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quill Mark Desk[*]"));
    EXPECT_FALSE(w->isWindowModified());
    EXPECT_TRUE(w->windowFilePath().isEmpty());
    EXPECT_TRUE(w->content()->homeView());
    EXPECT_FALSE(w->content()->documentArea());
    EXPECT_GE(w->minimumWidth(), 1060);
    EXPECT_GE(w->minimumHeight(), 680);
}

TEST_F(ShellTest, WindowBusyMessageBlocksTheContent)
{
    DocumentWindow *w = window();
    BusyOverlay *busy = w->content()->busyOverlay();
    EXPECT_FALSE(busy->isVisible());
    // No drain follows, so the overlay has to appear, at full size, within this call.
    w->appState()->setBusyMessage(QStringLiteral("Compressing\u2026"));
    EXPECT_TRUE(busy->isVisible());
    EXPECT_EQ(busy->geometry(), w->content()->rect());
    EXPECT_EQ(busy->message(), QStringLiteral("Compressing\u2026"));
    // Clicks land on the overlay, not on the start screen's button below it.
    const QPoint center = w->content()->rect().center();
    EXPECT_EQ(w->content()->childAt(center)->window(), w);
    // childAt() gives the deepest widget at the point, possibly a label inside the overlay.
    // Climbing the parents ends either at the overlay or at null, and null would mean that the
    // start screen is still exposed.
    QWidget *hit = w->content()->childAt(center);
    while (hit && hit != busy)
        hit = hit->parentWidget();
    EXPECT_EQ(hit, busy);
    w->appState()->setBusyMessage(std::nullopt);
    EXPECT_FALSE(busy->isVisible());
}

// ---------------------------------------------------------------------------------------
// Start screen

TEST_F(ShellTest, StartScreenListsTheFirstSixRecentFilesAndOpensOneWithoutAPrompt)
{
    QStringList recents;
    for (int i = 0; i < 10; ++i)
        recents << pdf(QStringLiteral("recent-%1.pdf").arg(i));
    // The newest entry goes to the front of the list, so noting recent-9 first and recent-0 last
    // leaves recent-0 on top. Six of the ten are shown, recent-0 to recent-5.
    for (auto it = recents.crbegin(); it != recents.crend(); ++it)
        AppState::noteRecentDocument(*it);
    DocumentWindow *w = window();
    HomeView *home = w->content()->homeView();
    ASSERT_TRUE(home);
    const QList<RecentRow *> rows = home->recentRows();
    ASSERT_EQ(rows.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rows[i]->path(), recents[i]);
    QTest::mouseClick(rows[2], Qt::LeftButton);
    EXPECT_EQ(shown(w), QStringLiteral("recent-2.pdf"));
    EXPECT_TRUE(prompts.isEmpty());
}

TEST_F(ShellTest, StartScreenWithoutRecentsShowsNoCardAndOpensThroughThePanel)
{
    DocumentWindow *w = window();
    // Recent files can carry over from other tests, so they are emptied here; the drain below lets
    // the start screen follow before its rows are read.
    w->appState()->setRecentURLs({});
    HomeView *home = w->content()->homeView();
    ASSERT_TRUE(home);
    drainMainQueue();
    EXPECT_TRUE(home->recentRows().isEmpty());
    const QString chosen = pdf(QStringLiteral("chosen.pdf"));
    // Answers the open panel with one path, so the click on the button opens the file without a
    // dialog.
    OpenPanel::setResponderForTesting([&](const OpenPanelRequest &) { return QStringList{chosen}; });
    QTest::mouseClick(home->openButton(), Qt::LeftButton);
    EXPECT_EQ(shown(w), QStringLiteral("chosen.pdf"));
    EXPECT_FALSE(w->content()->homeView());
    ASSERT_TRUE(w->content()->documentArea());
}

} // namespace
