// Drawn paths and picture objects of the page content: a press selects one, its eight
// handles resize it, a drag moves it (a path also onto another page), and every change goes
// through the guarded rewrite as one named step, after which the shape is found again on the
// new page. Also the Delete key's dispatch over whatever is selected.

#include "editing/ComponentEditingController.h"

#include "canvas/MarkupPDFView.h"
#include "editing/ComponentPreviews.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/PageIdentity.h"

#include <cmath>

namespace qmd {

namespace {

// How near, in view points, a press must come to a handle to grab it.
constexpr double kHandleReach = 7;
// A drag that moves an edge by no more than this is taken as a click.
constexpr double kNoChange = 0.4;

// In square page units, used to weigh a hit shape against the other target under the same press.
double area(const Rect &rect)
{
    return rect.width() * rect.height();
}

} // namespace

// Shapes are matched by place alone, not by id. The first of several equally near ones wins, and a
// best distance of exactly the limit already counts as not found, as does an empty list.
std::optional<PDFiumShapeInfo> nearestShape(const QList<PDFiumShapeInfo> &shapes, const Rect &expected, double limit)
{
    std::optional<PDFiumShapeInfo> best;
    double bestDistance = 0;
    for (const PDFiumShapeInfo &shape : shapes) {
        const double distance = edgeDistance(shape.bounds, expected);
        if (!best || distance < bestDistance) {
            best = shape;
            bestDistance = distance;
        }
    }
    if (!best || bestDistance >= limit)
        return std::nullopt;
    return best;
}

// The distance is measured in view points after converting each handle, so the reach stays the
// same at every zoom. Where handles crowd together on a small shape, the lowest index within reach
// wins. The index is what draggedShapeRect later reads as the edges to move.
std::optional<int> ComponentEditingController::handleIndex(const std::shared_ptr<PdfPage> &page, QPointF viewPoint,
                                                           const Rect &rect) const
{
    if (!host_ || !page)
        return std::nullopt;
    const std::array<Point, 8> handles = handlePoints(rect);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const QPointF handle = host_->convertPointFromPage(handles[i], *page);
        if (std::hypot(handle.x() - viewPoint.x(), handle.y() - viewPoint.y()) <= kHandleReach)
            return int(i);
    }
    return std::nullopt;
}

// True means the press was taken and a drag has begun, even if the pointer never moves; false
// leaves the press to the caller.
bool ComponentEditingController::shapeMouseDown(const std::optional<Target> &target, int clickCount,
                                                QPointF viewPoint)
{
    if (!host_ || !selectionAllowed())
        return false;
    if (selectedText_) {
        selectedText_.reset();
        publishSelectedElement(std::nullopt);
        refreshOverlay();
    }
    // The handles of the selected shape are tried before any hit test, because their reach extends
    // past the shape's bounds and over whatever lies next to it.
    if (selectedShape_) {
        const std::shared_ptr<PdfPage> page = livePage(selectedShape_->page);
        if (const std::optional<int> handle = handleIndex(page, viewPoint, selectedShape_->shape.bounds)) {
            beginShapeDrag(ShapeDragMode{true, *handle}, *selectedShape_, viewPoint);
            return true;
        }
    }
    const auto shape = hitShape(viewPoint);
    if (!shape) {
        clearSelection();
        return false;
    }
    // The smaller area wins the press, and a tie goes to the target. A text block of 50 by 20
    // (1000) inside a drawn frame of 200 by 100 (20000) is therefore left to the caller, and the
    // frame loses its selection.
    if (target && targetArea(*target) <= area(shape->first.bounds)) {
        // A single click on a picture over its own picture object selects the object.
        const bool pictureOnItsObject = target->component && target->component->kind() == EditableComponentKind::image
                                        && shape->first.isImage && clickCount == 1;
        if (!pictureOnItsObject) {
            clearSelection();
            return false;
        }
    }
    // The drag below dereferences selectedShape_, so the selection has to be in place first. A
    // shape already selected isn't selected again.
    if (!selectedShape_ || selectedShape_->shape.id != shape->first.id)
        selectShape(shape->first, shape->second);
    beginShapeDrag(ShapeDragMode{}, *selectedShape_, viewPoint);
    host_->clearSelection();
    return true;
}

