#include "editing/ComponentEditingController.h"

#include "canvas/DispatchMainAsync.h"
#include "canvas/MarkupPDFView.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/AnnotationTool.h"
#include "workspace/AppState.h"
#include "workspace/PageIdentity.h"

#include <QCursor>

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

QRectF spanned(QPointF a, QPointF b)
{
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

} // namespace

std::array<Point, 8> handlePoints(const Rect &r)
{
    return {{
        {r.minX(), r.maxY()},
        {r.midX(), r.maxY()},
        {r.maxX(), r.maxY()},
        {r.maxX(), r.midY()},
        {r.maxX(), r.minY()},
        {r.midX(), r.minY()},
        {r.minX(), r.minY()},
        {r.minX(), r.midY()},
    }};
}

ComponentEditingController::ComponentEditingController(MarkupPDFView &host) : host_(&host)
{
    store_.onChange = [weak = QPointer<ComponentEditingController>(this)] {
        if (weak)
            weak->refreshOverlay();
    };
}

ComponentEditingController::~ComponentEditingController()
{
    for (const QMetaObject::Connection &connection : observers_)
        QObject::disconnect(connection);
    QObject::disconnect(clipObserver_);
}

void ComponentEditingController::install()
{
    ComponentEditing::installFactory(
        [](MarkupPDFView &host) { return std::make_unique<ComponentEditingController>(host); });
}

// ---------------------------------------------------------------------------------------
// Tool gate

AnnotationTool ComponentEditingController::activeTool() const
{
    if (!host_ || !host_->toolDelegate())
        return AnnotationTool::select;
    return host_->toolDelegate()->currentTool();
}

bool ComponentEditingController::hoverAllowed() const
{
    const AnnotationTool tool = activeTool();
    return (tool == AnnotationTool::select || tool == AnnotationTool::text) && !isEditing();
}

bool ComponentEditingController::selectionAllowed() const
{
    const AnnotationTool tool = activeTool();
    return tool == AnnotationTool::select || tool == AnnotationTool::text;
}

