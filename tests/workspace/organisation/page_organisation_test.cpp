// Rotating, deleting, duplicating, inserting, moving and extracting pages of the active
// document: each change one named undo step that puts back the same page objects, refusals
// silent and without a step, extraction a separate file that leaves the document alone.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/AppState.h"
#include "workspace/PageIdentity.h"
#include "workspace/PageReplacement.h"
#include "workspace/SafeWrite.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>

#include <cerrno>

using namespace qmd;
using namespace qmd::test;

namespace {

// The number of every page in order, read from its "<prefix> page n" line; 0 for a page
// without such a line.
QList<int> pageNumbers(const PdfDocument &document)
{
    QList<int> numbers;
    for (int i = 0; i < document.pageCount(); ++i) {
        const QString text = document.page(i)->string().simplified();
        // The last match is used, so an earlier "page " in the text does no harm.
        const qsizetype at = text.lastIndexOf(QStringLiteral("page "));
        // Skips the five characters of "page " and reads the next word: "Rewritten page 1" gives
        // 1. A word that is not a number gives 0 as well.
        numbers << (at < 0 ? 0 : text.mid(at + 5).section(' ', 0, 0).toInt());
    }
    return numbers;
}

// Opens a document in a real AppState and keeps hold of its tab and its PdfDocument, so tests can
// act through the state and look at the result directly.
class PageOrganisationTest : public ::testing::Test {
protected:
    // The current index is not checked against the count; one test passes an index beyond the end
    // on purpose.
    void openPages(int count, int current = 0) { openBytes(numberedPdf(count), current); }
    // Tests that run several cases call this again for each, which replaces tab, document and
    // notices. A failed assertion leaves only this helper, not the test.
    void openBytes(const QByteArray &bytes, int current = 0)
    {
        state->open(files.write(QStringLiteral("Pages.pdf"), bytes));
        tab = state->activeTab();
        ASSERT_TRUE(tab);
        document = tab->pdfDocument();
        tab->setCurrentPageIndex(current);
        // Created after the current index is set, so it counts only the notices sent from here on.
        notices = std::make_unique<QSignalSpy>(tab.get(), &PDFTabDocument::changed);
    }
    // The registry is not a member of the fixture, so it is pruned after each test. GoogleTest
    // also runs this when a test stopped at a failed assertion.
    void TearDown() override { pruneLivePageRegistry(nullptr); }

    // A step was recorded under `name` and the document is dirty.
    void expectStep(const QString &name)
    {
        // Index 1 means exactly one step since opening, so this fits only after the first change,
        // before any further one.
        EXPECT_TRUE(tab->isDirty());
        EXPECT_TRUE(tab->history().canUndo());
        EXPECT_EQ(tab->history().undoActionName(), name);
        EXPECT_EQ(tab->history().changeIndex(), 1);
    }
    // Checks all three signs, since a refused command could leave the pages alone and still record
    // an empty step.
    void expectNoStep()
    {
        EXPECT_FALSE(tab->isDirty());
        EXPECT_FALSE(tab->history().canUndo());
        EXPECT_EQ(tab->history().changeIndex(), 0);
    }
    // A person's actions each take their own turn of the event loop, so each is its own
    // undo step.
    static void endTurn() { QCoreApplication::processEvents(); }
    // The turn is ended first, so that the change before it is closed as a step of its own and is
    // not merged with a neighbour.
    void undo()
    {
        endTurn();
        state->undo();
    }
    void redo()
    {
        endTurn();
        state->redo();
    }

