// Several items of one page selected together: by Shift-click, by dragging a marquee over
// empty page area or by Select All; and the group's drag. Shapes larger than half the page
// count as background here and never join by click, marquee or Select All.

#include "editing/ComponentEditingController.h"

#include "canvas/MarkupPDFView.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/AnnotationTool.h"
#include "workspace/PageIdentity.h"

#include <QMouseEvent>

#include <cmath>

namespace qmd {

namespace {

double area(const Rect &rect)
{
    return rect.width() * rect.height();
}

// The engine moves and deletes text through its references, so a block without any can't be a
// member.
bool eligibleText(const EditableComponent &component)
{
    return component.kind() == EditableComponentKind::text && !component.pdfiumRefs.isEmpty();
}

// Exactly half still qualifies: on a 600 by 800 page the limit is 240000, which a 600 by 400 shape
// just meets.
bool eligibleShape(const PDFiumShapeInfo &shape, const std::shared_ptr<PdfPage> &page)
{
    return area(shape.bounds) <= area(page->bounds(PdfDisplayBox::Crop)) / 2;
}

} // namespace

Rect ComponentEditingController::memberBounds(const GroupMember &member)
{
    return std::visit([](const auto &item) { return item.bounds; }, member);
}

// Items are compared by kind and place: each edge must lie within 1 unit of its counterpart.
// Shapes must also share their occurrence number, so two identical shapes stacked on each other
// remain two members.
bool ComponentEditingController::sameMember(const GroupMember &a, const GroupMember &b)
{
    if (a.index() != b.index())
        return false;
    const Rect ra = memberBounds(a);
    const Rect rb = memberBounds(b);
    if (std::abs(ra.minX() - rb.minX()) >= 1 || std::abs(ra.maxX() - rb.maxX()) >= 1
        || std::abs(ra.minY() - rb.minY()) >= 1 || std::abs(ra.maxY() - rb.maxY()) >= 1)
        return false;
    return isText(a) || std::get<PDFiumShapeInfo>(a).occurrence == std::get<PDFiumShapeInfo>(b).occurrence;
}

Rect ComponentEditingController::groupBounds(const QList<GroupMember> &members)
{
    // Starting from the null rectangle lets the first member alone set the box; an empty list
    // returns the null rectangle.
    Rect bounds = Rect::null();
    for (const GroupMember &member : members)
        bounds = bounds.unionWith(memberBounds(member));
    return bounds;
}

// The number of distinct members decides the outcome: none clears the selection, one becomes an
// ordinary shape or text selection, and two or more form a group. Callers may pass the current
// group's members, as the list is a copy. The page is a reference, so it must not be the one
// stored in the group or in a selection, which are reset before it is used.
void ComponentEditingController::setGroup(QList<GroupMember> members, const std::shared_ptr<PdfPage> &page)
{
    QList<GroupMember> unique;
    for (const GroupMember &member : members) {
        if (std::none_of(unique.begin(), unique.end(), [&](const GroupMember &kept) { return sameMember(kept, member); }))
            unique.append(member);
    }
    selectedText_.reset();
    selectedShape_.reset();
    shapeDrag_.reset();
    textDrag_.reset();
    groupDrag_.reset();
    // The empty selection is published first, so that the single item published below is not wiped
    // out again.
    publishNoPageSelection();
    group_.reset();
    if (unique.size() == 1) {
        if (const auto *shape = std::get_if<PDFiumShapeInfo>(&unique.front())) {
            selectShape(*shape, page);
        } else {
            const EditableComponent &component = std::get<EditableComponent>(unique.front());
            selectedText_ = TextSelection{component, page};
            publishSelectedElement(component.id());
        }
    } else if (unique.size() >= 2) {
        group_ = GroupSelection{page, unique};
    }
    publishGroupCount();
    refreshOverlay();
}

// This lets a Shift-click or an additive marquee grow a group out of a single selected item. Both
// pages go through livePage, since a rewrite may have replaced the page object stored with the
// selection.
std::optional<ComponentEditingController::GroupMember> ComponentEditingController::selectionAsGroupMember(
    const std::shared_ptr<PdfPage> &page) const
{
    const std::shared_ptr<PdfPage> live = livePage(page);
    if (selectedShape_ && livePage(selectedShape_->page) == live)
        return selectedShape_->shape;
    if (selectedText_ && livePage(selectedText_->page) == live && !selectedText_->component.pdfiumRefs.isEmpty())
        return selectedText_->component;
    return std::nullopt;
}

std::optional<std::pair<ComponentEditingController::GroupMember, std::shared_ptr<PdfPage>>>
ComponentEditingController::groupMember(QPointF viewPoint)
{
    // An annotation that claims the point keeps the page items under it out of the group.
    if (annotationWins(viewPoint))
        return std::nullopt;
    const std::optional<Target> target = hitTarget(viewPoint);
    if (const auto shape = hitShape(viewPoint); shape && eligibleShape(shape->first, shape->second)) {
        const bool pictureOverPicture = shape->first.isImage && target && target->component
                                        && target->component->kind() != EditableComponentKind::text;
        // The smaller item wins where a shape and another target overlap: a shape of area 400 is
        // taken over a text block of 1000, but not over one of 300. A picture is also taken when
        // the target is itself a component other than text, whatever their sizes.
        if (!target || targetArea(*target) > area(shape->first.bounds) || pictureOverPicture)
            return std::make_pair(GroupMember(shape->first), shape->second);
    }
    if (target && target->component && eligibleText(*target->component))
        return std::make_pair(GroupMember(*target->component), target->page);
    return std::nullopt;
}

// True means the press was used up here. False leaves it to the caller, with the group already
// cleared.
bool ComponentEditingController::groupMouseDown(QMouseEvent *event, QPointF viewPoint)
{
    const std::shared_ptr<PdfPage> under = host_ ? host_->pageForPoint(viewPoint, false) : nullptr;
    if (!under) {
        clearGroup(true);
        return false;
    }
    const std::shared_ptr<PdfPage> page = livePage(under);
    const bool shift = event && (event->modifiers() & Qt::ShiftModifier);
    const Point point = host_->convertPointToPage(viewPoint, *page);

    // Existing members are tested before anything else under the pointer, with a margin of 2
    // units. Shift takes the member out, and a plain press starts a drag of the whole group.
    if (group_ && livePage(group_->page) == page) {
        for (qsizetype i = 0; i < group_->members.size(); ++i) {
            if (!memberBounds(group_->members[i]).insetBy(-2, -2).contains(point))
                continue;
            if (shift) {
                QList<GroupMember> rest = group_->members;
                rest.removeAt(i);
                // When a group of two loses a member, setGroup turns the remaining one into a
                // single selection.
                setGroup(rest, page);
            } else {
                groupDrag_ = GroupDrag{point, Point{0, 0}, false};
                hover_.reset();
                refreshOverlay();
            }
            return true;
        }
    }

    if (const auto found = groupMember(viewPoint)) {
        if (!shift) {
            clearGroup(true);
            return false;
        }
        // A group lives on one page, so members are carried over only from the clicked item's
        // page; a selection elsewhere is replaced.
        const std::shared_ptr<PdfPage> memberPage = livePage(found->second);
        QList<GroupMember> members;
        if (group_ && livePage(group_->page) == memberPage)
            members = group_->members;
        else if (const std::optional<GroupMember> single = selectionAsGroupMember(memberPage))
            members.append(*single);
        members.append(found->first);
        setGroup(members, memberPage);
        return true;
    }

    // A handle of the selected shape reaches past its bounds; a press there resizes it.
    const bool onHandle = selectedShape_ && selectedShape_->page && livePage(selectedShape_->page) == page
                          && handleIndex(page, viewPoint, selectedShape_->shape.bounds);
    // A marquee starts only where nothing else claims the press. This also catches targets that
    // can't join a group, such as text without engine references.
    if (onHandle || annotationWins(viewPoint) || hitTarget(viewPoint)) {
        clearGroup(true);
        return false;
    }
    if (const auto shape = hitShape(viewPoint); shape && eligibleShape(shape->first, shape->second)) {
        clearGroup(true);
        return false;
    }

    // With Shift the selection is kept, because finishMarquee adds to it.
    if (!shift)
        clearSelection();
    host_->clearAnnotationSelection();
    host_->clearSelection();
    marquee_ = Marquee{page, viewPoint, viewPoint, shift};
    hover_.reset();
    refreshOverlay();
    return true;
}

// True is returned whenever a marquee was pending, even if it selected nothing.
bool ComponentEditingController::finishMarquee(QMouseEvent *event)
{
    if (!marquee_)
        return false;
    const Marquee marquee = *marquee_;
    marquee_.reset();
    const QPointF end = event ? event->position() : marquee.current;
    if (!host_)
        return true;
    // A movement of up to 4 view units counts as a click: (3, 2) is about 3.6 and only clears the
    // selection, or keeps it if Shift was held at the press.
    if (std::hypot(end.x() - marquee.start.x(), end.y() - marquee.start.y()) <= 4) {
        if (!marquee.additive)
            clearSelection();
        refreshOverlay();
        return true;
    }
    const std::shared_ptr<PdfPage> page = livePage(marquee.page);
    // Both corners are converted on the page where the marquee began, even if it ends outside that
    // page. They are ordered afterwards, because y runs the other way on the page.
    const Point a = host_->convertPointToPage(marquee.start, *page);
    const Point b = host_->convertPointToPage(end, *page);
    const Rect area(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y));

