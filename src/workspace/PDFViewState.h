#pragma once
// A snapshot of what a page view shows (zoom, automatic scaling, page and position),
// taken before and put back after every page swap, so that replacing a page object does
// not move the view. Main thread only.

#include "platform/geometry/Geometry.h"

namespace qmd {

class PdfView;

struct PDFViewState {
    double scaleFactor = 1;
    bool autoScales = false;
    int pageIndex = 0;  // zero-based
    Point point;        // page space, on that page

    friend bool operator==(const PDFViewState &, const PDFViewState &) = default;
};

// The position page is that of the view's current destination (else its current page);
// index 0 when there is none or the document does not hold it.
PDFViewState captureViewState(const PdfView &view);
// Applies the scaling, goes to the saved position now and once more on the next main-queue
// turn (a relayout in between cannot move the view), then cancels pending requests.
void restoreViewState(PdfView &view, const PDFViewState &state);
// Cancels the view's pending requests now and once more on the next main-queue turn, when
// the view still exists.
void cancelPendingRequests(PdfView &view);
// Goes to `point` on the page at `pageIndex`, clamped into the document; nothing without a
// document or pages.
void goToSavedPosition(PdfView &view, int pageIndex, Point point);

// A captured point: (0, 0) when either coordinate is not finite or its magnitude exceeds
// 1,000,000 (an unspecified coordinate).
Point sanitizedViewStatePoint(Point point);

} // namespace qmd
