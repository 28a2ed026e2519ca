#pragma once
// Copies drawn page by page into a new document, for a copy that cannot be written as an
// option of the document itself (see PdfDerivedCopy.h). Every page becomes a new page the
// size of its crop box:
//  - flattened: the page drawn with its annotations;
//  - searchable: the page drawn, plus invisible text of the lines recognised in a 220 dpi
//    picture when the page has at most a few characters of text;
//  - compressed: a 150 dpi JPEG picture of the page with invisible text over it, from the
//    page's own text lines or, when it has too little text, recognised from the picture.
// Any thread; works on its own documents.

#include "platform/pdf/PdfDerivedCopy.h"

#include <QByteArray>

namespace qmd::LegacyExport {

enum class Mode { flattened, searchable, compressed };

inline constexpr double kSearchableDpi = 220;
inline constexpr double kCompressedDpi = 150;
inline constexpr int kJpegQuality = 55;

// The copy of `data` in `mode`. The request's option is not used; its beforePage and
// recognize are (recognize gets the picture of a page and returns lines; empty means the
// platform's recogniser, line by line). Nothing when `data` has no first page.
PdfCopyResult write(Mode mode, const QByteArray &data, const PdfCopyRequest &request = {});

} // namespace qmd::LegacyExport
