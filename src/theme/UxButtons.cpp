/*
 * Draws three custom buttons: two text buttons that share one label layout, and a fixed square
 * glyph button. The text buttons build a short-lived ButtonLabel from their text, symbol and font,
 * once in sizeHint to measure it and again in paintEvent to draw it, so both places must use the
 * same point size and padding or the label would be cut at its own hinted size. Setters store a
 * value and ask for a repaint, and for a new layout where the size can change. Colours are
 * resolved from the theme on each paint, so changeEvent only has to schedule an update.
 */
#include "theme/UxButtons.h"

#include "theme/CardStyles.h"
#include "theme/SymbolImage.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace qmd {

namespace {

constexpr int labelSymbolSpacing = 6;

// The label of a text button: an optional symbol, then the text, as one centred row.
struct ButtonLabel {
    // References, not copies, so a label must not outlive the strings and the font it was built
    // from; the callers here use it within one expression.
    const QString &text;
    const QString &symbol;
    const QFont &font;
    int pointSize;

    // A name that findSymbol does not know counts as no symbol and takes up neither width nor gap.
    bool hasSymbol() const { return !symbol.isEmpty() && findSymbol(symbol).has_value(); }
    int symbolSide() const { return hasSymbol() ? symbolPixelSize(pointSize) : 0; }

    QSize size() const
    {
        const QFontMetrics metrics(font);
        // Rounded up from the fractional advance: an integer advance can fall short of what
        // eliding measures, and the label would be cut at its own size.
        const int textWidth = qCeil(QFontMetricsF(font).horizontalAdvance(text));
        int width = textWidth;
        // A 16-pixel symbol before a 40-pixel text gives 16 + 6 + 40 = 62; a symbol alone adds no
        // gap.
        if (hasSymbol())
            width += symbolSide() + (text.isEmpty() ? 0 : labelSymbolSpacing);
        return {width, std::max(metrics.height(), symbolSide())};
    }

