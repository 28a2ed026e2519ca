/*
 * Paints one string itself, as a single elided line or as a word-wrapped paragraph, depending on a
 * flag fixed at construction. The size methods and the painting use the same font and contents
 * margins, so the space a layout grants fits what is drawn.
 */
#include "panels/ThemedText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QtMath>

namespace qmd {

ThemedText::ThemedText(const QString &text, const QFont &font, Theme::DynamicColor role, bool wraps,
                       QWidget *parent)
    : QWidget(parent), text_(text), role_(role), wraps_(wraps)
{
    setFont(font);
    // Clicks reach the widget underneath, so a label inside a clickable row does not swallow them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
}

int ThemedText::textFlags() const
{
    return Qt::AlignLeft | (wraps_ ? Qt::TextWordWrap : Qt::TextSingleLine);
}

QSize ThemedText::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // Rounded up from the fractional advance: eliding measures that, and a line given only the
    // rounded-down integer advance would be cut to an ellipsis at its own size ("pt" as "…").
    const QSize line(qCeil(QFontMetricsF(font()).horizontalAdvance(text_)), metrics.height());
    return line.grownBy(margins);
}

QSize ThemedText::minimumSizeHint() const
{
    // Wrapped text may be squeezed in width because it gains height instead; a single line asks
    // for its full width.
    return wraps_ ? QSize(0, sizeHint().height()) : sizeHint();
}

int ThemedText::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // At width 200 with side margins of 18 the text wraps at 164; the floor of 1 covers margins
    // wider than the widget.
    const int inner = std::max(1, width - margins.left() - margins.right());
    const QRect needed = QFontMetrics(font()).boundingRect(QRect(0, 0, inner, 100000), textFlags(), text_);
    return needed.height() + margins.top() + margins.bottom();
}

void ThemedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(role_.resolve(this));
    const QRect area = contentsRect();
    const QString shown =
        wraps_ ? text_ : QFontMetrics(font()).elidedText(text_, Qt::ElideRight, area.width());
    painter.drawText(area, textFlags() | (wraps_ ? Qt::AlignTop : Qt::AlignVCenter), shown);
}

} // namespace qmd
