#pragma once
// Names one text object of a page without holding engine state: every edit opens a fresh
// engine document, so the object is found again by its text and its bounding box.

#include "platform/geometry/Geometry.h"

#include <QString>

#include <cmath>

namespace qmd {

struct PDFiumTextRef {
    QString text; // the object's text exactly as the engine reports it, not trimmed
    Rect bounds;  // the object's engine bounding box, page space

    // True when every edge of the box lies closer than 1 point to the same edge of `bounds`.
    bool boundsMatch(const Rect &box) const
    {
        constexpr double tolerance = 1;
        return std::abs(box.minX() - bounds.minX()) < tolerance && std::abs(box.maxX() - bounds.maxX()) < tolerance
            && std::abs(box.minY() - bounds.minY()) < tolerance && std::abs(box.maxY() - bounds.maxY()) < tolerance;
    }
};

} // namespace qmd
