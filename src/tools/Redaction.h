#pragma once
// Redaction: every page touched by the selection is replaced by a flat picture of itself with
// the selected lines painted black, so neither the covered words nor any other text of that
// page stay in the document. One undo step "Redact" that puts the old pages (annotations
// included) back. Main thread only; no text engine involved.

#include "platform/geometry/Geometry.h"

#include <QImage>
#include <QList>
#include <QString>

#include <vector>

#include <memory>

namespace qmd {

class AppState;
class PdfPage;

// Black boxes reach this far past each selected line's bounds, in points.
inline constexpr double kRedactionMargin = 1.5;
// The flat picture: at most this many pixels per point and this many pixels on a side.
inline constexpr double kRedactionMaxScale = 300.0 / 72.0;
inline constexpr double kRedactionMaxSide = 4800;
inline constexpr double kRedactionJpegQuality = 0.85;

// What a redaction did: whether pages were replaced, which ones (zero-based indices), and
// when it refused, the reason it showed (callers that report on their own, such as the
// privacy clean-up, repeat it).
struct RedactionOutcome {
    bool redacted = false;
    QString refusal;
    std::vector<int> pages;
};

// Redacts the canvas's current selection; with `confirm` the user is asked first.
RedactionOutcome redactSelection(AppState &state, bool confirm);

// Asks for a text, selects every match in the document and redacts them after one question.
void findAndRedact(AppState &state);

// The scale a page with this crop box is flattened at.
double redactionScale(const Rect &cropBox);

// A new page made from a flat picture of the page (its crop box) with the rectangles (page
// space) painted black; null when the crop box is 1 point or less across or drawing fails.
std::shared_ptr<PdfPage> redactedPage(const PdfPage &page, const QList<Rect> &rectangles);

// The flat picture of `box` at `scale` pixels per point, white behind the page and the
// rectangles black; null when it cannot be drawn.
QImage renderRedactedImage(const PdfPage &page, const QList<Rect> &rectangles, double scale, const Rect &box);

} // namespace qmd
