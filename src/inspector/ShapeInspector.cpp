/*
 * Turns the controls of a selected page shape into changes for the content editor. The published
 * style flows in through setShape(), which updates the frame fields, the drafts and the controls.
 * Edits flow out by two paths: the switches, the resize and the delete go through apply() at once,
 * while colours and border width first land in a draft and then wait in schedule(). Both paths
 * look the editor up again when they need it, since the active view can change under the
 * inspector.
 */
#include "inspector/ShapeInspector.h"

#include "canvas/MarkupPDFView.h"
#include "inspector/PositionSizeSection.h"
#include "inspector/QuickActionsSection.h"
#include "inspector/RoleLabel.h"
#include "inspector/ToggleColorRow.h"
#include "platform/ui/Beep.h"
#include "theme/UxDebouncer.h"
#include "theme/UxSection.h"
#include "workspace/AppState.h"
#include "workspace/LiveEdits.h"

#include <QDoubleSpinBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace qmd {

namespace {

constexpr double kDelay = 0.6;
// Neither side of a resized shape may go below this.
constexpr double kMinimumSide = 0.5;

// The wells work with colours at full alpha; colourChange() puts the shape's own alpha back before
// anything is sent.
QColor opaque(QColor color)
{
    color.setAlphaF(1);
    return color;
}

// The stepper shows its value as "%.2g pt" (0.25 pt, 13 pt).
class WidthStepper : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;
    QString textFromValue(double value) const override { return ShapeInspector::widthText(value); }
    double valueFromText(const QString &text) const override
    {
        // "3 pt" is read as "3". Text that is no number reads as 0, which the spin box then lifts
        // to the lower end of its range.
        QString number = text;
        number.remove(QStringLiteral("pt")).remove(QLatin1Char(' '));
        return locale().toDouble(number);
    }
    // The unit is part of the text and not a suffix the spin box knows, so the standard check
    // would refuse "3 pt". Any text may be typed; valueFromText() makes a number of it.
    QValidator::State validate(QString &, int &) const override { return QValidator::Acceptable; }
};

} // namespace

// The debouncer is built from state_ and not from the parameter, which has been moved from by
// then; this relies on state_ being declared before debounce_.
ShapeInspector::ShapeInspector(std::shared_ptr<AppState> state, const PageShapeStyle &shape, QWidget *parent)
    : QWidget(parent), state_(std::move(state)), shape_(shape), debounce_(new UxDebouncer(this, &LiveEdits::of(*state_)))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    position_ = new PositionSizeSection(shape_.bounds, true, [this](const Rect &rect) { resizeShape(rect); }, this);
    stack->addWidget(position_);

    {
        auto *content = new QWidget;
        auto *rows = new QVBoxLayout(content);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(14);
        fillRow_ = new ToggleColorRow(QStringLiteral("Fill"));
        rows->addWidget(fillRow_);
        widthStepper_ = new WidthStepper;
        // Set before valueChanged is connected: the range lifts the spin box from its initial 0 to
        // 0.25, which must not count as an edit.
        widthStepper_->setRange(0.25, 24);
        widthStepper_->setSingleStep(0.25);
        widthStepper_->setDecimals(2);
        // The value is reported when the entry is finished, so typing 12 does not first send a
        // width of 1.
        widthStepper_->setKeyboardTracking(false);
        widthStepper_->setFont(Theme::systemFont(11, QFont::Normal));
        widthStepper_->setAccessibleName(QStringLiteral("Border width"));
        widthStepper_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        borderRow_ = new ToggleColorRow(QStringLiteral("Border"), widthStepper_);
        rows->addWidget(borderRow_);
        auto *note = new RoleLabel(
            QStringLiteral("A shape always keeps either a fill or a border, otherwise it would disappear."),
            Theme::captionFont(), Theme::textTertiary, content);
        note->setWraps(true);
        rows->addWidget(note);
        appearance_ = new UxSection(QStringLiteral("Appearance"), content, this);
        stack->addWidget(appearance_);
        connect(fillRow_, &ToggleColorRow::colorPicked, this, &ShapeInspector::changeFillDraft);
        connect(borderRow_, &ToggleColorRow::colorPicked, this, &ShapeInspector::changeStrokeDraft);
        connect(fillRow_, &ToggleColorRow::toggled, this, &ShapeInspector::toggleFill);
        connect(borderRow_, &ToggleColorRow::toggled, this, &ShapeInspector::toggleBorder);
        connect(widthStepper_, &QDoubleSpinBox::valueChanged, this, &ShapeInspector::changeWidthDraft);
    }

    // The empty actions leave out Duplicate and the whole second row.
    actions_ = new QuickActionsSection({}, [this] { deleteShape(); }, {}, {}, this);
    stack->addWidget(actions_);
    stack->addStretch(1);
    // When the published shape goes away, the inspector keeps showing the last one; nothing is
    // cleared here.
    connect(state_.get(), &AppState::pageShapeChanged, this, [this] {
        if (state_->pageShape())
            setShape(*state_->pageShape());
    });
    syncDrafts();
    refresh();
}

