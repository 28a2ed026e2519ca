/*
 * Routes mouse, key and wheel input on the PDF view to markup actions, and keeps selection, zoom
 * and page reports in step with the document shown. A press goes first to an open text box, then
 * to a waiting placement, then to the component editor, and last to the delegate's current tool; a
 * handler that returns true keeps the event from the page view. Press, move and release share the
 * active page and drag fields, so they work as one sequence. Work put off to a later turn holds
 * the canvas or delegate weakly and checks it before use.
 */
#include "canvas/MarkupPDFView.h"

#include "canvas/DispatchMainAsync.h"
#include "canvas/ImageStampAnnotation.h"
#include "canvas/NoteEditorPopover.h"
#include "engine/EditableComponentStore.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/AppState.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/PDFViewState.h"
#include "workspace/PageIdentity.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// A local static is built on first use, so a factory can be installed from another file's static
// initialiser whatever the order. Until then it is empty, and make returns null.
ComponentEditing::Factory &installedFactory()
{
    static ComponentEditing::Factory factory;
    return factory;
}

} // namespace

// Has to run before a canvas first asks for its component editor, because the canvas remembers the
// answer, including null.
void ComponentEditing::installFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

std::unique_ptr<ComponentEditing> ComponentEditing::make(MarkupPDFView &host)
{
    const Factory &factory = installedFactory();
    return factory ? factory(host) : nullptr;
}

// The overlay is a child of the viewport, which owns and deletes it. It covers the viewport but
// does not follow its size by itself; resizeEvent sets its geometry again.
MarkupPDFView::MarkupPDFView(QWidget *parent) : PdfView(parent)
{
    overlay_ = new DrawingOverlayView(viewport());
    overlay_->setGeometry(viewport()->rect());
    overlay_->show();
    // A selection from the document shown before goes with it. After a page change it is
    // checked a turn later: a swap removes one annotation and adds another in the same turn.
    connect(this, &PdfView::documentChanged, this, [this] {
        // Run at once for a new document, but queued for page changes, so that a selection is not
        // dropped between the remove and the add of one swap.
        dropSelectionGoneFromPage();
        if (const std::shared_ptr<PdfDocument> doc = document())
            connect(doc.get(), &PdfDocument::pageChanged, this, [canvas = QPointer<MarkupPDFView>(this)] {
                dispatchMainAsync([canvas] {
                    if (canvas)
                        canvas->dropSelectionGoneFromPage();
                });
            });
    });
    connect(this, &PdfView::formFieldChanged, this, &MarkupPDFView::recordFormChange);
    // The scroll-zoom needs no event monitor here: the view's own wheel hook sees every wheel
    // event over it, and only those.
}

MarkupPDFView::~MarkupPDFView()
{
    // The editors refer back to this canvas; they go first.
    if (noteEditor_)
        noteEditor_->abandon();
    componentEditing_.reset();
}

// Makes the editor on first use. The separate flag records that the factory was asked, so a null
// result is not asked for again on each event. Callers must handle null.
ComponentEditing *MarkupPDFView::componentEditing()
{
    if (!componentEditingMade_) {
        componentEditingMade_ = true;
        componentEditing_ = ComponentEditing::make(*this);
    }
    return componentEditing_.get();
}

// The order matters: open edits are committed while document() is still the old one, then the base
// switches, and then the component editor is reset with the previous document. Setting the same
// document again skips the commit but still resets the editor and fits the page anew.
void MarkupPDFView::setDocument(const std::shared_ptr<PdfDocument> &document)
{
    const std::shared_ptr<PdfDocument> previous = this->document();
    // What was typed on the old document goes into it, with its history, before it leaves; a
    // box that refused its text cannot follow to a page of another document.
    if (previous && previous != document) {
        endLiveEdits();
        // endLiveEdits has already tried to commit the box, and one with characters that cannot be
        // drawn stays open after that. This second call discards it; if the box is already closed
        // it does nothing.
        finishInlineTextBox(false);
    }
    PdfView::setDocument(document);
    if (ComponentEditing *editing = componentEditing())
        editing->reset(previous);
    scheduleInitialFit();
}

