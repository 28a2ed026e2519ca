/*
 * Paints a symbol button whose on state is set by its owner: a click changes nothing here by
 * itself. setOn stores the state and asks for a repaint, and paintEvent picks fill, outline and
 * glyph colour from it and from the fixed Look.
 */
#include "inspector/FormatButton.h"

#include "theme/CardStyles.h"
#include "theme/SymbolImage.h"

#include <QPainter>

namespace qmd {

FormatButton::FormatButton(const QString &symbol, const QString &label, Look look, QWidget *parent)
    : QAbstractButton(parent), symbol_(symbol), look_(look)
{
    setAccessibleName(label);
    setToolTip(label);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(look.frame);
}

void FormatButton::setOn(bool on)
{
    // Owners may set the same state repeatedly without causing repaints.
    if (on_ == on)
        return;
    on_ = on;
    update();
}

void FormatButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the focus outline stays mostly within the widget instead of
    // being clipped at its edge.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (on_)
        paintCardFill(painter, face, look_.radius, Theme::accentSoft.resolve(this));
    else if (look_.raised)
        paintCardFill(painter, face, look_.radius, Theme::surfacePressed.resolve(this));
    if (look_.raised)
        paintCardOutline(painter, QRectF(rect()), look_.radius, Theme::border.resolve(this));
    const int glyph = symbolPixelSize(look_.symbolPoints);
    const QRectF box(face.center().x() - glyph / 2.0, face.center().y() - glyph / 2.0, glyph, glyph);
    const Theme::DynamicColor off = look_.raised ? Theme::textPrimary : Theme::textSecondary;
    paintSymbol(painter, box, symbol_, (on_ ? Theme::accent : off).resolve(this));
    if (hasFocus()) {
        painter.setPen(QPen(Theme::accent.resolve(this), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedShape(face, look_.radius));
    }
}

} // namespace qmd
