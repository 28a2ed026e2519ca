// The select tool: picking an annotation, moving it (also onto another page), resizing it by
// its grip or handles, and the inspector's and Edit menu's commands on the selection. Each
// finished change is one named undo step; a gesture that ends where it began records nothing.
#include "canvas/MarkupPDFView.h"

#include "canvas/DispatchMainAsync.h"
#include "canvas/ImageStampAnnotation.h"
#include "canvas/InlineTextBoxEditor.h"
#include "engine/StandardFontFamily.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Beep.h"
#include "workspace/PageIdentity.h"
#include "workspace/ShowAlert.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// These strings are compared with type(), while other checks here go by kind(); the two must not
// be mixed up in a condition.
const QString kFreeText = QStringLiteral("FreeText");
// In PDF a "Text" annotation is a sticky note; text written on the page itself is "FreeText".
const QString kNote = QStringLiteral("Text");

// Gives null both for a null annotation and for one that is not a picture, so callers can test the
// result directly.
std::shared_ptr<ImageStampAnnotation> asPicture(const std::shared_ptr<PdfAnnotation> &annotation)
{
    return std::dynamic_pointer_cast<ImageStampAnnotation>(annotation);
}

// A stamp that came with the file: it becomes a picture inside the user's first edit of it.
bool isFilesOwnStamp(const std::shared_ptr<PdfAnnotation> &annotation)
{
    return annotation->kind() == PdfAnnotationKind::stamp && !asPicture(annotation);
}

// The two kinds that setAnnotationBounds lets the user resize by numbers through a plain change of
// bounds.
bool isSquareOrCircle(const PdfAnnotation &annotation)
{
    return annotation.kind() == PdfAnnotationKind::square || annotation.kind() == PdfAnnotationKind::circle;
}

// What a resize changes of an annotation: its bounds and the ink or line points that are
// relative to them.
struct Geometry {
    Rect bounds;
    // Filled for ink and lines respectively; empty means the annotation has no such points, and
    // applyGeometry then leaves them alone.
    std::optional<std::vector<std::vector<Point>>> inkPaths;
    std::optional<MarkupPDFView::LinePoints> linePoints;
};

// The bounds come from the caller instead of the annotation, so that the points can be paired with
// the box they were measured against, such as the one at the start of a resize.
Geometry geometryOf(const PdfAnnotation &annotation, const Rect &bounds)
{
    Geometry geometry{bounds, std::nullopt, std::nullopt};
    if (annotation.kind() == PdfAnnotationKind::ink)
        geometry.inkPaths = annotation.inkPaths();
    if (annotation.kind() == PdfAnnotationKind::line)
        geometry.linePoints = MarkupPDFView::LinePoints{annotation.startPoint(), annotation.endPoint()};
    return geometry;
}

// The geometry stretched from `from` to `to`: the points keep their place relative to the box.
Geometry scaledGeometry(const Geometry &geometry, const Rect &from, const Rect &to)
{
    // A perfectly upright or level line can have a box without width or height; the factor is then
    // 1, which avoids dividing by zero and leaves that coordinate as it is.
    const double sx = from.width() > 0 ? to.width() / from.width() : 1;
    const double sy = from.height() > 0 ? to.height() / from.height() : 1;
    // Scaling needs no offset because the points count from the box's own origin. A box going from
    // 100 by 50 to 200 by 50 gives the factors 2 and 1, so a point at (30, 10) lands at (60, 10).
    const auto scale = [sx, sy](Point p) { return Point{p.x * sx, p.y * sy}; };
    // The ink paths are copied first and then scaled in the copy, so the geometry passed in stays
    // usable as the undo state.
    Geometry result{to, geometry.inkPaths, std::nullopt};
    if (result.inkPaths) {
        for (std::vector<Point> &path : *result.inkPaths)
            std::transform(path.begin(), path.end(), path.begin(), scale);
    }
    if (geometry.linePoints)
        result.linePoints = MarkupPDFView::LinePoints{scale(geometry.linePoints->start), scale(geometry.linePoints->end)};
    return result;
}