    // The state is declared after the files and the scripted answers, and so is destroyed before
    // them.
    WorkspaceFiles files;
    ScriptedUi ui;
    std::shared_ptr<AppState> state = AppState::create();
    std::shared_ptr<PDFTabDocument> tab;
    std::shared_ptr<PdfDocument> document;
    std::unique_ptr<QSignalSpy> notices;
};

TEST_F(PageOrganisationTest, NothingHappensWithoutADocument)
{
    // Every command must look for a document before it asks anything: neither a question nor a
    // file panel may appear.
    state->rotateCurrentPage();
    state->deleteCurrentPage();
    state->duplicateCurrentPage();
    state->insertPagesFromFile();
    state->reorderPage(0, 1);
    state->extractCurrentPage();
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_TRUE(ui.openPanels.empty());
    EXPECT_TRUE(ui.savePanels.empty());
}

TEST_F(PageOrganisationTest, NothingHappensWithoutAPageAtTheCurrentIndex)
{
    // Index 5 in a document of two pages. Inserting is not tried here, as it is not part of this
    // rule.
    openPages(2, 5);
    state->rotateCurrentPage();
    state->deleteCurrentPage();
    state->duplicateCurrentPage();
    state->extractCurrentPage();
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_TRUE(ui.savePanels.empty());
    EXPECT_EQ(pageNumbers(*document), (QList<int>{1, 2}));
    expectNoStep();
}

// --- rotate

TEST_F(PageOrganisationTest, RotateTurnsClockwiseAndFourTurnsComeBack)
{
    // The second page of the mixed fixture is stored at 90 degrees.
    openBytes(mixedPagesPdf(), 1);
    // Holding the page object lets the test follow its rotation through all the steps.
    const auto page = document->page(1);
    ASSERT_EQ(page->rotation(), 90);
    state->rotateCurrentPage();
    EXPECT_EQ(page->rotation(), 180);
    // Has to come before the further turns, because expectStep accepts only a single recorded
    // step.
    expectStep(QStringLiteral("Rotate Page"));
    EXPECT_GE(notices->count(), 1);
    // From 180 the turns give 270, 0 and 90. A full circle is stored as 0, not 360.
    for (int turn = 0; turn < 3; ++turn) {
        endTurn();
        state->rotateCurrentPage();
    }
    EXPECT_EQ(page->rotation(), 90);
    EXPECT_EQ(document->page(0)->rotation(), 0) << "only the current page turns";

    // Steps back one turn at a time, from 90 to 0 and then to 270. This works because every turn
    // above ended its own event loop turn.
    undo();
    EXPECT_EQ(page->rotation(), 0);
    undo();
    EXPECT_EQ(page->rotation(), 270);
    redo();
    EXPECT_EQ(page->rotation(), 0);
}

TEST_F(PageOrganisationTest, RotateUndoReachesThePageThatReplacedTheRotatedOne)
{
    // Two turns bring the page from 0 through 90 to 180, so the last step has 90 to go back to.
    openPages(2);
    const auto original = document->page(0);
    state->rotateCurrentPage();
    endTurn();
    state->rotateCurrentPage();
    ASSERT_EQ(original->rotation(), 180);

    // A rewrite swaps in another page object standing for the same page.
    const auto rewritten = PdfDocument::fromData(numberedPdf(1, QStringLiteral("Rewritten"))).document;
    const auto replacement = replacePage(*document, 0, rewritten->page(0), true);
    ASSERT_TRUE(replacement);
    ASSERT_EQ(replacement->rotation(), 0);

    // Taken after the replacement, so that only notices sent by the undo count.
    const int before = notices->count();
    undo();
    // Undo sets the rotation recorded before the step. Turning the new page back by 90 would give
    // 270 from its 0.
    EXPECT_EQ(replacement->rotation(), 90) << "undo acts on the live page";
    EXPECT_EQ(original->rotation(), 180) << "the discarded object is left alone";
    EXPECT_GT(notices->count(), before) << "undo sends the change notice";
}

// --- delete

TEST_F(PageOrganisationTest, DeleteQuestionNamesThePageAndCancelKeepsIt)
{
    // Page count and current index, with the texts the question must show for them.
    struct Case {
        int pages;
        int current;
        QString message;
        QString informative;
    };
    const QString many = QStringLiteral(
        "Are you sure you want to delete this page? You can undo this with Edit \u25B8 Undo (Ctrl+Z).");
    const QString only = QStringLiteral("This is the only page, so the document will be left empty. You can undo "
                                        "this with Edit \u25B8 Undo (Ctrl+Z).");
    for (const Case &c : {Case{3, 2, QStringLiteral("Delete page 3?"), many},
                          Case{1, 0, QStringLiteral("Delete page 1?"), only}}) {
        SCOPED_TRACE(c.message.toStdString());
        // Cleared so that front() below is the question of this case.
        ui.alerts.clear();
        openPages(c.pages, c.current);
        // Button 0 is Cancel and 1 is Delete, in the order of the button list checked below.
        ui.alertAnswers.push_back(pressButton(0));
        state->deleteCurrentPage();
        ASSERT_EQ(ui.alerts.size(), 1u);
        const AlertRequest &alert = ui.alerts.front();
        // The question counts pages from one: index 2 is named page 3.
        EXPECT_EQ(alert.messageText, c.message);
        EXPECT_EQ(alert.informativeText, c.informative);
        EXPECT_EQ(alert.style, AlertStyle::warning);
        EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Delete")}));
        EXPECT_EQ(document->pageCount(), c.pages);
        expectNoStep();
    }
}

TEST_F(PageOrganisationTest, DeletingTheOnlyPageLeavesAnEmptyDocumentThatUndoRefills)
{
    openPages(1);
    // Kept to prove later that undo returns this very object and not a page read again from the
    // file.
    const auto page = document->page(0);
    ui.alertAnswers.push_back(pressButton(1));
    state->deleteCurrentPage();
    EXPECT_EQ(document->pageCount(), 0);
    // The index stays at 0 although no page is left there, so other commands must cope with it.
    EXPECT_EQ(tab->currentPageIndex(), 0);
    expectStep(QStringLiteral("Delete Page"));

    // No answer is queued for this call, as no question may come.
    state->deleteCurrentPage();
    EXPECT_EQ(ui.alerts.size(), 1u) << "an empty document is not asked about";

    undo();
    ASSERT_EQ(document->pageCount(), 1);
    EXPECT_EQ(document->page(0), page) << "the same page object comes back";
    // Undo brings the history back to where the file was opened, so the document counts as
    // unchanged again.
    EXPECT_FALSE(tab->isDirty());
    redo();
    EXPECT_EQ(document->pageCount(), 0);
    EXPECT_TRUE(tab->isDirty());
}

TEST_F(PageOrganisationTest, DeletingMovesTheCurrentIndexOnlyOffTheEnd)
{
    // currentAfter is the index expected after the deletion, not a page number.
    struct Case {
        int current;
        QList<int> left;
        int currentAfter;
    };
    // Deleting the last of four pages moves the index from 3 to 2. In the other cases the index
    // stays, and the following page moves up into it.
    for (const Case &c : {Case{3, {1, 2, 3}, 2}, Case{1, {1, 3, 4}, 1}, Case{0, {2, 3, 4}, 0}}) {
        SCOPED_TRACE(c.current);
        openPages(4, c.current);
        ui.alertAnswers.push_back(pressButton(1));
        state->deleteCurrentPage();
        EXPECT_EQ(pageNumbers(*document), c.left);
        EXPECT_EQ(tab->currentPageIndex(), c.currentAfter);
        undo();
        EXPECT_EQ(pageNumbers(*document), (QList<int>{1, 2, 3, 4}));
        EXPECT_EQ(tab->currentPageIndex(), c.currentAfter) << "undo leaves the current index";
    }
}

TEST_F(PageOrganisationTest, DeleteRedoRemovesThatPageWhereverItNowIs)
{
    openPages(4, 1);
    const auto page = document->page(1);
    ui.alertAnswers.push_back(pressButton(1));
    state->deleteCurrentPage();
    undo();
    // The page moved after the undo, outside this history.
    ASSERT_TRUE(document->movePage(1, 3));
    // The order is now 1, 3, 4, 2. Removing by the old index 1 would take page 3; finding the page
    // by identity takes page 2 from the end.
    redo();
    EXPECT_EQ(pageNumbers(*document), (QList<int>{1, 3, 4}));
    // index() looks for the page object itself, and an empty result means it is no longer in the
    // document.
    EXPECT_FALSE(document->index(*page));
}

// --- duplicate

TEST_F(PageOrganisationTest, DuplicateInsertsAnIndependentCopyAfterTheCurrentPage)
{
    openBytes(annotatedPdf());
    const auto original = document->page(0);
    const size_t annotations = original->annotations().size();
    // Without annotations the comparisons below would hold even for a copy that lost them.
    ASSERT_GT(annotations, 0u);
    state->duplicateCurrentPage();
    ASSERT_EQ(document->pageCount(), 2);
    const auto copy = document->page(1);
    // Compares the objects, not their content: both pages say the same but must be separate.
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->string(), original->string());
    EXPECT_EQ(copy->annotations().size(), annotations);
    // The current page stays the original, not the new copy.
    EXPECT_EQ(tab->currentPageIndex(), 0);
    expectStep(QStringLiteral("Duplicate Page"));

