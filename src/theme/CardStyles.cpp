/*
 * Draws rounded cards in two layers, a fill below and a one-pixel ring above. The free paint
 * functions do this directly on a painter, while CardFrame splits it between two widgets: the
 * frame paints the fill in its own paintEvent, and a child overlay paints the ring on top of
 * whatever the frame holds. The overlay reads radius and appearance from the frame, so the frame
 * has to keep it sized, topmost and repainted.
 */
#include "theme/CardStyles.h"

#include <QChildEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace qmd {

namespace {

// Paints the outline of its frame over the frame's content.
class CardOutline : public QWidget {
public:
    explicit CardOutline(CardFrame *frame) : QWidget(frame), frame(frame)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCardOutline(painter, rect(), frame->radius(), Theme::border.resolve(frame));
    }

private:
    CardFrame *frame;
};

} // namespace

QPainterPath roundedShape(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    // Half the shorter side is the largest radius that fits: a 40 by 20 rect asked for 30 gets 10,
    // which gives a pill shape. A negative radius becomes 0 and takes the plain rectangle branch.
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (r <= 0)
        path.addRect(rect);
    else
        path.addRoundedRect(rect, r, r);
    return path;
}

void paintCardFill(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(roundedShape(rect, radius));
    painter.restore();
}

void paintCardOutline(QPainter &painter, const QRectF &rect, qreal radius, const QColor &stroke)
{
    // Filled as a one-pixel ring rather than stroked, so straight edges and square
    // corners cover their pixels exactly.
    QPainterPath ring = roundedShape(rect, radius);
    // The inner shape is inset by one pixel and its radius is one smaller, so both corner arcs
    // share a centre: radius 8 outside, 7 inside. The odd-even rule then leaves the area covered
    // by both shapes unpainted.
    ring.addPath(roundedShape(rect.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1)));
    ring.setFillRule(Qt::OddEvenFill);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(stroke);
    painter.drawPath(ring);
    painter.restore();
}

void paintCard(QPainter &painter, const QRectF &rect, qreal radius, CardKind kind,
               Theme::Appearance appearance)
{
    const Theme::DynamicColor fill = kind == CardKind::raised ? Theme::surface : Theme::surfacePressed;
    paintCardFill(painter, rect, radius, fill.resolve(appearance));
    paintCardOutline(painter, rect, radius, Theme::border.resolve(appearance));
}

CardFrame::CardFrame(CardKind kind, qreal radius, int padding, QWidget *parent)
    : QWidget(parent), cardKind(kind), cornerRadius(radius), contentPadding(std::max(0, padding))
{
    // Adding this child calls childEvent while the member is still null, which is why that handler
    // tests it. The overlay stays out of the layout, so it can cover the padding too.
    outline = new CardOutline(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(contentPadding, contentPadding, contentPadding, contentPadding);
    layout->setSpacing(0);
}

void CardFrame::setContent(QWidget *content)
{
    // Without this check, setting the current content again would delete the widget and then add
    // the dangling pointer to the layout.
    if (content == contentWidget)
        return;
    // Deleting the old widget also takes it out of the layout. The member is a QPointer, so
    // content already destroyed elsewhere reads as null here and the delete does nothing.
    delete contentWidget;
    contentWidget = content;
    if (content)
        layout()->addWidget(content);
    outline->raise();
}

void CardFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme::DynamicColor fill = cardKind == CardKind::raised ? Theme::surface : Theme::surfacePressed;
    paintCardFill(painter, rect(), cornerRadius, fill.resolve(this));
}

void CardFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the overlay, so it has to be given the frame's full size by hand.
    outline->setGeometry(rect());
}

void CardFrame::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Colours are resolved while painting, so a repaint is enough to pick up a new appearance. The
    // overlay is a separate widget and is asked as well.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange) {
        update();
        outline->update();
    }
}

void CardFrame::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // Whatever joins the frame stays under the outline.
    if (event->added() && outline && event->child() != outline && event->child()->isWidgetType())
        outline->raise();
}

CardFrame *roundedCardModifier(QWidget *content, qreal radius, int padding, QWidget *parent)
{
    auto *frame = new CardFrame(CardKind::raised, radius, padding, parent);
    frame->setContent(content);
    return frame;
}

CardFrame *cardBackground(QWidget *content, qreal radius, QWidget *parent)
{
    auto *frame = new CardFrame(CardKind::well, radius, 0, parent);
    frame->setContent(content);
    return frame;
}

} // namespace qmd