// Commits whatever is being edited: page content, a form field, a text box, a note and a live
// picture edit. A text box that refuses its text is still open afterwards, so a caller that needs
// it gone must cancel it too.
void MarkupPDFView::endLiveEdits()
{
    if (ComponentEditing *editing = componentEditing())
        editing->endEditing(true);
    endFormFieldEditing();
    finishInlineTextBox(true);
    if (noteEditor_)
        noteEditor_->commit();
    commitLiveImageEditInProgress();
}

// ---------------------------------------------------------------------------------------
// Fitting and reporting

void MarkupPDFView::scheduleInitialFit()
{
    // Both values are cleared so that a new document is fitted and its page reported even if its
    // index equals the last one. The fit itself waits a turn.
    didInitialFit_ = false;
    lastReportedPageIndex_ = -1;
    dispatchMainAsync([self = QPointer<MarkupPDFView>(this)] {
        if (self)
            self->performInitialFit();
    });
}

// Does nothing until there is a document and the view is more than 100 wide and high. The flag
// stays false in that case, so the next resizeEvent tries again; once the fit is done, attempts
// still in the queue return here.
void MarkupPDFView::performInitialFit()
{
    if (didInitialFit_ || !document() || width() <= 100 || height() <= 100)
        return;
    didInitialFit_ = true;
    // Switched off first so that switching on is a change even if auto scaling was already on.
    setAutoScales(false);
    setAutoScales(true);
    layoutDocumentView();
    reportScaleIfChanged(true);
    schedulePageReport(true);
}

void MarkupPDFView::resizeEvent(QResizeEvent *event)
{
    PdfView::resizeEvent(event);
    overlay_->setGeometry(viewport()->rect());
    QPointer<MarkupPDFView> self(this);
    // Before the first fit a resize queues another attempt at it. Afterwards a resize can change
    // the scale only through auto scaling, so that is the case where a report is queued.
    if (!didInitialFit_) {
        dispatchMainAsync([self] {
            if (self)
                self->performInitialFit();
        });
    } else if (autoScales()) {
        dispatchMainAsync([self] {
            if (self)
                self->reportScaleIfChanged(false);
        });
    }
}

void MarkupPDFView::reportScaleIfChanged(bool force)
{
    const double scale = scaleFactor();
    if (!force && std::abs(scale - lastReportedScale_) <= 0.001)
        return;
    lastReportedScale_ = scale;
    dispatchMainAsync([self = QPointer<MarkupPDFView>(this)] {
        if (self && self->toolDelegate_)
            self->toolDelegate_->zoomDidChange(self->scaleFactor());
    });
}

// Several calls in one turn, as during a scroll, lead to a single report. `reset` forgets the last
// page, so the current one is reported even if it has not changed; it takes effect even when a
// report is already waiting.
void MarkupPDFView::schedulePageReport(bool reset)
{
    if (reset)
        lastReportedPageIndex_ = -1;
    if (pageReportScheduled_)
        return;
    pageReportScheduled_ = true;
    dispatchMainAsync([self = QPointer<MarkupPDFView>(this)] {
        if (self)
            self->reportCurrentPage();
    });
}

void MarkupPDFView::reportCurrentPage()
{
    // Cleared before the early return, or a turn without a visible page would block all later
    // reports.
    pageReportScheduled_ = false;
    const std::optional<int> index = mostVisiblePageIndex();
    if (!index || *index == lastReportedPageIndex_)
        return;
    lastReportedPageIndex_ = *index;
    if (toolDelegate_)
        toolDelegate_->currentPageDidChange(*index);
}

// Picks the page with the largest area inside the viewport. With 600 x 300 shown of one page and
// 600 x 200 of the next, 180000 beats 120000. On a tie the page earlier in the visible list stays.
// Empty if no page of the document is in view.
std::optional<int> MarkupPDFView::mostVisiblePageIndex() const
{
    const std::shared_ptr<PdfDocument> doc = document();
    if (!doc)
        return std::nullopt;
    const QRectF bounds(QPointF(0, 0), QSizeF(viewport()->size()));
    std::optional<int> best;
    double bestArea = 0;
    for (const std::shared_ptr<PdfPage> &page : visiblePages()) {
        if (!page)
            continue;
        const std::optional<int> index = doc->index(*page);
        if (!index)
            continue;
        const QRectF shown = convertRectFromPage(page->bounds(displayBox()), *page).intersected(bounds);
        if (shown.isNull() || shown.isEmpty())
            continue;
        const double area = shown.width() * shown.height();
        if (!best || area > bestArea) {
            best = index;
            bestArea = area;
        }
    }
    return best;
}

