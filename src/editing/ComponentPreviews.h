#pragma once
// The pictures of an item under the pointer while it is moved or resized, and the page
// colour that hides the place it leaves. Pure: they read a page or an item and return a new
// picture or colour, never failing: out-of-range sizes give no picture (white for the
// colour). Pictures are in view points at the canvas zoom `scale`, top row first, drawn
// at twice that in pixels so they stay sharp. Main thread only.

#include "engine/EditableComponent.h"
#include "engine/PDFiumShapeInfo.h"
#include "platform/geometry/Geometry.h"

#include <QColor>
#include <QImage>

#include <optional>

namespace qmd {

class PdfPage;

// The block's words in its own font, each line stretched or squeezed (to no less than half)
// to the width of its line on the page. Nothing from 4000 points a side.
std::optional<QImage> textBlockPreviewImage(const EditableComponent &component, double scale);
// The shape as a filled and bordered rectangle. Nothing from 6000 points a side.
std::optional<QImage> shapePreviewImage(const PDFiumShapeInfo &shape, double scale);
// The page (with its annotations) over the rectangle, at 2 × max(1, scale) pixels per point;
// only that part of the page is rendered, however large the page or the zoom. Nothing when
// either pixel side falls outside 2…4999.
std::optional<QImage> pageRegionSnapshot(const PdfPage &page, const Rect &rect, double scale);
// The most frequent colour of the page content (annotations left out) in a 5-pixel frame
// just outside the rectangle grown by 3 points, at 2 pixels per point; white when the grown
// rectangle's pixel sides fall outside 9…2999.
QColor sampledBackgroundColor(const PdfPage &page, const Rect &rect);

} // namespace qmd
