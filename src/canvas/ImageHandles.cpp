/*
 * Does the geometry of dragging handles, as functions of rectangles, edits and a pointer position
 * that keep no state. imageHandles or annotationHandles choose the handles, handlePosition places
 * them and handleNear finds the one at a point; freeResizeRect, proportionalResizeRect or cropRect
 * turn a drag into a new rectangle. For a crop, cropEditsForDrag converts the old and new
 * rectangles back into crop fractions. The y axis points up here, so the top edge is maxY.
 */
#include "canvas/ImageHandles.h"

#include <algorithm>
#include <cmath>

namespace qmd {

// A corner counts for two sides and an edge handle for one; the resize functions rely on this to
// decide which edges move.
bool isLeftSide(ImageHandle handle)
{
    return handle == ImageHandle::topLeft || handle == ImageHandle::bottomLeft || handle == ImageHandle::left;
}

bool isRightSide(ImageHandle handle)
{
    return handle == ImageHandle::topRight || handle == ImageHandle::right || handle == ImageHandle::bottomRight;
}

bool isTopSide(ImageHandle handle)
{
    return handle == ImageHandle::topLeft || handle == ImageHandle::top || handle == ImageHandle::topRight;
}

bool isBottomSide(ImageHandle handle)
{
    return handle == ImageHandle::bottomRight || handle == ImageHandle::bottom || handle == ImageHandle::bottomLeft;
}

bool isCorner(ImageHandle handle)
{
    return handle == ImageHandle::topLeft || handle == ImageHandle::topRight || handle == ImageHandle::bottomRight
        || handle == ImageHandle::bottomLeft;
}

Point handlePosition(ImageHandle handle, const Rect &r)
{
    switch (handle) {
    case ImageHandle::topLeft: return {r.minX(), r.maxY()};
    case ImageHandle::top: return {r.midX(), r.maxY()};
    case ImageHandle::topRight: return {r.maxX(), r.maxY()};
    case ImageHandle::right: return {r.maxX(), r.midY()};
    case ImageHandle::bottomRight: return {r.maxX(), r.minY()};
    case ImageHandle::bottom: return {r.midX(), r.minY()};
    case ImageHandle::bottomLeft: return {r.minX(), r.minY()};
    case ImageHandle::left: return {r.minX(), r.midY()};
    }
    return r.origin;
}

bool isRotated(const ImageEdits &edits)
{
    return std::abs(edits.normalizedRotation()) > 0.01;
}

std::vector<ImageHandle> imageHandles(const ImageEdits &edits, bool cropMode)
{
    if (!cropMode && isRotated(edits))
        return {ImageHandle::topLeft, ImageHandle::topRight, ImageHandle::bottomRight, ImageHandle::bottomLeft};
    return {allImageHandles.begin(), allImageHandles.end()};
}

std::vector<ImageHandle> annotationHandles(const Rect &rect, double scale)
{
    const double s = std::max(0.01, scale);
    const double w = rect.width() * s;
    const double h = rect.height() * s;
    std::vector<ImageHandle> handles;
    // Sizes are taken as seen at this scale: 100 by 20 at scale 1 gets bottom right, left and
    // right; at scale 2 it gets all four corners, left and right.
    if (std::min(w, h) < 24)
        handles = {ImageHandle::bottomRight};
    else
        handles = {ImageHandle::topLeft, ImageHandle::topRight, ImageHandle::bottomLeft, ImageHandle::bottomRight};
    if (h >= 48) {
        handles.push_back(ImageHandle::top);
        handles.push_back(ImageHandle::bottom);
    }
    if (w >= 48) {
        handles.push_back(ImageHandle::left);
        handles.push_back(ImageHandle::right);
    }
    return handles;
}

std::optional<ImageHandle> handleNear(const std::vector<ImageHandle> &handles, const Rect &rect, Point point,
                                      double tolerance)
{
    std::optional<ImageHandle> best;
    double bestDistance = 0;
    for (ImageHandle handle : handles) {
        const double distance = point.distanceTo(handlePosition(handle, rect));
        // The tolerance is inclusive, and of two equally near handles the one earlier in the list
        // wins.
        if (distance <= tolerance && (!best || distance < bestDistance)) {
            best = handle;
            bestDistance = distance;
        }
    }
    return best;
}

Rect freeResizeRect(ImageHandle handle, const Rect &r, Point p)
{
    // The edge opposite the handle stays fixed and at least 24 units away: with x from 0 to 100,
    // dragging the left handle to 90 stops at 76.
    double minX = r.minX(), maxX = r.maxX(), minY = r.minY(), maxY = r.maxY();
    if (isLeftSide(handle))
        minX = std::min(r.maxX() - 24, p.x);
    if (isRightSide(handle))
        maxX = std::max(r.minX() + 24, p.x);
    if (isTopSide(handle))
        maxY = std::max(r.minY() + 24, p.y);
    else if (isBottomSide(handle))
        minY = std::min(r.maxY() - 24, p.y);
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

Rect proportionalResizeRect(ImageHandle handle, const Rect &r, Point p)
{
    // The anchor is the corner that stays put, for edge handles too: left keeps the bottom right
    // corner, top and right the bottom left, bottom the top left.
    const double anchorX = isLeftSide(handle) ? r.maxX() : r.minX();
    const double anchorY = isBottomSide(handle) ? r.maxY() : r.minY();
    double sx = 1, sy = 1;
    switch (handle) {
    case ImageHandle::topLeft:
    case ImageHandle::left: sx = -1; break;
    case ImageHandle::bottomRight:
    case ImageHandle::bottom: sy = -1; break;
    case ImageHandle::bottomLeft: sx = sy = -1; break;
    default: break;
    }
    const double aspect = r.height() / std::max(1.0, r.width());
    // The axis asking for the larger width wins: 200 by 100 at the origin, dragged at the top
    // right to (220, 150), takes max(220, 300) and becomes 300 by 150.
    double w = std::max((p.x - anchorX) * sx, (p.y - anchorY) * sy / std::max(0.0001, aspect));
    w = std::max(w, 24.0);
    const double x = sx > 0 ? anchorX : anchorX - w;
    const double y = sy > 0 ? anchorY : anchorY - aspect * w;
    return Rect(x, y, w, aspect * w);
}

namespace {

// The width and height of the whole picture whose cropped part shows as `r`.
std::pair<double, double> fullExtent(const ImageEdits &e, const Rect &r)
{
    // A visible width of 100 with 0.25 cropped on both sides means a full width of 200. The floor
    // keeps the divisor positive when the crops add up to 1 or more.
    return {r.width() / std::max(0.05, 1 - e.cropLeft - e.cropRight),
            r.height() / std::max(0.05, 1 - e.cropTop - e.cropBottom)};
}

} // namespace

Rect cropRect(const ImageEdits &e, ImageHandle handle, const Rect &r, Point p)
{
    const auto [fullW, fullH] = fullExtent(e, r);
    double minX = r.minX(), maxX = r.maxX(), minY = r.minY(), maxY = r.maxY();
    if (isLeftSide(handle)) {
        // Dragging outwards uncovers only what was cropped on that side, and a flipped picture has
        // its right edge on the left. With the left edge at 100, a crop of 0.25 and a full width
        // of 200, the limit is 50. The minimum width of 20 is applied last and wins over the
        // limit.
        const double limit = r.minX() - (e.flipH ? e.cropRight : e.cropLeft) * fullW;
        minX = std::min(r.maxX() - 20, std::max(p.x, limit));
    }
    if (isRightSide(handle)) {
        const double limit = r.maxX() + (e.flipH ? e.cropLeft : e.cropRight) * fullW;
        maxX = std::max(r.minX() + 20, std::min(p.x, limit));
    }
    if (isTopSide(handle)) {
        const double limit = r.maxY() + (e.flipV ? e.cropBottom : e.cropTop) * fullH;
        maxY = std::max(r.minY() + 20, std::min(p.y, limit));
    } else if (isBottomSide(handle)) {
        const double limit = r.minY() - (e.flipV ? e.cropTop : e.cropBottom) * fullH;
        minY = std::min(r.maxY() - 20, std::max(p.y, limit));
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

ImageEdits cropEditsForDrag(const ImageEdits &e, const Rect &o, const Rect &n)
{
    const auto [fullW, fullH] = fullExtent(e, o);
    // Inward moves count as positive: shifting the left edge from 100 to 120 with a full width of
    // 200 adds 0.1 to that side's crop. `o` must be the rectangle that shows `e`, since the full
    // size is derived from both.
    const double dL = (n.minX() - o.minX()) / fullW;
    const double dR = (o.maxX() - n.maxX()) / fullW;
    const double dT = (o.maxY() - n.maxY()) / fullH;
    const double dB = (n.minY() - o.minY()) / fullH;
    const auto clamp = [](double v) { return std::clamp(v, 0.0, 0.95); };
    ImageEdits result = e;
    result.cropLeft = clamp(e.cropLeft + (e.flipH ? dR : dL));
    result.cropRight = clamp(e.cropRight + (e.flipH ? dL : dR));
    result.cropTop = clamp(e.cropTop + (e.flipV ? dB : dT));
    result.cropBottom = clamp(e.cropBottom + (e.flipV ? dT : dB));
    return result;
}

} // namespace qmd
