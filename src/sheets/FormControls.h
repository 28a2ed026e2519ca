#pragma once
// The controls of the sheets' forms: the grouped form (titled sections of rows on raised
// cards), a labelled row, a stepper whose label shows its value, a colour well without
// opacity and a decimal number field read in the user's locale (the segmented picker
// comes from the theme). Each control's accessible name is its label. Main thread only.

#include "theme/SegmentedPicker.h"
#include "theme/Theme.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace qmd {

class ThemedText;

// A form in the grouped style: each section is an optional small heading over a rounded
// card whose rows are split by thin rules.
class GroupedForm : public QWidget {
    Q_OBJECT
public:
    explicit GroupedForm(QWidget *parent = nullptr);

    // A new section (the heading left out when empty); rows are added to it in order.
    QWidget *addSection(const QString &heading);
    void addRow(QWidget *section, QWidget *row);
    // The section's heading texts, in order (empty for a section without one).
    QStringList headings() const { return headings_; }

private:
    QVBoxLayout *stack_;
    QStringList headings_;
};

// The form's stock row: a label, a flexible space and the control at the trailing edge.
QWidget *labeledRow(const QString &label, QWidget *control);
// A row of one caption in the secondary colour, wrapped at `width` and as tall as it needs.
ThemedText *captionNote(const QString &text, int width);

// A pop-up picker of `titles` with `selected` chosen.
QComboBox *popupPicker(const QString &label, const QStringList &titles, int selected);

// A value with a label made from it and − and + buttons that move it by `step` within
// [minimum, maximum], stopping at the ends.
class Stepper : public QWidget {
    Q_OBJECT
public:
    using Label = std::function<QString(double)>;
    Stepper(Label label, double value, double minimum, double maximum, double step, QWidget *parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);
    QString labelText() const;
    QToolButton *decrementButton() const { return minus_; }
    QToolButton *incrementButton() const { return plus_; }

signals:
    void valueChanged(double value);

private:
    void refresh();

    Label label_;
    double value_;
    double minimum_;
    double maximum_;
    double step_;
    QLabel *text_;
    QToolButton *minus_;
    QToolButton *plus_;
};

// The whole-number part of a value, truncated toward zero, as a signed decimal integer.
QString wholeNumber(double value);

// A swatch of the colour that opens the colour chooser (no opacity) when clicked.
class ColorWell : public QWidget {
    Q_OBJECT
public:
    ColorWell(const QString &label, const QColor &color, QWidget *parent = nullptr);
    // For a row that shows the label itself: the swatch alone, still named by the label.
    void hideLabel();

    QColor color() const { return color_; }
    void setColor(const QColor &color);
    QToolButton *swatch() const { return swatch_; }

signals:
    void colorChanged(const QColor &color);

private:
    QColor color_;
    QToolButton *swatch_;
    QLabel *label_ = nullptr;
};

// A field for a decimal number in the user's locale, `width` wide, text at the trailing
// edge. Text that does not read as a number gives not-a-number.
class DecimalField : public QWidget {
    Q_OBJECT
public:
    DecimalField(const QString &label, double value, int width, QWidget *parent = nullptr);

    double value() const { return value_; }
    QLineEdit *lineEdit() const { return edit_; }

signals:
    void valueChanged(double value);

private:
    double value_;
    QLineEdit *edit_;
};

// Text in a theme role that keeps its full width or, with `wraps`, wraps within the row. The
// label carries its role, so recolourRoleTexts colours it again after a palette change.
QLabel *roleText(const QString &text, const QFont &font, Theme::DynamicColor role, bool wraps, QWidget *parent);
// Every role text under `root` in its role's colour for root's palette.
void recolourRoleTexts(QWidget *root);

} // namespace qmd