// Sets the box before the points that are relative to it. Both the first resize and its undo and
// redo steps go through here, so they write the same values in the same order.
void applyGeometry(PdfAnnotation &annotation, const Geometry &geometry)
{
    annotation.setBounds(geometry.bounds);
    if (geometry.inkPaths)
        annotation.setInkPaths(*geometry.inkPaths);
    if (geometry.linePoints) {
        annotation.setStartPoint(geometry.linePoints->start);
        annotation.setEndPoint(geometry.linePoints->end);
    }
}

// The text box's font in page points, or the system font of 14 points when it names none.
QFont textBoxFont(const PdfAnnotation &box)
{
    if (box.fontName().isEmpty()) {
        QFont system = QApplication::font();
        system.setPointSizeF(14);
        return system;
    }
    const StandardFontStyle style = styleOfPDFFont(box.fontName(), 0, 400);
    // A size of zero or less counts as not given and becomes 14, the same size as the fallback
    // above.
    return font(style.family, style.bold, style.italic, box.fontSize() > 0 ? box.fontSize() : 14);
}

// Laid-out size of the text in a box of the given width, at 72 dots per inch where a point
// is a pixel.
QSizeF laidOutSize(const QString &text, const QFont &font, double width)
{
    // Nothing is drawn into this image; it serves as the device whose resolution the font metrics
    // use, so that the result does not depend on the user's screen.
    QImage device(1, 1, QImage::Format_ARGB32);
    // Qt counts dots per metre: 72 dots per inch divided by 0.0254 metres is 2834.6, rounded to
    // 2835.
    device.setDotsPerMeterX(2835);
    device.setDotsPerMeterY(2835);
    // The great height leaves the width as the one limit on wrapping; with a width just as great,
    // lines break only where the text itself has breaks.
    return QFontMetricsF(font, &device).boundingRect(QRectF(0, 0, width, 100000), Qt::TextWordWrap, text).size();
}

} // namespace

// Finds the annotation the select tool may pick at a point in page coordinates, or null.
// Annotations of other kinds that came with the file are passed over, and the search goes on to
// what lies beneath them.
std::shared_ptr<PdfAnnotation> MarkupPDFView::hitTestAnnotation(const std::shared_ptr<PdfPage> &page, Point point) const
{
    const std::vector<std::shared_ptr<PdfAnnotation>> annotations = page->annotations();
    // Later annotations are drawn over earlier ones, so going backwards picks the one the user
    // sees on top.
    for (auto it = annotations.rbegin(); it != annotations.rend(); ++it) {
        const std::shared_ptr<PdfAnnotation> &annotation = *it;
        const QString type = annotation->type();
        // A file's own stamps are pictures to be: they are converted when first edited.
        const bool candidate = type == kFreeText || type == kNote || annotation->kind() == PdfAnnotationKind::stamp
            || addedAnnotations_.contains(annotation);
        // The box is widened by 3 page units on each side, which makes thin lines and small marks
        // easier to hit: a box from x 100 to 200 accepts x from 97 to 203.
        if (candidate && annotation->bounds().insetBy(-3, -3).contains(point))
            return annotation;
    }
    return nullptr;
}

// Notes the state that resizeDragged and finishResize work from; a selection must exist. No handle
// stands for the plain corner grip. Start and current bounds begin equal, so a press released
// without a drag counts as no change.
void MarkupPDFView::startResize(std::optional<ImageHandle> handle, Point point)
{
    activeImageHandle_ = handle;
    resizeDragOriginalBounds_ = resizeDragCurrentBounds_ = selectedAnnotation_->bounds();
    resizeDragStartPoint_ = point;
}