// Puts what lies over the page back in place. During a resize the selection part is skipped,
// because the drag draws its own preview and a refresh would replace it with the old bounds.
void MarkupPDFView::refreshEditingOverlays()
{
    schedulePageReport(false);
    if (inlineTextEditor_)
        inlineTextEditor_->relayout();
    if (!selectedAnnotation_ || !selectedAnnotationPage_ || resizeDragStartPoint_)
        return;
    if (!liveImage_) {
        refreshSelectionOverlay();
        return;
    }
    refreshLiveImagePreview();
    showLiveImageOutline();
}

// Discards the page's rendering so that changed annotations are drawn anew. A page that is null or
// no longer in a document is ignored, so undo steps can pass on what they hold.
void MarkupPDFView::reloadPage(const std::shared_ptr<PdfPage> &page)
{
    if (!page)
        return;
    const std::shared_ptr<PdfPage> live = livePage(page);
    const std::shared_ptr<PdfDocument> doc = live ? live->document() : nullptr;
    if (!doc || !doc->index(*live))
        return;
    // Only the drawing is stale: the document and its page list stay as they are.
    live->invalidateRendering();
    viewport()->update();
    qmd::cancelPendingRequests(*this);
}

// ---------------------------------------------------------------------------------------
// Annotation selection

void MarkupPDFView::setSelectedAnnotation(std::shared_ptr<PdfAnnotation> annotation, std::shared_ptr<PdfPage> page)
{
    // Just stores the pair. The overlay is not refreshed and the delegate not told; that is up to
    // the caller.
    selectedAnnotation_ = std::move(annotation);
    selectedAnnotationPage_ = std::move(page);
}

// Ends the selection together with the drags that depend on it, so a later mouse move cannot go on
// with an annotation that is no longer selected.
void MarkupPDFView::clearAnnotationSelection()
{
    // Comes first, while the selection and its page are still set.
    endLiveImageEdit(true);
    selectedAnnotation_.reset();
    selectedAnnotationPage_.reset();
    moveDragOriginalBounds_.reset();
    moveDragOriginalLinePoints_.reset();
    moveDragStartPoint_.reset();
    resizeDragOriginalBounds_.reset();
    resizeDragStartPoint_.reset();
    resizeDragCurrentBounds_.reset();
    activeImageHandle_.reset();
    overlay_->extraHandles.clear();
    overlay_->selectionIsCrop = false;
    clearAlignmentGuides();
    queueSelectionReport(nullptr);
    overlay_->selectionPreview.reset();
    overlay_->resizeHandlePreview.reset();
    overlay_->update();
}

// Removes the selection as an undo step that puts the same annotation object back. Without a
// delegate or a selection with its page it does nothing.
void MarkupPDFView::deleteSelectedAnnotation()
{
    if (!toolDelegate_ || !selectedAnnotation_ || !selectedAnnotationPage_)
        return;
    // May replace a plain stamp by a picture and change the selection, so the annotation and page
    // are read after it. The same name is used for the conversion as for the deletion.
    convertSelectedStampForEditing(QStringLiteral("Delete Annotation"));
    const std::shared_ptr<PdfAnnotation> annotation = selectedAnnotation_;
    const std::shared_ptr<PdfPage> page = selectedAnnotationPage_;
    if (const std::shared_ptr<PdfPage> live = livePage(page))
        live->removeAnnotation(annotation);
    addedAnnotations_.erase(annotation);
    if (const std::shared_ptr<PDFTabDocument> tab = toolDelegate_->tab()) {
        tab->history().registerChange(
            QStringLiteral("Delete Annotation"),
            [page, annotation] { PDFHistoryController::addAnnotation(page, annotation); },
            [page, annotation] { PDFHistoryController::removeAnnotation(page, annotation); });
    }
    toolDelegate_->markDocumentEdited();
    // The local pointers still hold the annotation after this, which the type check below needs.
    clearAnnotationSelection();
    viewport()->update();
    if (annotation->type() == QStringLiteral("Text")) {
        dispatchMainAsync([delegate = QPointer<MarkupPDFViewDelegate>(toolDelegate_)] {
            if (delegate)
                delegate->commentsDidChange();
        });
    }
}

