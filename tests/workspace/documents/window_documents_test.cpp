// The save prompt in front of replacing or closing actions, creating a blank document,
// closing, and the recent documents.

#include "ScriptedWorkspace.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/FixturePdfs.h"
#include "workspace/AppState.h"
#include "workspace/SafeWrite.h"

#include <QFileInfo>

using namespace qmd;
using namespace qmd::test;

namespace {

// Checks what AppState does with documents around their opening: when a changed one is asked
// about, how a blank one is made, which tab becomes active after a close, and what the recent list
// keeps. The fixtures are alike: redirected defaults and scripted answers are set up first and the
// window state after them, and this order must stay. The prompt tests start from
// openChangedReport, which leaves two pages in memory and three on disk, so the page count of the
// file tells whether a save really took place.
class SaveChangesPromptTest : public ::testing::Test {
protected:
    // Report.pdf with three pages open, its first page removed and the change registered.
    void openChangedReport()
    {
        path = files.write(QStringLiteral("Report.pdf"), numberedPdf(3));
        state->open(path);
        tab = state->activeTab();
        ASSERT_TRUE(tab);
        // Changes only the document in memory; the file keeps its three pages until something
        // saves.
        ASSERT_TRUE(tab->pdfDocument()->removePage(0));
        // The undo and redo actions are empty because these tests never undo; the history just has
        // to count a change.
        tab->history().registerChange(QStringLiteral("Delete Page"), [] {}, [] {});
        // Set after registering, the same order an edit follows.
        tab->setIsDirty(true);
        ui.alerts.clear();
    }

    WorkspaceFiles files;
    ScriptedUi ui;
    std::shared_ptr<AppState> state = AppState::create();
    std::shared_ptr<PDFTabDocument> tab;
    QString path;
};

} // namespace

TEST_F(SaveChangesPromptTest, NothingToSaveMeansNoQuestion)
{
    // With no document there is nothing to lose, so the action may go on; true is the go-ahead.
    EXPECT_TRUE(state->confirmSaveChanges("quit")) << "no document";
    state->open(files.write(QStringLiteral("Clean.pdf"), numberedPdf(1)));
    EXPECT_TRUE(state->confirmSaveChanges("quit")) << "a clean document";
    EXPECT_TRUE(ui.alerts.empty());
}

TEST_F(SaveChangesPromptTest, NamesTheDocumentAndTheReason)
{
    openChangedReport();
    // Nothing is scripted, so the prompt gets its last button, Cancel. The result is left unused
    // because only the wording is checked here.
    state->confirmSaveChanges("quit");
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Save changes to \"Report.pdf\"?");
    // The argument is placed into the sentence as it is, so callers pass a phrase that fits after
    // "if you".
    EXPECT_EQ(ui.alerts[0].informativeText, "Your changes will be lost if you quit without saving.");
    EXPECT_EQ(ui.alerts[0].buttons, QStringList({"Save", "Don't Save", "Cancel"}));
}

