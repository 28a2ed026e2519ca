/*
 * Checks that references to a page object stay useful after that page has been swapped for
 * another. replacePage puts a page from a second document at an index and links the old object to
 * the new one, both under one stable identifier, and livePage follows that link to the page now in
 * the document. The fixture supplies a four-page document and holds the one-page sources; registry
 * entries live outside it, so teardown prunes them too. The last test takes the link through undo
 * and redo, whose recorded steps still hold the old page.
 */
#include "workspace/AppState.h"
#include "workspace/KeepAlive.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/PageIdentity.h"
#include "workspace/PageReplacement.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/FixturePdfs.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace qmd;

namespace {

// A document whose page i carries the line "<prefix> page i".
std::shared_ptr<PdfDocument> makeDocument(const QString &prefix, int pages)
{
    QList<test::PageSpec> specs;
    for (int i = 0; i < pages; ++i) {
        test::PageSpec spec;
        // Numbers start at 0 like page indexes, so four pages read "Original page 0" to "Original
        // page 3" and the text found at an index tells which page sits there.
        spec.lines = {QStringLiteral("%1 page %2").arg(prefix).arg(i)};
        specs << spec;
    }
    return PdfDocument::fromData(test::textPdf(specs)).document;
}

// Each call makes a new object, and the tests compare shared pointers, so a list matches only if
// it holds the very same annotations, not equal ones.
std::shared_ptr<PdfAnnotation> square(double x)
{
    return std::make_shared<PdfAnnotation>(PdfAnnotationKind::square, Rect(x, 100, 50, 50));
}

using Annotations = std::vector<std::shared_ptr<PdfAnnotation>>;

class PageIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        document = makeDocument("Original", 4);
        ASSERT_TRUE(document);
        ASSERT_EQ(document->pageCount(), 4);
    }
    void TearDown() override
    {
        document.reset();
        sources.clear();
        // The registry is reached through free functions and not owned by the fixture, so it is
        // pruned here, after the fixture has let go of its documents.
        pruneLivePageRegistry(nullptr);
    }

    // A one-page document from "elsewhere" (as a page rewrite produces), with one annotation
    // of its own.
    std::shared_ptr<PdfPage> rewrittenPage(const QString &prefix)
    {
        // Storing the source keeps its document alive after this helper returns, until TearDown.
        sources.push_back(makeDocument(prefix, 1));
        auto page = sources.back()->page(0);
        // This one annotation tells the two modes apart: it must be missing from the result when
        // annotations are carried over, and be the only one there when they are not.
        page->addAnnotation(square(400));
        return page;
    }

    std::shared_ptr<PdfDocument> document;
    std::vector<std::shared_ptr<PdfDocument>> sources;
};

} // namespace

TEST_F(PageIdentityTest, LivePageOfAPageNeverReplacedIsItselfAndAttachesNothing)
{
    const auto page = document->page(1);
    EXPECT_EQ(livePage(page), page);
    // Has to come before pageStableID, which attaches an identifier on demand, while this call
    // only reads one; the empty result also shows that livePage attached nothing.
    EXPECT_EQ(attachedPageStableID(*page), std::nullopt);

    const QUuid id = pageStableID(*page);
    EXPECT_EQ(pageStableID(*page), id);
    EXPECT_EQ(livePage(page), page);
    // The identifier belongs to the object, wherever it moves.
    ASSERT_TRUE(document->movePage(1, 3));
    EXPECT_EQ(attachedPageStableID(*document->page(3)), id);
}

TEST_F(PageIdentityTest, ReplacePageCarriesAnnotationsAndIdentity)
{
    const auto old = document->page(2);
    const Annotations kept = {square(10), square(80), square(150)};
    for (const auto &a : kept)
        old->addAnnotation(a);
    const auto incoming = rewrittenPage("Rewritten");
    const size_t sourceAnnotations = incoming->annotations().size();

    const auto result = replacePage(*document, 2, incoming, true);
    ASSERT_TRUE(result);
    EXPECT_EQ(result, document->page(2));
    EXPECT_EQ(document->pageCount(), 4);
    EXPECT_TRUE(result->string().contains("Rewritten page 0"));
    EXPECT_EQ(result->annotations(), kept) << "the same objects in the same order, none of the new page's";
    EXPECT_TRUE(old->annotations().empty());
    EXPECT_EQ(old->document(), nullptr);
    // The source page still has its 1 annotation while the result has the 3 carried ones, so the
    // result is a separate object and not the incoming page itself.
    EXPECT_EQ(incoming->annotations().size(), sourceAnnotations) << "the other document keeps its own";

    EXPECT_EQ(livePage(old), result);
    // Without this check the next comparison would also pass if neither page had an identifier,
    // since two empty optionals are equal.
    ASSERT_TRUE(attachedPageStableID(*old));
    EXPECT_EQ(attachedPageStableID(*result), attachedPageStableID(*old));
    // The neighbours are untouched.
    EXPECT_TRUE(document->page(1)->string().contains("Original page 1"));
    EXPECT_TRUE(document->page(3)->string().contains("Original page 3"));
}

