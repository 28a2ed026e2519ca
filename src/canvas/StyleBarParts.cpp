/*
 * Builds the pieces a floating style bar is put together from and paints its glyphs, colour swatch
 * and background. The functions keep no state of their own: each gets its colours, font or parent
 * widget from the caller and hands back a finished icon, widget or group. Clicks and picked
 * colours leave through the callbacks given at creation, so nothing here knows the style model
 * behind a bar. The key handler likewise works only on the field and callbacks passed to it.
 */
#include "canvas/StyleBarParts.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

#include <array>
#include <cmath>

namespace qmd {

namespace {

constexpr int kGlyphSize = 16;

} // namespace

QFont styleBarFont(const QFont &base, bool bold, bool italic)
{
    QFont font = base;
    font.setPixelSize(11);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QIcon styleBarGlyphIcon(StyleBarGlyph glyph, const QColor &color, qreal ratio)
{
    // The pixel size is rounded up so that a fractional ratio still covers the whole glyph: 16
    // points at 1.1 give 17.6, hence 18 pixels. With the ratio set on the pixmap, the drawing
    // below stays in 16-point coordinates.
    QPixmap pixmap(int(std::ceil(kGlyphSize * ratio)), int(std::ceil(kGlyphSize * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = kGlyphSize;
    if (glyph == StyleBarGlyph::discard || glyph == StyleBarGlyph::done) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(1, 1, s - 2, s - 2));
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        if (glyph == StyleBarGlyph::discard) {
            painter.drawLine(QPointF(5.5, 5.5), QPointF(s - 5.5, s - 5.5));
            painter.drawLine(QPointF(s - 5.5, 5.5), QPointF(5.5, s - 5.5));
        } else {
            QPainterPath tick;
            tick.moveTo(4.5, 8.5);
            tick.lineTo(7, 11);
            tick.lineTo(11.5, 5.5);
            painter.drawPath(tick);
        }
        return QIcon(pixmap);
    }
    // Four lines, the second and fourth shorter, set against the alignment's side.
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    const std::array<double, 4> widths{12, 8, 12, 8};
    // The lines sit at y 3.5, 6.5, 9.5 and 12.5. A line of width 8 starts at x 2 for left, (16 -
    // 8) / 2 = 4 for centre and 16 - 2 - 8 = 6 for right; the lines of width 12 start at 2 in all
    // three.
    for (int i = 0; i < 4; ++i) {
        const double y = 3.5 + i * 3;
        double left = 2;
        if (glyph == StyleBarGlyph::alignCenter)
            left = (s - widths[size_t(i)]) / 2;
        else if (glyph == StyleBarGlyph::alignRight)
            left = s - 2 - widths[size_t(i)];
        painter.drawLine(QPointF(left, y), QPointF(left + widths[size_t(i)], y));
    }
    return QIcon(pixmap);
}

QFrame *styleBarDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(14);
    // A plain frame line is drawn in the WindowText role, so the mid colour has to be put there.
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Mid));
    line->setPalette(palette);
    return line;
}

QToolButton *styleBarToggle(const QString &text, const QString &name, const QFont &font, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setFont(font);
    button->setCheckable(true);
    button->setAccessibleName(name);
    button->setToolTip(name);
    // Reached by Tab but not focused by a click, so clicking it does not take the keyboard from a
    // text field.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The action is called without a check for an empty function, so callers must pass one that is
// set.
QToolButton *styleBarActionButton(const QString &help, const QString &name, std::function<void()> action,
                                  QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(name);
    button->setFocusPolicy(Qt::TabFocus);
    QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

// The group's ids follow the order on screen, and being exclusive it keeps the chosen segment
// checked when that one is clicked again.
QButtonGroup *addStyleBarAlignmentSegments(QHBoxLayout &row, QWidget *parent)
{
    auto *group = new QButtonGroup(parent);
    group->setExclusive(true);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    const std::array<QString, 3> names{QStringLiteral("Align Left"), QStringLiteral("Align Center"),
                                       QStringLiteral("Align Right")};
    for (int i = 0; i < 3; ++i) {
        auto *segment = new QToolButton(parent);
        segment->setCheckable(true);
        segment->setFixedWidth(30);
        segment->setAccessibleName(names[size_t(i)]);
        segment->setToolTip(names[size_t(i)]);
        segment->setFocusPolicy(Qt::TabFocus);
        group->addButton(segment, i);
        segments->addWidget(segment);
    }
    row.addLayout(segments);
    return group;
}

QIcon styleBarSwatch(const QColor &color, const QColor &frame)
{
    QPixmap swatch(14, 14);
    swatch.fill(Qt::white);
    {
        QPainter painter(&swatch);
        painter.fillRect(swatch.rect(), color);
        painter.setPen(frame);
        // A one-pixel outline reaches one pixel past the rectangle's width and height; without the
        // adjustment the right and bottom edges would fall outside the pixmap.
        painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    }
    return QIcon(swatch);
}

// The panel opens without blocking and deletes itself on closing, so a caller that keeps the
// pointer needs a guarded one. Both signals lead to `apply`, which can therefore receive the same
// colour twice and must tolerate that.
QColorDialog *openStyleBarColorPanel(QWidget *parent, const QColor &color, std::function<void(const QColor &)> apply)
{
    auto *panel = new QColorDialog(color, parent);
    panel->setOption(QColorDialog::ShowAlphaChannel);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(panel, &QColorDialog::currentColorChanged, parent, apply);
    QObject::connect(panel, &QColorDialog::colorSelected, parent, apply);
    panel->open();
    return panel;
}

// Must be called from the bar's own paint event, the only time a painter may be opened on a
// widget.
void paintStyleBarBackground(QWidget &bar)
{
    QPainter painter(&bar);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bar.palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(bar.rect()), 8, 8);
}

bool handleStyleFieldKey(const QKeyEvent &key, QTextEdit &field, const std::function<void()> &commit,
                         const std::function<void()> &cancel)
{
    if (key.key() == Qt::Key_Escape) {
        if (cancel)
            cancel();
        return true;
    }
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        // Only Shift and Alt make a line break; Return alone, or with Ctrl, finishes.
        if (key.modifiers() & (Qt::ShiftModifier | Qt::AltModifier))
            field.textCursor().insertText(QStringLiteral("\n"));
        else if (commit)
            commit();
        return true;
    }
    return false;
}

} // namespace qmd
