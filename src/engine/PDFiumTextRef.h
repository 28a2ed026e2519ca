#pragma once
// Names one text object of a page without holding engine state: every edit opens a fresh
// engine document, so the object is found again by its text and its bounding box.

#include "platform/geometry/Geometry.h"

#include <QString>

namespace qmd {

struct PDFiumTextRef {
    QString text; // the object's text exactly as the engine reports it, not trimmed
    Rect bounds;  // the object's engine bounding box, page space
};

} // namespace qmd
