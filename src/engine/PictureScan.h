#pragma once
// Where a page's content places pictures: its content stream is walked for q, Q, cm and Do,
// following the transformation matrix into forms up to three levels below the page, and each
// visible picture area becomes an editable picture item. Reads only. Main thread only.

#include "engine/EditableComponent.h"

#include <QList>

namespace qmd {

class PdfPage;

namespace PDFContentAnalyzer {

// Picture items (kind image, source pageImage) in drawing order, each the part of a picture
// inside the crop box; areas under 6 points a side and repeated placements are left out.
// Nothing for a rotated page. Hostile content is bounded: at most kMaxFormVisits forms are
// entered and kMaxPictureAreas areas collected per page.
QList<EditableComponent> imageComponents(const PdfPage &page);

inline constexpr int kMaxFormVisits = 1000;
inline constexpr int kMaxPictureAreas = 5000;

} // namespace PDFContentAnalyzer

} // namespace qmd