TEST_F(PageIdentityTest, ReplacePageWithoutCarryLeavesAnnotationsWhereTheyAre)
{
    const auto old = document->page(0);
    const auto note = square(10);
    old->addAnnotation(note);
    const auto result = replacePage(*document, 0, rewrittenPage("Plain"), false);
    ASSERT_TRUE(result);
    EXPECT_EQ(old->annotations(), Annotations{note});
    EXPECT_EQ(result->annotations().size(), 1u) << "the new page keeps what it brought";
    // The link from old to new page is made whether or not annotations are carried.
    EXPECT_EQ(livePage(old), result);
}

TEST_F(PageIdentityTest, ReplacingTwiceChainsToTheNewestPage)
{
    const auto first = document->page(1);
    const auto second = replacePage(*document, 1, rewrittenPage("Second"), true);
    const auto third = replacePage(*document, 1, rewrittenPage("Third"), true);
    ASSERT_TRUE(second && third);
    EXPECT_EQ(livePage(first), third);
    EXPECT_EQ(livePage(second), third);
    const auto id = attachedPageStableID(*first);
    ASSERT_TRUE(id);
    EXPECT_EQ(attachedPageStableID(*second), id);
    EXPECT_EQ(attachedPageStableID(*third), id);

    // Once the newest page leaves the document, the old object stands for itself again.
    ASSERT_TRUE(document->removePage(1));
    EXPECT_EQ(livePage(first), first);
}

TEST_F(PageIdentityTest, ReplacePageOutOfRangeChangesNothing)
{
    const auto incoming = rewrittenPage("Never");
    // With four pages the valid indexes are 0 to 3, so these are the nearest values outside at
    // either end.
    for (int index : {-1, 4}) {
        EXPECT_EQ(replacePage(*document, index, incoming, true), nullptr) << index;
        EXPECT_EQ(document->pageCount(), 4);
        EXPECT_EQ(incoming->annotations().size(), 1u);
        EXPECT_EQ(attachedPageStableID(*incoming), std::nullopt);
    }
    EXPECT_TRUE(document->page(3)->string().contains("Original page 3"));
}

TEST_F(PageIdentityTest, PruningDropsEntriesOfTheOutgoingDocumentOnly)
{
    auto other = makeDocument("Other", 2);
    const auto mine = document->page(0);
    const auto theirs = other->page(1);
    // Held weakly so that the test itself does not keep the page alive, which would defeat the
    // expiry check at the end.
    std::weak_ptr<PdfPage> myReplacement = replacePage(*document, 0, rewrittenPage("Mine"), true);
    const auto theirReplacement = replacePage(*other, 1, rewrittenPage("Theirs"), true);

    // Must run while the document still exists, because its pointer selects which entries go.
    pruneLivePageRegistry(document.get());
    EXPECT_EQ(livePage(mine), mine) << "the outgoing document's entry is gone";
    EXPECT_EQ(livePage(theirs), theirReplacement);

    // The registry no longer keeps the outgoing document's pages.
    document.reset();
    EXPECT_TRUE(myReplacement.expired());
}

TEST_F(PageIdentityTest, AnnotationStepRecordedBeforeReplacementActsOnLivePage)
{
    const auto state = AppState::create();
    const auto tab = PDFTabDocument::create("Doc.pdf", document);
    state->setOpenTabs({tab});
    state->setActiveTabID(tab->id());

    // "Draw": an ink-like annotation added on page 1 and recorded with the old page object.
    const auto page = document->page(1);
    const auto drawn = square(20);
    page->addAnnotation(drawn);
    // The undo action comes first, then the redo action. Both capture the page object from before
    // the replacement, so they can reach the new page only if it is looked up when they run.
    tab->history().registerChange(
        "Draw", [page, drawn] { PDFHistoryController::removeAnnotation(page, drawn); },
        [page, drawn] { PDFHistoryController::addAnnotation(page, drawn); });
    QCoreApplication::processEvents();

    const auto replacement = replacePage(*document, 1, rewrittenPage("Edited"), true);
    ASSERT_TRUE(replacement);
    ASSERT_EQ(replacement->annotations(), Annotations{drawn});

    state->undo();
    EXPECT_TRUE(replacement->annotations().empty());
    EXPECT_TRUE(page->annotations().empty());
    state->redo();
    EXPECT_EQ(replacement->annotations(), Annotations{drawn});
    // Adding to the captured object directly would put the annotation here, on a page no longer in
    // the document.
    EXPECT_TRUE(page->annotations().empty());
    EXPECT_EQ(drawn->page(), replacement);
}