// Decides what a press begins: a resize when it lands on a handle of the present selection, the
// note editor on a double-clicked note, or otherwise a selection that may become a move. Returns
// true when the press was used, false when it met no page or no annotation.
bool MarkupPDFView::selectToolMouseDown(QMouseEvent *event, int clickCount)
{
    const std::shared_ptr<PdfPage> page = pageForPoint(event->position(), true);
    if (!page)
        return false;
    const Point point = convertPointToPage(event->position(), *page);

    // The second click of a double-click opens what it hits, however close to a handle: on
    // a small note every point lies within the grip.
    if (clickCount < 2 && selectedAnnotation_ && selectedAnnotationPage_
        && livePage(selectedAnnotationPage_) == livePage(page)) {
        // Handles are tried before the hit test, because they reach beyond the box and may lie
        // over another annotation, which would otherwise take the selection away.
        if (const auto picture = asPicture(selectedAnnotation_)) {
            if (const auto handle = imageHandleAt(*picture, point)) {
                startResize(handle, point);
                return true;
            }
        } else if (selectedAnnotation_->type() == kFreeText) {
            if (const auto handle = annotationHandleAt(*selectedAnnotation_, point)) {
                startResize(handle, point);
                return true;
            }
        } else {
            // The tolerance is given in view points and converted, so the grip stays equally easy
            // to hit on screen at each zoom.
            const double tolerance = kGripToleranceView * pageUnitsPerViewPoint();
            const Rect bounds = selectedAnnotation_->bounds();
            // The grip sits at the greatest x and y of the box; page coordinates grow upwards, so
            // this is the upper right corner on an unturned page.
            if (std::abs(point.x - bounds.maxX()) <= tolerance && std::abs(point.y - bounds.maxY()) <= tolerance) {
                startResize(std::nullopt, point);
                return true;
            }
        }
    }

    const std::shared_ptr<PdfAnnotation> hit = hitTestAnnotation(page, point);
    if (!hit) {
        // A press on empty page drops the selection but still returns false, so the caller can
        // tell that nothing was picked.
        clearAnnotationSelection();
        return false;
    }
    // The editor opens without a selection behind it. The false marks a note that was there
    // before; placeNote passes true for one it has just added.
    if (clickCount >= 2 && hit->type() == kNote) {
        clearAnnotationSelection();
        openNoteEditor(hit, page, false);
        return true;
    }
    // The in-place editor opens a text box on a double-click before the canvas sees the
    // press; one that reaches the canvas selects the box like a single click.
    selectedAnnotation_ = hit;
    selectedAnnotationPage_ = page;
    // From here on every press that selects is also a possible move: moveDragged measures from
    // this state, and finishMove compares with it to tell a click from a drag.
    moveDragOriginalBounds_ = hit->bounds();
    // Cleared first, so that the end points of a line dragged earlier are not written into another
    // annotation.
    moveDragOriginalLinePoints_.reset();
    if (hit->kind() == PdfAnnotationKind::line)
        moveDragOriginalLinePoints_ = LinePoints{hit->startPoint(), hit->endPoint()};
    moveDragStartPoint_ = point;
    queueSelectionReport(hit);
    refreshSelectionOverlay();
    return true;
}

// Brings the selection frame and the delegate's bounds in line with the selected annotation; to be
// called after each change of either. Without a selection the frame and grip go away and the
// delegate gets no bounds.
void MarkupPDFView::refreshSelectionOverlay()
{
    if (!selectedAnnotation_ || !selectedAnnotationPage_) {
        overlay_->selectionPreview.reset();
        overlay_->resizeHandlePreview.reset();
        overlay_->update();
        if (toolDelegate_)
            toolDelegate_->selectionBoundsDidChange(std::nullopt);
        return;
    }
    const Rect bounds = selectedAnnotation_->bounds();
    if (toolDelegate_)
        toolDelegate_->selectionBoundsDidChange(bounds);
    // When the page can no longer be found, the bounds have been reported but the frame on the
    // overlay is not redrawn.
    if (const std::shared_ptr<PdfPage> page = livePage(selectedAnnotationPage_))
        drawSelection(bounds, *page);
}

