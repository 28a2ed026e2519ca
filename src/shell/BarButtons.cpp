/*
 * Paints two small bar widgets, a symbol button and a one-line label, in theme colours resolved at
 * each paint. The button's size is fixed at construction, while the label hints at the width of
 * its full text and shortens what it draws to the width it is given.
 */
#include "shell/BarButtons.h"

#include "theme/SymbolImage.h"

#include <QPainter>

namespace qmd {

GlyphButton::GlyphButton(const QString &symbol, int glyphPointSize, int side, Theme::DynamicColor tint,
                         const QString &label, QWidget *parent)
    : QAbstractButton(parent), symbol_(symbol), glyphPixels_(symbolPixelSize(glyphPointSize)), side_(side), tint_(tint)
{
    setFixedSize(side, side);
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void GlyphButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    // Centres the glyph: in a 28 pixel button a 16 pixel glyph starts at (28 - 16) / 2 = 6.
    const QRectF glyph((width() - glyphPixels_) / 2.0, (height() - glyphPixels_) / 2.0, glyphPixels_, glyphPixels_);
    paintSymbol(painter, glyph, symbol_, tint_.resolve(this));
}

MiddleElidedLabel::MiddleElidedLabel(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MiddleElidedLabel::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    // The size hint depends on the text, so the layout has to ask again.
    updateGeometry();
    update();
}

QString MiddleElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text_, Qt::ElideMiddle, width());
}

QSize MiddleElidedLabel::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(text_) + 1, fontMetrics().height());
}

QSize MiddleElidedLabel::minimumSizeHint() const
{
    // Room for three ellipses, whatever the text, so a long name cannot force the bar wide.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 3, fontMetrics().height());
}

void MiddleElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(tint_.resolve(this));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

} // namespace qmd
