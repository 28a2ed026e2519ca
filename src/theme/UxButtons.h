#pragma once
// The shared buttons: the primary button of a screen or sheet, the full-width secondary
// button, and the square glyph button of toolbars and panel headers. They paint
// themselves from the theme palette, resolved for their own palette at paint time.

#include "theme/Theme.h"

#include <QAbstractButton>

#include <functional>

namespace qmd {

// The main action of a screen or sheet: white 14-point semibold label (with an optional
// symbol before it) on an accent rounded rectangle, padded 18 × 9; the fill is at 0.85
// opacity while pressed. As large as its padded label; it never stretches. Disabled, the
// whole button is drawn at kPrimaryDisabledOpacity over what lies behind it.
inline constexpr qreal kPrimaryDisabledOpacity = 0.4;

class UxPrimaryButtonStyle : public QAbstractButton {
    Q_OBJECT
public:
    explicit UxPrimaryButtonStyle(const QString &text, QWidget *parent = nullptr);

    QString symbol() const { return symbolName; }
    void setSymbol(const QString &symbol);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString symbolName;
};

// A full-width secondary action: 13-point medium label in `tint`, padded 12 × 9, on a
// surface rounded rectangle (surfacePressed while pressed) with a 1-point border. Takes
// all the width its container offers, label centred; squeezed, the label is elided.
// Buttons that share a row equally go into the layout with equal stretch.
class UxSecondaryButtonStyle : public QAbstractButton {
    Q_OBJECT
public:
    explicit UxSecondaryButtonStyle(const QString &text, Theme::DynamicColor tint = Theme::textPrimary,
                                    QWidget *parent = nullptr);

    Theme::DynamicColor tint() const { return labelTint; }
    void setTint(Theme::DynamicColor tint);
    QString symbol() const { return symbolName; }
    void setSymbol(const QString &symbol);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Theme::DynamicColor labelTint;
    QString symbolName;
};

// A 36 × 36 glyph button. On: a white glyph on an accent square of radius 8; off: the
// glyph in textPrimary, or textTertiary while disabled, on a clear square. The whole
// square takes clicks. `isEnabled` is the widget's enabled state: a disabled button
// ignores clicks. `label` is both the tooltip and the accessible name.
class UxIconButton : public QAbstractButton {
    Q_OBJECT
public:
    UxIconButton(const QString &symbol, bool isOn, bool isEnabled, const QString &label,
                 std::function<void()> action, QWidget *parent = nullptr);

    QString symbol() const { return symbolName; }
    QString label() const { return labelText; }
    bool isOn() const { return on; }
    void setOn(bool isOn);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString symbolName;
    QString labelText;
    bool on;
    std::function<void()> action;
};

// The text as a menu item or a standard push button shows it: a lone "&" would otherwise
// mark the next letter as its keyboard mnemonic and vanish ("Q&A notes.pdf").
QString literalMenuText(const QString &text);

} // namespace qmd
