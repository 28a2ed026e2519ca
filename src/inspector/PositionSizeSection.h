#pragma once
// The "Position & Size" section: the selected item's frame as four number fields, X, Y, W
// and H, in page points from the bottom-left corner of the page. It knows nothing of what
// it edits: the owner gives it the frame and an action that applies a new one, and tells
// it the new frame after every change.

#include "platform/geometry/Geometry.h"
#include "theme/UxSection.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace qmd {

// One labelled number field. It shows its value compactly, reads what was typed
// leniently (a comma is a decimal point, blanks around are ignored) and hands on only a
// real change, on Return and again when the field loses focus.
class PositionField : public QWidget {
    Q_OBJECT
public:
    PositionField(const QString &label, double value, bool isEnabled, std::function<void(double)> onCommit,
                  QWidget *parent = nullptr);

    QString label() const { return label_; }
    double value() const { return value_; }
    // A new value replaces the text unless the field is being edited.
    void setValue(double value);
    QLineEdit *lineEdit() const { return edit_; }

    // No decimals when the value is within 0.05 of a whole number, else one; always a point.
    static QString format(double value);
    // The number the whole text stands for, or none.
    static std::optional<double> parse(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void commit();

    QString label_;
    double value_;
    std::function<void(double)> onCommit_;
    QLineEdit *edit_ = nullptr;
    // The number last handed on while its text has not been edited since: Return and the
    // focus loss that follows hand on one entry once, so a refused entry beeps once.
    std::optional<double> handedOn_;
};

class PositionSizeSection : public UxSection {
    Q_OBJECT
public:
    PositionSizeSection(const Rect &bounds, bool canResize, std::function<void(const Rect &)> onApply,
                        QWidget *parent = nullptr);

    Rect bounds() const { return bounds_; }
    // The owner's new frame; each field follows it as PositionField::setValue says.
    void setBounds(const Rect &bounds);
    bool canResize() const { return canResize_; }

    PositionField *xField() const { return fields_[0]; }
    PositionField *yField() const { return fields_[1]; }
    PositionField *widthField() const { return fields_[2]; }
    PositionField *heightField() const { return fields_[3]; }

private:
    Rect bounds_;
    bool canResize_;
    std::function<void(const Rect &)> onApply_;
    PositionField *fields_[4] = {};
};

} // namespace qmd
