/*
 * Builds the sections for one annotation kind once, in the constructor, and afterwards adds,
 * updates or removes only the position and size section. That section follows the bounds held in
 * the app state, through the change signal and followBounds. Edits run the other way: callbacks
 * given to the sections find the canvas when they are called and act on it. The kind never
 * changes, so a selection of another kind needs another inspector.
 */
#include "inspector/AnnotationInspector.h"

#include "canvas/MarkupPDFView.h"
#include "inspector/ImageInspectorSection.h"
#include "inspector/PositionSizeSection.h"
#include "inspector/QuickActionsSection.h"
#include "inspector/TextAppearanceSection.h"
#include "inspector/TextNoteSection.h"
#include "theme/UxSection.h"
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
    if (kind_ == EditorObjectKind::text)
        stack_->addWidget(new TextNoteSection(appState_));
    if (kind_ == EditorObjectKind::image)
        stack_->addWidget(new UxSection(QStringLiteral("Image"), new ImageInspectorSection(appState_)));
    // The position and size section takes its place here (followBounds).
    if (kind_ == EditorObjectKind::text) {
        // Kept as the place marker for followBounds; it stays null for other kinds, and the quick
        // actions then mark the place.
        afterPositionSize_ = new TextAppearanceSection(appState_);
        stack_->addWidget(afterPositionSize_);
    }
    const std::shared_ptr<AppState> state = appState_;
    // Wraps a canvas action so that the canvas is looked up at each call, not held from
    // construction. The callback owns a share of the app state and does not capture the inspector.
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
    // The signal reports only later changes, so bounds already known are picked up here. This must
    // come after the quick actions are in the layout, since their index may be needed.
    followBounds();
}

void AnnotationInspector::followBounds()
{
    const std::optional<Rect> &bounds = appState_->selectedBounds();
    if (!bounds) {
        // Deleting the widget also takes it out of the layout; the pointer is cleared so that the
        // next bounds build a new section.
        delete positionSize_;
        positionSize_ = nullptr;
        return;
    }
    if (positionSize_) {
        // Updating in place keeps the section's widget, and any focus inside it, while the bounds
        // change.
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
    // Inserting at the marker's index pushes the marker down. For text the note is at 0 and the
    // appearance section at 1, so this goes in at 1; for a shape the quick actions are at 0, so it
    // goes first.
    stack_->insertWidget(stack_->indexOf(afterPositionSize_ ? afterPositionSize_ : quickActions_), positionSize_);
}

} // namespace qmd
