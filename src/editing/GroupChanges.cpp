// What a group does to the page: moves, alignment and deletion, each one guarded rewrite and
// one undo step, all or nothing in the engine.

#include "editing/ComponentEditingController.h"

#include "canvas/MarkupPDFView.h"
#include "engine/PDFiumDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Beep.h"
#include "workspace/PageIdentity.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qmd {

namespace {

// A shape is passed to the engine whole, a text block only through its engine references. Deletion
// uses the same item with a zero offset.
PDFiumGroupItem groupItem(const ComponentEditingController::GroupMember &member, double dx, double dy)
{
    if (const auto *shape = std::get_if<PDFiumShapeInfo>(&member))
        return PDFiumGroupItem{*shape, dx, dy};
    return PDFiumGroupItem{std::get<EditableComponent>(member).pdfiumRefs, dx, dy};
}

} // namespace

std::optional<QByteArray> ComponentEditingController::applyGroupToBytes(const QByteArray &bytes, int pageIndex,
                                                                        const QList<PDFiumGroupItem> &items,
                                                                        bool deleteMembers)
{
    // Returning no bytes makes the guarded rewrite stop before any page is swapped, so an empty
    // list or an unavailable engine leaves the document as it was.
    if (items.isEmpty() || !PDFiumLibrary::shared().functions())
        return std::nullopt;
    return writeGroup(bytes, pageIndex, items, deleteMembers);
}

// Each move carries its own offset, so alignment can shift every member differently while a drag
// gives all of them the same shift.
void ComponentEditingController::moveGroup(const QList<GroupMove> &moves, const QString &actionName)
{
    if (!group_)
        return;
    QList<PDFiumGroupItem> items;
    // The changed area must cover both the old and the new places, because the guard protects only
    // text that does not touch it. A member at x 10 to 20 moved by 50 extends the area to 10 to
    // 70, and the margin of 4 then makes it 6 to 74.
    Rect changed = groupBounds(group_->members);
    for (const GroupMove &move : moves) {
        items.append(groupItem(move.member, move.dx, move.dy));
        changed = changed.unionWith(memberBounds(move.member).offsetBy(move.dx, move.dy));
    }
    const std::shared_ptr<PdfPage> rewritten =
        rewritePage(livePage(group_->page), actionName, {changed.insetBy(-4, -4)},
                    [items](const QByteArray &bytes, int index) { return applyGroupToBytes(bytes, index, items, false); });
    // After a rewrite the stored members still describe the old page, so they are looked up again
    // on the new one. On failure the group is left selected.
    if (rewritten)
        reresolveGroup(moves, rewritten);
    else
        showItemsFailure(QStringLiteral("moved"));
}

// Members are found again by kind and expected place. It is all or nothing: if one of them has no
// match, the whole selection is dropped, so a later action can't work on part of the group.
void ComponentEditingController::reresolveGroup(const QList<GroupMove> &moves, const std::shared_ptr<PdfPage> &page)
{
    QList<EditableComponent> texts;
    for (const EditableComponent &component : store_.components(page, true)) {
        if (component.kind() == EditableComponentKind::text && !component.pdfiumRefs.isEmpty())
            texts.append(component);
    }
    const QList<PDFiumShapeInfo> shapes = store_.shapes(page);
    // A candidate must score strictly below the limit, and of two equal scores the first wins.
    // Text gets a limit of 12, shapes the tighter one of 6.
    const auto nearest = [](const auto &candidates, const Rect &expected, double limit) {
        std::optional<GroupMember> best;
        double bestScore = limit;
        for (const auto &candidate : candidates) {
            const double score = edgeDistance(candidate.bounds, expected);
            if (score < bestScore) {
                bestScore = score;
                best = candidate;
            }
        }
        return best;
    };
    QList<GroupMember> found;
    for (const GroupMove &move : moves) {
        const Rect expected = memberBounds(move.member).offsetBy(move.dx, move.dy);
        const std::optional<GroupMember> member =
            isText(move.member) ? nearest(texts, expected, 12) : nearest(shapes, expected, 6);
        if (!member) {
            setGroup({}, page);
            return;
        }
        found.append(*member);
    }
    setGroup(found, page);
}