void ShapeInspector::setShape(const PageShapeStyle &shape)
{
    // An equal style published again must not reset the drafts, which may hold a colour or width
    // still waiting to be sent.
    if (shape == shape_)
        return;
    shape_ = shape;
    position_->setBounds(shape_.bounds);
    syncDrafts();
    refresh();
}

bool ShapeInspector::colorsMatch(const QColor &a, const QColor &b)
{
    // An invalid colour matches nothing, not even another invalid one.
    if (!a.isValid() || !b.isValid())
        return false;
    // Colours may be held in another model such as HSV, so both are brought to RGB before the
    // channels are compared.
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    // One step of 1/255 is about 0.0039 and still passes: 128 and 129 match, 128 and 130 do not.
    return std::abs(x.redF() - y.redF()) < 0.004 && std::abs(x.greenF() - y.greenF()) < 0.004
           && std::abs(x.blueF() - y.blueF()) < 0.004;
}

QString ShapeInspector::widthText(double width)
{
    // Two significant digits, not two decimals: 0.25 gives "0.25 pt" and 12.75 gives "13 pt".
    return QString::asprintf("%.2g pt", width);
}

// Null when there is no active view, when it is not the page canvas, or when the canvas has no
// such editor. Callers test the result each time and do not keep it.
ComponentEditingController *ShapeInspector::controller() const
{
    auto *canvas = qobject_cast<MarkupPDFView *>(state_->activePDFView());
    return canvas ? dynamic_cast<ComponentEditingController *>(canvas->componentEditing()) : nullptr;
}

// A draft follows the shape only while the shape has that part. Once a red fill is switched off,
// the draft stays red, so switching the fill on again brings red back instead of the initial
// white.
void ShapeInspector::syncDrafts()
{
    if (shape_.fill)
        fillDraft_ = opaque(*shape_.fill);
    if (shape_.stroke)
        strokeDraft_ = opaque(*shape_.stroke);
    if (shape_.strokeWidth > 0)
        widthDraft_ = shape_.strokeWidth;
}

void ShapeInspector::refresh()
{
    // Pictures have no fill or border to change.
    appearance_->setVisible(!shape_.isImage);
    fillRow_->setOn(shape_.fill.has_value());
    fillRow_->setColor(fillDraft_);
    borderRow_->setOn(shape_.stroke.has_value());
    borderRow_->setColor(strokeDraft_);
    // The stepper may not be able to hold the shape's width: 30 becomes 24, the top of its range.
    // Without the block that would arrive in changeWidthDraft() as an edit and shrink the border
    // of a shape that was merely selected.
    const QSignalBlocker block(widthStepper_);
    widthStepper_->setValue(widthDraft_);
    widthStepper_->setEnabled(shape_.stroke.has_value());
}

// The colour as the shape's new fill or border: with the alpha the shape has for it, or
// nothing when the shape has none or the colour matches.
std::optional<QColor> ShapeInspector::colourChange(const QColor &color, std::optional<QColor> PageShapeStyle::*part) const
{
    // Compared with the style published now, not with the copy in shape_. The test for a shape
    // comes first because the other two read through it.
    const std::optional<PageShapeStyle> &current = state_->pageShape();
    if (!current || !((*current).*part) || colorsMatch(color, *((*current).*part)))
        return std::nullopt;
    QColor changed = color;
    // Picking blue for a red fill at alpha 0.5 gives blue at alpha 0.5: the well's colour says
    // nothing about transparency.
    changed.setAlphaF(((*current).*part)->alphaF());
    return changed;
}