    // The copy's annotations are its own.
    for (const auto &annotation : copy->annotations())
        copy->removeAnnotation(annotation);
    // If the copy shared its annotations, emptying it would have emptied the original as well.
    EXPECT_EQ(original->annotations().size(), annotations);
}

TEST_F(PageOrganisationTest, DuplicatingTheLastPageAppendsAndUndoRemovesExactlyTheCopy)
{
    openPages(3, 2);
    state->duplicateCurrentPage();
    EXPECT_EQ(pageNumbers(*document), (QList<int>{1, 2, 3, 3}));
    const auto copy = document->page(3);
    // Both objects are remembered, because their text is the same and page numbers cannot tell
    // them apart.
    const auto last = document->page(2);
    // Other pages move meanwhile; the copy is found by identity.
    ASSERT_TRUE(document->movePage(3, 0));
    ASSERT_TRUE(document->movePage(3, 1));
    // The moves gave copy, 3, 1, 2. Undo removes the copy from the front, though it was inserted
    // at index 3.
    undo();
    EXPECT_EQ(pageNumbers(*document), (QList<int>{3, 1, 2}));
    EXPECT_TRUE(document->index(*last));
    EXPECT_FALSE(document->index(*copy));
    redo();
    EXPECT_EQ(document->page(3), copy) << "redo puts back the same copy after the page it was made from";
}