void ComponentEditingController::align(GroupAlignment alignment)
{
    if (!group_)
        return;
    // The moves are built in member order, so one index serves both lists.
    const QList<GroupMember> &members = group_->members;
    const Rect u = groupBounds(members);
    QList<GroupMove> moves;
    for (const GroupMember &member : members)
        moves.append(GroupMove{member, 0, 0});

    const bool horizontal = alignment == GroupAlignment::distributeHorizontally;
    if (horizontal || alignment == GroupAlignment::distributeVertically) {
        // The outer items stay at the ends of the group's box, so with two there is nothing to
        // space out. The check also keeps the divisor below from being zero.
        if (members.size() < 3) {
            beep();
            return;
        }
        const auto start = [horizontal](const Rect &r) { return horizontal ? r.minX() : r.minY(); };
        const auto length = [horizontal](const Rect &r) { return horizontal ? r.width() : r.height(); };
        // Indices are sorted instead of members, so moves[i] still belongs to members[i]. The
        // stable sort keeps the selection order for items that start at the same place.
        QList<qsizetype> order(members.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return start(memberBounds(members[a])) < start(memberBounds(members[b]));
        });
        double total = 0;
        for (const GroupMember &member : members)
            total += length(memberBounds(member));
        // Widths 20, 30 and 10 starting at 0, 25 and 90 span 100 and fill 60, so the gap is 40 / 2
        // = 20. The new starts are 0, 40 and 90, and only the middle item moves, by 15. Items that
        // together exceed the span get a negative gap and overlap evenly.
        const double gap = ((horizontal ? u.width() : u.height()) - total) / double(members.size() - 1);
        double position = start(u);
        for (const qsizetype i : order) {
            const Rect r = memberBounds(members[i]);
            (horizontal ? moves[i].dx : moves[i].dy) = position - start(r);
            position += length(r) + gap;
        }
    } else {
        // Page y grows upward, so the top edge is maxY and the bottom edge minY. The other axis
        // keeps its zero offset.
        for (GroupMove &move : moves) {
            const Rect r = memberBounds(move.member);
            switch (alignment) {
            case GroupAlignment::left: move.dx = u.minX() - r.minX(); break;
            case GroupAlignment::center: move.dx = u.midX() - r.midX(); break;
            case GroupAlignment::right: move.dx = u.maxX() - r.maxX(); break;
            case GroupAlignment::top: move.dy = u.maxY() - r.maxY(); break;
            case GroupAlignment::middle: move.dy = u.midY() - r.midY(); break;
            case GroupAlignment::bottom: move.dy = u.minY() - r.minY(); break;
            default: break;
            }
        }
    }
    // When no item would move by more than 0.05, this stops with a beep and spares the user an
    // undo step without visible effect.
    if (std::none_of(moves.begin(), moves.end(),
                     [](const GroupMove &m) { return std::abs(m.dx) > 0.05 || std::abs(m.dy) > 0.05; })) {
        beep();
        return;
    }
    moveGroup(moves, QStringLiteral("Align Items"));
}

void ComponentEditingController::deleteGroup(bool pictures)
{
    if (!group_)
        return;
    // A copy is used because setGroup below resets the group.
    const GroupSelection group = *group_;
    QList<GroupMember> members;
    for (const GroupMember &member : group.members) {
        const auto *shape = std::get_if<PDFiumShapeInfo>(&member);
        if (pictures || !shape || !shape->isImage)
            members.append(member);
    }
    // A group of pictures alone ends here when pictures are not to be deleted, with its selection
    // untouched.
    if (members.isEmpty())
        return;
    QList<PDFiumGroupItem> items;
    for (const GroupMember &member : members)
        items.append(groupItem(member, 0, 0));
    const std::shared_ptr<PdfPage> rewritten = rewritePage(
        livePage(group.page), QStringLiteral("Delete %1 Items").arg(members.size()),
        {groupBounds(members).insetBy(-4, -4)},
        [items](const QByteArray &bytes, int index) { return applyGroupToBytes(bytes, index, items, true); });
    // The selection is emptied whether or not the rewrite succeeded, which also deselects pictures
    // that were left out.
    setGroup({}, rewritten ? rewritten : livePage(group.page));
    if (!rewritten)
        showItemsFailure(QStringLiteral("deleted"));
}

} // namespace qmd