// Copy, cut, paste and duplicate act on page components only with the select tool, no annotation
// selected, no text box open and no text selected. Otherwise they would take over a command meant
// for one of those.
bool MarkupPDFView::routesEditCommandsToComponents() const
{
    if (!toolDelegate_ || toolDelegate_->currentTool() != AnnotationTool::select || selectedAnnotation_
        || inlineTextEditor_)
        return false;
    const PdfSelection selection = currentSelection();
    return selection.isEmpty() || selection.string().isEmpty();
}

bool MarkupPDFView::copyItems()
{
    ComponentEditing *editing = componentEditing();
    return editing && routesEditCommandsToComponents() && editing->copy();
}

// Deletes only after a successful copy, so nothing is lost without being on the clipboard. That
// success also proves that the component editor exists, so it is used below without a null check.
bool MarkupPDFView::cutItems()
{
    if (!copyItems())
        return false;
    ComponentEditing *editing = componentEditing();
    if (editing->hasGroup())
        editing->deleteGroup(false);
    else
        editing->deleteSelection();
    return true;
}

bool MarkupPDFView::pasteItems()
{
    ComponentEditing *editing = componentEditing();
    return editing && routesEditCommandsToComponents() && editing->paste();
}

// The two branches do not compete: with an annotation selected the first one is ruled out by
// routesEditCommandsToComponents, and the annotation is duplicated.
bool MarkupPDFView::duplicateItems()
{
    ComponentEditing *editing = componentEditing();
    if (editing && routesEditCommandsToComponents() && editing->duplicate())
        return true;
    if (!selectedAnnotation_)
        return false;
    duplicateSelectedAnnotation();
    return true;
}

// Components are tried first; if there is no editor or it has nothing to select, the page view
// selects its text.
void MarkupPDFView::selectAll()
{
    if (toolDelegate_ && toolDelegate_->currentTool() == AnnotationTool::select && !selectedAnnotation_) {
        if (ComponentEditing *editing = componentEditing(); editing && editing->selectAll())
            return;
    }
    PdfView::selectAll();
}

// ---------------------------------------------------------------------------------------
// Event routing

bool MarkupPDFView::viewMousePressEvent(QMouseEvent *event, int clickCount)
{
    // Other buttons (context menus, middle-click) keep the page view's behaviour.
    if (!toolDelegate_ || event->button() != Qt::LeftButton)
        return false;
    // A click while a text box is open only closes it.
    if (inlineTextEditor_) {
        // The click is used up even when the box refuses its text and stays open.
        finishInlineTextBox(true);
        return true;
    }
    // With the select tool, a click off the page is swallowed and the placement keeps waiting; a
    // click on a page places it. Any other tool cancels the placement, and the same click then
    // goes on to that tool.
    if (pendingPlacement_) {
        if (toolDelegate_->currentTool() == AnnotationTool::select) {
            const std::shared_ptr<PdfPage> page = pageForPoint(event->position(), true);
            if (!page)
                return true;
            const Point point = convertPointToPage(event->position(), *page);
            // Copied before the reset, because the kind and asset are needed after the placement
            // has been cleared and its change announced.
            const PendingPlacement placement = *pendingPlacement_;
            pendingPlacement_.reset();
            pendingPlacementDidChange();
            if (placement.kind == PendingPlacement::Kind::stamp)
                placeStamp(placement.asset, QStringLiteral("Add Stamp"), page, 190, point);
            else
                placeNote(page, point);
            return true;
        }
        pendingPlacement_.reset();
        pendingPlacementDidChange();
    }
    // The editor sees the press before the tools do; if it takes it, the annotation selection is
    // left alone too.
    if (ComponentEditing *editing = componentEditing(); editing && editing->mouseDown(event, clickCount))
        return true;
    const AnnotationTool tool = toolDelegate_->currentTool();
    if (tool != AnnotationTool::select)
        clearAnnotationSelection();
    switch (tool) {
    case AnnotationTool::select:
        return selectToolMouseDown(event, clickCount);
    case AnnotationTool::text:
        // The text tool edits page content; the page view must not start a text selection.
        clearSelection();
        return true;
    case AnnotationTool::draw:
        beginInkStroke(event);
        return true;
    default:
        if (isDrawnShape(tool)) {
            beginShapeDrag(event);
            return true;
        }
        return false;
    }
}