// Original and current rectangle start out equal, which is how endShapeDrag recognises a press
// that never moved. The negative inset makes the cover 0.8 larger than the shape on each side.
void ComponentEditingController::beginShapeDrag(ShapeDragMode mode, const ShapeSelection &selection,
                                                QPointF viewPoint)
{
    if (!host_)
        return;
    const std::shared_ptr<PdfPage> page = livePage(selection.page);
    const Rect &bounds = selection.shape.bounds;
    ShapeDrag drag{mode, page, host_->convertPointToPage(viewPoint, *page), bounds, bounds, std::nullopt,
                   {bounds.insetBy(-0.8, -0.8)}, sampledBackgroundColor(*page, bounds)};
    drag.ghost = selection.shape.isImage ? pageRegionSnapshot(*page, bounds, host_->scaleFactor())
                                         : shapePreviewImage(selection.shape, host_->scaleFactor());
    shapeDrag_ = std::move(drag);
    refreshOverlay();
}

// Handles run clockwise from the top left in page space, where y grows upwards: 0, 2, 4 and 6 are
// corners and move two edges, 1, 3, 5 and 7 move one. The opposite edge stays put and the dragged
// one stops 1 short of it. With x from 100 to 150, handle 7 dragged by 80 gives min(180, 149) =
// 149, a width of 1, so a rectangle can't flip over.
Rect ComponentEditingController::draggedShapeRect(ShapeDragMode mode, const Rect &start, double dx, double dy)
{
    if (!mode.isResize)
        return start.offsetBy(dx, dy);
    double minX = start.minX(), maxX = start.maxX(), minY = start.minY(), maxY = start.maxY();
    const int h = mode.handle;
    if (h == 0 || h == 6 || h == 7)
        minX = std::min(minX + dx, maxX - 1);
    if (h == 2 || h == 3 || h == 4)
        maxX = std::max(maxX + dx, minX + 1);
    if (h == 0 || h == 1 || h == 2)
        maxY = std::max(maxY + dy, minY + 1);
    if (h == 4 || h == 5 || h == 6)
        minY = std::min(minY + dy, maxY - 1);
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

bool ComponentEditingController::updateShapeDrag(QPointF viewPoint)
{
    if (!shapeDrag_ || !host_)
        return false;
    const Point point = host_->convertPointToPage(viewPoint, *livePage(shapeDrag_->page));
    // Worked out from the original rectangle and start point each time, not from the last step, so
    // nothing adds up and an edge held at its limit follows again once the pointer comes back.
    shapeDrag_->currentRect = draggedShapeRect(shapeDrag_->mode, shapeDrag_->originalRect,
                                               point.x - shapeDrag_->startPoint.x, point.y - shapeDrag_->startPoint.y);
    refreshOverlay();
    return true;
}

bool ComponentEditingController::endShapeDrag(QPointF viewPoint)
{
    if (!shapeDrag_)
        return false;
    // Moving out of the optional leaves it engaged, so the reset is what ends the drag; it comes
    // before the rewrite and the overlay refreshes below.
    const ShapeDrag drag = std::move(*shapeDrag_);
    shapeDrag_.reset();
    const std::shared_ptr<PdfPage> source = livePage(drag.page);
    const bool changed = !(drag.currentRect == drag.originalRect);
    // Only a moved path may change pages: moveShapeInBytes refuses pictures, and a resize stays on
    // its page. The drag counts as handled even when the move to the other page fails.
    if (!drag.mode.isResize && host_ && selectedShape_ && !selectedShape_->shape.isImage && changed) {
        if (const std::optional<PageDrop> drop = dropOnAnotherPage(source, drag.currentRect, viewPoint)) {
            moveShapeToPage(selectedShape_->shape, source, drop->page, drop->rect);
            return true;
        }
    }
    const Rect final =
        drag.mode.isResize ? drag.currentRect : clampRectToBox(drag.currentRect, source->bounds(PdfDisplayBox::Crop));
    const Rect &original = drag.originalRect;
    // Compared after clamping, so a move that the crop box takes back entirely is a click as well.
    const bool moved = std::abs(final.minX() - original.minX()) > kNoChange
                       || std::abs(final.minY() - original.minY()) > kNoChange
                       || std::abs(final.width() - original.width()) > kNoChange
                       || std::abs(final.height() - original.height()) > kNoChange;
    if (!moved) {
        refreshOverlay();
        return true;
    }
    if (drag.mode.isResize)
        applyShapeChange(ShapeChange::resize(final), final, QStringLiteral("Resize Shape"), 3);
    else
        applyShapeChange(ShapeChange::move(final.minX() - original.minX(), final.minY() - original.minY()), final,
                         QStringLiteral("Move Shape"), 3);
    return true;
}

bool ComponentEditingController::applyShapeChange(const ShapeChange &change, const std::optional<Rect> &expected,
                                                  const QString &actionName, double tolerance)
{
    if (!selectedShape_ || !host_)
        return false;
    const PDFiumShapeInfo shape = selectedShape_->shape;
    const std::shared_ptr<PdfPage> page = livePage(selectedShape_->page);
    // The stroke reaches outside the bounds, so the declared change grows with it: a stroke of 2
    // gives a margin of 5 around the old and new place together.
    const double margin = shape.strokeWidth + 3;
    const Rect changed = (expected ? shape.bounds.unionWith(*expected) : shape.bounds).insetBy(-margin, -margin);
    const std::shared_ptr<PdfPage> rewritten =
        rewritePage(page, actionName, {changed}, [shape, change](const QByteArray &bytes, int index) {
            return changeShapeInBytes(bytes, index, shape, change);
        });
    if (!rewritten) {
        if (rewriteBlockedByGuard_)
            showUnsafeChangeAlert(QStringLiteral("This shape can't be changed safely"), QStringLiteral("OK"),
                                  unsafeChangeText());
        // The flag keeps a second message from following the alert just shown.
        shapeChangeFailed(rewriteBlockedByGuard_);
        return false;
    }
    if (change.kind == ShapeChange::Kind::remove) {
        selectedShape_.reset();
        publishPageShape(std::nullopt);
        refreshOverlay();
        return true;
    }
    // The selection still describes the page before the rewrite, so the shape is looked up anew. A
    // tolerance of 3 accepts an edge distance below 12; without an expected place the old bounds
    // serve.
    if (const std::optional<PDFiumShapeInfo> found =
            nearestShape(store_.shapes(rewritten), expected.value_or(shape.bounds), 4 * tolerance))
        selectShape(*found, rewritten);
    else
        clearSelection();
    return true;
}

void ComponentEditingController::shapeChangeFailed(bool alerted)
{
    // Reset before the hover is looked up again, so that it isn't answered from what the store
    // held before the failure.
    store_.reset();
    clearSelection();
    hover_.reset();
    refreshHoverAtMouse();
    refreshOverlay();
    if (!alerted)
        showRewriteFailure(QStringLiteral("This shape couldn't be changed"));
}

bool ComponentEditingController::moveShapeToPage(const PDFiumShapeInfo &shape, const std::shared_ptr<PdfPage> &source,
                                                 const std::shared_ptr<PdfPage> &target, const Rect &rect)
{
    if (!host_)
        return false;
    // The offset spans two pages: the place on the target page minus the place on the source page,
    // each in its own page's coordinates.
    const double dx = rect.minX() - shape.bounds.minX();
    const double dy = rect.minY() - shape.bounds.minY();
    const double margin = shape.strokeWidth + 3;
    const std::vector<std::shared_ptr<PdfPage>> rewritten = rewritePages(
        {source, target}, QStringLiteral("Move Shape to Another Page"),
        {{shape.bounds.insetBy(-margin, -margin)}, {rect.insetBy(-margin, -margin)}},
        [shape, dx, dy](const QByteArray &bytes, const QList<int> &indices) -> std::optional<QByteArray> {
            if (indices.size() != 2)
                return std::nullopt;
            return moveShapeInBytes(bytes, indices[0], indices[1], shape, dx, dy);
        });
    // Results follow the order the pages were passed in, so index 1 is the target page. On failure
    // the shape stays selected on its own page.
    if (rewritten.size() != 2) {
        refreshOverlay();
        showRewriteFailure(QStringLiteral("This shape couldn't be moved to another page"));
        return false;
    }
    if (const std::optional<PDFiumShapeInfo> found = nearestShape(store_.shapes(rewritten[1]), rect, 12))
        selectShape(*found, rewritten[1]);
    else
        clearSelection();
    return true;
}

void ComponentEditingController::publishPageShape(const std::optional<PDFiumShapeInfo> &shape)
{
    if (host_ && host_->toolDelegate())
        host_->toolDelegate()->setPageShape(shape);
}

// A group goes before a shape, and a shape before text; just one of them is deleted per call. True
// says there was something to delete, not that the rewrite succeeded.
bool ComponentEditingController::deleteSelection()
{
    if (isEditing())
        return false;
    if (group_) {
        deleteGroup();
        return true;
    }
    if (selectedShape_) {
        applyShapeChange(ShapeChange::remove(), std::nullopt, QStringLiteral("Delete Shape"), 3);
        return true;
    }
    if (selectedText_) {
        // A copy, so the component and page stay valid if the deletion resets selectedText_.
        const TextSelection selection = *selectedText_;
        deleteSelectedText(selection.component, selection.page);
        return true;
    }
    return false;
}

} // namespace qmd
