#pragma once
// Pasting copied items: every text run and path of a clip becomes real page content on the
// target page, shifted by an offset, all or nothing. Texts go in before shapes, each on top of
// everything already on the page. Main thread only.

#include "engine/PDFiumClip.h"
#include "engine/PDFiumLibrary.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace qmd {

// New bytes with the clip placed on the page; nothing for an empty clip, an unavailable
// engine, bytes that do not open, a page out of range, text no font can write, a malformed
// path, or anything the engine refuses.
std::optional<QByteArray> pasteClip(const PDFiumClip &clip, const QByteArray &bytes, int pageIndex, double dx,
                                    double dy);

// Creates and inserts every shape on a loaded page; true when all went in (also for no shapes).
// A path must start with a move-to, its curves need their three points, and its matrix six
// values.
bool pasteShapes(const QList<PDFiumClipShape> &shapes, EnginePage page, const PDFiumLibrary::Functions &fn, double dx,
                 double dy);

} // namespace qmd
