#pragma once
// The handles of a selected annotation and the rectangles a handle drag produces. Page
// space throughout (points, y up: the top side is the larger y). Pure functions; the canvas
// supplies the scale and the picture.

#include "platform/geometry/Geometry.h"
#include "workspace/ImageEdits.h"

#include <array>
#include <optional>
#include <vector>

namespace qmd {

enum class ImageHandle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

inline constexpr std::array<ImageHandle, 8> allImageHandles = {
    ImageHandle::topLeft,     ImageHandle::top,    ImageHandle::topRight,   ImageHandle::right,
    ImageHandle::bottomRight, ImageHandle::bottom, ImageHandle::bottomLeft, ImageHandle::left};

bool isLeftSide(ImageHandle handle);
bool isRightSide(ImageHandle handle);
bool isTopSide(ImageHandle handle);
bool isBottomSide(ImageHandle handle);
bool isCorner(ImageHandle handle);

// Where the handle sits on the rectangle.
Point handlePosition(ImageHandle handle, const Rect &rect);

// A picture counts as rotated when its rotation, brought into (-180, 180], is off 0 by more
// than 0.01 degrees.
bool isRotated(const ImageEdits &edits);

// A picture's handles: the four corners when rotated outside crop mode, else all eight.
std::vector<ImageHandle> imageHandles(const ImageEdits &edits, bool cropMode);
// Another annotation's handles by its size on screen (`scale` view points per point): one
// corner when a side is under 24 view points, else four; the top and bottom edge handles
// from 48 view points of height, the left and right ones from 48 of width.
std::vector<ImageHandle> annotationHandles(const Rect &rect, double scale);
// The handle of the list nearest to the point within `tolerance` (earlier wins a tie).
std::optional<ImageHandle> handleNear(const std::vector<ImageHandle> &handles, const Rect &rect, Point point,
                                      double tolerance);

// The handle's edges follow the point, each side at least 24 long.
Rect freeResizeRect(ImageHandle handle, const Rect &rect, Point point);
// Keeps the aspect ratio, anchored at the opposite corner; at least 24 wide.
Rect proportionalResizeRect(ImageHandle handle, const Rect &rect, Point point);
// The displayed (cropped) rectangle `rect` with the handle's edges following the point, at
// least 20 a side and never beyond the picture's full extent.
Rect cropRect(const ImageEdits &edits, ImageHandle handle, const Rect &rect, Point point);
// The edits whose crop turns the displayed `before` into `after`, each side at most 0.95.
ImageEdits cropEditsForDrag(const ImageEdits &edits, const Rect &before, const Rect &after);

} // namespace qmd
