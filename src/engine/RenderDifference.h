#pragma once
// Whether a rewrite of page content disturbed what it was not meant to touch, decided by
// comparing small renders of the old and the new page content (annotations left out):
//  - changedPixelFraction: the share of the page, outside the areas meant to change, whose
//    colour changed visibly;
//  - rewriteDamagesText: whether any other text block of the page was visibly disturbed.
// Both take all geometry from the old page's crop box; the new page is rendered at the same
// pixel size over its own crop box. A page's picture at a size is made once while its content
// stays the same (the last few are kept). Main thread only.

#include "platform/geometry/Geometry.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace qmd {

class PdfPage;

// The page content (no annotations) over its crop box, stretched to width × height pixels:
// RGBA, alpha premultiplied, top row first, exactly 4 × width bytes per row. Nothing when
// the crop box is not wider and higher than 1 point or the render fails.
std::optional<QByteArray> renderPageBytes(const PdfPage &page, int width, int height);

// Tells the comparisons that `to` shows exactly the content `from` shows (the page a rewrite
// installed from the page it checked), so pictures already made of `from` serve for `to`.
// Nothing happens when their crop boxes differ.
void carryRenders(const PdfPage &from, const PdfPage &to);

// The share (0…1) of compared pixels whose largest channel difference is 49 or more, pixels
// inside the ignored rectangles (page space) not compared; 0 when nothing can be compared.
double changedPixelFraction(const PdfPage &oldPage, const PdfPage &newPage, const QList<Rect> &ignored);

// True when at least one of the first 400 reference rectangles that touch no edited
// rectangle has 30 % or more of its pixels changed by more than 60 in some channel.
bool rewriteDamagesText(const PdfPage &oldPage, const PdfPage &newPage, const QList<Rect> &edited,
                        const QList<Rect> &references);

// The comparison on rendered bytes, shared by the two measures above.
namespace RenderDifference {

// The pixel size of a comparison and the page area it shows.
struct Grid {
    int width = 8;
    int height = 8;
    Rect box;
};

// At most 360 pixels on the longer side for the fraction, 1200 for the word test, never more
// than 2 pixels per point, never fewer than 8 pixels a side. Nothing for a crop box that is
// not wider and higher than 1 point.
std::optional<Grid> fractionGrid(const Rect &box);
std::optional<Grid> wordTestGrid(const Rect &box);

// Inclusive pixel ranges of a page rectangle, rows counted from the top, not clipped.
struct PixelRange {
    double firstColumn = 0, lastColumn = -1, firstRow = 0, lastRow = -1;
};
PixelRange pixelRange(const Grid &grid, const Rect &rect);

// `before` and `after` hold grid.width × grid.height RGBA pixels each.
double changedFraction(const QByteArray &before, const QByteArray &after, const Grid &grid,
                       const QList<Rect> &ignored);
bool damagesText(const QByteArray &before, const QByteArray &after, const Grid &grid,
                 const QList<Rect> &edited, const QList<Rect> &references);

} // namespace RenderDifference

} // namespace qmd