void ShapeInspector::changeFillDraft(const QColor &color)
{
    // Kept even when nothing is sent. A colour picked while the fill is off is the one
    // toggleFill() uses when it is switched on.
    fillDraft_ = color;
    if (const std::optional<QColor> fill = colourChange(color, &PageShapeStyle::fill))
        schedule(ShapeChange::style(*fill, std::nullopt, std::nullopt), QStringLiteral("Change Shape Fill"));
}

void ShapeInspector::changeStrokeDraft(const QColor &color)
{
    strokeDraft_ = color;
    if (const std::optional<QColor> stroke = colourChange(color, &PageShapeStyle::stroke))
        schedule(ShapeChange::style(std::nullopt, *stroke, std::nullopt), QStringLiteral("Change Shape Border"));
}

// The draft is stored first, whether or not a change follows. A difference of up to 0.01 from the
// published width counts as none, so a value that only went through rounding rewrites nothing.
void ShapeInspector::changeWidthDraft(double width)
{
    widthDraft_ = width;
    const std::optional<PageShapeStyle> &current = state_->pageShape();
    if (!current || std::abs(current->strokeWidth - width) <= 0.01)
        return;
    schedule(ShapeChange::style(std::nullopt, std::nullopt, width), QStringLiteral("Change Border Width"));
}

void ShapeInspector::toggleFill(bool on)
{
    // Without a border the fill is all that can be seen of the shape, so taking it away is
    // refused.
    if (!on && !shape_.stroke) {
        beep();
        return;
    }
    // An invalid colour takes the fill away.
    const QColor fill = on ? shape_.fill.value_or(fillDraft_) : QColor();
    apply(ShapeChange::style(fill, std::nullopt, std::nullopt), std::nullopt, QStringLiteral("Change Shape Fill"), 12);
}

void ShapeInspector::toggleBorder(bool on)
{
    if (!on && !shape_.fill) {
        beep();
        return;
    }
    // Switching on prefers the border the shape already has, alpha included, and falls back to the
    // opaque draft. Here too an invalid colour means removal, while nullopt marks the parts this
    // change does not touch.
    const QColor stroke = on ? shape_.stroke.value_or(strokeDraft_) : QColor();
    apply(ShapeChange::style(std::nullopt, stroke, std::nullopt), std::nullopt, QStringLiteral("Change Shape Border"),
          12);
}

void ShapeInspector::resizeShape(const Rect &rect)
{
    ComponentEditingController *editor = controller();
    if (!editor || !editor->selectedShape())
        return;
    // A side made thinner than half a point would make the shape vanish, whichever side it
    // is; a side left as it was (a thin rule moved by X or Y) is no such change.
    const auto thinned = [](double side, double before) {
        // With a width of 10 before, 0.3 is refused; a rule already 0.3 wide passes when only its
        // X changes. The absolute value covers frames with a negative side.
        return std::abs(side) < kMinimumSide && side != before;
    };
    if (thinned(rect.width(), shape_.bounds.width()) || thinned(rect.height(), shape_.bounds.height()))
        return;
    // The new frame is passed twice: as the change itself and as the frame expected afterwards.
    apply(ShapeChange::resize(rect), rect, QStringLiteral("Resize Shape"), 3);
}

void ShapeInspector::deleteShape()
{
    apply(ShapeChange::remove(), std::nullopt, QStringLiteral("Delete Shape"), 3);
}

// Without an editor the change is dropped silently.
void ShapeInspector::apply(const ShapeChange &change, const std::optional<Rect> &expected, const QString &actionName,
                           double tolerance)
{
    if (ComponentEditingController *editor = controller())
        editor->applyShapeChange(change, expected, actionName, tolerance);
}

void ShapeInspector::schedule(const ShapeChange &change, const QString &actionName)
{
    ComponentEditingController *editor = controller();
    if (!editor || !editor->selectedShape())
        return;
    // The id is taken now, while the edited shape is still selected, and compared with the
    // selection when the wait ends.
    const QUuid shapeID = editor->selectedShape()->shape.id;
    // The wait may outlast this inspector; it holds the inspector weakly.
    debounce_->schedule(kDelay, [self = QPointer<ShapeInspector>(this), change, actionName, shapeID] {
        // The change belongs to the shape it was made for; another shape selected since, or
        // none, gets nothing.
        ComponentEditingController *editor = self ? self->controller() : nullptr;
        if (!editor || !editor->selectedShape() || editor->selectedShape()->shape.id != shapeID)
            return;
        editor->applyShapeChange(change, std::nullopt, actionName, 12);
    });
}

} // namespace qmd