bool MarkupPDFView::viewMouseMoveEvent(QMouseEvent *event)
{
    // A move event names no single button in button(), so the held buttons are tested instead.
    if (!(event->buttons() & Qt::LeftButton)) {
        // A plain move: the page view updates its cursor, the editor its hover.
        if (ComponentEditing *editing = componentEditing()) {
            editing->updateHover(event->position());
            editing->refreshOverlay();
        }
        return false;
    }
    if (!toolDelegate_)
        return false;
    if (ComponentEditing *editing = componentEditing(); editing && editing->mouseDragged(event))
        return true;
    const AnnotationTool tool = toolDelegate_->currentTool();
    // True even without an active page, so a drag begun off the page does not turn into a text
    // selection.
    if (isDrawnShape(tool)) {
        if (activePage_) {
            shapeCurrentPoint_ = convertPointToPage(event->position(), *activePage_);
            updateShapePreview();
        }
        return true;
    }
    if (tool == AnnotationTool::draw) {
        if (activePage_ && currentPath_) {
            currentPath_->lineTo(convertPointToPage(event->position(), *activePage_).toQt());
            updateStrokePreview();
        }
        return true;
    }
    if (tool == AnnotationTool::select) {
        // Tested before the move, since a resize also has a selected annotation and would
        // otherwise be taken for a move.
        if (resizeDragStartPoint_) {
            resizeDragged(event);
            return true;
        }
        if (selectedAnnotation_) {
            moveDragged(event);
            return true;
        }
    }
    return false;
}

bool MarkupPDFView::viewMouseReleaseEvent(QMouseEvent *event)
{
    if (!toolDelegate_ || event->button() != Qt::LeftButton)
        return false;
    ComponentEditing *editing = componentEditing();
    if (editing && editing->mouseUp(event))
        return true;
    if (editing) {
        // The flag is read and cleared in one go, so it uses up a single release and the next one
        // is handled normally.
        const bool swallow = editing->swallowMouseUp();
        editing->setSwallowMouseUp(false);
        if (swallow)
            return true;
    }
    const AnnotationTool tool = toolDelegate_->currentTool();
    switch (tool) {
    case AnnotationTool::select:
        if (resizeDragStartPoint_)
            finishResize();
        else
            finishMove(event);
        // What lies under the pointer now, where the moved item went (or another page).
        if (editing) {
            editing->updateHover(event->position());
            editing->refreshOverlay();
        }
        // The page view still ends a text selection started on empty page space.
        return selectedAnnotation_ != nullptr;
    case AnnotationTool::text:
        return true;
    case AnnotationTool::draw:
        finishInkStroke();
        return true;
    default:
        if (isDrawnShape(tool)) {
            finishShape();
            return true;
        }
        return false;
    }
}

bool MarkupPDFView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave) {
        if (ComponentEditing *editing = componentEditing()) {
            editing->clearHover();
            editing->refreshOverlay();
        }
    }
    return PdfView::viewportEvent(event);
}

// Without a delegate the canvas acts as a plain viewer and follows links; with one, a click
// belongs to the tool unless that is select.
bool MarkupPDFView::followsLinksAndFields() const
{
    return !toolDelegate_ || toolDelegate_->currentTool() == AnnotationTool::select;
}

// If this is the active view, the jump goes through the application state; otherwise this view
// alone moves.
void MarkupPDFView::followDestination(const PdfDestination &destination)
{
    const std::shared_ptr<AppState> state = toolDelegate_ ? toolDelegate_->appState() : nullptr;
    if (state && state->activePDFView() == this)
        state->goToDestination(destination);
    else
        PdfView::followDestination(destination);
}

