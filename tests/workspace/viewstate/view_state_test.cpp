// The page view's snapshot and restore around page swaps, zooming about the pointer, and
// the workspace operations the canvas relies on (go to page, zoom percentage, clearing the
// search), on shown views of fixture documents.
#include "platform/dispatch/DispatchWorkItem.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"
#include "support/FixturePdfs.h"
#include "workspace/AppState.h"
#include "workspace/PDFViewState.h"
#include "workspace/PageReplacement.h"
#include "support/WidgetTesting.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qmd;
using namespace qmd::test;

namespace {

// The count is also the page count, which the index checks rely on: pages(10) has the valid
// indices 0 to 9.
std::shared_ptr<PdfDocument> pages(int count)
{
    return PdfDocument::fromData(manyTextPagesPdf(count)).document;
}

// The caller owns the view, while the document is shared, so one document can be shown in two
// views at once.
std::unique_ptr<PdfView> shownView(const std::shared_ptr<PdfDocument> &document, QSize size = QSize(600, 700))
{
    auto view = std::make_unique<PdfView>();
    view->resize(size);
    view->setDocument(document);
    view->show();
    return view;
}

// The tolerance applies to each axis, so a diagonal distance of about 1.4 still passes by default.
// A NaN coordinate makes the result false.
bool near(QPointF a, QPointF b, double tolerance = 1.0)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

TEST(ViewState, CapturedPointIsZeroWhenACoordinateIsUnusable)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Point in;
        Point out;
    };
    // A magnitude of one million is the last one kept, in either sign. One bad coordinate zeroes
    // both, so {3, nan} gives {0, 0} and not {3, 0}.
    const Case cases[] = {
        {{72, 700}, {72, 700}},
        {{-1'000'000, 1'000'000}, {-1'000'000, 1'000'000}},
        {{1'000'000.5, 3}, {0, 0}},
        {{3, kPdfUnspecified}, {0, 0}},
        {{inf, 3}, {0, 0}},
        {{3, nan}, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sanitizedViewStatePoint(c.in), c.out) << c.in.x << ", " << c.in.y;
}

TEST(ViewState, CaptureWithoutDocumentGivesPageZeroAndTheScaling)
{
    PdfView view;
    view.resize(400, 400);
    view.setScaleFactor(1.7);
    // With no page to measure from, page and point fall back to zero, while the scaling is still
    // read from the view.
    const PDFViewState state = captureViewState(view);
    EXPECT_EQ(state.pageIndex, 0);
    EXPECT_EQ(state.point, (Point{0, 0}));
    EXPECT_DOUBLE_EQ(state.scaleFactor, 1.7);
    EXPECT_FALSE(state.autoScales);
}

TEST(ViewState, RestoreBringsBackScaleAndPositionAfterAPageSwap)
{
    auto document = pages(6);
    auto view = shownView(document);
    view->setScaleFactor(1.5);
    // The scale is set before the go-to, so the captured position is the one reached at 1.5.
    view->goToDestination(PdfDestination(document->page(3), Point{100, 500}));
    const PDFViewState before = captureViewState(*view);
    EXPECT_EQ(before.pageIndex, 3);
    EXPECT_NEAR(before.point.y, 500, 1.0);

    // A swap of the shown page, as every page rewrite does, then a scroll elsewhere.
    auto replacement = PdfDocument::fromData(manyTextPagesPdf(1)).document;
    // The snapshot holds an index and a point instead of a page object, so it still applies once
    // page 3 is another object.
    ASSERT_TRUE(replacePage(*document, 3, replacement->page(0), true));
    view->setScaleFactor(0.5);
    view->goToPage(document->page(0));

    restoreViewState(*view, before);
    EXPECT_DOUBLE_EQ(view->scaleFactor(), 1.5);
    // The queue has not run yet, so this shows that the first go-to happens inside the restore
    // call itself.
    EXPECT_EQ(captureViewState(*view).pageIndex, 3);
    // A scroll slipped in before the next turn is undone by the second go-to.
    view->goToPage(document->page(1));
    drainMainQueue();
    const PDFViewState after = captureViewState(*view);
    EXPECT_EQ(after.pageIndex, 3);
    EXPECT_NEAR(after.point.x, before.point.x, 1.0);
    EXPECT_NEAR(after.point.y, before.point.y, 1.0);
}

