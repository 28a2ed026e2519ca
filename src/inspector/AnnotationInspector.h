#pragma once
// What the inspector shows for one selected annotation: the sections that fit its kind,
// its position and size while the canvas has reported its frame, and the quick actions.
// Every change goes to the window's canvas, which records it as a named undo step; with
// no canvas nothing happens.

#include "workspace/EditorObjectKind.h"

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace qmd {

class AppState;
class PositionSizeSection;
class QuickActionsSection;

class AnnotationInspector : public QWidget {
    Q_OBJECT
public:
    AnnotationInspector(std::shared_ptr<AppState> appState, EditorObjectKind kind, QWidget *parent = nullptr);

    EditorObjectKind kind() const { return kind_; }
    // Null while the canvas has not reported the annotation's frame.
    PositionSizeSection *positionSize() const { return positionSize_; }
    QuickActionsSection *quickActions() const { return quickActions_; }

private:
    void followBounds();

    std::shared_ptr<AppState> appState_;
    EditorObjectKind kind_;
    QVBoxLayout *stack_ = nullptr;
    PositionSizeSection *positionSize_ = nullptr;
    QuickActionsSection *quickActions_ = nullptr;
    // The section that follows position and size, when the kind has one.
    QWidget *afterPositionSize_ = nullptr;
};

} // namespace qmd
