// Pages installed by a whole-document tool: every page swapped at once, one undo step that
// puts back the very same page objects with their stable identity and annotations, and a
// redo that installs the new pages again.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "tools/PageSwap.h"
#include "workspace/AppState.h"
#include "workspace/PageIdentity.h"

#include <QCoreApplication>
#include <QSignalSpy>

using namespace qmd;
using namespace qmd::test;

namespace {

// Swapping takes two calls: installPages exchanges the pages at once and returns a record of each
// exchange, and registerPageSwaps turns those records into one undo step. The page texts, "Fixture
// page N" against "New page N", tell which page stands at an index.
class PageSwapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state->open(files.write(QStringLiteral("Swap.pdf"), numberedPdf(3)));
        tab = state->activeTab();
        ASSERT_TRUE(tab);
        document = tab->pdfDocument();
        replacements = PdfDocument::fromData(numberedPdf(3, QStringLiteral("New"))).document;
        ASSERT_TRUE(replacements);
    }
    // Runs while the fixture's members still exist, since they are destroyed after TearDown.
    void TearDown() override { pruneLivePageRegistry(nullptr); }

    QString textAt(int index) const { return document->page(index)->string().simplified(); }
    // Each person's action takes its own turn of the event loop, so it is its own step.
    static void endTurn() { QCoreApplication::processEvents(); }

    WorkspaceFiles files;
    ScriptedUi ui;
    std::shared_ptr<AppState> state = AppState::create();
    std::shared_ptr<PDFTabDocument> tab;
    std::shared_ptr<PdfDocument> document;
    std::shared_ptr<PdfDocument> replacements;
};

TEST_F(PageSwapTest, OneStepPutsBackTheSamePagesAndRedoInstallsThemAgain)
{
    // The old pages are held here because the checks after undo compare pointers. An equal copy of
    // a page would not pass.
    const std::shared_ptr<PdfPage> first = document->page(0);
    const std::shared_ptr<PdfPage> third = document->page(2);
    const QUuid firstIdentity = pageStableID(*first);
    auto note = std::make_shared<PdfAnnotation>(PdfAnnotationKind::text, Rect{100, 100, 20, 20});
    first->addAnnotation(note);

    // The document has indexes 0 to 2, so the entry for 7 yields no record. The two that remain
    // keep the order given: swaps[0] is page 0 and swaps[1] is page 2.
    std::vector<PageSwap> swaps = installPages(
        *state, *tab, {{0, replacements->page(0)}, {2, replacements->page(2)}, {7, replacements->page(1)}}, true);
    ASSERT_EQ(swaps.size(), 2u) << "an index outside the document is passed over";
    EXPECT_TRUE(textAt(0).contains(QStringLiteral("New page 1")));
    EXPECT_TRUE(textAt(1).contains(QStringLiteral("Fixture page 2")));
    EXPECT_TRUE(textAt(2).contains(QStringLiteral("New page 3")));
    EXPECT_EQ(pageStableID(*document->page(0)), firstIdentity) << "the installed page keeps the old identity";
    ASSERT_EQ(document->page(0)->annotations().size(), 1u) << "annotations travel with the page";
    EXPECT_EQ(document->page(0)->annotations().front(), note);

    // Created after installPages, so it counts just the notices sent from the registration
    // onwards.
    QSignalSpy notices(tab.get(), &PDFTabDocument::changed);
    // The last argument repeats the one given to installPages, so that undo and redo carry
    // annotations the same way as the first exchange did.
    registerPageSwaps(*state, tab, QStringLiteral("Replace All"), swaps, true);
    EXPECT_TRUE(tab->isDirty());
    EXPECT_EQ(tab->history().undoActionName(), QStringLiteral("Replace All"));
    EXPECT_GE(notices.count(), 1);

    endTurn();
    state->undo();
    EXPECT_EQ(document->page(0), first) << "undo puts back the very same page object";
    EXPECT_EQ(document->page(2), third);
    // The note was put straight on the page without a history step, so undoing the swap is enough
    // to make the tab clean again.
    EXPECT_FALSE(tab->isDirty());
    ASSERT_EQ(first->annotations().size(), 1u);
    EXPECT_EQ(first->annotations().front(), note);

    endTurn();
    state->redo();
    // Redo reuses the page objects in the records and makes no new copies.
    EXPECT_EQ(document->page(0), swaps[0].installed);
    EXPECT_EQ(document->page(2), swaps[1].installed);
    EXPECT_TRUE(textAt(2).contains(QStringLiteral("New page 3")));
    EXPECT_TRUE(tab->isDirty());
}

TEST_F(PageSwapTest, WithoutCarryingAnnotationsTheyLeaveWithTheOldPage)
{
    auto note = std::make_shared<PdfAnnotation>(PdfAnnotationKind::text, Rect{100, 100, 20, 20});
    document->page(1)->addAnnotation(note);
    // With false the note stays on the old page object, so the new page arrives without
    // annotations and undo has nothing to move back.
    const std::vector<PageSwap> swaps = installPages(*state, *tab, {{1, replacements->page(1)}}, false);
    ASSERT_EQ(swaps.size(), 1u);
    EXPECT_TRUE(document->page(1)->annotations().empty());
    registerPageSwaps(*state, tab, QStringLiteral("Redact"), swaps, false);
    endTurn();
    state->undo();
    ASSERT_EQ(document->page(1)->annotations().size(), 1u) << "undo brings the old page back with its notes";
}

TEST_F(PageSwapTest, UndoAfterTheWorkspaceIsGoneDoesNothing)
{
    const std::shared_ptr<PdfPage> installedBefore = replacements->page(0);
    std::vector<PageSwap> swaps = installPages(*state, *tab, {{0, installedBefore}}, true);
    ASSERT_EQ(swaps.size(), 1u);
    registerPageSwaps(*state, tab, QStringLiteral("Replace All"), swaps, true);
    const std::shared_ptr<PdfPage> standing = document->page(0);
    // Keeps the tab and its history alive past state.reset(), so the recorded step can still be
    // run.
    const std::shared_ptr<PDFTabDocument> keptTab = tab;
    state.reset();
    endTurn();
    // Called on the history itself because the AppState that normally forwards undo has been
    // released. The step finds no workspace and must leave the installed page standing instead of
    // restoring the old one.
    keptTab->history().undo();
    EXPECT_EQ(document->page(0), standing);
}

} // namespace
