#pragma once
// A place in a document: a page, a point on it (page space) and a zoom. Coordinates and zoom
// may be kPdfUnspecified.

#include "platform/pdf/PdfTypes.h"

#include <memory>

namespace qmd {

class PdfPage;

struct PdfDestination {
    std::weak_ptr<PdfPage> page;
    Point point{kPdfUnspecified, kPdfUnspecified};
    double zoom = kPdfUnspecified;

    PdfDestination() = default;
    PdfDestination(const std::shared_ptr<PdfPage> &p, Point at, double z = kPdfUnspecified)
        : page(p), point(at), zoom(z) {}
};

} // namespace qmd