// The field already has its new value, so the change is only recorded. Undo and redo find the
// field again on the live page and do nothing if that page is gone.
void MarkupPDFView::recordFormChange(const std::shared_ptr<PdfPage> &page, const PdfFormChange &change)
{
    if (!toolDelegate_)
        return;
    auto restore = [page, field = change.field](const QStringList &value) {
        if (const std::shared_ptr<PdfPage> live = livePage(page))
            restorePdfFormValue(*live, field, value);
    };
    registerChange(
        QStringLiteral("Fill In Form Field"), [restore, value = change.before] { restore(value); },
        [restore, value = change.after] { restore(value); });
    toolDelegate_->markDocumentEdited();
}

void MarkupPDFView::showEvent(QShowEvent *event)
{
    PdfView::showEvent(event);
    // Coming on screen in a window stands for moving to a window.
    if (ComponentEditing *editing = componentEditing())
        editing->installObservers();
}

// Turns a scroll distance into a zoom factor: 15 gives 1.15, and -80 gives 0.2, raised to 0.5. NaN
// is caught first because clamp would pass it through, its comparisons all being false.
double MarkupPDFView::scrollZoomFactor(double deltaY)
{
    const double factor = 1 + deltaY * 0.01;
    if (std::isnan(factor))
        return 2;
    return std::clamp(factor, 0.5, 2.0);
}

bool MarkupPDFView::zoomForScroll(QWheelEvent *event)
{
    // Ctrl stands for the desktop's Command modifier.
    if (!event->modifiers().testFlag(Qt::ControlModifier))
        return false;
    const QPointF point = event->position();
    if (!QRectF(QPointF(0, 0), QSizeF(viewport()->size())).contains(point) || !toolDelegate_)
        return false;
    // Touchpads report view points; wheels report eighths of a degree, 120 per notch,
    // which makes one notch 15 points (a 15 % step).
    const double deltaY = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 8.0;
    // The factor limits one event and this clamp limits the result. At scale 1.0, two notches down
    // give -240 / 8 = -30, a factor of 0.7 and a scale of 0.7 if within the limits.
    const double scale =
        std::clamp(scaleFactor() * scrollZoomFactor(deltaY), kScrollZoomMinScale, kScrollZoomMaxScale);
    zoomAboutPoint(scale, point);
    toolDelegate_->zoomDidChange(scale);
    return true;
}

bool MarkupPDFView::viewWheelEvent(QWheelEvent *event)
{
    if (zoomForScroll(event)) {
        event->accept();
        return true;
    }
    return false;
}

// Escape first cancels a waiting placement, and a second press can then clear a group. False
// leaves the key to the page view and the widgets around it.
bool MarkupPDFView::viewKeyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape && pendingPlacement_) {
        pendingPlacement_.reset();
        pendingPlacementDidChange();
        return true;
    }
    ComponentEditing *editing = componentEditing();
    const AnnotationTool tool = toolDelegate_ ? toolDelegate_->currentTool() : AnnotationTool::select;
    if (key == Qt::Key_Escape && toolDelegate_ && tool == AnnotationTool::select && editing && editing->hasGroup()) {
        editing->clearGroup(true);
        return true;
    }
    // Backspace is the desktop's Delete key, Delete its Forward Delete.
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && toolDelegate_) {
        // The editor's answer is passed on, so the key is not used up when there was nothing to
        // delete.
        if (tool == AnnotationTool::text)
            return editing && editing->deleteSelection();
        if (tool == AnnotationTool::select) {
            if (selectedAnnotation_) {
                deleteSelectedAnnotation();
                return true;
            }
            return editing && editing->deleteSelection();
        }
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return true;
    }
    // Unhandled, these travel on to the widgets around the canvas.
    if (event->matches(QKeySequence::Copy))
        return copyItems();
    if (event->matches(QKeySequence::Cut))
        return cutItems();
    if (event->matches(QKeySequence::Paste))
        return pasteItems();
    // Compared as a whole, so Ctrl+D with Shift or Alt added does not match.
    if (event->modifiers() == Qt::ControlModifier && key == Qt::Key_D)
        return duplicateItems();
    return false;
}

} // namespace qmd
