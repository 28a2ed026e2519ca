#pragma once
// A drawn path or placed picture of a page as the engine lists it. It holds no engine
// handle: an edit opens a fresh engine document and finds the object again by its bounds
// and its place among the objects with the same bounds.

#include "platform/geometry/Geometry.h"

#include <QColor>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>

namespace qmd {

struct PDFiumShapeInfo {
    QUuid id;                     // fresh per listing; never used to find the object again
    int occurrence = 0;           // earlier path or picture objects with the same bounds (within 0.75)
    Rect bounds;                  // engine page space
    std::optional<QColor> fill;   // filled paths only
    std::optional<QColor> stroke; // stroked paths only
    double strokeWidth = 0;       // page points; 0 when not stroked
    bool interiorHit = false;     // a click inside the bounds selects it, not only one on the outline
    bool isImage = false;
};

// Engine colour components 0…255 (red, green, blue, alpha) of a colour in device RGB:
// component × 255 rounded half away from zero and clamped; black when the colour is invalid.
std::array<std::uint32_t, 4> rgbaComponents(const QColor &color);

// The colour of four engine components, each divided by 255.
QColor colorFromComponents(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a);

} // namespace qmd
