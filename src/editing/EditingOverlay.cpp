// The controller's state turned into view-space geometry on the canvas's overlay. It runs on
// every mouse move, scroll and zoom step, so it only converts rectangles: page items come
// from the store's cache and nothing is rendered here.

#include "editing/ComponentEditingController.h"

#include "canvas/MarkupPDFView.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/AnnotationTool.h"
#include "workspace/PageIdentity.h"

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// The two corners may come in any order, since a marquee can be dragged up or to the left: (30,
// 10) and (10, 50) give x 10, y 10, width 20 and height 40, with no negative size.
QRectF spanned(QPointF a, QPointF b)
{
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

// The block's bounds scaled about the anchor.
Rect scaledAbout(const Rect &bounds, Point anchor, double factor)
{
    // Multiplying each distance from the anchor by the factor keeps the anchor itself in place. A
    // block from x 100 to 200 with its anchor at 200 and factor 1.5 gets minX 200 + 1.5 * (100 -
    // 200) = 50 and width 150, so its right edge stays at 200.
    return Rect(anchor.x + factor * (bounds.minX() - anchor.x), anchor.y + factor * (bounds.minY() - anchor.y),
                factor * bounds.width(), factor * bounds.height());
}

} // namespace

// Each overlay field set here is rebuilt from the controller's current state instead of being
// patched. State that has ended therefore leaves nothing drawn, and callers only need to change
// the state first and call this afterwards.
void ComponentEditingController::refreshOverlay()
{
    if (!host_)
        return;
    MarkupPDFView &canvas = *host_;
    DrawingOverlayView &overlay = canvas.overlay();
    const auto toView = [&](const Rect &rect, const std::shared_ptr<PdfPage> &page) {
        return canvas.convertRectFromPage(rect, *page);
    };

    // View coordinates grow downward.
    overlay.hostIsFlipped = true;

    MarkupPDFViewDelegate *delegate = canvas.toolDelegate();
    // Without a delegate there is no protection text, and without the text the rectangles stay
    // empty.
    overlay.protectionText = delegate ? delegate->protectionOverlayText() : std::nullopt;
    overlay.protectionRects.clear();
    if (overlay.protectionText) {
        for (const std::shared_ptr<PdfPage> &page : canvas.visiblePages()) {
            if (page)
                overlay.protectionRects.push_back(toView(page->bounds(PdfDisplayBox::Crop), page));
        }
    }

    // At most one branch below fills the preview fields again, so all five are reset together;
    // otherwise a finished gesture would leave its ghost or covers behind.
    overlay.dragGhostImage.reset();
    overlay.dragGhostRect.reset();
    overlay.dragOriginRect.reset();
    overlay.dragCoverRects.clear();
    overlay.dragCoverColor.reset();
    // A rewrite swaps page objects, so the page held in a gesture's record goes through livePage
    // before it is used to convert coordinates.
    const auto showPreview = [&](const std::shared_ptr<PdfPage> &recordPage, const Rect &preview, const Rect &origin,
                                 const std::vector<Rect> &covers, const QColor &coverColor, const QImage &ghost) {
        const std::shared_ptr<PdfPage> page = livePage(recordPage);
        overlay.dragGhostRect = toView(preview, page);
        overlay.dragOriginRect = toView(origin, page);
        for (const Rect &cover : covers)
            overlay.dragCoverRects.push_back(toView(cover, page));
        overlay.dragCoverColor = coverColor;
        overlay.dragGhostImage = ghost;
    };
    // Only one preview is shown, with a resize before a text drag and a text drag before a shape
    // drag. A factor within 0.005 of 1 counts as unchanged: 1.004 shows no ghost, 1.01 does.
    if (textResize_ && textResize_->ghost && std::abs(textResize_->factor - 1) > 0.005) {
        const Rect &bounds = textResize_->component.bounds;
        showPreview(textResize_->page, scaledAbout(bounds, textResize_->anchor, textResize_->factor), bounds,
                    textResize_->coverRects, textResize_->coverColor, *textResize_->ghost);
    } else if (textDrag_ && textDrag_->moved && textDrag_->ghost) {
        const Rect &bounds = textDrag_->component.bounds;
        showPreview(textDrag_->page, bounds.offsetBy(textDrag_->offset.x, textDrag_->offset.y), bounds,
                    textDrag_->coverRects, textDrag_->coverColor, *textDrag_->ghost);
    } else if (shapeDrag_ && shapeDrag_->ghost && !(shapeDrag_->currentRect == shapeDrag_->originalRect)) {
        // A shape drag already carries its full current rectangle, so no offset is added here.
        showPreview(shapeDrag_->page, shapeDrag_->currentRect, shapeDrag_->originalRect, shapeDrag_->coverRects,
                    shapeDrag_->coverColor, *shapeDrag_->ghost);
    }

    overlay.groupRects.clear();
    if (group_) {
        const std::shared_ptr<PdfPage> page = livePage(group_->page);
        // Members keep their stored bounds while the group is dragged; only the common offset
        // changes, and it is zero when no drag is running.
        const Point shift = groupDrag_ ? groupDrag_->offset : Point{0, 0};
        for (const GroupMember &member : group_->members)
            overlay.groupRects.push_back(toView(memberBounds(member).offsetBy(shift.x, shift.y), page));
    }
    // The marquee's points are kept in view coordinates, so they need no conversion from the page.
    overlay.marqueeRect = marquee_ ? std::optional<QRectF>(spanned(marquee_->start, marquee_->current)) : std::nullopt;

    overlay.componentOutlines.clear();
    overlay.shapeOutlines.clear();
    overlay.componentHover.reset();
    overlay.pageShapeRect.reset();
    overlay.pageShapeHandles.clear();
    // The fields above are cleared before this test, so outlines, handles and hover vanish when
    // hovering is not allowed. Previews, group rectangles and the marquee are already set and stay
    // visible, and this exit must still ask for a repaint.
    if (!hoverAllowed()) {
        overlay.update();
        return;
    }

    if (selectedShape_ && selectionAllowed()) {
        const std::shared_ptr<PdfPage> page = livePage(selectedShape_->page);
        // During a drag the frame and its handles follow the current rectangle, not the stored
        // shape.
        const Rect frame = shapeDrag_ ? shapeDrag_->currentRect : selectedShape_->shape.bounds;
        overlay.pageShapeRect = toView(frame, page);
        for (const Point &handle : handlePoints(frame))
            overlay.pageShapeHandles.push_back(canvas.convertPointFromPage(handle, *page));
    } else if (selectedText_ && selectionAllowed()) {
        const std::shared_ptr<PdfPage> page = livePage(selectedText_->page);
        const EditableComponent &block = selectedText_->component;
        Rect frame = block.bounds;
        if (textDrag_)
            frame = frame.offsetBy(textDrag_->offset.x, textDrag_->offset.y);
        // The scaled frame starts again from the block's own bounds, so it replaces a drag offset
        // instead of adding to it.
        if (textResize_)
            frame = scaledAbout(block.bounds, textResize_->anchor, textResize_->factor);
        overlay.pageShapeRect = toView(frame, page);
        // Only a block with engine references gets corner handles, and they are hidden while it is
        // being moved. Page y grows upward, so the corners run from top left clockwise.
        if (!block.pdfiumRefs.isEmpty() && !textDrag_) {
            for (const Point &corner : {Point{frame.minX(), frame.maxY()}, Point{frame.maxX(), frame.maxY()},
                                        Point{frame.maxX(), frame.minY()}, Point{frame.minX(), frame.minY()}})
                overlay.pageShapeHandles.push_back(canvas.convertPointFromPage(corner, *page));
        }
    }

    // A missing delegate counts as consent to show the outlines.
    if (activeTool() == AnnotationTool::text && (!delegate || delegate->showComponentOutlines())) {
        for (const std::shared_ptr<PdfPage> &page : canvas.visiblePages()) {
            if (!page)
                continue;
            for (const EditableComponent &component : store_.components(page, true))
                overlay.componentOutlines.push_back(toView(component.bounds, page));
            for (const std::shared_ptr<PdfAnnotation> &annotation : page->annotations()) {
                if (annotation->type() == QStringLiteral("FreeText"))
                    overlay.componentOutlines.push_back(toView(annotation->bounds(), page));
            }
            for (const PDFiumShapeInfo &shape : store_.shapes(page))
                overlay.shapeOutlines.push_back(toView(shape.bounds, page));
        }
    }

    // A hovered annotation is asked for its bounds at each refresh, so the highlight follows it;
    // other targets use the rectangle recorded with the hover.
    if (hover_) {
        const Rect rect = hover_->annotation ? hover_->annotation->bounds() : hover_->rect;
        overlay.componentHover =
            DrawingOverlayView::ComponentHover{toView(rect, livePage(hover_->page)), hover_->label, hover_->isImage};
    }
    overlay.update();
}

} // namespace qmd