TEST(ViewState, RestoreClampsThePageAndLeavesAutomaticScaleToTheView)
{
    auto document = pages(4);
    auto view = shownView(document);
    view->setScaleFactor(2);
    // Index 40 in a document of four pages is clamped to 3. The stored 0.3 is not applied, because
    // with automatic scaling the view works out its own factor.
    restoreViewState(*view, PDFViewState{0.3, true, 40, Point{0, 0}});
    EXPECT_TRUE(view->autoScales());
    EXPECT_DOUBLE_EQ(view->scaleFactor(), view->scaleFactorForSizeToFit());
    drainMainQueue();
    EXPECT_EQ(captureViewState(*view).pageIndex, 3);

    // Without a document only the scaling changes.
    PdfView empty;
    empty.resize(300, 300);
    restoreViewState(empty, PDFViewState{2.5, false, 2, Point{10, 10}});
    // The queued step must also cope with a view that has no document, so it gets its turn before
    // the checks.
    drainMainQueue();
    EXPECT_DOUBLE_EQ(empty.scaleFactor(), 2.5);
    EXPECT_FALSE(empty.document());
}

TEST(ViewState, QueuedRestoreStepIsSkippedWhenTheViewIsGone)
{
    auto document = pages(3);
    auto gone = shownView(document);
    auto kept = shownView(document);
    const PDFViewState state{1, false, 2, Point{0, 0}};
    // This view is restored first, so its step is queued ahead of the one for the view that stays.
    restoreViewState(*gone, state);
    restoreViewState(*kept, state);
    // Both views are scrolled away before the queued steps run: the kept view's step brings
    // it back, the gone view's step finds no view and does nothing.
    kept->goToPage(document->page(0));
    gone.reset();
    bool queuedAfter = false;
    // Queued behind both restore steps, this marker shows that the drain got past them and that
    // the step without a view did not hold up the queue.
    MainQueue::async([&] { queuedAfter = true; });
    drainMainQueue();
    ASSERT_TRUE(queuedAfter);
    EXPECT_EQ(captureViewState(*kept).pageIndex, 2);
}

TEST(ViewState, ZoomAboutPointKeepsTheDocumentPointInTheGapWithTheNearerPage)
{
    auto document = pages(3);
    auto view = shownView(document);
    view->setScaleFactor(1);
    const auto first = document->page(0);
    const auto second = document->page(1);
    const QRectF a = view->convertRectFromPage(first->bounds(PdfDisplayBox::Crop), *first);
    const QRectF b = view->convertRectFromPage(second->bounds(PdfDisplayBox::Crop), *second);
    // The test needs a real gap between the pages at scale 1; otherwise the pointer chosen below
    // could land on the second page.
    ASSERT_LT(a.bottom(), b.top());
    // A little below the first page's bottom edge, in the gap: the first page is nearer.
    const QPointF pointer(a.center().x(), a.bottom() + 1);
    // With the nearest-page search turned off, no page is found, which confirms that the pointer
    // is in the gap.
    ASSERT_EQ(view->pageForPoint(pointer, false), nullptr);
    // The point is expressed in the first page's coordinates although it lies just outside that
    // page. After the zoom from 1 to 2, the same page point must be back under the pointer.
    const Point under = view->convertPointToPage(pointer, *first);
    view->zoomAboutPoint(2, pointer);
    EXPECT_DOUBLE_EQ(view->scaleFactor(), 2);
    EXPECT_TRUE(near(view->convertPointFromPage(under, *first), pointer));
}

// ---------------------------------------------------------------------------------------
// Workspace operations of the canvas

struct Workspace {
    std::shared_ptr<AppState> state = AppState::create();
    // Members are initialised in the order they are declared, so the document has to come before
    // the view and the tab, which both use it.
    std::shared_ptr<PdfDocument> document = pages(10);
    std::unique_ptr<PdfView> view = shownView(document);
    std::shared_ptr<PDFTabDocument> tab = PDFTabDocument::create(QStringLiteral("Ten.pdf"), document);

