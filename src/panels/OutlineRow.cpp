/*
 * Turns an outline tree into indented rows by recursion, each parent before its children; the size
 * of the shared vector is what ends the walk.
 */
#include "panels/OutlineRow.h"

#include "platform/pdf/PdfOutline.h"

namespace qmd {

void OutlineRow::flatten(const PdfOutline &item, qint64 depth, std::vector<OutlineRow> &rows)
{
    const int count = item.numberOfChildren();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<PdfOutline> child = item.child(i);
        if (!child)
            continue;
        const QString label = child->label();
        rows.push_back({QUuid::createUuid(), label.isNull() ? QStringLiteral("Untitled") : label, depth,
                        child->destination()});
        // Tested after the append, so the 3001st row stays in the list.
        if (rows.size() > size_t(kOutlineRowLimit))
            return;
        flatten(*child, depth + 1, rows);
    }
}

} // namespace qmd
