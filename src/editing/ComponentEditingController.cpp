/*
 * Keeps the in-place editor's transient state consistent with the tool, the document and the
 * canvas. A tool change enters through syncWithTool, a document swap through reset, and scrolling,
 * zooming or page changes through viewportChanged; each drops or updates what no longer fits and
 * then redraws the overlay. The records are cleared at once, while the workspace hears of it on a
 * later main-queue turn through weakly held targets. The geometry helpers at the top work in page
 * space, where y grows upwards.
 */
#include "editing/ComponentEditingController.h"

#include "editing/ComponentTextEditor.h"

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

Rect clampRectToBox(const Rect &rect, const Rect &box)
{
    // The lower bound is applied before the upper one. In a box from (0, 0) to (600, 800), a 100
    // by 50 rectangle at (550, -20) lands at (500, 0).
    const double x = rect.width() >= box.width()
                         ? box.minX()
                         : std::min(std::max(rect.minX(), box.minX()), box.maxX() - rect.width());
    // A rectangle too tall for the box overflows at the bottom, so its top stays in view: height
    // 900 in a box from 0 to 800 gives y = -100.
    const double y = rect.height() >= box.height()
                         ? box.maxY() - rect.height()
                         : std::min(std::max(rect.minY(), box.minY()), box.maxY() - rect.height());
    return Rect(x, y, rect.width(), rect.height());
}

double edgeDistance(const Rect &a, const Rect &b)
{
    return std::abs(a.minX() - b.minX()) + std::abs(a.minY() - b.minY()) + std::abs(a.maxX() - b.maxX())
           + std::abs(a.maxY() - b.maxY());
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
    // Disconnecting here, while the members still exist, keeps a canvas signal from reaching
    // viewportChanged during their destruction; QObject's own cleanup would come only after it.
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
    // Without a host or delegate the select tool is assumed, so hovering and selecting stay
    // allowed.
    if (!host_ || !host_->toolDelegate())
        return AnnotationTool::select;
    return host_->toolDelegate()->currentTool();
}

bool ComponentEditingController::hoverAllowed() const
{
    // Stricter than selectionAllowed: an open text editor also turns hovering off.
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
    // Types not listed here, such as Highlight, let the click through to the page content
    // underneath.
    static const QStringList kinds = {
        QStringLiteral("FreeText"), QStringLiteral("Stamp"), QStringLiteral("Square"),
        QStringLiteral("Circle"),   QStringLiteral("Line"),  QStringLiteral("Ink"),
        QStringLiteral("Widget"),   QStringLiteral("Link"),  QStringLiteral("Text"),
    };
    for (const std::shared_ptr<PdfAnnotation> &annotation : page->annotations()) {
        // The negative inset grows the bounds by 2 points on each side, so a click 1.5 points
        // outside a thin line's box still counts.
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
    // Counted now, not when the queued call runs, so the delegate gets the size as of this call;
    // no group counts as 0.
    const int count = group_ ? int(group_->members.size()) : 0;
    dispatchMainAsync([delegate = QPointer<MarkupPDFViewDelegate>(host_->toolDelegate()), count] {
        if (delegate)
            delegate->setMultiSelectionCount(count);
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
    // Returning here also skips the redraw, even when one was asked for, so callers that need it
    // refresh the overlay themselves.
    if (!group_ && !groupDrag_ && !marquee_)
        return;
    group_.reset();
    groupDrag_.reset();
    marquee_.reset();
    publishGroupCount();
    if (redraw)
        refreshOverlay();
}

void ComponentEditingController::publishSelectedElement(const std::optional<QUuid> &id)
{
    if (!host_ || !host_->toolDelegate())
        return;
    dispatchMainAsync([state = std::weak_ptr<AppState>(host_->toolDelegate()->appState()), id] {
        if (const auto appState = state.lock())
            appState->setSelectedElementID(id);
    });
}

void ComponentEditingController::clearSelection()
{
    clearGroup(false);
    // Reached with only a group selected, this publishes nothing more, as clearGroup has already
    // sent the count of 0.
    if (!selectedShape_ && !shapeDrag_ && !selectedText_ && !textDrag_ && !textResize_) {
        refreshOverlay();
        return;
    }
    selectedShape_.reset();
    shapeDrag_.reset();
    selectedText_.reset();
    textDrag_.reset();
    textResize_.reset();
    publishNoPageSelection();
    refreshOverlay();
}

void ComponentEditingController::syncWithTool()
{
    if (!hoverAllowed())
        hover_.reset();
    // The text tool still allows a single selection but no group, so switching to it drops the
    // group alone; other tools than these two lose both below.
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
    // These bytes belong to the previous document; kept, they could be handed to the engine as the
    // new one's content.
    pdfiumBytes_.reset();
    clearGroup(false);
    selectedShape_.reset();
    shapeDrag_.reset();
    selectedText_.reset();
    textDrag_.reset();
    textResize_.reset();
    // Sent even when nothing was selected here, unlike in clearSelection, so the workspace can't
    // keep an element of the old document.
    publishNoPageSelection();
    // Passing false discards the open edit instead of committing it after the swap.
    endEditing(false);
    if (host_)
        host_->clearAnnotationSelection();
    hover_.reset();
    installObservers();
    refreshOverlay();
}

// ---------------------------------------------------------------------------------------
// Following the canvas

void ComponentEditingController::installObservers()
{
    if (!host_)
        return;
    MarkupPDFView *canvas = host_;
    // Connected once only: reset calls this on every swap, and a second set would run
    // viewportChanged twice for each signal.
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
    // Signals raised while a rewrite puts its pages in place are ignored, since hover and overlay
    // would be worked out from a half-finished swap.
    if (!host_ || swappingPages_)
        return;
    host_->refreshEditingOverlays();
    if (editor_)
        editor_->reposition();
    // The content can move under a resting pointer without any mouse event, so the hover is worked
    // out again from the cursor's current position.
    if (host_->window() && host_->isVisible())
        updateHover(host_->viewport()->mapFromGlobal(QCursor::pos()));
    refreshOverlay();
}

} // namespace qmd