bool ComponentEditingController::annotationWins(QPointF viewPoint) const
{
    if (!host_)
        return false;
    const std::shared_ptr<PdfPage> page = host_->pageForPoint(viewPoint, false);
    if (!page)
        return false;
    const Point point = host_->convertPointToPage(viewPoint, *page);
    static const QStringList kinds = {
        QStringLiteral("FreeText"), QStringLiteral("Stamp"), QStringLiteral("Square"),
        QStringLiteral("Circle"),   QStringLiteral("Line"),  QStringLiteral("Ink"),
        QStringLiteral("Widget"),   QStringLiteral("Link"),  QStringLiteral("Text"),
    };
    for (const std::shared_ptr<PdfAnnotation> &annotation : page->annotations()) {
        if (kinds.contains(annotation->type()) && annotation->bounds().insetBy(-2, -2).contains(point))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Ending and resetting state

void ComponentEditingController::publishGroupCount()
{
    if (!host_ || !host_->toolDelegate())
        return;
    dispatchMainAsync([delegate = QPointer<MarkupPDFViewDelegate>(host_->toolDelegate())] {
        if (delegate)
            delegate->setMultiSelectionCount(0);
    });
}

void ComponentEditingController::publishNoPageSelection()
{
    if (!host_ || !host_->toolDelegate())
        return;
    const std::weak_ptr<AppState> state = host_->toolDelegate()->appState();
    dispatchMainAsync([state] {
        if (const auto appState = state.lock())
            appState->setPageShape(std::nullopt);
    });
    dispatchMainAsync([state] {
        if (const auto appState = state.lock())
            appState->setSelectedElementID(std::nullopt);
    });
}

void ComponentEditingController::clearGroup(bool redraw)
{
    if (!marquee_)
        return;
    marquee_.reset();
    publishGroupCount();
    if (redraw)
        refreshOverlay();
}

void ComponentEditingController::clearSelection()
{
    clearGroup(false);
    if (!selectedShape_ && !shapeDrag_) {
        refreshOverlay();
        return;
    }
    selectedShape_.reset();
    shapeDrag_.reset();
    publishNoPageSelection();
    refreshOverlay();
}

void ComponentEditingController::syncWithTool()
{
    if (!hoverAllowed())
        hover_.reset();
    if (activeTool() != AnnotationTool::select)
        clearGroup(false);
    if (!selectionAllowed())
        clearSelection();
    refreshOverlay();
}

void ComponentEditingController::reset(const std::shared_ptr<PdfDocument> &previousDocument)
{
    if (previousDocument)
        pruneLivePageRegistry(previousDocument.get());
    store_.attach(host_ ? host_->document() : nullptr);
    pdfiumBytes_.reset();
    clearGroup(false);
    selectedShape_.reset();
    shapeDrag_.reset();
    publishNoPageSelection();
    endEditing(false);
    if (host_)
        host_->clearAnnotationSelection();
    hover_.reset();
    installObservers();
    refreshOverlay();
}

void ComponentEditingController::endEditing(bool)
{
    // No in-place text editor can be open yet: nothing to close.
}

// ---------------------------------------------------------------------------------------
// Following the canvas

void ComponentEditingController::installObservers()
{
    if (!host_)
        return;
    MarkupPDFView *canvas = host_;
    if (observers_.empty()) {
        observers_.push_back(connect(canvas, &PdfView::scaleChanged, this, &ComponentEditingController::viewportChanged));
        observers_.push_back(
            connect(canvas, &PdfView::visiblePagesChanged, this, &ComponentEditingController::viewportChanged));
        observers_.push_back(connect(canvas, &PdfView::pageChanged, this, &ComponentEditingController::viewportChanged));
    }
    // The page view scrolls itself; its clip bounds stand for a clip view's bounds.
    if (observedClipView_.data() == static_cast<QObject *>(canvas))
        return;
    QObject::disconnect(clipObserver_);
    clipObserver_ = connect(canvas, &PdfView::clipBoundsChanged, this, &ComponentEditingController::viewportChanged);
    observedClipView_ = canvas;
}

void ComponentEditingController::viewportChanged()
{
    if (!host_)
        return;
    host_->refreshEditingOverlays();
    if (host_->window() && host_->isVisible())
        updateHover(host_->viewport()->mapFromGlobal(QCursor::pos()));
    refreshOverlay();
}

void ComponentEditingController::updateHover(QPointF viewPoint)
{
    const bool inside = host_ && QRectF(QPointF(0, 0), QSizeF(host_->viewport()->size())).contains(viewPoint);
    if (!hoverAllowed() || marquee_ || !inside) {
        hover_.reset();
        return;
    }
    // Hit testing of page items is not built yet, so nothing under the pointer can be
    // offered for editing.
    hover_.reset();
}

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
    overlay.protectionText = delegate ? delegate->protectionOverlayText() : std::nullopt;
    overlay.protectionRects.clear();
    if (overlay.protectionText) {
        for (const std::shared_ptr<PdfPage> &page : canvas.visiblePages()) {
            if (page)
                overlay.protectionRects.push_back(toView(page->bounds(PdfDisplayBox::Crop), page));
        }
    }

    overlay.dragGhostImage.reset();
    overlay.dragGhostRect.reset();
    overlay.dragOriginRect.reset();
    overlay.dragCoverRects.clear();
    overlay.dragCoverColor.reset();
    if (shapeDrag_ && shapeDrag_->ghost && !(shapeDrag_->currentRect == shapeDrag_->originalRect)) {
        const std::shared_ptr<PdfPage> page = livePage(shapeDrag_->page);
        overlay.dragGhostRect = toView(shapeDrag_->currentRect, page);
        overlay.dragOriginRect = toView(shapeDrag_->originalRect, page);
        for (const Rect &cover : shapeDrag_->coverRects)
            overlay.dragCoverRects.push_back(toView(cover, page));
        overlay.dragCoverColor = shapeDrag_->coverColor;
        overlay.dragGhostImage = shapeDrag_->ghost;
    }

    // Group selections come with their own code; until then there are no member frames.
    overlay.groupRects.clear();
    overlay.marqueeRect = marquee_ ? std::optional<QRectF>(spanned(marquee_->start, marquee_->current)) : std::nullopt;

    overlay.componentOutlines.clear();
    overlay.shapeOutlines.clear();
    overlay.componentHover.reset();
    overlay.pageShapeRect.reset();
    overlay.pageShapeHandles.clear();
    if (!hoverAllowed()) {
        overlay.update();
        return;
    }

    if (selectedShape_ && selectionAllowed()) {
        const std::shared_ptr<PdfPage> page = livePage(selectedShape_->page);
        const Rect frame = shapeDrag_ ? shapeDrag_->currentRect : selectedShape_->shape.bounds;
        overlay.pageShapeRect = toView(frame, page);
        for (const Point &handle : handlePoints(frame))
            overlay.pageShapeHandles.push_back(canvas.convertPointFromPage(handle, *page));
    }

    if (activeTool() == AnnotationTool::text && (!delegate || delegate->showComponentOutlines())) {
        // The page's own text blocks and shapes join these once their reader exists.
        for (const std::shared_ptr<PdfPage> &page : canvas.visiblePages()) {
            if (!page)
                continue;
            for (const std::shared_ptr<PdfAnnotation> &annotation : page->annotations()) {
                if (annotation->type() == QStringLiteral("FreeText"))
                    overlay.componentOutlines.push_back(toView(annotation->bounds(), page));
            }
        }
    }

    if (hover_) {
        overlay.componentHover =
            DrawingOverlayView::ComponentHover{toView(hover_->rect, livePage(hover_->page)), hover_->label, hover_->isImage};
    }
    overlay.update();
}

// ---------------------------------------------------------------------------------------
// Calls from the canvas that need the editing code still to come

bool ComponentEditingController::mouseDown(QMouseEvent *, int)
{
    return false;
}

bool ComponentEditingController::mouseDragged(QMouseEvent *)
{
    return false;
}

bool ComponentEditingController::mouseUp(QMouseEvent *)
{
    return false;
}

bool ComponentEditingController::deleteSelection()
{
    return false;
}

bool ComponentEditingController::selectAll()
{
    return false;
}

} // namespace qmd
