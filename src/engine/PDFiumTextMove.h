#pragma once
// Moving, resizing and copying existing text blocks without retyping them: resizeText scales
// and shifts a block's text objects on their page, moveText re-creates its runs on another
// page, clipTexts copies its runs into clipboard records. The block is named by its text
// references. Bytes in, new bytes or nothing out. Main thread only.

#include "engine/PDFiumClip.h"
#include "engine/PDFiumLibrary.h"
#include "engine/PDFiumTextRef.h"
#include "engine/PDFiumTextRuns.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace qmd {

class PDFiumDocument;

namespace PDFiumTextEngine {

// Every point p of the block's objects goes to scale × p + (tx, ty). The editor keeps an
// anchor fixed with tx = anchor.x × (1 − scale), ty = anchor.y × (1 − scale), and drags a
// block with scale 1.
std::optional<QByteArray> resizeText(const QList<PDFiumTextRef> &refs, int pageIndex, const QByteArray &bytes,
                                     double scale, double tx, double ty);

// Removes the block from the source page and writes each of its runs, shifted by (dx, dy), on
// top of the destination page in the run's recognised family and effective size. Nothing
// when the pages are equal or a reference has no run or object.
std::optional<QByteArray> moveText(const QList<PDFiumTextRef> &refs, int sourcePageIndex, int destinationPageIndex,
                                   const QByteArray &bytes, double dx, double dy);

// The runs of the block as clipboard records, in reference order; references without a run
// are left out.
QList<PDFiumClipText> clipTexts(const QList<PDFiumTextRef> &refs, int pageIndex, const PDFiumDocument &document);

// The first run, in page order, with the reference's text and every edge of its box within
// 1 point of the reference's. Runs are not claimed: equal references find the same run.
std::optional<Run> runForRef(const PDFiumTextRef &ref, const QList<Run> &runs);

} // namespace PDFiumTextEngine

} // namespace qmd
