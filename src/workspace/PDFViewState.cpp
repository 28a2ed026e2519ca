/*
 * Reads a view's scaling, page and point into a plain value and later steers a view back to them.
 * The page is kept as an index, not a pointer, so the state still applies after the page object at
 * that index was replaced. Restoring sets the scaling first, then the position, and repeats the
 * position from the main queue.
 */
#include "workspace/PDFViewState.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {
constexpr double kLargestSavedCoordinate = 1'000'000;
} // namespace

Point sanitizedViewStatePoint(Point point)
{
    // NaN and infinity fail isfinite; one unusable coordinate discards both, so (50, 2000000)
    // becomes (0, 0) and not (50, 0).
    const auto usable = [](double v) { return std::isfinite(v) && std::abs(v) <= kLargestSavedCoordinate; };
    if (!usable(point.x) || !usable(point.y))
        return {0, 0};
    return point;
}

PDFViewState captureViewState(const PdfView &view)
{
    PDFViewState state;
    const std::optional<PdfDestination> destination = view.currentDestination();
    // The destination refers to its page weakly, so lock() gives null once that page object is
    // gone.
    std::shared_ptr<PdfPage> page = destination ? destination->page.lock() : nullptr;
    if (!page)
        page = view.currentPage();
    const std::shared_ptr<PdfDocument> document = view.document();
    if (page && document)
        state.pageIndex = document->index(*page).value_or(0);
    state.point = destination ? sanitizedViewStatePoint(destination->point) : Point{0, 0};
    state.scaleFactor = view.scaleFactor();
    state.autoScales = view.autoScales();
    return state;
}

void goToSavedPosition(PdfView &view, int pageIndex, Point point)
{
    const std::shared_ptr<PdfDocument> document = view.document();
    if (!document || document->pageCount() == 0)
        return;
    // With 3 pages a saved index of 7 goes to page index 2. The check for zero pages above must
    // come first, since clamp needs an upper bound that is not below 0.
    const int index = std::clamp(pageIndex, 0, document->pageCount() - 1);
    const std::shared_ptr<PdfPage> page = document->page(index);
    if (!page)
        return;
    view.layoutDocumentView();
    view.goToDestination(PdfDestination(page, point));
}

void cancelPendingRequests(PdfView &view)
{
    view.cancelPendingRequests();
    // The guarded pointer turns null when the widget is destroyed before the queued call runs.
    MainQueue::async([weak = QPointer<PdfView>(&view)] {
        if (weak)
            weak->cancelPendingRequests();
    });
}

void restoreViewState(PdfView &view, const PDFViewState &state)
{
    view.setAutoScales(state.autoScales);
    if (!state.autoScales)
        view.setScaleFactor(state.scaleFactor);
    goToSavedPosition(view, state.pageIndex, state.point);
    // A widget cannot be kept alive by the queued work; a view gone by then is skipped.
    MainQueue::async([weak = QPointer<PdfView>(&view), state] {
        if (weak)
            goToSavedPosition(*weak, state.pageIndex, state.point);
    });
    // Comes after the second jump is queued, so its own queued cancel is also submitted after that
    // jump.
    cancelPendingRequests(view);
}

} // namespace qmd
