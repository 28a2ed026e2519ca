#pragma once
// The document outline flattened into one indented list for the pages panel.

#include "platform/pdf/PdfDestination.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace qmd {

class PdfOutline;

// Walking stops once the list holds more than this many rows.
inline constexpr int kOutlineRowLimit = 3000;

struct OutlineRow {
    QUuid id;          // new for every row of every walk
    QString label;     // "Untitled" when the entry has none
    qint64 depth = 0;  // the root's children are at 0
    std::optional<PdfDestination> destination;

    // Appends the descendants of `item` in depth-first order, its children at `depth`. The
    // level whose append takes the list past the limit stops there, and so does each
    // enclosing level after its next row.
    static void flatten(const PdfOutline &item, qint64 depth, std::vector<OutlineRow> &rows);
};

} // namespace qmd