    void paint(QPainter &painter, const QRect &area, const QColor &color) const
    {
        const QFontMetrics metrics(font);
        const int side = symbolSide();
        const int gap = hasSymbol() && !text.isEmpty() ? labelSymbolSpacing : 0;
        // The text gets what the symbol and the gap leave over, never less than 0: in an area 100
        // wide with a 16-pixel symbol that is 78.
        const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0, area.width() - side - gap));
        const int width = side + gap + metrics.horizontalAdvance(shown);
        // Centred by the width of the shortened text, so an elided label stays in the middle too.
        // A row of 62 in an area of 100 starts 19 from its left edge.
        int x = area.left() + (area.width() - width) / 2;
        if (side > 0) {
            paintSymbol(painter, QRectF(x, QRectF(area).center().y() - side / 2.0, side, side), symbol, color);
            x += side + gap;
        }
        painter.setFont(font);
        painter.setPen(color);
        // QRect::right() is left + width - 1, so the + 1 lets the text reach the last pixel of the
        // area.
        painter.drawText(QRect(x, area.top(), area.right() - x + 1, area.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

// EnabledChange belongs here because a disabled primary button fades and a disabled icon button
// can change its glyph colour.
bool isLookChange(const QEvent *event)
{
    return event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange
        || event->type() == QEvent::EnabledChange;
}

} // namespace

// ---- UxPrimaryButtonStyle

namespace {
// Sets the font and, through symbolPixelSize, the side of the symbol, so the two scale together.
constexpr int primaryPointSize = 14;
constexpr QMargins primaryPadding(18, 9, 18, 9);
constexpr qreal primaryRadius = 10;
} // namespace

UxPrimaryButtonStyle::UxPrimaryButtonStyle(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setFont(Theme::systemFont(primaryPointSize, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void UxPrimaryButtonStyle::setSymbol(const QString &symbol)
{
    if (symbol == symbolName)
        return;
    symbolName = symbol;
    // The symbol is part of sizeHint, so the layout has to ask for the size again; a repaint alone
    // would squeeze the label.
    updateGeometry();
    update();
}

QSize UxPrimaryButtonStyle::sizeHint() const
{
    const QFont labelFont = font();
    const QString label = text();
    const QSize content = ButtonLabel{label, symbolName, labelFont, primaryPointSize}.size();
    // The padding counts on both sides: a label of 62 × 17 gives a button of 98 × 35.
    return content.grownBy(primaryPadding);
}

QSize UxPrimaryButtonStyle::minimumSizeHint() const
{
    return sizeHint();
}

void UxPrimaryButtonStyle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled, the whole button fades into its background, as prominent buttons do, so
    // that an action that cannot run does not look clickable.
    if (!isEnabled())
        painter.setOpacity(kPrimaryDisabledOpacity);
    QColor fill = Theme::accent.resolve(this);
    // Only the fill becomes translucent; the label keeps its full white.
    if (isDown())
        fill.setAlphaF(0.85f);
    paintCardFill(painter, rect(), primaryRadius, fill);
    const QFont labelFont = font();
    const QString label = text();
    ButtonLabel{label, symbolName, labelFont, primaryPointSize}.paint(painter, rect() - primaryPadding,
                                                                      Qt::white);
}

void UxPrimaryButtonStyle::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (isLookChange(event))
        update();
}

// ---- UxSecondaryButtonStyle

namespace {
constexpr int secondaryPointSize = 13;
constexpr QMargins secondaryPadding(12, 9, 12, 9);
constexpr qreal secondaryRadius = 10;
} // namespace

UxSecondaryButtonStyle::UxSecondaryButtonStyle(const QString &text, Theme::DynamicColor tint, QWidget *parent)
    : QAbstractButton(parent), labelTint(tint)
{
    setText(text);
    setFont(Theme::systemFont(secondaryPointSize, QFont::Medium));
    // The width may grow with the row and, through minimumSizeHint, also shrink below the hint;
    // the height stays at the hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void UxSecondaryButtonStyle::setTint(Theme::DynamicColor tint)
{
    labelTint = tint;
    // A tint does not change the size, so no new layout is needed.
    update();
}

void UxSecondaryButtonStyle::setSymbol(const QString &symbol)
{
    if (symbol == symbolName)
        return;
    symbolName = symbol;
    updateGeometry();
    update();
}

QSize UxSecondaryButtonStyle::sizeHint() const
{
    const QFont labelFont = font();
    const QString label = text();
    return ButtonLabel{label, symbolName, labelFont, secondaryPointSize}.size().grownBy(secondaryPadding);
}

QSize UxSecondaryButtonStyle::minimumSizeHint() const
{
    // Squeezed into a narrow row, the label is shortened with an ellipsis.
    const QFont labelFont = font();
    const QString shortest = QStringLiteral("M\u2026");
    const QSize hint = sizeHint();
    const QSize least = ButtonLabel{shortest, symbolName, labelFont, secondaryPointSize}.size().grownBy(secondaryPadding);
    // A text narrower than "M…" has a hint below that least width. Taking the smaller of the two
    // keeps the minimum from exceeding the hint.
    return {std::min(hint.width(), least.width()), hint.height()};
}

void UxSecondaryButtonStyle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme::Appearance appearance = Theme::appearanceOf(this);
    const Theme::DynamicColor fill = isDown() ? Theme::surfacePressed : Theme::surface;
    paintCardFill(painter, rect(), secondaryRadius, fill.resolve(appearance));
    const QFont labelFont = font();
    const QString label = text();
    ButtonLabel{label, symbolName, labelFont, secondaryPointSize}.paint(painter, rect() - secondaryPadding,
                                                                        labelTint.resolve(appearance));
    // Drawn last, so that the fill does not cover the border.
    paintCardOutline(painter, rect(), secondaryRadius, Theme::border.resolve(appearance));
}

void UxSecondaryButtonStyle::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (isLookChange(event))
        update();
}

// ---- UxIconButton

namespace {
constexpr int iconButtonSide = 36;
constexpr int iconPointSize = 15;
constexpr qreal iconButtonRadius = 8;
} // namespace

UxIconButton::UxIconButton(const QString &symbol, bool isOn, bool isEnabled, const QString &label,
                           std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), symbolName(symbol), labelText(label), on(isOn), action(std::move(action))
{
    setFixedSize(iconButtonSide, iconButtonSide);
    setEnabled(isEnabled);
    setToolTip(label);
    setAccessibleName(label);
    // Tab reaches the button, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The plain name would find the constructor's parameter, which the lambda does not
        // capture. With an empty function a click does nothing.
        if (this->action)
            this->action();
    });
}

void UxIconButton::setOn(bool isOn)
{
    if (isOn == on)
        return;
    on = isOn;
    update();
}

QSize UxIconButton::sizeHint() const
{
    return {iconButtonSide, iconButtonSide};
}

QSize UxIconButton::minimumSizeHint() const
{
    return sizeHint();
}

void UxIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme::Appearance appearance = Theme::appearanceOf(this);
    if (on)
        paintCardFill(painter, rect(), iconButtonRadius, Theme::accent.resolve(appearance));
    // Being on wins over being disabled: such a button keeps its white glyph and accent square.
    const QColor glyph = on ? QColor(Qt::white)
        : isEnabled()      ? Theme::textPrimary.resolve(appearance)
                           : Theme::textTertiary.resolve(appearance);
    const int side = symbolPixelSize(iconPointSize);
    // Taken from a QRectF because the centre of an integer QRect is rounded: for 36 pixels it
    // gives 17, not 18.
    const QPointF centre = QRectF(rect()).center();
    paintSymbol(painter, QRectF(centre.x() - side / 2.0, centre.y() - side / 2.0, side, side), symbolName, glyph);
}

void UxIconButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (isLookChange(event))
        update();
}

QString literalMenuText(const QString &text)
{
    // A copy, since replace works in place. Ampersands that are already doubled are doubled again,
    // "a && b" becoming "a &&&& b", so a text must pass through here just once.
    QString literal = text;
    return literal.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace qmd
