/*
 * Builds the form widgets that the sheets share and keeps what each shows in step with its value.
 * A form is assembled by asking for a section and then adding rows to it; the section carries a
 * hidden reference to its card's inner widget, which ties the two calls together. The value
 * controls hold their own number or colour, redraw from it first and emit their change signal
 * afterwards, so a slot that reads the control back sees the new value. The role texts at the end
 * store their colours on the label itself, so one pass over a widget tree can colour them again.
 */
#include "sheets/FormControls.h"

#include "panels/ThemedText.h"
#include "theme/CardStyles.h"
#include "theme/SymbolImage.h"
#include "theme/Theme.h"

#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qmd {

namespace {

// The thin rule between two rows of a section.
class RowRule : public QWidget {
public:
    // The fixed height gives the rule its one pixel in the row stack, since the widget has no
    // content that would ask for space.
    explicit RowRule(QWidget *parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::divider.resolve(this));
    }
};

// Hides and shows a row's padded holder, and the rule above it, with the row itself, so a
// hidden control leaves no gap.
class RowVisibility : public QObject {
public:
    // Being a child of the row, the filter is deleted together with it. The rule may be null,
    // which is the case for a section's first row.
    RowVisibility(QWidget *row, QWidget *holder, QWidget *rule) : QObject(row), holder_(holder), rule_(rule) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // These two events tell of the row's own show and hide calls, and they arrive even while
        // the form is not on screen. Plain Show and Hide would also fire when an ancestor appears
        // or disappears, and hiding the whole sheet would then hide the holders for good.
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
            const bool show = event->type() == QEvent::ShowToParent;
            holder_->setVisible(show);
            if (rule_)
                rule_->setVisible(show);
        }
        // The event is only watched; returning true would keep it from the row.
        return false;
    }

private:
    QWidget *holder_;
    QWidget *rule_;
};

QLabel *formLabel(const QString &text, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setFont(Theme::systemFont(13, QFont::Normal));
    return label;
}

} // namespace

GroupedForm::GroupedForm(QWidget *parent) : QWidget(parent)
{
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(14);
    // Sections keep their own heights; spare room stays below the last one.
    stack_->addStretch(1);
}

QWidget *GroupedForm::addSection(const QString &heading)
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // An empty heading is recorded too, so an index into this list matches the order in which
    // sections were added.
    headings_ << heading;
    if (!heading.isEmpty()) {
        auto *title = new ThemedText(heading, Theme::systemFont(11, QFont::DemiBold), Theme::textSecondary);
        title->setContentsMargins(10, 0, 0, 0);
        title->setAccessibleName(heading);
        column->addWidget(title);
    }
    auto *rows = new QWidget;
    auto *rowStack = new QVBoxLayout(rows);
    rowStack->setContentsMargins(0, 0, 0, 0);
    rowStack->setSpacing(0);
    column->addWidget(roundedCardModifier(rows, 8, 0));
    // The caller gets the outer section, but rows belong in the widget inside the card. The
    // property lets addRow find that widget without searching the tree.
    section->setProperty("qmdRows", QVariant::fromValue<QObject *>(rows));
    // The last item is the stretch from the constructor, so inserting at count - 1 keeps it last.
    // With one section present the count is 2 and the new section goes in at index 1.
    stack_->insertWidget(stack_->count() - 1, section);
    return section;
}

void GroupedForm::addRow(QWidget *section, QWidget *row)
{
    // The section must come from addSection: another widget has no such property, and the null
    // pointer would be used on the next line.
    auto *rows = qobject_cast<QWidget *>(section->property("qmdRows").value<QObject *>());
    auto *rowStack = static_cast<QVBoxLayout *>(rows->layout());
    QWidget *rule = nullptr;
    // The rule is added with the row below it, so three rows give five items in the stack and no
    // rule at either end.
    if (rowStack->count() > 0) {
        rule = new RowRule;
        rowStack->addWidget(rule);
    }
    // Padded by a holder, so that controls that draw from their own edge (check boxes) are
    // inset like the rest.
    auto *holder = new QWidget;
    auto *padding = new QHBoxLayout(holder);
    padding->setContentsMargins(10, 6, 10, 6);
    padding->addWidget(row);
    rowStack->addWidget(holder);
    row->installEventFilter(new RowVisibility(row, holder, rule));
}

QWidget *labeledRow(const QString &label, QWidget *control)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(formLabel(label));
    line->addStretch(1);
    line->addWidget(control);
    // The label is a separate widget beside the control, so the control has to be given the same
    // words as its own accessible name.
    control->setAccessibleName(label);
    return row;
}

ThemedText *captionNote(const QString &text, int width)
{
    auto *note = new ThemedText(text, Theme::captionFont(), Theme::textSecondary, true);
    note->setAccessibleName(text);
    // The height is worked out once for this width, so the note must be laid out at that width; in
    // a narrower row the wrapped text would need more height than it has.
    note->setFixedHeight(note->heightForWidth(width));
    return note;
}

// ---------------------------------------------------------------------------------------

QComboBox *popupPicker(const QString &label, const QStringList &titles, int selected)
{
    auto *picker = new QComboBox;
    picker->addItems(titles);
    // The index counts from zero into the titles, and -1 leaves nothing chosen.
    picker->setCurrentIndex(selected);
    picker->setAccessibleName(label);
    return picker;
}

// ---------------------------------------------------------------------------------------

QString wholeNumber(double value)
{
    // 20.9 gives "20" and -3.7 gives "-3". The value must be finite and fit a long long, as the
    // cast is undefined otherwise.
    return QString::number(static_cast<long long>(std::trunc(value)));
}

