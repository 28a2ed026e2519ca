#pragma once
// The inspector's row of a switch, a title, an optional trailing control and a colour well
// that is dimmed and disabled while the switch is off. Flipping the switch only reports the
// wish: the switch keeps showing the owner's value until the owner sets a new one.

#include <QWidget>

class QCheckBox;
class QGraphicsOpacityEffect;
class QLabel;

namespace qmd {

class ColorWellButton;

class ToggleColorRow : public QWidget {
    Q_OBJECT
public:
    // The row takes ownership of `trailing` (which may be null).
    ToggleColorRow(const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on);
    QColor color() const;
    void setColor(const QColor &color);

    QCheckBox *toggle() const { return toggle_; }
    ColorWellButton *well() const { return well_; }

signals:
    // The user flipped the switch to `on`.
    void toggled(bool on);
    // The user picked a colour in the well.
    void colorPicked(const QColor &color);

private:
    bool on_ = false;
    QCheckBox *toggle_;
    QLabel *title_;
    ColorWellButton *well_;
    QGraphicsOpacityEffect *dim_;
};

} // namespace qmd