// --- insert

TEST_F(PageOrganisationTest, InsertedPagesFollowTheCurrentPageInSourceOrder)
{
    // Index 1 is current, so the new pages go in at index 2, between pages 2 and 3.
    openPages(3, 1);
    const QString other = files.write(QStringLiteral("Other.pdf"), numberedPdf(3, QStringLiteral("Other")));
    ui.openPanelAnswers.push_back({other});
    state->insertPagesFromFile();
    ASSERT_EQ(ui.openPanels.size(), 1u);
    EXPECT_EQ(ui.openPanels.front().allowedExtensions, QStringList{QStringLiteral("pdf")});
    EXPECT_FALSE(ui.openPanels.front().allowsMultipleSelection);
    ASSERT_EQ(document->pageCount(), 6);
    for (int i = 2; i <= 4; ++i)
        EXPECT_TRUE(document->page(i)->string().contains(QStringLiteral("Other page %1").arg(i - 1)));
    // pageNumbers ignores the prefix, so the inserted pages show as 1, 2, 3 in the middle.
    EXPECT_EQ(pageNumbers(*document), (QList<int>{1, 2, 1, 2, 3, 3}));
    EXPECT_EQ(tab->currentPageIndex(), 1);
    // Three pages go in as a single step, so one undo takes all of them out.
    expectStep(QStringLiteral("Insert Pages"));

    // Remembered before the undo, because redo must put back these objects and not read the file
    // again.
    const std::vector inserted{document->page(2), document->page(3), document->page(4)};
    undo();
    EXPECT_EQ(pageNumbers(*document), (QList<int>{1, 2, 3}));
    redo();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(document->page(2 + i), inserted[size_t(i)]);
    // The source file is untouched.
    EXPECT_EQ(PdfDocument::open(other).document->pageCount(), 3);
}

