#pragma once
// The plain glyph buttons of the document bar and the viewer toolbar: a symbol drawn in a
// theme colour in a fixed square, no bezel, the whole square taking clicks; disabled ones
// can be drawn faded. Main thread only.

#include "theme/Theme.h"

#include <QAbstractButton>

namespace qmd {

class GlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    GlyphButton(const QString &symbol, int glyphPointSize, int side, Theme::DynamicColor tint, const QString &label,
                QWidget *parent = nullptr);

    // Opacity while disabled (1 draws disabled buttons like enabled ones).
    void setDisabledOpacity(qreal opacity) { disabledOpacity_ = opacity; }
    qreal drawnOpacity() const { return isEnabled() ? 1.0 : disabledOpacity_; }
    QString symbol() const { return symbol_; }

    QSize sizeHint() const override { return QSize(side_, side_); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString symbol_;
    int glyphPixels_;
    int side_;
    Theme::DynamicColor tint_;
    qreal disabledOpacity_ = 1.0;
};

// Text that keeps one line and drops characters from its middle when it does not fit.
class MiddleElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit MiddleElidedLabel(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return text_; }
    QString shownText() const;
    void setTint(Theme::DynamicColor tint) { tint_ = tint; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    Theme::DynamicColor tint_ = Theme::textPrimary;
};

} // namespace qmd