// The starting value is kept as passed; the range is applied from the first setValue on. The call
// to refresh comes last because it uses the text and both buttons.
Stepper::Stepper(Label label, double value, double minimum, double maximum, double step, QWidget *parent)
    : QWidget(parent), label_(std::move(label)), value_(value), minimum_(minimum), maximum_(maximum), step_(step)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    text_ = formLabel(QString(), this);
    row->addWidget(text_);
    row->addStretch(1);
    const auto makeButton = [this, row](const QString &symbol, const QString &name, double direction) {
        auto *button = new QToolButton(this);
        button->setIcon(QIcon(symbolPixmap(symbol, 12, Theme::textPrimary.resolve(this), 2.0)));
        button->setAccessibleName(name);
        // Holding a button down repeats clicked, so the value keeps moving until refresh disables
        // the button at the end of the range.
        button->setAutoRepeat(true);
        connect(button, &QToolButton::clicked, this, [this, direction] { setValue(value_ + direction * step_); });
        row->addWidget(button);
        return button;
    };
    minus_ = makeButton(QStringLiteral("minus"), QStringLiteral("Decrement"), -1);
    plus_ = makeButton(QStringLiteral("plus"), QStringLiteral("Increment"), 1);
    refresh();
}

void Stepper::setValue(double value)
{
    // The minimum must not exceed the maximum. A step past the end lands on it: 79 plus 2 with a
    // maximum of 80 gives 80, and the next step down gives 78.
    const double clamped = std::clamp(value, minimum_, maximum_);
    // A call that changes nothing emits nothing, so a slot may hand the same value back without
    // starting a loop.
    if (clamped == value_)
        return;
    value_ = clamped;
    refresh();
    emit valueChanged(value_);
}

QString Stepper::labelText() const
{
    return text_->text();
}

void Stepper::refresh()
{
    text_->setText(label_(value_));
    // The accessible name includes the value, so it is renewed with the text.
    setAccessibleName(text_->text());
    minus_->setEnabled(value_ > minimum_);
    plus_->setEnabled(value_ < maximum_);
}

// ---------------------------------------------------------------------------------------

ColorWell::ColorWell(const QString &label, const QColor &color, QWidget *parent)
    : QWidget(parent), swatch_(new QToolButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    label_ = formLabel(label, this);
    row->addWidget(label_);
    row->addStretch(1);
    row->addWidget(swatch_);
    swatch_->setAccessibleName(label);
    swatch_->setFixedSize(44, 22);
    // This draws the first face. The signal it emits reaches nobody, because no one can connect
    // before the constructor returns.
    setColor(color);
    connect(swatch_, &QToolButton::clicked, this, [this, label] {
        // Each click makes a new dialog, which deletes itself on closing. It is opened without
        // blocking, and colorSelected comes only when the choice is accepted, so cancelling leaves
        // the colour alone.
        auto *chooser = new QColorDialog(color_, this);
        chooser->setWindowTitle(label);
        chooser->setAttribute(Qt::WA_DeleteOnClose);
        connect(chooser, &QColorDialog::colorSelected, this, &ColorWell::setColor);
        chooser->open();
    });
}

void ColorWell::hideLabel()
{
    label_->hide();
}

void ColorWell::setColor(const QColor &color)
{
    color_ = color;
    QPixmap face(36, 14);
    face.fill(color);
    swatch_->setIcon(QIcon(face));
    swatch_->setIconSize(face.size());
    // The signal goes out even when the colour is unchanged, so a connected slot must not call
    // setColor unconditionally.
    emit colorChanged(color_);
}

// ---------------------------------------------------------------------------------------

DecimalField::DecimalField(const QString &label, double value, int width, QWidget *parent)
    : QWidget(parent), value_(value), edit_(new QLineEdit(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(formLabel(label, this));
    row->addStretch(1);
    row->addWidget(edit_);
    edit_->setFixedWidth(width);
    edit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit_->setAccessibleName(label);
    // The text has at most 12 significant digits, while value_ keeps the number as passed until
    // the user types.
    edit_->setText(QLocale().toString(value, 'g', 12));
    // The value is always what the text says: text that reads as no number is not-a-number,
    // never the last number that was readable, so what the field shows is what is used.
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const double read = QLocale().toDouble(text.trimmed(), &ok);
        // Empty text fails to parse and an infinity fails the finite test; both become
        // not-a-number. Users of the value must expect that, and remember that it compares unequal
        // even to itself.
        value_ = ok && std::isfinite(read) ? read : std::numeric_limits<double>::quiet_NaN();
        emit valueChanged(value_);
    });
}

QLabel *roleText(const QString &text, const QFont &font, Theme::DynamicColor role, bool wraps, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(wraps);
    // A palette holds only the resolved colour, so both variants of the role are stored as
    // properties for recolourRoleTexts to choose from later.
    label->setProperty("roleLight", role.light);
    label->setProperty("roleDark", role.dark);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, role.resolve(parent));
    label->setPalette(palette);
    return label;
}

void recolourRoleTexts(QWidget *root)
{
    // The search covers descendants at any depth but not root itself. Labels without the property
    // were not made by roleText and keep their colours.
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->property("roleLight").isValid())
            continue;
        const Theme::DynamicColor role{label->property("roleLight").toUInt(), label->property("roleDark").toUInt()};
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, role.resolve(root));
        label->setPalette(palette);
    }
}

} // namespace qmd