// Draws the frame and the handles that suit the annotation: a picture's depend on its edits and on
// crop mode, a text box's on its bounds, and others get the single corner grip. It reads
// selectedAnnotation_, which must be set.
void MarkupPDFView::drawSelection(const Rect &bounds, const PdfPage &page)
{
    // The margin of 3 is added after conversion to view coordinates, so it looks the same at every
    // zoom.
    overlay_->selectionPreview = DrawingOverlayView::SelectionPreview{convertRectFromPage(bounds, page).adjusted(-3, -3, 3, 3)};
    overlay_->selectionIsCrop = false;
    overlay_->extraHandles.clear();
    // Cleared before the choice below, since pictures and text boxes do not set it and would keep
    // the grip of the previous selection.
    overlay_->resizeHandlePreview.reset();
    std::vector<ImageHandle> handles;
    if (const auto picture = asPicture(selectedAnnotation_)) {
        overlay_->selectionIsCrop = isCropModeActive(*picture);
        handles = imageHandles(picture->edits(), overlay_->selectionIsCrop);
    } else if (selectedAnnotation_->type() == kFreeText) {
        handles = annotationHandles(bounds);
    } else if (!selectedAnnotation_->type().isEmpty()) {
        overlay_->resizeHandlePreview =
            DrawingOverlayView::ResizeHandlePreview{convertPointFromPage(Point{bounds.maxX(), bounds.maxY()}, page)};
    }
    for (ImageHandle handle : handles)
        overlay_->extraHandles.push_back(convertPointFromPage(handlePosition(handle, bounds), page));
    overlay_->update();
}

// Moves the annotation itself while the pointer is down; the undo step comes later from
// finishMove.
void MarkupPDFView::moveDragged(QMouseEvent *event)
{
    if (!selectedAnnotation_ || !selectedAnnotationPage_ || !moveDragStartPoint_ || !moveDragOriginalBounds_)
        return;
    const std::shared_ptr<PdfPage> page = livePage(selectedAnnotationPage_);
    const Point pointer = convertPointToPage(event->position(), *page);
    // Measured from the press and not from the last event, so snapping does not add up over a
    // drag. A press at (100, 100) with the pointer now at (130, 90) moves a box from (50, 50) to
    // (80, 40).
    const Rect proposed =
        moveDragOriginalBounds_->offsetBy(pointer.x - moveDragStartPoint_->x, pointer.y - moveDragStartPoint_->y);
    const std::shared_ptr<PdfPage> under = pageForPoint(event->position(), false);
    // Snapping makes sense against the annotation's own page. Elsewhere the box follows the
    // pointer freely, in its own page's coordinates, until the release decides on the target page.
    if (under && livePage(under) == page) {
        const auto [snapped, guides] = snapRect(page, selectedAnnotation_, proposed);
        selectedAnnotation_->setBounds(snapped);
        showAlignmentGuides(guides, page);
    } else {
        selectedAnnotation_->setBounds(proposed);
        clearAlignmentGuides();
    }
    // The end points are relative to the box, so the values from the press remain right wherever
    // the box goes; they are written again after each change of bounds.
    if (moveDragOriginalLinePoints_) {
        selectedAnnotation_->setStartPoint(moveDragOriginalLinePoints_->start);
        selectedAnnotation_->setEndPoint(moveDragOriginalLinePoints_->end);
    }
    viewport()->update();
    refreshSelectionOverlay();
}