    Workspace()
    {
        // The tab is put in the list before its id is made active, so the id refers to a tab that
        // is already open.
        state->setOpenTabs({tab});
        state->setActiveTabID(tab->id());
        // The state gets a raw pointer; the view stays owned by this struct.
        state->setActivePDFView(view.get());
    }
};

TEST(ViewState, GoToPageIgnoresIndicesOutsideTheDocumentAndHoldsPageReportsBack)
{
    Workspace w;
    // These are the nearest invalid indices on either side of ten pages. Both must leave the page
    // and the hold untouched, the hold still being at its earliest possible time.
    for (int index : {-1, 10}) {
        w.state->goToPage(index);
        EXPECT_EQ(w.tab->currentPageIndex(), 0) << index;
        EXPECT_EQ(w.tab->suppressPageSyncUntil(), PDFTabDocument::Clock::time_point::min()) << index;
    }
    // The hold ends 0.7 s after a moment inside the call.
    const auto before = PDFTabDocument::Clock::now();
    w.state->goToPage(9);
    const auto after = PDFTabDocument::Clock::now();
    EXPECT_EQ(w.tab->currentPageIndex(), 9);
    EXPECT_EQ(w.view->currentPage(), w.document->page(9));
    // Subtracting the hold length turns the deadline back into the moment it was set, which must
    // fall between the two clock readings. No timing tolerance is needed, however slow the
    // machine.
    const auto holdFrom = w.tab->suppressPageSyncUntil() - std::chrono::milliseconds(700);
    EXPECT_GE(holdFrom, before);
    EXPECT_LE(holdFrom, after);

    AppState::create()->goToPage(0); // no document: nothing happens
}

TEST(ViewState, SyncZoomPercentRoundsHalvesAwayFromZeroAndNeverZooms)
{
    Workspace w;
    // A known factor, so that the check after the loop can tell whether one of the scales reached
    // the view.
    w.view->setScaleFactor(1);
    // The percentage is the scale times 100, rounded: 0.125 gives 12.5 and then 13, where rounding
    // halves to even would give 12.
    const struct {
        double scale;
        int percent;
    } cases[] = {{1.234, 123}, {0.125, 13}, {1.235, 124}, {5, 500}, {0.1, 10}};
    for (const auto &c : cases) {
        w.state->syncZoomPercent(c.scale);
        EXPECT_EQ(w.tab->zoomPercent(), c.percent) << c.scale;
    }
    EXPECT_DOUBLE_EQ(w.view->scaleFactor(), 1);
}

TEST(ViewState, ClearSearchCancelsThePendingSearchAndRemovesHighlights)
{
    Workspace w;
    bool ran = false;
    // Even with a delay of zero the work waits for the event loop, so clearSearch can still cancel
    // it.
    w.state->setSearchDebounce(MainQueue::asyncAfter(0, [&] { ran = true; }));
    w.state->setShowSearchBar(true);
    w.state->setSearchText(QStringLiteral("fox"));
    const auto matches = w.document->findString(QStringLiteral("fox"), PdfFindOption::CaseInsensitive);
    // Without matches, the checks for empty results and highlights would pass even if nothing had
    // been cleared.
    ASSERT_FALSE(matches.empty());
    w.state->setSearchResults(matches);
    // An index other than 0 makes the reset visible.
    w.state->setSearchIndex(2);
    w.view->setHighlightedSelections(matches);

    w.state->clearSearch();
    // Events run during this wait, so a search that was still pending would have set the flag
    // before the check.
    QTest::qWait(20);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(w.state->showSearchBar());
    EXPECT_TRUE(w.state->searchText().isEmpty());
    EXPECT_TRUE(w.state->searchResults().empty());
    EXPECT_EQ(w.state->searchIndex(), 0);
    EXPECT_TRUE(w.view->highlightedSelections().empty());
}

} // namespace
