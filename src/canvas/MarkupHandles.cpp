// The handles of the selected annotation on the canvas: which it shows, which one a click
// finds, and the drag of a picture's handles (resize, or crop in crop mode).
#include "canvas/MarkupPDFView.h"

#include "canvas/ImageStampAnnotation.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"

namespace qmd {

// A rotated picture is not cropped even while crop mode is on: it shows its other handles, and a
// drag on them ends as a resize.
bool MarkupPDFView::isCropModeActive(const ImageStampAnnotation &picture) const
{
    return toolDelegate_ && toolDelegate_->isCroppingImage() && !isRotated(picture.edits());
}

// Redraws the handles only when the mode differs from the one last shown, so it can be called
// often at little cost.
void MarkupPDFView::syncCropMode()
{
    const bool value = toolDelegate_ && toolDelegate_->isCroppingImage();
    if (value == lastCropModeShown_)
        return;
    lastCropModeShown_ = value;
    refreshSelectionOverlay();
}

std::vector<ImageHandle> MarkupPDFView::annotationHandles(const Rect &rect) const
{
    // The namespace is needed: inside this member the plain name would find the member itself.
    return qmd::annotationHandles(rect, scaleFactor());
}

// Searches just the handles shown in the current mode. The reach is 10 view points turned into
// page units, so it feels the same at any zoom: at 0.5 page units per view point it is 5 units.
std::optional<ImageHandle> MarkupPDFView::imageHandleAt(const ImageStampAnnotation &picture, Point point) const
{
    return handleNear(imageHandles(picture.edits(), isCropModeActive(picture)), picture.bounds(), point,
                      10 * pageUnitsPerViewPoint());
}

std::optional<ImageHandle> MarkupPDFView::annotationHandleAt(const PdfAnnotation &annotation, Point point) const
{
    return handleNear(annotationHandles(annotation.bounds()), annotation.bounds(), point, 7 * pageUnitsPerViewPoint());
}

// Previews a handle drag without touching the picture. Each call starts from the bounds at the
// start of the drag, so rounding does not build up over many moves.
void MarkupPDFView::updateImageHandleDrag(const ImageStampAnnotation &picture, ImageHandle handle,
                                          const std::shared_ptr<PdfPage> &page, Point pointer, bool shift)
{
    if (!resizeDragOriginalBounds_)
        return;
    const Rect original = *resizeDragOriginalBounds_;
    const bool crop = isCropModeActive(picture);
    Rect next;
    // The order decides: a rotated picture keeps its proportions whichever handle is used, then
    // crop mode applies, then a corner keeps proportions unless Shift is held. Side handles, and
    // corners with Shift, resize freely.
    if (isRotated(picture.edits()))
        next = proportionalResizeRect(handle, original, pointer);
    else if (crop)
        next = cropRect(picture.edits(), handle, original, pointer);
    else if (isCorner(handle) && !shift)
        next = proportionalResizeRect(handle, original, pointer);
    else
        next = freeResizeRect(handle, original, pointer);
    resizeDragCurrentBounds_ = next;
    overlay_->selectionPreview = DrawingOverlayView::SelectionPreview{convertRectFromPage(next, *page).adjusted(-3, -3, 3, 3)};
    overlay_->selectionIsCrop = crop;
    overlay_->resizeHandlePreview.reset();
    overlay_->extraHandles.clear();
    for (ImageHandle each : imageHandles(picture.edits(), crop))
        overlay_->extraHandles.push_back(convertPointFromPage(handlePosition(each, next), *page));
    overlay_->update();
}

// Both branches swap in a new picture made from the old one and leave `picture` to be restored by
// undo. `before` and `after` are frames in page units; a crop needs both to work out the new
// edits.
void MarkupPDFView::commitImageHandleDrag(const std::shared_ptr<ImageStampAnnotation> &picture, const Rect &before,
                                          const Rect &after)
{
    if (isCropModeActive(*picture)) {
        replaceAnnotationWithUndo(picture, picture->withEditsAndFrame(cropEditsForDrag(picture->edits(), before, after), after),
                                  QStringLiteral("Crop Image"));
    } else {
        replaceAnnotationWithUndo(picture, picture->withFrame(after), QStringLiteral("Resize"));
    }
}

QPainterPath MarkupPDFView::convertPathToView(const QPainterPath &pagePath, const PdfPage &page) const
{
    // Ink strokes are built from moveTo and lineTo alone, so for them the straight lines lose
    // nothing.
    QPainterPath view;
    for (int i = 0; i < pagePath.elementCount(); ++i) {
        const QPainterPath::Element element = pagePath.elementAt(i);
        // Curve control points and their ends follow as further elements; each becomes a
        // straight line.
        const QPointF point = convertPointFromPage(Point{element.x, element.y}, page);
        if (element.isMoveTo())
            view.moveTo(point);
        else
            view.lineTo(point);
    }
    return view;
}

} // namespace qmd