// Turns a drag into one undo step, either on the same page or as a move to another one. The
// annotation already stands where it was dropped, so the bounds from the press serve as the undo
// state.
void MarkupPDFView::finishMove(QMouseEvent *event)
{
    const auto endMove = [this] {
        moveDragOriginalBounds_.reset();
        moveDragOriginalLinePoints_.reset();
        moveDragStartPoint_.reset();
        clearAlignmentGuides();
    };
    if (!selectedAnnotation_ || !selectedAnnotationPage_ || !moveDragOriginalBounds_ || !toolDelegate_
        || selectedAnnotation_->bounds() == *moveDragOriginalBounds_) {
        moveDragStartPoint_.reset();
        clearAlignmentGuides();
        return;
    }
    const Rect original = *moveDragOriginalBounds_;
    const std::shared_ptr<PdfPage> target = pageForPoint(event->position(), true);
    // Both sides go through livePage, so two page objects that it resolves to the same page do not
    // count as a move between pages.
    const bool toOtherPage = target && livePage(target) != livePage(selectedAnnotationPage_);
    if (isFilesOwnStamp(selectedAnnotation_)) {
        // Converted where it stood, so that undo brings the file's stamp back in its place.
        const Rect reached = selectedAnnotation_->bounds();
        selectedAnnotation_->setBounds(original);
        convertSelectedStampForEditing(toOtherPage ? QStringLiteral("Move to Another Page")
                                                   : QStringLiteral("Move Annotation"));
        // The selection is read anew here, because the conversion may have put a picture in the
        // stamp's place.
        selectedAnnotation_->setBounds(reached);
    }
    if (toOtherPage) {
        // The original bounds go along because the annotation's own bounds have already followed
        // the drag.
        moveAnnotationToPage(selectedAnnotation_, selectedAnnotationPage_, target, original);
        endMove();
        return;
    }
    // Local copies for the undo and redo steps: the selection may be something else by the time
    // they run, and the shared pointers keep the annotation and page alive until then.
    const std::shared_ptr<PdfAnnotation> annotation = selectedAnnotation_;
    const std::shared_ptr<PdfPage> page = selectedAnnotationPage_;
    const Rect reached = annotation->bounds();
    const std::optional<LinePoints> before = moveDragOriginalLinePoints_;
    std::optional<LinePoints> after;
    if (before)
        after = LinePoints{annotation->startPoint(), annotation->endPoint()};
    const bool reload = asPicture(annotation) != nullptr;
    // A step in the history can outlive the view; this pointer becomes null when the view is
    // destroyed.
    const QPointer<MarkupPDFView> canvas(this);
    // The first function undoes and the second redoes. Each sets a complete position instead of
    // shifting by a distance, so its result does not depend on where the annotation stands.
    registerChange(
        QStringLiteral("Move Annotation"),
        [=] { applyAnnotationGeometry(annotation, before, reload, canvas, page, original); },
        [=] { applyAnnotationGeometry(annotation, after, reload, canvas, page, reached); });
    toolDelegate_->markDocumentEdited();
    if (reload)
        reloadPage(page);
    else
        viewport()->update();
    endMove();
}

// Shows the size to come. Outside the picture branch the annotation keeps its old bounds during
// the drag; the overlay and resizeDragCurrentBounds_ follow the pointer, and finishResize applies
// the result.
void MarkupPDFView::resizeDragged(QMouseEvent *event)
{
    if (!selectedAnnotation_ || !selectedAnnotationPage_ || !resizeDragStartPoint_ || !resizeDragOriginalBounds_)
        return;
    const std::shared_ptr<PdfPage> page = livePage(selectedAnnotationPage_);
    const Point pointer = convertPointToPage(event->position(), *page);
    // Pictures have their own drag, which also takes the Shift key into account; the frame and
    // handles below are for the other kinds.
    if (const auto picture = asPicture(selectedAnnotation_); picture && activeImageHandle_) {
        updateImageHandleDrag(*picture, *activeImageHandle_, page, pointer,
                              event->modifiers().testFlag(Qt::ShiftModifier));
        return;
    }
    const Rect original = *resizeDragOriginalBounds_;
    Rect next;
    if (selectedAnnotation_->type() == kFreeText && activeImageHandle_) {
        next = freeResizeRect(*activeImageHandle_, original, pointer);
        overlay_->resizeHandlePreview.reset();
        std::vector<ImageHandle> handles = annotationHandles(next);
        // The handles offered depend on the box and can change as it shrinks; the one being
        // dragged is added back so that it does not vanish under the pointer.
        if (std::find(handles.begin(), handles.end(), *activeImageHandle_) == handles.end())
            handles.push_back(*activeImageHandle_);
        overlay_->extraHandles.clear();
        for (ImageHandle handle : handles)
            overlay_->extraHandles.push_back(convertPointFromPage(handlePosition(handle, next), *page));
    } else {
        const double dx = pointer.x - resizeDragStartPoint_->x;
        const double dy = pointer.y - resizeDragStartPoint_->y;
        // The lower left corner stays fixed and the size stops at the minimum, so the box cannot
        // turn over. A width of 100 with the pointer 30 to the right of the press becomes 130.
        const double width = original.width() + dx >= kGripMinimumSize ? original.width() + dx : kGripMinimumSize;
        const double height = original.height() + dy >= kGripMinimumSize ? original.height() + dy : kGripMinimumSize;
        next = Rect(original.minX(), original.minY(), width, height);
        overlay_->resizeHandlePreview =
            DrawingOverlayView::ResizeHandlePreview{convertPointFromPage(Point{next.maxX(), next.maxY()}, *page)};
    }
    resizeDragCurrentBounds_ = next;
    overlay_->selectionPreview = DrawingOverlayView::SelectionPreview{convertRectFromPage(next, *page).adjusted(-3, -3, 3, 3)};
    overlay_->update();
}