TEST_F(PageOrganisationTest, InsertingFromAnUnreadableFileOrACancelledPanelChangesNothing)
{
    openPages(2);
    const QString junk = files.write(QStringLiteral("Junk.pdf"), notAPdf());
    ui.openPanelAnswers.push_back({junk});
    state->insertPagesFromFile();
    // An empty answer stands for a cancelled panel.
    ui.openPanelAnswers.push_back({});
    state->insertPagesFromFile();
    EXPECT_EQ(ui.openPanels.size(), 2u);
    ASSERT_EQ(ui.alerts.size(), 1u) << "the unreadable file is named; the cancelled panel says nothing";
    EXPECT_EQ(ui.alerts.front().messageText, QStringLiteral("No Pages Inserted"));
    EXPECT_EQ(ui.alerts.front().informativeText,
              QStringLiteral("\u201CJunk.pdf\u201D is not a readable PDF or was not unlocked, so it was left out."));
    // Checked after both attempts, so neither may have changed anything.
    EXPECT_EQ(pageNumbers(*document), (QList<int>{1, 2}));
    expectNoStep();
}

TEST_F(PageOrganisationTest, AProtectedFileIsAskedForItsPasswordBeforeItsPagesGoIn)
{
    openPages(2);
    const QString locked =
        files.write(QStringLiteral("Locked.pdf"), encryptedPdf(QStringLiteral("user"), QStringLiteral("owner")));
    // Cancelled: nothing goes in, and the file is named.
    ui.openPanelAnswers.push_back({locked});
    // No answer is queued for the password question, which plays as a cancelled one.
    state->insertPagesFromFile();
    // The order counts: the password is asked for first, and only then is the file reported as
    // left out.
    EXPECT_EQ(ui.alertTitles(), (QStringList{QStringLiteral("Password Required"), QStringLiteral("No Pages Inserted")}));
    EXPECT_EQ(document->pageCount(), 2);
    expectNoStep();

    ui.alerts.clear();
    ui.openPanelAnswers.push_back({locked});
    ui.alertAnswers = {unlockWith(QStringLiteral("user"))};
    state->insertPagesFromFile();
    EXPECT_EQ(ui.alertTitles(), QStringList{QStringLiteral("Password Required")});
    // Two pages of its own and two from the unlocked file, which follow the current page at index
    // 0.
    ASSERT_EQ(document->pageCount(), 4);
    EXPECT_TRUE(document->page(1)->string().contains(QStringLiteral("Encrypted fixture page 1")));
    EXPECT_TRUE(document->page(2)->string().contains(QStringLiteral("Encrypted fixture page 2")));
}

// --- reorder

