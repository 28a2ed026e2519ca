/*
 * Hosts the markup canvas in a widget and keeps it in step with the window's AppState and the
 * current tab. Changes in either one go through scheduleUpdate, which merges them into one queued
 * updateCanvas that pushes document, tool and crop mode into the canvas. In the other direction
 * the canvas reports to the Coordinator, its delegate, which writes selection, zoom, page index
 * and notices into AppState or the tab. Many of these reports are queued and hold weak references,
 * so they lapse if their target is gone. The Coordinator must outlive the canvas, which fixes the
 * order of teardown.
 */
#include "canvas/PDFKitRepresentedView.h"

#include "canvas/DispatchMainAsync.h"
#include "canvas/ImageStampAnnotation.h"
#include "canvas/MarkupPDFView.h"
#include "engine/StandardFontFamily.h"
#include "platform/pdf/PdfAnnotation.h"
#include "workspace/AppState.h"
#include "workspace/LiveEdits.h"
#include "workspace/PDFTabDocument.h"

#include <QApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <utility>

namespace qmd {

namespace {

bool isDarkPalette(const QPalette &palette)
{
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Coordinator

PDFKitRepresentedView::Coordinator::Coordinator(std::shared_ptr<AppState> appState,
                                                std::shared_ptr<PDFTabDocument> tab)
    : appState_(std::move(appState)), tab_(std::move(tab))
{
}

PDFKitRepresentedView::Coordinator::~Coordinator()
{
    for (const QMetaObject::Connection &connection : viewportObservers_)
        QObject::disconnect(connection);
}

MarkupPDFView *PDFKitRepresentedView::Coordinator::pdfView() const
{
    return pdfView_;
}

void PDFKitRepresentedView::Coordinator::setPdfView(MarkupPDFView *view)
{
    pdfView_ = view;
}

AnnotationTool PDFKitRepresentedView::Coordinator::currentTool() const
{
    return appState_->selectedTool();
}

QColor PDFKitRepresentedView::Coordinator::drawColor() const
{
    return appState_->drawColor();
}

double PDFKitRepresentedView::Coordinator::drawLineWidth() const
{
    return appState_->drawLineWidth();
}

double PDFKitRepresentedView::Coordinator::drawOpacity() const
{
    return appState_->drawOpacity();
}

void PDFKitRepresentedView::Coordinator::markDocumentEdited()
{
    if (tab_)
        tab_->setIsDirty(true);
}

void PDFKitRepresentedView::Coordinator::setSelectedElementID(std::optional<QUuid> id)
{
    // Queued, so the state changes after the canvas has finished its current work. The weak
    // pointer keeps a pending call from prolonging the life of the state.
    dispatchMainAsync([state = std::weak_ptr<AppState>(appState_), id] {
        if (const auto appState = state.lock())
            appState->setSelectedElementID(id);
    });
}

void PDFKitRepresentedView::Coordinator::setPageShape(const std::optional<PDFiumShapeInfo> &shape)
{
    // The shape is copied into a style value now, as the reference may no longer be valid when the
    // queued call runs. No shape gives an empty style, which clears the previous one.
    std::optional<PageShapeStyle> style;
    if (shape)
        style = PageShapeStyle{shape->fill, shape->stroke, shape->strokeWidth, shape->bounds, shape->isImage};
    dispatchMainAsync([state = std::weak_ptr<AppState>(appState_), style] {
        if (const auto appState = state.lock())
            appState->setPageShape(style);
    });
}

void PDFKitRepresentedView::Coordinator::selectionBoundsDidChange(std::optional<Rect> bounds)
{
    dispatchMainAsync([state = std::weak_ptr<AppState>(appState_), bounds] {
        const auto appState = state.lock();
        // Compared on delivery and not when queued, so the check is against the bounds the state
        // holds at that moment.
        if (appState && appState->selectedBounds() != bounds)
            appState->setSelectedBounds(bounds);
    });
}

void PDFKitRepresentedView::Coordinator::selectionDidChange(const std::shared_ptr<PdfAnnotation> &annotation)
{
    // The shared pointer keeps the annotation alive until delivery, even if it is removed from its
    // page meanwhile.
    dispatchMainAsync([self = QPointer<Coordinator>(this), annotation] {
        if (self)
            self->publishSelection(annotation);
    });
}

void PDFKitRepresentedView::Coordinator::setPlacementHint(const std::optional<QString> &text)
{
    if (appState_->placementHint() != text)
        appState_->setPlacementHint(text);
}

void PDFKitRepresentedView::Coordinator::commentsDidChange()
{
    // A running counter: a reader that remembers the last number can tell that comments changed,
    // though not which ones.
    appState_->setCommentsVersion(appState_->commentsVersion() + 1);
}

void PDFKitRepresentedView::Coordinator::setMultiSelectionCount(int count)
{
    if (appState_->multiSelectionCount() != count)
        appState_->setMultiSelectionCount(count);
}

void PDFKitRepresentedView::Coordinator::currentPageDidChange(int index)
{
    if (!tab_)
        return;
    // Page navigation holds the canvas's reports back while it scrolls to its target.
    if (PDFTabDocument::Clock::now() < tab_->suppressPageSyncUntil())
        return;
    // Written only when the index differs, so a report of the page already current does not touch
    // the tab.
    if (tab_->currentPageIndex() != index)
        tab_->setCurrentPageIndex(index);
}

bool PDFKitRepresentedView::Coordinator::showComponentOutlines() const
{
    return appState_->showComponentOutlines();
}

std::optional<QString> PDFKitRepresentedView::Coordinator::protectionOverlayText() const
{
    // Switched off and switched on with empty text give the same answer, no overlay.
    if (appState_->protectionOverlay() && !appState_->protectionText().isEmpty())
        return appState_->protectionText();
    return std::nullopt;
}

bool PDFKitRepresentedView::Coordinator::isCroppingImage() const
{
    return appState_->isCroppingImage();
}

void PDFKitRepresentedView::Coordinator::showCoverModeNotice()
{
    appState_->setCoverModeNotice(true);
}

void PDFKitRepresentedView::Coordinator::showRewriteNotice()
{
    appState_->setRewriteNotice(true);
}

void PDFKitRepresentedView::Coordinator::setEditTextPopoverOpen(bool open)
{
    appState_->setIsEditTextPopoverOpen(open);
}

void PDFKitRepresentedView::Coordinator::setHasSelectedAnnotation(bool selected)
{
    appState_->setHasSelectedAnnotation(selected);
}

void PDFKitRepresentedView::Coordinator::resetToolToSelect()
{
    appState_->setSelectedTool(AnnotationTool::select);
}

void PDFKitRepresentedView::Coordinator::zoomDidChange(double scale)
{
    appState_->syncZoomPercent(scale);
}

void PDFKitRepresentedView::Coordinator::installObservers(MarkupPDFView *view)
{
    // Old connections go first, so installing again does not double the reports. A null view only
    // removes them.
    for (const QMetaObject::Connection &connection : viewportObservers_)
        QObject::disconnect(connection);
    viewportObservers_.clear();
    if (!view)
        return;
    QPointer<MarkupPDFView> canvas(view);
    // Many page changes within one pass of the event loop make one report.
    viewportObservers_.push_back(QObject::connect(view, &PdfView::pageChanged, this, [canvas] {
        // The flag lives on the canvas: while it is set, further page changes queue nothing more.
        // The page is read when the report runs, so it is the latest one.
        if (!canvas || canvas->pageReportScheduled())
            return;
        canvas->setPageReportScheduled(true);
        dispatchMainAsync([canvas] {
            if (canvas)
                canvas->reportCurrentPage();
        });
    }));
    viewportObservers_.push_back(QObject::connect(view, &PdfView::scaleChanged, this, [self = QPointer<Coordinator>(this), canvas] {
        // The scale is read on delivery, so several changes in a row all report the final value.
        dispatchMainAsync([self, canvas] {
            if (self && canvas)
                self->appState_->syncZoomPercent(canvas->scaleFactor());
        });
    }));
}

// Translates the selected annotation into the fields of AppState, with null meaning that nothing
// is selected. Pictures, text boxes and the remaining kinds each fill their own fields, and the
// object kind tells which of them apply.
void PDFKitRepresentedView::Coordinator::publishSelection(const std::shared_ptr<PdfAnnotation> &annotation)
{
    AppState &state = *appState_;
    const auto picture = std::dynamic_pointer_cast<ImageStampAnnotation>(annotation);
    // Runs for null as well as for other kinds, since the cast then gives null. Without it, the
    // edits, byte count and crop mode of a previously selected picture would linger.
    if (!picture) {
        state.setSelectedImageEdits(std::nullopt);
        state.setSelectedImageBytes(0);
        state.setIsCroppingImage(false);
    }
    if (!annotation) {
        state.setSelectedObjectKind(std::nullopt);
        return;
    }
    if (picture) {
        state.setSelectedObjectKind(EditorObjectKind::image);
        state.setSelectedImageEdits(picture->edits());
        const auto rendered = picture->asset()->rendered(picture->edits(), picture->scaleX(), picture->scaleY());
        // Rendering may yield nothing, in which case the size is given as 0.
        state.setSelectedImageBytes(rendered ? rendered->bytes : 0);
        // Crop mode applies only to unrotated pictures.
        if (isRotated(picture->edits()))
            state.setIsCroppingImage(false);
        return;
    }
    const QString type = annotation->type();
    if (type == QStringLiteral("FreeText")) {
        state.setSelectedObjectKind(EditorObjectKind::text);
        state.setSelectedTextContent(annotation->contents());
        const QColor background = annotation->backgroundColor();
        // An almost transparent background counts as no fill: an alpha of 2 out of 255 is about
        // 0.008 and is dropped, while 3 is about 0.012 and is kept.
        state.setSelectedTextFill(background.isValid() && background.alphaF() > 0.01
                                      ? std::optional<QColor>(background)
                                      : std::nullopt);
        StandardFontStyle style;
        // The size used when the annotation names no font or gives a size that is not positive.
        // Without a font name, the style comes from the application's font.
        double size = 14;
        if (annotation->fontName().isEmpty()) {
            QFont systemFont = QApplication::font();
            systemFont.setPointSizeF(14);
            style = styleOfFont(systemFont);
        } else {
            style = styleOfPDFFont(annotation->fontName(), 0, 400);
            if (annotation->fontSize() > 0)
                size = annotation->fontSize();
        }
        state.setSelectedTextFontSize(size);
        state.setSelectedTextFamily(style.family);
        state.setSelectedTextBold(style.bold);
        state.setSelectedTextItalic(style.italic);
        const QColor fontColor = annotation->fontColor();
        state.setSelectedTextColor(fontColor.isValid() ? fontColor : QColor(Qt::black));
        switch (annotation->alignment()) {
        case PdfTextAlignment::right:
            state.setSelectedTextAlignment(Qt::AlignTrailing);
            break;
        case PdfTextAlignment::center:
            state.setSelectedTextAlignment(Qt::AlignHCenter);
            break;
        // Every other alignment is shown as leading.
        default:
            state.setSelectedTextAlignment(Qt::AlignLeading);
            break;
        }
        return;
    }
    if (type == QStringLiteral("Square") || type == QStringLiteral("Circle") || type == QStringLiteral("Line"))
        state.setSelectedObjectKind(EditorObjectKind::shape);
    else if (type == QStringLiteral("Ink"))
        state.setSelectedObjectKind(EditorObjectKind::drawing);
    else
        state.setSelectedObjectKind(EditorObjectKind::annotation);
}

// ---------------------------------------------------------------------------------------
// The host

PDFKitRepresentedView::PDFKitRepresentedView(std::shared_ptr<PDFTabDocument> tab, std::shared_ptr<AppState> appState,
                                             QWidget *parent)
    : QWidget(parent), tab_(std::move(tab)), appState_(std::move(appState)),
      coordinator_(std::make_unique<Coordinator>(appState_, tab_))
{
    // The layout has no margins or spacing, so the canvas fills the host exactly. resizeEvent
    // relies on this when it takes the host's change in height for the canvas's.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // makeCanvas uses the coordinator, the tab and the state, so all three must be set before it
    // runs.
    canvas_ = makeCanvas();
    layout->addWidget(canvas_);
    connect(appState_.get(), &AppState::changed, this, &PDFKitRepresentedView::scheduleUpdate);
    observeTab();
    // The first update follows the making of the canvas, as every later one follows a change.
    scheduleUpdate();
}

PDFKitRepresentedView::~PDFKitRepresentedView()
{
    // Disconnected first, so that the edits ended below cannot schedule an update through the
    // tab's signal. The canvas is then deleted by hand, because as a child widget it would
    // otherwise live until the QWidget base is destroyed, after the coordinator it reports to.
    QObject::disconnect(tabConnection_);
    // A document replaced in the window takes this view with it: what was typed on the canvas
    // goes into the document it was typed on, with its history, as when the canvas swaps.
    if (canvas_)
        canvas_->endLiveEdits();
    // The canvas refers to the coordinator weakly; it goes first with its editor.
    delete canvas_;
    canvas_ = nullptr;
}

void PDFKitRepresentedView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The desktop switched between light and dark while running.
    if (canvas_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange))
        canvas_->setBackgroundColor(canvasBackground(isDarkPalette(palette())));
}

void PDFKitRepresentedView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Remembers how far the top edge moved, for the resize that follows. Moving from y 40 to 80
    // stores 40; a move that also changes x stores 0, as it is not a plain shift of the top edge.
    topShift_ = event->oldPos().x() == event->pos().x() ? event->pos().y() - event->oldPos().y() : 0;
}