// Applies the last size shown by resizeDragged in the way the annotation's kind needs, then
// forgets the drag whether or not anything was recorded.
void MarkupPDFView::finishResize()
{
    // A live picture edit ends uncommitted; its page shows the picture as it was.
    endLiveImageEdit(!resizeDragCurrentBounds_ || resizeDragCurrentBounds_ == resizeDragOriginalBounds_);
    if (selectedAnnotation_ && selectedAnnotationPage_ && resizeDragOriginalBounds_ && resizeDragCurrentBounds_
        && toolDelegate_) {
        const Rect before = *resizeDragOriginalBounds_;
        const Rect after = *resizeDragCurrentBounds_;
        if (after == before) {
            // The drag may have moved the frame and come back, so it is drawn again from the
            // annotation's real bounds.
            refreshSelectionOverlay();
        } else if (isFilesOwnStamp(selectedAnnotation_) || asPicture(selectedAnnotation_)) {
            // A file's stamp must be a picture before it can take the new size; if no picture
            // comes back, nothing is resized.
            const auto picture = asPicture(convertSelectedStampForEditing(QStringLiteral("Resize")));
            if (picture)
                commitImageHandleDrag(picture, before, after);
        } else if (selectedAnnotation_->type() == kFreeText) {
            // A text box is rebuilt instead of stretched, since its text has to be laid out for
            // the new box.
            rebuildFreeText(selectedAnnotation_, selectedAnnotationPage_, QStringLiteral("Resize"), after);
        } else {
            applyBoundsChange(before, after, QStringLiteral("Resize"));
        }
    }
    // Without these values resizeDragged returns at once, so later pointer events cannot continue
    // a finished resize.
    resizeDragStartPoint_.reset();
    resizeDragOriginalBounds_.reset();
    resizeDragCurrentBounds_.reset();
    activeImageHandle_.reset();
}

// Resizes the selected annotation and records the step. The selection and the delegate must be
// set, which finishResize checks; pictures and text boxes take other routes.
void MarkupPDFView::applyBoundsChange(const Rect &before, const Rect &after, const QString &actionName)
{
    const std::shared_ptr<PdfAnnotation> annotation = selectedAnnotation_;
    const QPointer<MarkupPDFView> canvas(this);
    if (annotation->kind() != PdfAnnotationKind::ink && annotation->kind() != PdfAnnotationKind::line) {
        annotation->setBounds(after);
        registerChange(
            actionName, [=] { applyAnnotationBounds(annotation, canvas, before); },
            [=] { applyAnnotationBounds(annotation, canvas, after); });
    } else {
        // Ink and lines stretch with their box: their points are relative to it.
        const Geometry old = geometryOf(*annotation, before);
        // Both states are worked out once and kept whole. Undo restores the old points exactly
        // instead of scaling back, which could leave rounding errors.
        const Geometry next = scaledGeometry(old, before, after);
        applyGeometry(*annotation, next);
        // The annotation changes even if the view is gone by then; only the repainting is left
        // out.
        const auto step = [annotation, canvas](const Geometry &geometry) {
            applyGeometry(*annotation, geometry);
            if (canvas) {
                canvas->viewport()->update();
                canvas->refreshSelectionOverlay();
            }
        };
        registerChange(actionName, [step, old] { step(old); }, [step, next] { step(next); });
    }
    toolDelegate_->markDocumentEdited();
    viewport()->update();
    refreshSelectionOverlay();
}

