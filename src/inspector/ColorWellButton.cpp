/*
 * Shows a colour as a swatch on a button and lets the user change it in a colour dialog that stays
 * open beside the window. The current colour is the state everything shares: setColor replaces it
 * silently from outside, while a pick in the dialog replaces it and emits colorPicked. Painting
 * reads the same colour, so both paths end in a repaint.
 */
#include "inspector/ColorWellButton.h"

#include "theme/CardStyles.h"
#include "theme/Theme.h"

#include <QPainter>

namespace qmd {

ColorWellButton::ColorWellButton(const QString &title, QSize size, bool withOpacity, QWidget *parent)
    : QAbstractButton(parent), size_(size), withOpacity_(withOpacity)
{
    setAccessibleName(title);
    setToolTip(title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(size);
    connect(this, &QAbstractButton::clicked, this, &ColorWellButton::openChooser);
}

void ColorWellButton::setColor(const QColor &color)
{
    // Stored before the dialog is updated: the dialog reports its new colour at once, and the pick
    // handler ignores a colour equal to the stored one, so no colorPicked goes out for it.
    color_ = color;
    if (chooser_ && chooser_->currentColor() != color)
        chooser_->setCurrentColor(color);
    update();
}

QSize ColorWellButton::sizeHint() const
{
    return size_;
}

void ColorWellButton::openChooser()
{
    if (!chooser_) {
        chooser_ = new QColorDialog(color_, this);
        chooser_->setWindowTitle(accessibleName());
        chooser_->setAttribute(Qt::WA_DeleteOnClose);
        // Wells of colours without opacity leave an item's own opacity alone.
        chooser_->setOption(QColorDialog::ShowAlphaChannel, withOpacity_);
        // Handles both live picks and Cancel. Cancelling with nothing changed emits nothing; after
        // a change it emits the opening colour as one more pick.
        const auto pick = [this](const QColor &picked) {
            if (!picked.isValid() || picked == color_)
                return;
            color_ = picked;
            update();
            emit colorPicked(picked);
        };
        connect(chooser_, &QColorDialog::currentColorChanged, this, pick);
        // Picks show at once; Cancel puts back the colour the chooser opened with.
        connect(chooser_, &QDialog::rejected, this, [this, pick] { pick(openedWith_); });
    }
    // A click while the dialog is open must not move the point Cancel returns to. Opened on red
    // and changed to blue, a second click only raises the dialog, and Cancel still gives red.
    if (!chooser_->isVisible())
        openedWith_ = color_;
    chooser_->show();
    chooser_->raise();
}

void ColorWellButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme::Appearance appearance = Theme::appearanceOf(this);
    // The half-pixel inset puts a one-pixel outline on pixel centres, inside the widget.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A well 25 high has an outer height of 24, so the radius is 6 and the swatch's is 3; the cap
    // of 8 is reached at a height of 33.
    const qreal radius = std::min(8.0, outer.height() / 4);
    paintCard(painter, outer, radius, CardKind::well, appearance);
    const QRectF swatch = outer.adjusted(4, 4, -4, -4);
    const qreal inner = std::max(2.0, radius - 3);
    QColor shown = color_;
    // Only the painted copy is made opaque; the stored colour keeps its alpha.
    if (!withOpacity_)
        shown.setAlphaF(1);
    // A see-through colour shows over a light and a dark half.
    if (shown.alpha() < 255) {
        paintCardFill(painter, swatch, inner, Qt::white);
        QRectF half = swatch;
        half.setLeft(swatch.center().x());
        painter.fillRect(half.adjusted(0, 1, -1, -1), Qt::black);
    }
    painter.setPen(QPen(Theme::border.resolve(appearance), 1));
    painter.setBrush(shown);
    painter.drawPath(roundedShape(swatch, inner));
    // Drawn last so that the focus ring lies over the card's edge.
    if (hasFocus()) {
        painter.setPen(QPen(Theme::accent.resolve(appearance), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedShape(outer, radius));
    }
}

} // namespace qmd
