/*
 * Draws and wires the sidebar's rows from nested widgets: a button carries a label that paints
 * itself, and may carry an info icon stacked above it. Mouse events pass through the label to the
 * button, which runs the row's action, while the icon takes its own clicks and toggles a pop-up.
 * The pop-up deletes itself when closed and reports that it was hidden, which is how the icon's
 * shown state stays right however it was dismissed. Geometry is worked out by hand from the
 * constants below, so size hints and painting must use the same ones.
 */
#include "panels/NavRow.h"

#include "panels/ThemedText.h"
#include "theme/CardStyles.h"
#include "theme/SymbolImage.h"

#include <QFontMetrics>
#include <QHideEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace qmd {

namespace {

constexpr int kIconFrame = 24;
constexpr int kIconPointSize = 17;
constexpr int kChevronPointSize = 11;
constexpr int kLabelSpacing = 14;
constexpr int kLabelPaddingH = 12;
constexpr int kLabelPaddingV = 10;
constexpr qreal kLabelRadius = 10;
constexpr int kInfoPointSize = 12;
constexpr int kPopoverPadding = 14;
constexpr int kPopoverGap = 4;

} // namespace

QString compactToolTip(const QString &title, const QString &info)
{
    return title + QStringLiteral(" \u2014 ") + info;
}

// ---------------------------------------------------------------------------------------
// NavRowLabel

NavRowLabel::NavRowLabel(const QString &icon, const QString &title, bool isSelected, bool isCompact,
                         std::optional<QString> trailingChevron, QWidget *parent)
    : QWidget(parent), icon_(icon), title_(title), isSelected_(isSelected), isCompact_(isCompact),
      trailingChevron_(std::move(trailingChevron))
{
    setFont(Theme::labelFont());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Selection changes colours and the card behind the label but not its size, so a repaint is
// enough.
void NavRowLabel::setSelected(bool selected)
{
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    update();
}

void NavRowLabel::setTitle(const QString &title)
{
    if (title == title_)
        return;
    title_ = title;
    // The regular width hint includes the title's width, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void NavRowLabel::setTrailingChevron(std::optional<QString> chevron)
{
    trailingChevron_ = std::move(chevron);
    update();
}

QSize NavRowLabel::sizeHint() const
{
    const int iconSide = symbolPixelSize(kIconPointSize);
    const QFontMetrics metrics(font());
    // The taller of symbol and text sets the height: a 20 point symbol beside 16 point text gives
    // 10 + 20 + 10 = 40.
    const int height = kLabelPaddingV + std::max(iconSide, metrics.height()) + kLabelPaddingV;
    if (isCompact_)
        return {kIconFrame, height};
    // A title 60 wide asks for 12 + 24 + 14 + 60 + 12 = 122 before any chevron is added.
    int width = kLabelPaddingH + kIconFrame + kLabelSpacing + metrics.horizontalAdvance(title_) + kLabelPaddingH;
    if (trailingChevron_)
        width += kLabelSpacing + symbolPixelSize(kChevronPointSize);
    return {width, height};
}

QSize NavRowLabel::minimumSizeHint() const
{
    // A regular row may shrink to 12 * 2 + 24 = 48, where just the symbol is left; the title is
    // elided away before that.
    return {isCompact_ ? kIconFrame : kLabelPaddingH * 2 + kIconFrame, sizeHint().height()};
}

void NavRowLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isSelected_)
        paintCardFill(painter, rect(), kLabelRadius, Theme::accentSoft.resolve(this));
    const QColor foreground = (isSelected_ ? Theme::accent : Theme::textPrimary).resolve(this);
    const QRect inner = rect().adjusted(isCompact_ ? 0 : kLabelPaddingH, kLabelPaddingV,
                                        isCompact_ ? 0 : -kLabelPaddingH, -kLabelPaddingV);
    const int iconSide = symbolPixelSize(kIconPointSize);
    // In a compact row the icon frame is centred: 44 wide puts it at (44 - 24) / 2 = 10.
    const int frameLeft = isCompact_ ? inner.left() + (inner.width() - kIconFrame) / 2 : inner.left();
    paintSymbol(painter,
                QRectF(frameLeft + (kIconFrame - iconSide) / 2.0, inner.top() + (inner.height() - iconSide) / 2.0,
                       iconSide, iconSide),
                icon_, foreground);
    if (isCompact_)
        return;
    // QRect::right() is the last column inside the rectangle, so one is added to get the edge
    // itself. The chevron, when there is one, then moves this edge left and leaves the title less
    // room.
    int right = inner.right() + 1;
    if (trailingChevron_) {
        const int side = symbolPixelSize(kChevronPointSize);
        right -= side;
        paintSymbol(painter, QRectF(right, inner.top() + (inner.height() - side) / 2.0, side, side),
                    *trailingChevron_, Theme::textSecondary.resolve(this));
        right -= kLabelSpacing;
    }
    const int textLeft = inner.left() + kIconFrame + kLabelSpacing;
    // In a row 48 wide the right edge is 36 and the text would start at 50, so the width is held
    // at 0 instead of going to -14.
    const QRect textRect(textLeft, inner.top(), std::max(0, right - textLeft), inner.height());
    painter.setFont(font());
    painter.setPen(foreground);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(font()).elidedText(title_, Qt::ElideRight, textRect.width()));
}

// ---------------------------------------------------------------------------------------
// InfoPopover