// Takes a position and size given as numbers instead of dragged. What happens depends on the kind:
// text boxes are rebuilt, pictures resized, squares and circles set directly, lines refused with a
// beep, and the rest moved without a change of size.
void MarkupPDFView::setAnnotationBounds(const Rect &rect)
{
    if (!selectedAnnotation_ || !selectedAnnotationPage_ || !toolDelegate_)
        return;
    // Neither side can go below 8, so a width of 3 becomes 8 and zero or negative sizes cannot
    // arise.
    const Rect target(rect.minX(), rect.minY(), std::max(8.0, rect.width()), std::max(8.0, rect.height()));
    const Rect current = selectedAnnotation_->bounds();
    // Differences of up to a hundredth of a unit count as the same box, so values that come back
    // slightly rounded leave no undo step.
    if (std::abs(target.minX() - current.minX()) <= 0.01 && std::abs(target.minY() - current.minY()) <= 0.01
        && std::abs(target.width() - current.width()) <= 0.01 && std::abs(target.height() - current.height()) <= 0.01)
        return;
    if (selectedAnnotation_->type() == kFreeText) {
        rebuildFreeText(selectedAnnotation_, selectedAnnotationPage_, QStringLiteral("Resize"), target);
        return;
    }
    if (isFilesOwnStamp(selectedAnnotation_) || asPicture(selectedAnnotation_)) {
        if (const auto picture = asPicture(convertSelectedStampForEditing(QStringLiteral("Resize"))))
            commitImageHandleDrag(picture, current, target);
        return;
    }
    if (selectedAnnotation_->kind() == PdfAnnotationKind::line) {
        beep();
        return;
    }
    const std::shared_ptr<PdfAnnotation> annotation = selectedAnnotation_;
    const bool resizes = isSquareOrCircle(*annotation);
    // For a note of 24 by 24 sent to (50, 60) with a size of 100 by 100, the position is taken and
    // the size stays 24 by 24; the step is then named a move.
    const Rect next = resizes ? target : Rect(target.origin, current.size);
    annotation->setBounds(next);
    const QPointer<MarkupPDFView> canvas(this);
    registerChange(
        resizes ? QStringLiteral("Resize") : QStringLiteral("Move"),
        [=] { applyAnnotationBounds(annotation, canvas, current); },
        [=] { applyAnnotationBounds(annotation, canvas, next); });
    toolDelegate_->markDocumentEdited();
    viewport()->update();
    refreshSelectionOverlay();
}

// Puts a copy on the same page and selects it, so duplicating again starts from the copy and the
// copies form a staircase.
void MarkupPDFView::duplicateSelectedAnnotation()
{
    if (!selectedAnnotation_ || !selectedAnnotationPage_ || !toolDelegate_)
        return;
    const std::shared_ptr<PdfAnnotation> source = selectedAnnotation_;
    const std::shared_ptr<PdfPage> page = selectedAnnotationPage_;
    // Page y grows upwards, so the minus sign shifts the copy down as well as to the right.
    const Rect bounds = source->bounds().offsetBy(kDuplicateOffset, -kDuplicateOffset);
    std::shared_ptr<PdfAnnotation> copy;
    if (const auto picture = asPicture(source)) {
        copy = picture->duplicate(kDuplicateOffset, -kDuplicateOffset);
    } else if (source->type() == kFreeText) {
        // The copy's appearance could not draw characters no face has.
        const QString unsupported = PdfAnnotation::freeTextUnsupportedCharacters(source->contents());
        // Stops before anything is added, so the page, the selection and the history stay as they
        // were.
        if (!unsupported.isEmpty()) {
            showAlert(unsupportedCharactersMessage(unsupported), QString());
            return;
        }
        copy = makeTextBoxLike(*source, bounds);
    } else {
        // An annotation without a type is copied as a square, because a new one needs a type to be
        // made.
        copy = std::make_shared<PdfAnnotation>(source->type().isEmpty() ? QStringLiteral("Square") : source->type(),
                                               bounds);
        copy->setColor(source->color());
        copy->setInteriorColor(source->interiorColor());
        copy->setBorder(source->border());
        // The points need no offset: they are relative to the box, which is already shifted.
        copy->setStartPoint(source->startPoint());
        copy->setEndPoint(source->endPoint());
        // An arrow stays an arrow, a drawing keeps its strokes, a note its text and icon.
        copy->setStartLineStyle(source->startLineStyle());
        copy->setEndLineStyle(source->endLineStyle());
        if (source->kind() == PdfAnnotationKind::ink)
            copy->setInkPaths(source->inkPaths());
        if (source->kind() == PdfAnnotationKind::text) {
            copy->setContents(source->contents());
            copy->setIconName(source->iconName());
        }
        if (source->kind() == PdfAnnotationKind::stamp)
            copy->setStampName(source->stampName());
    }
    addAnnotationWithUndo(copy, page, QStringLiteral("Duplicate Object"));
    // The page of the selection stays as it is, since the copy was added to that same page.
    selectedAnnotation_ = copy;
    toolDelegate_->markDocumentEdited();
    queueSelectionReport(copy);
    refreshSelectionOverlay();
    viewport()->update();
}