TEST_F(PageOrganisationTest, ReorderPutsThePageAtTheDestinationCountedAfterRemoval)
{
    struct Case {
        int from;
        int to;
        QList<int> order;
    };
    // The destination is the index in the list without the moved page. For 1 to 2, removing page 2
    // leaves 1, 3, 4, and index 2 puts it before page 4. A move onto its own place keeps the order
    // but is still recorded as a step.
    for (const Case &c : {Case{0, 3, {2, 3, 4, 1}}, Case{3, 0, {4, 1, 2, 3}}, Case{1, 2, {1, 3, 2, 4}},
                          Case{2, 2, {1, 2, 3, 4}}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        openPages(4, 1);
        const auto moved = document->page(c.from);
        state->reorderPage(c.from, c.to);
        EXPECT_EQ(pageNumbers(*document), c.order);
        EXPECT_EQ(document->page(c.to), moved);
        // The index stays 1 even when another page has moved there: the selection follows the
        // position, not the page.
        EXPECT_EQ(tab->currentPageIndex(), 1);
        expectStep(QStringLiteral("Reorder Page"));
        undo();
        EXPECT_EQ(pageNumbers(*document), (QList<int>{1, 2, 3, 4}));
        // The same object returns to its old place; undo does not make a new page.
        EXPECT_EQ(document->page(c.from), moved);
        redo();
        EXPECT_EQ(pageNumbers(*document), c.order);
        EXPECT_EQ(tab->currentPageIndex(), 1);
    }
}

TEST_F(PageOrganisationTest, ReorderOutOfRangeIsRefused)
{
    openPages(3);
    // Each pair breaks one limit only. Index 3 is one past the last page and is refused as a
    // destination too, so a page cannot be moved to the end that way.
    for (const auto &[from, to] : {std::pair{-1, 0}, std::pair{3, 0}, std::pair{0, 3}, std::pair{0, -1}})
        state->reorderPage(from, to);
    EXPECT_EQ(pageNumbers(*document), (QList<int>{1, 2, 3}));
    expectNoStep();
}

// --- extract

TEST_F(PageOrganisationTest, ExtractWritesACopyOfTheCurrentPageAndLeavesTheDocumentAlone)
{
    // The second of three pages, so taking the first or last by mistake would show in the number
    // read back.
    openPages(3, 1);
    const QString target = files.path(QStringLiteral("Chosen.pdf"));
    ui.savePanelAnswers.push_back(target);
    state->extractCurrentPage();
    ASSERT_EQ(ui.savePanels.size(), 1u);
    EXPECT_EQ(ui.savePanels.front().suggestedName, QStringLiteral("Extracted Page.pdf"));
    EXPECT_EQ(ui.savePanels.front().allowedExtension, QStringLiteral("pdf"));
    EXPECT_TRUE(ui.alerts.empty());

    // Read back from disk, so the check covers the written file and not the page in memory.
    const PdfOpenResult written = PdfDocument::open(target);
    ASSERT_TRUE(written);
    ASSERT_EQ(written.document->pageCount(), 1);
    EXPECT_EQ(pageNumbers(*written.document), QList<int>{2});
    expectQpdfCheckPasses(target);

    EXPECT_EQ(pageNumbers(*document), (QList<int>{1, 2, 3}));
    // Extraction is not an edit: it neither marks the document as changed nor adds anything to
    // undo.
    expectNoStep();
    EXPECT_EQ(state->openTabs().size(), 1u);
    EXPECT_EQ(state->activeTab(), tab) << "the written file is not opened";
}

TEST_F(PageOrganisationTest, ExtractCancelledWritesNothing)
{
    openPages(2);
    // No path is queued for the save panel, which plays as cancelling it.
    state->extractCurrentPage();
    EXPECT_EQ(ui.savePanels.size(), 1u);
    // Only the opened file may be in the folder, so an unfinished file left behind would fail the
    // test.
    EXPECT_EQ(strayFiles(files.dir.path(), {QStringLiteral("Pages.pdf")}), QStringList());
}

TEST_F(PageOrganisationTest, ExtractFailureReportsAndLeavesTheDestinationAsItWas)
{
    openPages(2);
    // The target exists already, so a failed write has something to lose.
    const QString target = files.write(QStringLiteral("Existing.pdf"), QByteArray("keep me"));
    SafeWriteFaults faults;
    // Returns an error number for the step to fail with, and 0 to let it go ahead. Only the last
    // exchange with the destination fails, after the steps before it have run.
    faults.failStep = [](SafeWriteStep step, const QString &) {
        return step == SafeWriteStep::replaceDestination ? EACCES : 0;
    };
    setSafeWriteFaultsForTesting(faults);
    ui.savePanelAnswers.push_back(target);
    state->extractCurrentPage();
    // The faults are set outside the fixture, so they are removed before any check; otherwise
    // later writes would fail as well.
    setSafeWriteFaultsForTesting(std::nullopt);
    EXPECT_EQ(ui.alertTitles(), QStringList{QStringLiteral("Save Failed")});
    EXPECT_EQ(readAll(target), QByteArray("keep me"));
    // The failed write must also clear up its own temporary files, leaving just the two that were
    // there before.
    EXPECT_EQ(strayFiles(files.dir.path(), {QStringLiteral("Pages.pdf"), QStringLiteral("Existing.pdf")}),
              QStringList());
}

} // namespace
