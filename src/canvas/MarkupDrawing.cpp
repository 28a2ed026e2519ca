// Freehand ink and dragged-out shapes: previewed on the overlay while the mouse is down, one
// annotation and one named undo step at the mouse-up. Colour, width and opacity are the
// workspace's drawing settings at the moment they are needed.
#include "canvas/MarkupPDFView.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"

#include <QMouseEvent>

namespace qmd {

namespace {

// Puts the opacity into the colour's alpha, because the finished annotation takes a single colour.
// The previews get colour and opacity as separate values instead.
QColor drawingColor(const MarkupPDFViewDelegate &delegate)
{
    QColor color = delegate.drawColor();
    color.setAlphaF(float(delegate.drawOpacity()));
    return color;
}

} // namespace

// Starts a stroke on the page under the pointer. Off a page nothing is set, and the later move and
// release then find no active page and draw nothing.
void MarkupPDFView::beginInkStroke(QMouseEvent *event)
{
    const std::shared_ptr<PdfPage> page = pageForPoint(event->position(), true);
    if (!page)
        return;
    activePage_ = page;
    // The path is kept in page coordinates and converted for each preview, so a scroll or zoom
    // during the stroke does not distort it.
    currentPath_ = QPainterPath();
    currentPath_->moveTo(convertPointToPage(event->position(), *page).toQt());
    updateStrokePreview();
}

// Rebuilds the whole preview from the path so far, or removes it when page, path or delegate is
// missing.
void MarkupPDFView::updateStrokePreview()
{
    if (activePage_ && currentPath_ && toolDelegate_) {
        overlay_->strokePreview = DrawingOverlayView::StrokePreview{
            convertPathToView(*currentPath_, *activePage_), toolDelegate_->drawColor(), toolDelegate_->drawLineWidth(),
            toolDelegate_->drawOpacity()};
    } else {
        overlay_->strokePreview.reset();
    }
    overlay_->update();
}

void MarkupPDFView::finishInkStroke()
{
    // Run on both ways out, so no half-finished stroke is left for the next mouse-down. On success
    // it comes last, because the annotation is built from the path and page it clears.
    const auto endStroke = [this] {
        currentPath_.reset();
        activePage_.reset();
        overlay_->strokePreview.reset();
        overlay_->update();
    };
    if (!activePage_ || !currentPath_ || !toolDelegate_) {
        endStroke();
        return;
    }
    // A click without movement still draws: the stroke is then a single point.
    const Rect bounds = Rect::fromQt(currentPath_->boundingRect()).insetBy(-6, -6);
    auto ink = std::make_shared<PdfAnnotation>(PdfAnnotationKind::ink, bounds);
    ink->setColor(drawingColor(*toolDelegate_));
    ink->setBorder(PdfBorder{toolDelegate_->drawLineWidth(), PdfBorderStyle::solid, {}});
    // Ink points are stored relative to the corner of the bounds, which lie 6 units outside the
    // path. A stroke from (100, 100) to (150, 120) has its bounds start at (94, 94), so its first
    // point is stored as (6, 6).
    std::vector<Point> points;
    for (int i = 0; i < currentPath_->elementCount(); ++i) {
        const QPainterPath::Element element = currentPath_->elementAt(i);
        points.push_back(Point{element.x - bounds.minX(), element.y - bounds.minY()});
    }
    ink->addInkPath(points);
    addAnnotationWithUndo(ink, activePage_, QStringLiteral("Draw"));
    toolDelegate_->markDocumentEdited();
    viewport()->update();
    endStroke();
}

// Start and current point begin equal, so a click without movement gives an empty rectangle, which
// finishShape discards.
void MarkupPDFView::beginShapeDrag(QMouseEvent *event)
{
    const std::shared_ptr<PdfPage> page = pageForPoint(event->position(), true);
    if (!page)
        return;
    activePage_ = page;
    dragStartPoint_ = shapeCurrentPoint_ = convertPointToPage(event->position(), *page);
}

// The two corners are held in page coordinates and converted here. They are passed as start and
// end, not as a rectangle, so the preview keeps the direction of the drag.
void MarkupPDFView::updateShapePreview()
{
    if (activePage_ && dragStartPoint_ && shapeCurrentPoint_ && toolDelegate_) {
        overlay_->shapePreview = DrawingOverlayView::ShapePreview{
            convertPointFromPage(*dragStartPoint_, *activePage_), convertPointFromPage(*shapeCurrentPoint_, *activePage_),
            toolDelegate_->currentTool(), toolDelegate_->drawColor(), toolDelegate_->drawLineWidth(),
            toolDelegate_->drawOpacity()};
    } else {
        overlay_->shapePreview.reset();
    }
    overlay_->update();
}

// Turns the drag into one annotation and one undo step. The tool is read now, at the mouse-up, and
// decides both the kind of annotation and the name of the step.
void MarkupPDFView::finishShape()
{
    if (!activePage_ || !dragStartPoint_ || !shapeCurrentPoint_ || !toolDelegate_) {
        endShapeDrag();
        return;
    }
    const Point start = *dragStartPoint_;
    const Point end = *shapeCurrentPoint_;
    const Rect rect = Rect::fromCorners(start, end);
    const AnnotationTool tool = toolDelegate_->currentTool();
    // A click or a tiny drag adds nothing; a line needs only one side longer than 2.
    if (!isDrawnShape(tool) || (rect.width() <= 2 && rect.height() <= 2)) {
        endShapeDrag();
        return;
    }
    std::shared_ptr<PdfAnnotation> shape;
    QString actionName;
    switch (tool) {
    case AnnotationTool::rectangle:
        shape = std::make_shared<PdfAnnotation>(PdfAnnotationKind::square, rect);
        actionName = QStringLiteral("Add Rectangle");
        break;
    case AnnotationTool::circle:
        shape = std::make_shared<PdfAnnotation>(PdfAnnotationKind::circle, rect);
        actionName = QStringLiteral("Add Circle");
        break;
    // Takes the drawn shapes other than rectangle and circle. Arrow and line are the same kind of
    // annotation and differ in the ending at the end point and in the step's name.
    default:
        shape = std::make_shared<PdfAnnotation>(PdfAnnotationKind::line, rect);
        // The rectangle has lost the drag's direction, so the end points carry it, relative to the
        // rectangle's corner. A drag from (50, 80) to (20, 100) gives the corner (20, 80), start
        // (30, 0) and end (0, 20).
        shape->setStartPoint(Point{start.x - rect.minX(), start.y - rect.minY()});
        shape->setEndPoint(Point{end.x - rect.minX(), end.y - rect.minY()});
        shape->setStartLineStyle(PdfLineEnding::none);
        shape->setEndLineStyle(tool == AnnotationTool::arrow ? PdfLineEnding::openArrow : PdfLineEnding::none);
        actionName = tool == AnnotationTool::arrow ? QStringLiteral("Add Arrow") : QStringLiteral("Add Line");
        break;
    }
    shape->setColor(drawingColor(*toolDelegate_));
    shape->setBorder(PdfBorder{toolDelegate_->drawLineWidth(), PdfBorderStyle::solid, {}});
    // Must come before endShapeDrag, which clears the active page used here.
    addAnnotationWithUndo(shape, activePage_, actionName);
    toolDelegate_->markDocumentEdited();
    viewport()->update();
    endShapeDrag();
}

// Clears the page and both points together, since the preview and finishShape take a drag as
// running only when all three are set.
void MarkupPDFView::endShapeDrag()
{
    activePage_.reset();
    dragStartPoint_.reset();
    shapeCurrentPoint_.reset();
    overlay_->shapePreview.reset();
    overlay_->update();
}

} // namespace qmd