// Narrows a box that is wider than its text and sets the height to the wrapped lines. A box too
// narrow for its longest line keeps its width, so the text goes on wrapping where the user made it
// wrap.
void MarkupPDFView::fitTextBoxToText()
{
    if (!selectedAnnotation_ || selectedAnnotation_->type() != kFreeText || !selectedAnnotationPage_
        || selectedAnnotation_->contents().isEmpty()) {
        beep();
        return;
    }
    const QString text = selectedAnnotation_->contents();
    const QFont font = textBoxFont(*selectedAnnotation_);
    const Rect current = selectedAnnotation_->bounds().standardized();
    // Measured as the text reads: a turned box's width as shown runs along the page's height.
    const int turn = selectedAnnotation_->textRotation();
    const bool sideways = turn == 90 || turn == 270;
    const double shownWidth = sideways ? current.height() : current.width();
    const double shownHeight = sideways ? current.width() : current.height();
    const QSizeF natural = laidOutSize(text, font, 100000);
    // The 8 is the room kept beside the text. With a longest line of 120.4, a box of 300 becomes
    // 121 + 8 = 129, while a box of 100 stays at 100. The lower limit of 40 can widen a very small
    // box.
    const double width =
        shownWidth > natural.width() + 8 ? std::max(40.0, std::ceil(natural.width()) + 8) : shownWidth;
    const QSizeF wrapped = laidOutSize(text, font, std::max(10.0, width - 8));
    // Wrapped text 33.2 high gives 34 + 8 = 42. The box is at least one and a half times the font
    // size high, which is 21 for 14 points.
    const double height = std::max(1.5 * font.pointSizeF(), std::ceil(wrapped.height()) + 8);
    // A box that already fits to within half a unit is left alone, so repeating the command adds
    // no undo steps.
    if (std::abs(width - shownWidth) <= 0.5 && std::abs(height - shownHeight) <= 0.5)
        return;
    // The corner that reads as the top left stays in place, and the measured size is turned back
    // into page coordinates for a rotated box.
    rebuildFreeText(selectedAnnotation_, selectedAnnotationPage_, QStringLiteral("Fit Box to Text"),
                    shownBox(shownTopLeft(current, turn), width, height, turn));
}

// Clears a selection whose annotation is no longer on a page of the document shown, so that later
// commands do not change something the user cannot see.
void MarkupPDFView::dropSelectionGoneFromPage()
{
    // A picture under live adjustment is off its page on purpose.
    if (!selectedAnnotation_ || liveImage_)
        return;
    const std::shared_ptr<PdfPage> page = livePage(selectedAnnotationPage_);
    // A page that is gone, that belongs to no document or that belongs to a different one counts
    // as lost, even if it still lists the annotation.
    if (page && page->document() && page->document() == document()) {
        const std::vector<std::shared_ptr<PdfAnnotation>> onPage = page->annotations();
        // The search compares objects and not contents, so an annotation that was replaced by an
        // identical one also counts as gone.
        if (std::find(onPage.begin(), onPage.end(), selectedAnnotation_) != onPage.end())
            return;
    }
    clearAnnotationSelection();
    viewport()->update();
}

} // namespace qmd