    QList<GroupMember> members;
    // Items already selected may be found again below; setGroup drops such duplicates.
    if (marquee.additive) {
        if (group_ && livePage(group_->page) == page)
            members = group_->members;
        else if (const std::optional<GroupMember> single = selectionAsGroupMember(page))
            members.append(*single);
    }
    for (const EditableComponent &component : store_.components(page, true)) {
        // An item must lie wholly inside the marquee; touching it is not enough.
        if (eligibleText(component) && area.contains(component.bounds))
            members.append(component);
    }
    for (const PDFiumShapeInfo &shape : store_.shapes(page)) {
        if (area.contains(shape.bounds) && eligibleShape(shape, page))
            members.append(shape);
    }
    setGroup(members, page);
    hover_.reset();
    refreshHoverAtMouse();
    refreshOverlay();
    return true;
}

bool ComponentEditingController::updateGroupDrag(QMouseEvent *event)
{
    if (!groupDrag_ || !group_ || !host_ || !event)
        return false;
    const std::shared_ptr<PdfPage> page = livePage(group_->page);
    const Point point = host_->convertPointToPage(event->position(), *page);
    // The offset is measured from the press point each time, not added up, so missed events cause
    // no drift.
    groupDrag_->offset = Point{point.x - groupDrag_->start.x, point.y - groupDrag_->start.y};
    // Once set, the flag stays set even if the pointer returns to its start; finishGroupDrag then
    // compares the final offset.
    if (std::hypot(groupDrag_->offset.x, groupDrag_->offset.y) > 2)
        groupDrag_->moved = true;
    refreshOverlay();
    return true;
}