TEST_F(SaveChangesPromptTest, EachAnswerDecidesWhetherTheActionGoesOn)
{
    struct Case {
        const char *name;
        int button;
        bool failWrite;
        // The expected return value: whether the caller may carry on with the action that raised
        // the question.
        bool goesOn;
        bool dirtyAfter;
        int pagesOnDisk;
        QStringList alertsShown;
    };
    // Save writes the two remaining pages and clears the dirty flag. Don't Save also lets the
    // action go on, but the document stays dirty and the file keeps three pages. A failed save
    // counts like Cancel, with a second alert to report it.
    const Case cases[] = {
        {"Save", 0, false, true, false, 2, {"Save changes to \"Report.pdf\"?"}},
        {"Don't Save", 1, false, true, true, 3, {"Save changes to \"Report.pdf\"?"}},
        {"Cancel", 2, false, false, true, 3, {"Save changes to \"Report.pdf\"?"}},
        {"Save that fails", 0, true, false, true, 3, {"Save changes to \"Report.pdf\"?", "Save Failed"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Writes Report.pdf anew with three pages, so that a case does not start from the two-page
        // file an earlier Save left behind.
        openChangedReport();
        // The fault makes the write produce no bytes, which fails the save without needing a
        // broken disk or folder.
        if (c.failWrite)
            setSafeWriteFaultsForTesting(SafeWriteFaults{{}, {}, /*produceNoBytes=*/true});
        ui.alertAnswers = {pressButton(c.button)};
        EXPECT_EQ(state->confirmSaveChanges("close it"), c.goesOn);
        // Reset straight after the call and before the checks, so the fault cannot reach the next
        // case.
        setSafeWriteFaultsForTesting(std::nullopt);
        EXPECT_EQ(tab->isDirty(), c.dirtyAfter);
        EXPECT_EQ(pagesInFile(path), c.pagesOnDisk);
        // Only the prompt is scripted; the "Save Failed" alert falls back to its last button.
        EXPECT_EQ(ui.alertTitles(), c.alertsShown);
    }
}

TEST_F(SaveChangesPromptTest, SavingANeverSavedDocumentGoesThroughSaveAs)
{
    state->createNewDocument(1, [] { return PdfDocument::fromData(numberedPdf(2)).document; });
    tab = state->activeTab();
    ASSERT_TRUE(tab);
    // A new document starts out clean and would not be asked about.
    tab->setIsDirty(true);

    // The save panel cancelled: still dirty, the action stops.
    ui.alertAnswers = {pressButton(0)};
    // Save is pressed, but the save panel has no scripted answer and is cancelled. Nothing was
    // written, so the action must not go on, or the only copy of the pages would be lost.
    EXPECT_FALSE(state->confirmSaveChanges("create a new document"));
    ASSERT_EQ(ui.savePanels.size(), 1u);
    EXPECT_EQ(ui.savePanels[0].suggestedName, "Untitled.pdf");
    EXPECT_TRUE(tab->isDirty());

    // A location chosen: saved there, the action goes on.
    ui.alertAnswers = {pressButton(0)};
    ui.savePanelAnswers = {files.path(QStringLiteral("Notes.pdf"))};
    EXPECT_TRUE(state->confirmSaveChanges("create a new document"));
    EXPECT_FALSE(tab->isDirty());
    // Saving to a chosen place also renames the document, from "Untitled.pdf" to the name of the
    // file.
    EXPECT_EQ(tab->title(), "Notes.pdf");
    EXPECT_EQ(pagesInFile(files.path(QStringLiteral("Notes.pdf"))), 2);
}

namespace {

class WorkspaceNewDocumentTest : public ::testing::Test {
protected:
    // A builder of `pages` text pages that counts its calls.
    AppState::DocumentBuilder builder(int pages)
    {
        // Captures the fixture to count calls, so a builder must not be used after the test has
        // ended. The count shows whether a refusal came before or after building.
        return [this, pages] {
            ++builds;
            // With 0 it returns a newly created document without pages, which is how the refusal
            // of an empty configuration is reached.
            return pages > 0 ? PdfDocument::fromData(numberedPdf(pages)).document : PdfDocument::create();
        };
    }

    WorkspaceFiles files;
    ScriptedUi ui;
    std::shared_ptr<AppState> state = AppState::create();
    int builds = 0;
};

} // namespace

TEST_F(WorkspaceNewDocumentTest, CreatesACleanUntitledDocumentOutsideTheRecents)
{
    state->open(files.write(QStringLiteral("Old.pdf"), numberedPdf(1)));
    // An untitled document has no path that could be listed, so this list must come out of the
    // creation unchanged.
    const QStringList recents = state->recentURLs();
    state->setCoverModeNotice(true);
    state->setRewriteNotice(true);
    state->setSearchText(QStringLiteral("needle"));

    state->createNewDocument(2, builder(2));

    ASSERT_EQ(state->openTabs().size(), 1u);
    const auto tab = state->activeTab();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->title(), "Untitled.pdf");
    // Having no file is what later sends a save through the save panel.
    EXPECT_EQ(tab->fileURL(), std::nullopt);
    EXPECT_FALSE(tab->isDirty());
    EXPECT_EQ(tab->pdfDocument()->pageCount(), 2);
    EXPECT_FALSE(state->coverModeNotice());
    EXPECT_FALSE(state->rewriteNotice());
    EXPECT_TRUE(state->searchText().isEmpty());
    EXPECT_EQ(state->recentURLs(), recents);
    EXPECT_TRUE(ui.alerts.empty());
}

TEST_F(WorkspaceNewDocumentTest, MoreThanAHundredPagesAskFirst)
{
    // 100 pages: no question (the builder's page count is what it is; only the asked count matters).
    state->createNewDocument(100, builder(1));
    // 100 is the largest count created without a question; 101, used below, is the first that
    // asks.
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_EQ(builds, 1);
    const auto hundred = state->activeTab();

    ui.alertAnswers = {pressButton(1)};
    state->createNewDocument(101, builder(1));
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Create 101 Pages?");
    EXPECT_EQ(ui.alerts[0].informativeText,
              QStringLiteral("That's a lot of pages to generate at once \u2014 this may take a moment."));
    EXPECT_EQ(ui.alerts[0].style, AlertStyle::informational);
    EXPECT_EQ(ui.alerts[0].buttons, QStringList({"Create", "Cancel"}));
    EXPECT_EQ(builds, 1) << "cancelled before building";
    // Cancelling keeps the very document made by the 100-page call, not an equal new one.
    EXPECT_EQ(state->activeTab(), hundred);

    ui.alertAnswers = {pressButton(0)};
    state->createNewDocument(101, builder(1));
    EXPECT_EQ(builds, 2);
    EXPECT_NE(state->activeTab(), hundred);
}

TEST_F(WorkspaceNewDocumentTest, AConfigurationWithoutPagesIsRefused)
{
    state->open(files.write(QStringLiteral("Old.pdf"), numberedPdf(1)));
    const auto old = state->activeTab();
    state->createNewDocument(1, builder(0));
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Unable to Create PDF");
    EXPECT_EQ(ui.alerts[0].informativeText,
              QStringLiteral("That page configuration didn't produce any pages \u2014 check the page size."));
    // The window's document is replaced only once the new one is known to have pages.
    EXPECT_EQ(state->activeTab(), old);
}

TEST_F(WorkspaceNewDocumentTest, ACancelledSavePromptBuildsNothing)
{
    state->open(files.write(QStringLiteral("Old.pdf"), numberedPdf(1)));
    const auto old = state->activeTab();
    old->setIsDirty(true);
    ui.alertAnswers = {pressButton(2)};
    state->createNewDocument(1, builder(1));
    EXPECT_EQ(ui.alerts.at(0).informativeText,
              "Your changes will be lost if you create a new document without saving.");
    // The save question comes before the builder is called, so cancelling costs no work and leaves
    // the old document in place.
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(state->activeTab(), old);
}

TEST(CloseDocument, RemovesTheDocumentAndPicksTheNextActiveOne)
{
    struct Case {
        const char *name;
        int documents;
        int active;
        int closed;
        // Refers to the list as it was before closing, since positions shift once a document is
        // removed; nullopt means no document is active.
        std::optional<int> activeAfter; // index into the original list
    };
    // Closing the active document 1 of three activates its left neighbour, 0. Closing the active
    // document 0, which has none, activates 1. Closing document 0 while 2 is active leaves 2
    // active.
    const Case cases[] = {
        {"only document", 1, 0, 0, std::nullopt},
        {"active of three", 3, 1, 1, 0},
        {"first and active of three", 3, 0, 0, 1},
        {"inactive of three", 3, 2, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = AppState::create();
        // Keeps its own shared pointers, so the closed document is still there to be compared and
        // asked for its id.
        std::vector<std::shared_ptr<PDFTabDocument>> tabs;
        for (int i = 0; i < c.documents; ++i)
            tabs.push_back(PDFTabDocument::create(QStringLiteral("%1.pdf").arg(i), PdfDocument::create()));
        state->setOpenTabs(tabs);
        state->setActiveTabID(tabs[size_t(c.active)]->id());

        state->closeTab(*tabs[size_t(c.closed)]);

        EXPECT_EQ(state->openTabs().size(), size_t(c.documents - 1));
        for (const auto &tab : state->openTabs())
            EXPECT_NE(tab, tabs[size_t(c.closed)]);
        if (c.activeAfter)
            EXPECT_EQ(state->activeTabID(), tabs[size_t(*c.activeAfter)]->id());
        else
            EXPECT_EQ(state->activeTabID(), std::nullopt);
    }
}

namespace {

class RecentDocumentsTest : public ::testing::Test {
protected:
    // Writes a real file each time, because a refresh drops paths that no longer exist.
    QString pdf(int n) { return files.write(QStringLiteral("Doc%1.pdf").arg(n), numberedPdf(1)); }

    WorkspaceFiles files;
    ScriptedUi ui;
    std::shared_ptr<AppState> state = AppState::create();
};

} // namespace

TEST_F(RecentDocumentsTest, KeepsTheTenNewestFirstWithoutRepeats)
{
    QStringList opened;
    // 25 files are more than the list holds. With the newest first, Doc24 down to Doc15 remain.
    for (int n = 0; n < 25; ++n) {
        opened.prepend(pdf(n));
        state->open(opened.front());
    }
    EXPECT_EQ(state->recentURLs(), opened.mid(0, 10));

    // Opening one of them again moves it to the front.
    state->open(opened[4]);
    QStringList expected = opened.mid(0, 10);
    // opened[4] is Doc20. It moves to the front and Doc24 to Doc21 each go down one place, so the
    // list still has ten entries and Doc20 appears once.
    expected.move(4, 0);
    EXPECT_EQ(state->recentURLs(), expected);
    EXPECT_TRUE(AppState::kRecentDocumentsKey.startsWith("quillmarkdesk."));
}

TEST_F(RecentDocumentsTest, AreSharedByWindowsAndDropFilesThatAreGone)
{
    const QString a = pdf(1);
    const QString b = pdf(2);
    const QString c = pdf(3);
    for (const QString &path : {a, b, c})
        state->open(path);

    QFile::remove(b);
    // A second window with a state of its own; the stored defaults are all it shares with the
    // first.
    const auto otherWindow = AppState::create();
    EXPECT_TRUE(otherWindow->recentURLs().isEmpty()) << "filled by a refresh, not by construction";
    otherWindow->refreshRecents();
    EXPECT_EQ(otherWindow->recentURLs(), QStringList({c, a}));

    // Gone for good, even if a file of that name comes back.
    pdf(2);
    // The file of Doc2 exists again but stays out, which shows that the first refresh also removed
    // it from the stored list and not just from what was shown.
    otherWindow->refreshRecents();
    EXPECT_EQ(otherWindow->recentURLs(), QStringList({c, a}));
}

TEST_F(RecentDocumentsTest, AnOverlongStoredListIsCutToTheShownOnes)
{
    // The settings file is the user's to edit: a list of any length may come back from it.
    QList<QByteArray> stored;
    QStringList existing;
    // Existing and missing files alternate, so the first ten entries hold only five that exist. A
    // refresh that cut the list before checking the files would come up short.
    for (int n = 0; n < 12; ++n) {
        existing << pdf(n);
        stored << existing.back().toUtf8() << files.path(QStringLiteral("gone%1.pdf").arg(n)).toUtf8();
    }
    for (int n = 0; n < 100'000; ++n)
        stored << QByteArray("/nowhere/") + QByteArray::number(n) + ".pdf";
    // Stored directly, past AppState, which would never build up a list of 100,024 entries itself.
    UserDefaults::standard().setDataArray(AppState::kRecentDocumentsKey, stored);

    state->refreshRecents();
    // The limit counts files that exist, taken in their stored order, so Doc0 to Doc9 are shown
    // and the missing ones between them take no place.
    EXPECT_EQ(state->recentURLs(), existing.mid(0, AppState::kRecentDocumentsLimit));
    const auto kept = UserDefaults::standard().dataArrayForKey(AppState::kRecentDocumentsKey);
    ASSERT_TRUE(kept);
    // The stored list is cut as well, so later refreshes do not have to go through the long one
    // again.
    EXPECT_EQ(kept->size(), AppState::kRecentDocumentsLimit);
}
