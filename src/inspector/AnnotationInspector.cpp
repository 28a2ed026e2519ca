#include "inspector/AnnotationInspector.h"

#include "canvas/MarkupPDFView.h"
#include "inspector/PositionSizeSection.h"
#include "inspector/QuickActionsSection.h"
#include "tools/Stamps.h"
#include "workspace/AppState.h"

#include <QVBoxLayout>

namespace qmd {

AnnotationInspector::AnnotationInspector(std::shared_ptr<AppState> appState, EditorObjectKind kind,
                                         QWidget *parent)
    : QWidget(parent), appState_(std::move(appState)), kind_(kind)
{
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    // For a text box, TextNoteSection goes first here.
    // For a picture, an "Image" UxSection holding ImageInspectorSection goes here.
    // The position and size section takes its place here (followBounds).
    // For a text box, TextAppearanceSection goes here, after position and size.
    const std::shared_ptr<AppState> state = appState_;
    auto canvasDo = [state](auto work) {
        return [state, work] {
            if (MarkupPDFView *canvas = markupCanvas(*state))
                work(*canvas);
        };
    };
    quickActions_ = new QuickActionsSection(
        canvasDo([](MarkupPDFView &canvas) { canvas.duplicateSelectedAnnotation(); }),
        [state] {
            if (state->deleteSelectedAnnotationAction())
                state->deleteSelectedAnnotationAction()();
        },
        canvasDo([](MarkupPDFView &canvas) { canvas.moveSelectedAnnotationInZOrder(+1); }),
        canvasDo([](MarkupPDFView &canvas) { canvas.moveSelectedAnnotationInZOrder(-1); }));
    stack_->addWidget(quickActions_);
    stack_->addStretch(1);
    connect(appState_.get(), &AppState::selectedBoundsChanged, this, &AnnotationInspector::followBounds);
    followBounds();
}

void AnnotationInspector::followBounds()
{
    const std::optional<Rect> &bounds = appState_->selectedBounds();
    if (!bounds) {
        delete positionSize_;
        positionSize_ = nullptr;
        return;
    }
    if (positionSize_) {
        positionSize_->setBounds(*bounds);
        return;
    }
    const bool canResize =
        kind_ == EditorObjectKind::text || kind_ == EditorObjectKind::image || kind_ == EditorObjectKind::shape;
    const std::shared_ptr<AppState> state = appState_;
    positionSize_ = new PositionSizeSection(*bounds, canResize, [state](const Rect &frame) {
        if (MarkupPDFView *canvas = markupCanvas(*state))
            canvas->setAnnotationBounds(frame);
    });
    stack_->insertWidget(stack_->indexOf(quickActions_), positionSize_);
}

} // namespace qmd