bool ComponentEditingController::finishGroupDrag()
{
    // A drag whose group has gone is dropped here, as there is nothing left to move.
    if (groupDrag_ && !group_)
        groupDrag_.reset();
    if (!groupDrag_)
        return false;
    // The drag is ended before the move, so the overlay refreshes during the rewrite don't shift
    // the members by its offset.
    const GroupDrag drag = *groupDrag_;
    groupDrag_.reset();
    const auto unchanged = [this] {
        refreshHoverAtMouse();
        refreshOverlay();
        return true;
    };
    if (!drag.moved)
        return unchanged();
    const Rect bounds = groupBounds(group_->members);
    // The box is clamped as a whole, so the members keep their places relative to each other. If a
    // box starting at 500 is dragged by 50 and the clamp puts it at 520, every member moves by 20.
    const Rect placed = clampRectToBox(bounds.offsetBy(drag.offset.x, drag.offset.y),
                                       livePage(group_->page)->bounds(PdfDisplayBox::Crop));
    const double dx = placed.minX() - bounds.minX();
    const double dy = placed.minY() - bounds.minY();
    // Clamping can cancel the drag entirely, for example at the page edge, and then no undo step
    // is made.
    if (std::abs(dx) <= 0.05 && std::abs(dy) <= 0.05)
        return unchanged();
    QList<GroupMove> moves;
    for (const GroupMember &member : group_->members)
        moves.append(GroupMove{member, dx, dy});
    moveGroup(moves, QStringLiteral("Move %1 Items").arg(moves.size()));
    return true;
}

bool ComponentEditingController::selectAll()
{
    if (!host_ || activeTool() != AnnotationTool::select || isEditing())
        return false;
    const std::optional<int> index = host_->mostVisiblePageIndex();
    const std::shared_ptr<PdfDocument> document = host_->document();
    const std::shared_ptr<PdfPage> found = index && document ? document->page(*index) : nullptr;
    if (!found)
        return false;
    const std::shared_ptr<PdfPage> page = livePage(found);
    QList<GroupMember> members;
    for (const EditableComponent &component : store_.components(page, true)) {
        if (eligibleText(component))
            members.append(component);
    }
    for (const PDFiumShapeInfo &shape : store_.shapes(page)) {
        if (eligibleShape(shape, page))
            members.append(shape);
    }
    // An empty page returns before anything is cleared, so the present selection survives.
    if (members.isEmpty())
        return false;
    host_->clearAnnotationSelection();
    host_->clearSelection();
    setGroup(members, page);
    return true;
}

} // namespace qmd