InfoPopover::InfoPopover(const QString &title, const QString &text, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    // Closing destroys the pop-up, so each opening needs a new one and holders must use a guarded
    // pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    // A click elsewhere only dismisses the pop-over; it does not also press what is there.
    setAttribute(Qt::WA_NoMouseReplay);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPopoverPadding, kPopoverPadding, kPopoverPadding, kPopoverPadding);
    stack->setSpacing(6);
    title_ = new ThemedText(title, Theme::systemFont(13, QFont::DemiBold), Theme::textPrimary, true, this);
    text_ = new ThemedText(text, Theme::systemFont(12, QFont::Normal), Theme::textSecondary, true, this);
    stack->addWidget(title_);
    stack->addWidget(text_);
    setAccessibleName(title);
    setAccessibleDescription(text);
    // Both texts wrap within the pop-over's width and take all the height they need.
    const int inner = kWidth - 2 * kPopoverPadding;
    // The text column is 270 - 2 * 14 = 242 wide. Both heights are fixed before the layout is
    // asked for its total, so that the window's height counts the wrapped lines.
    title_->setFixedHeight(title_->heightForWidth(inner));
    text_->setFixedHeight(text_->heightForWidth(inner));
    setFixedSize(kWidth, stack->totalSizeHint().height());
}

void InfoPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCard(painter, QRectF(rect()), 10, CardKind::raised, Theme::appearanceOf(this));
}

// Hiding is the point shared by a close() from the icon and a dismissal by a click elsewhere, so
// closed is emitted here for both.
void InfoPopover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit closed();
}

// ---------------------------------------------------------------------------------------
// InfoIcon

InfoIcon::InfoIcon(const QString &title, const QString &text, QWidget *parent)
    : QAbstractButton(parent), title_(title), text_(text)
{
    setFixedSize(kSide, kSide);
    setToolTip(QStringLiteral("Click to see what this does"));
    setAccessibleName(QStringLiteral("About ") + title);
    setAccessibleDescription(text);
    connect(this, &QAbstractButton::clicked, this, [this] { setShown(!isShown_); });
}

// Opening builds a fresh pop-up; hiding closes the current one, if it still exists. The flag
// changes before close(), so the closed handler that runs during it merely sets the same value
// again. When the user dismisses the pop-up directly, that handler is what resets the flag, and
// the next click opens it again.
void InfoIcon::setShown(bool shown)
{
    if (shown == isShown_)
        return;
    isShown_ = shown;
    update();
    if (!shown) {
        if (popover_)
            popover_->close();
        return;
    }
    auto *popover = new InfoPopover(title_, text_, this);
    // A pop-up is a window of its own and inherits no palette: it takes this icon's look.
    // Every role is copied as set, or the window would fall back to the application's.
    QPalette look = palette();
    look.setResolveMask(QPalette::ResolveMask(~0ULL));
    popover->setPalette(look);
    connect(popover, &InfoPopover::closed, this, [this] {
        isShown_ = false;
        update();
    });
    popover_ = popover;
    // The anchor is 4 points right of the icon, at its middle: (26, 11) in the icon's own
    // coordinates. A pop-up 100 tall starts 50 above that point, which centres it on the icon.
    const QPoint anchor = mapToGlobal(QPoint(width() + kPopoverGap, height() / 2));
    popover->move(anchor.x(), anchor.y() - popover->height() / 2);
    popover->show();
}

void InfoIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = symbolPixelSize(kInfoPointSize);
    const QRectF glyph((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    paintSymbol(painter, glyph, isShown_ ? u"info.circle.fill" : u"info.circle",
                (isShown_ ? Theme::accent : Theme::textTertiary).resolve(this));
}

// ---------------------------------------------------------------------------------------
// RowButton

RowButton::RowButton(QWidget *content, const QString &accessibleTitle, QWidget *parent)
    : QAbstractButton(parent), content_(content)
{
    // The button becomes the content's parent and so its owner. Making the content transparent to
    // the mouse lets clicks anywhere on it reach the button.
    content_->setParent(this);
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(accessibleTitle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowButton::addInfoIcon(const QString &title, const QString &text, int infoTrailing)
{
    info_ = new InfoIcon(title, text, this);
    infoTrailing_ = infoTrailing;
    // Placed at once because the row may already have its size; later resizes place it again.
    placeInfoIcon();
}

QSize RowButton::sizeHint() const
{
    return content_->sizeHint();
}

QSize RowButton::minimumSizeHint() const
{
    return content_->minimumSizeHint();
}

void RowButton::paintEvent(QPaintEvent *)
{
    // The content paints the row; the button itself has no chrome.
}

void RowButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    content_->setGeometry(rect());
    placeInfoIcon();
}

void RowButton::placeInfoIcon()
{
    if (!info_)
        return;
    // In a row 200 by 40 with a trailing distance of 10, the icon lands at x = 200 - 10 - 22 = 168
    // and y = (40 - 22) / 2 = 9. Raising it keeps it above the content, which fills the whole row.
    info_->move(width() - infoTrailing_ - InfoIcon::kSide, (height() - InfoIcon::kSide) / 2);
    info_->raise();
}

// ---------------------------------------------------------------------------------------
// NavRow

NavRow::NavRow(const QString &icon, const QString &title, const QString &info, bool isSelected, bool isCompact,
               std::function<void()> action, QWidget *parent)
    : RowButton(new NavRowLabel(icon, title, isSelected, isCompact), title, parent)
{
    // The cast holds because the base was given a NavRowLabel just above; the content's type must
    // not change without it.
    label_ = static_cast<NavRowLabel *>(content());
    if (isCompact)
        setToolTip(compactToolTip(title, info));
    else
        addInfoIcon(title, info, 10);
    // The row keeps its own copy of the action, which must hold a callable: invoking an empty
    // std::function throws.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

} // namespace qmd
