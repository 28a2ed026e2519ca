// What lies under the pointer, what the hover says, and which interaction a press, a drag or
// a release goes to.

#include "editing/ComponentEditingController.h"

#include "canvas/DispatchMainAsync.h"
#include "canvas/MarkupPDFView.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/AnnotationTool.h"
#include "workspace/PageIdentity.h"

#include <QCursor>
#include <QMouseEvent>

#include <cmath>

namespace qmd {

namespace {

// Alt stands for Option; window managers that take Alt+drag leave Ctrl+Alt, which holds it too.
bool optionHeld(const QMouseEvent *event)
{
    // A missing event counts as Option not held.
    return event && (event->modifiers() & Qt::AltModifier);
}

double area(const Rect &rect)
{
    return rect.width() * rect.height();
}

// The page under the view point (not the nearest one) and the point in its space, when the
// point lies inside the page's crop box.
std::optional<std::pair<std::shared_ptr<PdfPage>, Point>> pagePointAt(const MarkupPDFView &canvas, QPointF viewPoint)
{
    // Passing false asks for the page really under the point, so the gap between pages gives no
    // hit; dropOnAnotherPage passes true instead.
    std::shared_ptr<PdfPage> page = canvas.pageForPoint(viewPoint, false);
    if (!page)
        return std::nullopt;
    const Point point = canvas.convertPointToPage(viewPoint, *page);
    // Content outside the crop box is not shown, so a point there must not hit anything.
    if (!page->bounds(PdfDisplayBox::Crop).contains(point))
        return std::nullopt;
    return std::make_pair(std::move(page), point);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Hit testing

std::optional<ComponentEditingController::Target> ComponentEditingController::hitTarget(QPointF viewPoint)
{
    // Annotations are tested before page content, since they are drawn above it. The result holds
    // either an annotation or a component, together with the page.
    const auto at = host_ ? pagePointAt(*host_, viewPoint) : std::nullopt;
    if (!at)
        return std::nullopt;
    const auto &[page, point] = *at;
    const QList<EditableComponent> components = store_.components(page, true);

    const std::vector<std::shared_ptr<PdfAnnotation>> annotations = page->annotations();
    // Walked backwards, because the last annotation is the topmost.
    for (auto it = annotations.rbegin(); it != annotations.rend(); ++it) {
        const std::shared_ptr<PdfAnnotation> &annotation = *it;
        // Two points of slack on each side make small or thin annotations easier to hit;
        // componentAt uses the same margin.
        if (!annotation->bounds().insetBy(-2, -2).contains(point))
            continue;
        const QString type = annotation->type();
        if (type == QStringLiteral("FreeText") || type == QStringLiteral("Stamp"))
            return Target{std::nullopt, annotation, page};
        // With the select tool, or without a delegate, a drawn annotation ends the search, so
        // content beneath it is not offered. With another tool it is passed over and the search
        // goes on below it.
        if (type == QStringLiteral("Square") || type == QStringLiteral("Circle") || type == QStringLiteral("Line")
            || type == QStringLiteral("Ink")) {
            // A drawn annotation belongs to the canvas's select tool.
            if (!host_->toolDelegate() || activeTool() == AnnotationTool::select)
                return std::nullopt;
        }
    }

    const std::optional<EditableComponent> best = componentAt(components, point);
    if (!best)
        return std::nullopt;
    return Target{*best, nullptr, page};
}

// Picks the smallest component under the point, so a caption inside a large picture can be
// reached. Near ties go to text over pictures, then to the higher zOrder.
std::optional<EditableComponent> ComponentEditingController::componentAt(const QList<EditableComponent> &components,
                                                                         Point point)
{
    const EditableComponent *best = nullptr;
    for (const EditableComponent &candidate : components) {
        if (!candidate.bounds.insetBy(-2, -2).contains(point))
            continue;
        if (!best) {
            best = &candidate;
            continue;
        }
        const double candidateArea = area(candidate.bounds);
        const double bestArea = area(best->bounds);
        // Areas less than one square point apart count as equal: 2000 against 2000.5 is decided by
        // kind or zOrder, 2000 against 2400 by size.
        if (std::abs(candidateArea - bestArea) >= 1) {
            if (candidateArea < bestArea)
                best = &candidate;
        } else if (candidate.kind() != best->kind()) {
            if (candidate.kind() == EditableComponentKind::text)
                best = &candidate;
        } else if (candidate.zOrder > best->zOrder) {
            // An equal zOrder keeps the candidate found first.
            best = &candidate;
        }
    }
    return best ? std::optional<EditableComponent>(*best) : std::nullopt;
}

// The size used to weigh a target against a shape. A target with neither part counts as 0 and so
// does not lose to a shape.
double ComponentEditingController::targetArea(const Target &target)
{
    if (target.annotation)
        return area(target.annotation->bounds());
    return target.component ? area(target.component->bounds) : 0;
}

// Finds the smallest shape at the point. One whose interior does not take hits is found near its
// outline, so a press in the middle of an empty frame reaches what lies inside it.
std::optional<std::pair<PDFiumShapeInfo, std::shared_ptr<PdfPage>>> ComponentEditingController::hitShape(
    QPointF viewPoint)
{
    const auto at = host_ && selectionAllowed() ? pagePointAt(*host_, viewPoint) : std::nullopt;
    if (!at)
        return std::nullopt;
    const auto &[page, point] = *at;
    const double scale = host_->scaleFactor();
    // Four view pixels in page points, but at least 1.5: scale 2 gives 2 points, scale 4 would
    // give 1 and is raised to 1.5. At 0.05 and below it stays at 80, which also avoids dividing by
    // zero.
    const double tolerance = scale <= 0.05 ? 80 : std::max(4 / scale, 1.5);
    std::optional<PDFiumShapeInfo> best;
    for (const PDFiumShapeInfo &shape : store_.shapes(page)) {
        if (!shape.bounds.insetBy(-tolerance, -tolerance).contains(point))
            continue;
        const Rect inner = shape.bounds.insetBy(tolerance, tolerance);
        // A shape no thicker than twice the tolerance has no inner area left after the inset, so
        // it is hit anywhere.
        const bool thin = shape.bounds.width() <= 2 * tolerance || shape.bounds.height() <= 2 * tolerance;
        // With tolerance 2, an empty frame of 100 × 50 is hit 1 point inside its edge, but not at
        // its centre unless interiorHit is set.
        if (!(shape.interiorHit || thin || !inner.contains(point)))
            continue;
        if (!best || area(shape.bounds) < area(best->bounds))
            best = shape;
    }
    if (!best)
        return std::nullopt;
    return std::make_pair(*best, page);
}

// Gives the place of a dragged rectangle on another page, or nothing when the drop stays on the
// source page.
std::optional<ComponentEditingController::PageDrop> ComponentEditingController::dropOnAnotherPage(
    const std::shared_ptr<PdfPage> &source, const Rect &rect, QPointF viewPoint) const
{
    const std::shared_ptr<PdfPage> nearest = host_ ? host_->pageForPoint(viewPoint, true) : nullptr;
    const std::shared_ptr<PdfPage> target = nearest ? livePage(nearest) : nullptr;
    // The pages are compared as pointers, so the source has to be the live page as well.
    if (!target || target == source)
        return std::nullopt;
    // Going through view coordinates keeps the rectangle where it is seen on screen; page
    // coordinates of the source mean nothing on the target.
    const QRectF inView = host_->convertRectFromPage(rect, *source);
    const Rect onTarget = host_->convertRectToPage(inView, *target);
    // Clamped to the crop box, because a drop near the edge or between pages can lie partly or
    // wholly outside it.
    return PageDrop{target, clampRectToBox(onTarget, target->bounds(PdfDisplayBox::Crop))};
}

// ---------------------------------------------------------------------------------------
// Hover

void ComponentEditingController::updateHover(QPointF viewPoint)
{
    // A pointer outside the viewport clears the hover, and so does a marquee in progress.
    const bool inside = host_ && QRectF(QPointF(0, 0), QSizeF(host_->viewport()->size())).contains(viewPoint);
    if (!hoverAllowed() || marquee_ || !inside) {
        hover_.reset();
        return;
    }
    const std::optional<Target> target = hitTarget(viewPoint);
    if (selectionAllowed() && !shapeDrag_ && !textDrag_) {
        if (const auto shape = hitShape(viewPoint)) {
            // The shape is named when it is smaller than the other target; at equal area the
            // target keeps the hover.
            if (!target || targetArea(*target) > area(shape->first.bounds)) {
                hover_ = Hover{shape->second, shape->first.bounds, QStringLiteral("Shape · click to select, drag to move"),
                               false, nullptr};
                return;
            }
        }
    }
    if (!target) {
        hover_.reset();
        return;
    }
    if (target->annotation) {
        // hitTarget returns FreeText and Stamp annotations alone, so whatever is not a text box
        // here is a placed image.
        const bool textBox = target->annotation->type() == QStringLiteral("FreeText");
        hover_ = Hover{target->page, target->annotation->bounds(),
                       textBox ? QStringLiteral("Text note")
                               : QStringLiteral("Image (Select tool: drag to move, corner to resize)"),
                       !textBox, target->annotation};
        return;
    }
    hover_ = Hover{target->page, target->component->bounds, target->component->title(),
                   target->component->kind() == EditableComponentKind::image, nullptr};
}

// Brings the hover up to date without a mouse event, from the cursor's current position on screen.
void ComponentEditingController::refreshHoverAtMouse()
{
    if (!host_ || !host_->window()) {
        hover_.reset();
        return;
    }
    updateHover(host_->viewport()->mapFromGlobal(QCursor::pos()));
}

// ---------------------------------------------------------------------------------------
// Presses, drags and releases

bool ComponentEditingController::mouseDown(QMouseEvent *event, int clickCount)
{
    // Offers the press to one interaction after another; the first that takes it returns true.
    // False means that the press is not used here.
    if (!host_ || !event)
        return false;
    // A press during an edit is spent on closing it and does not also select or drag what lies
    // beneath, even if the edit could not be applied.
    if (isEditing()) {
        endEditing(true);
        swallowMouseUp_ = true;
        return true;
    }
    if (!hoverAllowed())
        return false;
    const QPointF point = event->position();
    const bool option = optionHeld(event);
    // Resizing the selected text is tried before the hit test, so the press is not taken for
    // whatever lies at that spot.
    if (selectionAllowed() && clickCount == 1 && !option && beginTextResize(point))
        return true;
    // A double-click is meant for one element, so a selected group is dropped first.
    if (clickCount >= 2)
        clearGroup(true);
    const bool selectTool = activeTool() == AnnotationTool::select;
    if (selectTool && clickCount == 1 && !option && groupMouseDown(event, point))
        return true;

    const std::optional<Target> target = hitTarget(point);
    bool tryContent = true;
    if (selectTool) {
        // Option skips the shape and text drags below; an annotation or a double-click is still
        // handled.
        if (option) {
            tryContent = false;
        } else if (annotationWins(point)) {
            clearSelection();
            tryContent = false;
        }
    }
    if (tryContent) {
        // The shape handler receives the target found above, and a text drag is tried only if it
        // declines the press.
        if (shapeMouseDown(target, clickCount, point))
            return true;
        if (clickCount == 1 && target && target->component
            && target->component->kind() == EditableComponentKind::text && !target->component->pdfiumRefs.isEmpty()) {
            beginTextDrag(*target->component, target->page, point);
            return true;
        }
    }
    if (target && target->annotation) {
        const bool textBox = target->annotation->type() == QStringLiteral("FreeText");
        // An annotation press is passed on with false, apart from a text box that is
        // double-clicked or pressed with the select tool. A single press on a text box with
        // another tool therefore switches to the select tool and returns false.
        if (!(textBox && (clickCount >= 2 || selectTool))) {
            if (!selectTool) {
                if (MarkupPDFViewDelegate *delegate = host_->toolDelegate())
                    dispatchMainAsync([weak = QPointer<MarkupPDFViewDelegate>(delegate)] {
                        if (weak)
                            weak->resetToolToSelect();
                    });
            }
            return false;
        }
    }
    // From here on only double-clicks on a target count; a single press on a text box with the
    // select tool ends here with false.
    if (clickCount < 2 || !target)
        return false;
    swallowMouseUp_ = true;
    // The canvas's own selections are cleared before an editor or the picture menu opens.
    host_->clearSelection();
    host_->clearAnnotationSelection();
    // The one annotation that gets this far is a text box. Of the components, text opens the
    // editor and anything else the picture menu.
    if (target->annotation)
        beginEditing(target->annotation, target->page);
    else if (target->component && target->component->kind() != EditableComponentKind::text)
        showPictureMenu(*target->component, target->page, point);
    else if (target->component)
        beginEditing(*target->component, target->page);
    return true;
}

bool ComponentEditingController::mouseDragged(QMouseEvent *event)
{
    // The drag goes to the interaction that is already running, tested in the same order as in
    // mouseUp; keep the two in step, so that a drag is finished by the interaction that followed
    // it.
    if (marquee_) {
        if (!host_ || !event)
            return false;
        // Moving just records the far corner; the selection itself is left to finishMarquee on
        // release.
        marquee_->current = event->position();
        refreshOverlay();
        return true;
    }
    if (groupDrag_)
        return updateGroupDrag(event);
    if (textResize_)
        return event && updateTextResize(event->position());
    if (textDrag_)
        return event && updateTextDrag(event->position());
    if (shapeDrag_)
        return event && updateShapeDrag(event->position());
    return false;
}

bool ComponentEditingController::mouseUp(QMouseEvent *event)
{
    // Without an event the point is 0, 0, and a running text or shape drag is still ended rather
    // than left open.
    const QPointF point = event ? event->position() : QPointF();
    if (marquee_)
        return finishMarquee(event);
    if (groupDrag_)
        return finishGroupDrag();
    if (textResize_)
        return endTextResize();
    if (textDrag_)
        return endTextDrag(point);
    if (shapeDrag_)
        return endShapeDrag(point);
    // No interaction was running, so the release is not used here.
    return false;
}

} // namespace qmd
