#pragma once
// The inspector of a shape or picture of the page content selected with the canvas's content
// editor: position and size, the fill and border of a vector shape (wells and border width
// edit drafts that are sent 0.6 seconds after the last change), and Delete. Every change goes
// to the editor as one guarded page rewrite and one named step. A delayed change goes to the
// shape that was selected when it was made, or nowhere when that shape is no longer selected.

#include "editing/ComponentEditingController.h"
#include "workspace/PageShapeStyle.h"

#include <QColor>
#include <QWidget>

#include <memory>
#include <optional>

class QDoubleSpinBox;
class QLabel;

namespace qmd {

class AppState;
class PositionSizeSection;
class QuickActionsSection;
class ToggleColorRow;
class UxDebouncer;
class UxSection;

class ShapeInspector : public QWidget {
    Q_OBJECT
public:
    using ShapeChange = ComponentEditingController::ShapeChange;

    ShapeInspector(std::shared_ptr<AppState> state, const PageShapeStyle &shape, QWidget *parent = nullptr);

    // The published style changed: the fields and drafts follow it.
    void setShape(const PageShapeStyle &shape);
    const PageShapeStyle &shape() const { return shape_; }

    // Same red, green and blue within 0.004 each in device RGB; alpha is not compared.
    static bool colorsMatch(const QColor &a, const QColor &b);
    // "%.2g pt".
    static QString widthText(double width);

    QColor fillDraft() const { return fillDraft_; }
    QColor strokeDraft() const { return strokeDraft_; }
    double widthDraft() const { return widthDraft_; }
    // The draft edits, as the wells and the stepper make them.
    void changeFillDraft(const QColor &color);
    void changeStrokeDraft(const QColor &color);
    void changeWidthDraft(double width);
    // The switches, the resize and the delete.
    void toggleFill(bool on);
    void toggleBorder(bool on);
    void resizeShape(const Rect &rect);
    void deleteShape();

    PositionSizeSection *positionSection() const { return position_; }
    UxSection *appearanceSection() const { return appearance_; }
    ToggleColorRow *fillRow() const { return fillRow_; }
    ToggleColorRow *borderRow() const { return borderRow_; }
    QDoubleSpinBox *widthStepper() const { return widthStepper_; }
    QuickActionsSection *quickActions() const { return actions_; }

private:
    ComponentEditingController *controller() const;
    std::optional<QColor> colourChange(const QColor &color, std::optional<QColor> PageShapeStyle::*part) const;
    void syncDrafts();
    void refresh();
    // Sends the change now.
    void apply(const ShapeChange &change, const std::optional<Rect> &expected, const QString &actionName,
               double tolerance);
    // Sends the change after 0.6 seconds, to the shape selected now.
    void schedule(const ShapeChange &change, const QString &actionName);

    std::shared_ptr<AppState> state_;
    PageShapeStyle shape_;
    QColor fillDraft_ = Qt::white;
    QColor strokeDraft_ = Qt::black;
    double widthDraft_ = 1.0;
    UxDebouncer *debounce_;
    PositionSizeSection *position_;
    UxSection *appearance_;
    ToggleColorRow *fillRow_;
    ToggleColorRow *borderRow_;
    QDoubleSpinBox *widthStepper_;
    QuickActionsSection *actions_;
};

} // namespace qmd
