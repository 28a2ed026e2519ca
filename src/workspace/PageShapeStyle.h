#pragma once
// The style of the page-content shape or picture selected in the editor, as the
// inspector shows it.

#include "platform/geometry/Geometry.h"

#include <QColor>

#include <optional>

namespace qmd {

struct PageShapeStyle {
    std::optional<QColor> fill;   // none: not filled
    std::optional<QColor> stroke; // none: not stroked
    double strokeWidth = 0;       // points
    Rect bounds;                  // page space
    bool isImage = false;         // a picture object rather than a path

    friend bool operator==(const PageShapeStyle &, const PageShapeStyle &) = default;
};

} // namespace qmd