void PDFKitRepresentedView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Taken and reset in one step, so a later resize without a move does not use an old shift.
    const int shift = std::exchange(topShift_, 0);
    // Only a change at the top edge: the width and the bottom edge stay. The canvas has
    // already laid out for its new height, keeping its top-left content in place.
    const QSize before = event->oldSize();
    const QSize after = event->size();
    // The height must shrink by exactly what the top moved down, which proves that the bottom edge
    // stayed. A top lowered by 40 with the height going from 600 to 560 passes; a move alone or a
    // resize from below does not.
    if (shift == 0 || !canvas_ || !isVisible() || before.width() != after.width()
        || before.height() - after.height() != shift)
        return;
    const QRectF clip = canvas_->clipBounds();
    // Scrolling by the same amount keeps the content at its place on the screen while the top edge
    // moves over it.
    canvas_->scrollClipTo(QPointF(clip.x(), clip.y() + shift));
}

QColor PDFKitRepresentedView::canvasBackground(bool dark)
{
    return dark ? QColor(22, 23, 27) : QColor(240, 241, 245);
}

// Builds the canvas and connects it to the coordinator, the live edits and the state. The host is
// its parent widget.
MarkupPDFView *PDFKitRepresentedView::makeCanvas()
{
    auto *canvas = new MarkupPDFView(this);
    // The delegate first: the document's arrival resets the editing state and reports the
    // empty selection to the workspace, which may still hold a previous canvas's shape.
    canvas->setToolDelegate(coordinator_.get());
    canvas->setDocument(tab_ ? tab_->pdfDocument() : nullptr);
    canvas->setAutoScales(true);
    canvas->setDisplayMode(PdfDisplayMode::SinglePageContinuous);
    canvas->setBackgroundColor(canvasBackground(isDarkPalette(canvas->palette())));
    canvas->setMinScaleFactor(0.25);
    canvas->setMaxScaleFactor(4.0);
    coordinator_->setPdfView(canvas);
    coordinator_->installObservers(canvas);
    // Whatever reads the window's document first ends what is under way on the canvas.
    LiveEdits::of(*appState_).add(canvas, [weak = QPointer<MarkupPDFView>(canvas)] {
        if (weak)
            weak->endLiveEdits();
    });
    // The canvas is announced to the state from the event loop, not from inside the host's
    // constructor. The delete action holds the canvas weakly, so it does nothing once the canvas
    // is gone.
    dispatchMainAsync([state = std::weak_ptr<AppState>(appState_), weak = QPointer<MarkupPDFView>(canvas)] {
        const auto appState = state.lock();
        if (!appState || !weak)
            return;
        appState->setActivePDFView(weak);
        appState->setDeleteSelectedAnnotationAction([weak] {
            if (weak)
                weak->deleteSelectedAnnotation();
        });
    });
    return canvas;
}

