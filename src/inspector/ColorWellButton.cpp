#include "inspector/ColorWellButton.h"

#include "theme/CardStyles.h"
#include "theme/Theme.h"

#include <QColorDialog>
#include <QPainter>

namespace qmd {

ColorWellButton::ColorWellButton(const QString &title, int side, QWidget *parent)
    : QAbstractButton(parent), side_(side)
{
    setAccessibleName(title);
    setToolTip(title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(side, side);
    connect(this, &QAbstractButton::clicked, this, &ColorWellButton::openChooser);
}

void ColorWellButton::setColor(const QColor &color)
{
    color_ = color;
    update();
}

QSize ColorWellButton::sizeHint() const
{
    return {side_, side_};
}

void ColorWellButton::openChooser()
{
    if (chooser_) {
        chooser_->raise();
        return;
    }
    chooser_ = new QColorDialog(color_, this);
    chooser_->setWindowTitle(accessibleName());
    chooser_->setAttribute(Qt::WA_DeleteOnClose);
    // The wells edit colours only: whatever opacity an item has stays its own.
    chooser_->setOption(QColorDialog::ShowAlphaChannel, false);
    connect(chooser_, &QColorDialog::currentColorChanged, this, [this](const QColor &picked) {
        setColor(picked);
        emit colorPicked(picked);
    });
    chooser_->open();
}

void ColorWellButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintCard(painter, outer, 8, CardKind::well, Theme::appearanceOf(this));
    const QRectF swatch = outer.adjusted(5, 5, -5, -5);
    QColor shown = color_;
    shown.setAlphaF(1);
    painter.setPen(QPen(Theme::border.resolve(this), 1));
    painter.setBrush(shown);
    painter.drawPath(roundedShape(swatch, 5));
    if (hasFocus()) {
        painter.setPen(QPen(Theme::accent.resolve(this), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedShape(outer, 8));
    }
}

} // namespace qmd