void PDFKitRepresentedView::observeTab()
{
    // The connection to the previous tab is dropped first, otherwise its changes would keep
    // updating a canvas that shows another document.
    QObject::disconnect(tabConnection_);
    if (tab_)
        tabConnection_ = connect(tab_.get(), &PDFTabDocument::changed, this, &PDFKitRepresentedView::scheduleUpdate);
}

void PDFKitRepresentedView::setTab(std::shared_ptr<PDFTabDocument> tab)
{
    // The canvas keeps its old document until the queued updateCanvas runs; only the tab and its
    // connection change here.
    tab_ = std::move(tab);
    observeTab();
    scheduleUpdate();
}

void PDFKitRepresentedView::scheduleUpdate()
{
    if (updateScheduled_)
        return;
    updateScheduled_ = true;
    dispatchMainAsync([self = QPointer<PDFKitRepresentedView>(this)] {
        if (!self)
            return;
        // Cleared before the update, so a change made while the canvas is updating queues another
        // pass instead of being lost.
        self->updateScheduled_ = false;
        self->updateCanvas();
    });
}

void PDFKitRepresentedView::updateCanvas()
{
    if (!canvas_)
        return;
    const std::shared_ptr<PdfDocument> document = tab_ ? tab_->pdfDocument() : nullptr;
    // An unchanged document is not set again, since its arrival resets the editing state.
    if (!canvas_->document() || canvas_->document() != document)
        canvas_->setDocument(document);
    // Follows setDocument on purpose of order: until here the coordinator still holds the previous
    // tab, so what the canvas reports directly during the swap goes to that one.
    coordinator_->setTab(tab_);
    ComponentEditing *editing = canvas_->componentEditing();
    const AnnotationTool tool = appState_->selectedTool();
    // Editing ends only when the tool really changed, as this method also runs for unrelated
    // changes of state. Switching to the text box tool leaves an inline text box open, while
    // component editing ends on every switch.
    if (coordinator_->lastTool() != tool) {
        coordinator_->setLastTool(tool);
        if (tool != AnnotationTool::textBox)
            canvas_->finishInlineTextBox(true);
        if (editing)
            editing->endEditing(true);
    }
    if (editing)
        editing->syncWithTool();
    canvas_->syncCropMode();
    // Makes this canvas the active one again if the state names another, for example after a
    // different host announced its own.
    if (appState_->activePDFView() != canvas_) {
        dispatchMainAsync([state = std::weak_ptr<AppState>(appState_), weak = QPointer<MarkupPDFView>(canvas_)] {
            if (const auto appState = state.lock(); appState && weak)
                appState->setActivePDFView(weak);
        });
    }
}

} // namespace qmd
