/*
 * Builds the parts of a small bar for text style and helps with the text field it styles. The bar
 * is put together by calling the add functions on a row and then finish, which fills in state and
 * icons and so needs the controls to exist. A user's change leaves through the write functions,
 * and reflectSharedStyle brings the controls back in line with sharedStyle without sending that
 * change out again. The free functions create the field, give its text a font, colour and
 * alignment, and sort out the keys that end or cancel editing.
 */
#include "canvas/StyleBar.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cmath>

namespace qmd {

namespace {

// Side of a glyph in logical pixels; the coordinates in glyphIcon are laid out for 16.
constexpr int kGlyphSize = 16;

enum class Glyph { alignLeft, alignCenter, alignRight, discard, done };

// Segment order of the alignment picker.
const std::array<PdfTextAlignment, 3> kAlignments{PdfTextAlignment::left, PdfTextAlignment::center,
                                                  PdfTextAlignment::right};

Qt::Alignment qtAlignment(PdfTextAlignment alignment)
{
    switch (alignment) {
    case PdfTextAlignment::center: return Qt::AlignHCenter;
    case PdfTextAlignment::right: return Qt::AlignRight;
    case PdfTextAlignment::left: break;
    }
    // Left, and a value outside the enumeration, end here.
    return Qt::AlignLeft;
}

// The glyph in `color` on a transparent square, sharp at the device's pixel ratio.
QIcon glyphIcon(Glyph glyph, const QColor &color, qreal ratio)
{
    // The pixmap is sized in device pixels, 24 a side at a ratio of 1.5, while the ratio set on it
    // keeps the painter's coordinates running from 0 to 16.
    QPixmap pixmap(int(std::ceil(kGlyphSize * ratio)), int(std::ceil(kGlyphSize * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = kGlyphSize;
    // For these two `color` fills the disc, and the cross or tick is white on top.
    if (glyph == Glyph::discard || glyph == Glyph::done) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(1, 1, s - 2, s - 2));
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        if (glyph == Glyph::discard) {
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
    // Lines lie at y 3.5, 6.5, 9.5 and 12.5. A short line of 8 starts at 2 for left, at (16 - 8) /
    // 2 = 4 for centre and at 16 - 2 - 8 = 6 for right, where it ends at 14 like the long ones.
    const std::array<double, 4> widths{12, 8, 12, 8};
    for (size_t i = 0; i < widths.size(); ++i) {
        const double y = 3.5 + double(i) * 3;
        double left = 2;
        if (glyph == Glyph::alignCenter)
            left = (s - widths[i]) / 2;
        else if (glyph == Glyph::alignRight)
            left = s - 2 - widths[i];
        painter.drawLine(QPointF(left, y), QPointF(left + widths[i], y));
    }
    return QIcon(pixmap);
}

// A checkable button whose face is a single letter, hence the full name for screen readers and the
// tooltip. Tab reaches it but a click doesn't take the keyboard focus, so typing can go on in the
// field.
QToolButton *toggle(const QString &text, const QString &name, const QFont &font, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setFont(font);
    button->setCheckable(true);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

QFont styleBarFont(const QFont &base, bool bold, bool italic)
{
    QFont font = base;
    font.setPixelSize(11);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QFrame *styleBarDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(14);
    QPalette palette = line->palette();
    // A plain frame draws its line in the WindowText colour, so that role is swapped for the
    // softer Mid on this widget alone.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Mid));
    line->setPalette(palette);
    return line;
}

// Returns the field hidden and with a provisional size; the caller places, styles and shows it.
// Pasted text arrives without its formatting, because the style applies to the whole field.
QTextEdit *makeStyleField(QWidget *parent, const QString &name, const QString &text)
{
    auto *field = new QTextEdit(parent);
    field->hide();
    field->setGeometry(0, 0, 100, 20);
    field->setAcceptRichText(false);
    field->setUndoRedoEnabled(true);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wraps at a pixel width set separately on the field, not at its visible width, so resizing
    // the widget alone doesn't move the line breaks.
    field->setLineWrapMode(QTextEdit::FixedPixelWidth);
    field->setAttribute(Qt::WA_InputMethodEnabled);
    field->viewport()->setAttribute(Qt::WA_InputMethodEnabled);
    field->setAccessibleName(name);
    // Also clears the undo history, so undo can't go back past the starting text.
    field->setPlainText(text);
    return field;
}

// Sets the style in three places: the document's defaults, the text already there, and the format
// of what is typed next. Leaving one out would show as mixed styles after a change, or on the
// first letter typed into an empty field.
void applyTextFieldStyle(QTextEdit &field, const QFont &font, const QColor &color, PdfTextAlignment alignment)
{
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(color);
    QTextBlockFormat block;
    block.setAlignment(qtAlignment(alignment));

    QTextDocument *document = field.document();
    document->setDefaultFont(font);
    QTextOption option = document->defaultTextOption();
    option.setAlignment(qtAlignment(alignment));
    document->setDefaultTextOption(option);
    QTextCursor cursor = field.textCursor();
    if (!document->isEmpty()) {
        // A separate cursor selects everything, so the user's own cursor and selection stay put.
        // Merging replaces only the properties set above.
        QTextCursor all(document);
        all.select(QTextCursor::Document);
        all.mergeCharFormat(format);
        all.mergeBlockFormat(block);
    }
    // In an empty document the block above is skipped, and this aligns its single paragraph.
    cursor.mergeBlockFormat(block);
    field.setCurrentCharFormat(format);
}

// Returns true when the key was dealt with and must not reach the field as well, false when the
// field should handle it. Escape and Return count as dealt with even if their callback is empty.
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

StyleBar::StyleBar(QWidget *parent) : QWidget(parent)
{
    // paintEvent fills only a rounded rectangle, so the corners outside it have to stay clear.
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Text style"));
}

// The index is the id given in addAlignmentSegments, 0 to 2 from left to right; another index
// gives null. The segments must have been added first.
QToolButton *StyleBar::alignmentButton(int index) const
{
    return qobject_cast<QToolButton *>(alignment_->button(index));
}

QColorDialog *StyleBar::colorPanel() const
{
    return colorPanel_;
}

QSpinBox *StyleBar::addSizeStepper(QHBoxLayout &row, int minimum, int maximum, std::function<void(int)> write)
{
    auto *stepper = new QSpinBox(this);
    stepper->setRange(minimum, maximum);
    stepper->setSingleStep(1);
    stepper->setSuffix(QStringLiteral("pt"));
    stepper->setFont(styleBarFont(font()));
    stepper->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    stepper->setAccessibleName(QStringLiteral("Font size"));
    stepper->setFocusPolicy(Qt::TabFocus);
    // Connected after the range is set, since setRange can move the value and would otherwise call
    // `write` during construction. A later setValue does call it, so a caller that only shows a
    // value has to block the signals.
    connect(stepper, &QSpinBox::valueChanged, this, std::move(write));
    row.addWidget(stepper);
    return stepper;
}

// `toggled` fires for setChecked in code as well as for clicks, which is why reflectSharedStyle
// blocks both buttons while it sets them.
void StyleBar::addFaceToggles(QHBoxLayout &row)
{
    bold_ = toggle(QStringLiteral("B"), QStringLiteral("Bold"), styleBarFont(font(), true), this);
    connect(bold_, &QToolButton::toggled, this, [this](bool on) { writeBold(on); });
    row.addWidget(bold_);
    italic_ = toggle(QStringLiteral("I"), QStringLiteral("Italic"), styleBarFont(font(), false, true), this);
    connect(italic_, &QToolButton::toggled, this, [this](bool on) { writeItalic(on); });
    row.addWidget(italic_);
}

void StyleBar::addAlignmentSegments(QHBoxLayout &row)
{
    alignment_ = new QButtonGroup(this);
    alignment_->setExclusive(true);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    const std::array<QString, 3> names{QStringLiteral("Align Left"), QStringLiteral("Align Center"),
                                       QStringLiteral("Align Right")};
    for (int i = 0; i < 3; ++i) {
        auto *segment = new QToolButton(this);
        segment->setCheckable(true);
        segment->setFixedWidth(30);
        segment->setAccessibleName(names[size_t(i)]);
        segment->setToolTip(names[size_t(i)]);
        segment->setFocusPolicy(Qt::TabFocus);
        // The id doubles as the index into kAlignments and `names`, so the three must keep the
        // same order.
        alignment_->addButton(segment, i);
        segments->addWidget(segment);
    }
    // idClicked comes only from a user's click, not from setChecked, so showing a style here
    // writes nothing back.
    connect(alignment_, &QButtonGroup::idClicked, this,
            [this](int id) { writeAlignment(kAlignments[size_t(std::clamp(id, 0, 2))]); });
    row.addLayout(segments);
}

// The button starts without a picture; reflectSharedStyle draws the colour swatch on it.
void StyleBar::addColorWell(QHBoxLayout &row, int width)
{
    colorWell_ = new QToolButton(this);
    colorWell_->setFixedSize(width, 22);
    colorWell_->setAccessibleName(QStringLiteral("Text colour"));
    colorWell_->setToolTip(QStringLiteral("Text colour"));
    colorWell_->setFocusPolicy(Qt::TabFocus);
    connect(colorWell_, &QToolButton::clicked, this, &StyleBar::openColorPanel);
    row.addWidget(colorWell_);
}

// The buttons carry no text, and paintIcons gives them their glyphs through discard_ and done_. A
// click with an empty callback does nothing.
void StyleBar::addActionButtons(QHBoxLayout &row, const QString &discardHelp, const QString &doneHelp,
                                const QString &doneName)
{
    // Plain buttons that call the callback set at the time of the click.
    const auto actionButton = [this, &row](const QString &help, const QString &name,
                                           std::function<void()> StyleBar::*action) {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setToolTip(help);
        button->setAccessibleName(name);
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QToolButton::clicked, this, [this, action] {
            if (this->*action)
                (this->*action)();
        });
        row.addWidget(button);
        return button;
    };
    discard_ = actionButton(discardHelp, QStringLiteral("Discard"), &StyleBar::onCancel);
    done_ = actionButton(doneHelp, doneName, &StyleBar::onDone);
}

// Call it once, after the add functions: paintIcons uses the alignment segments and both action
// buttons without checking for them.
void StyleBar::finish()
{
    auto *shadow = new QGraphicsDropShadowEffect(this);
    // An alpha of 64 out of 255 is about a quarter black.
    shadow->setColor(QColor(0, 0, 0, 64));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);
    reflectState();
    paintIcons();
}

void StyleBar::reflectSharedStyle()
{
    const SharedStyle style = sharedStyle();
    // Without the blockers, showing a style would go through writeBold and writeItalic as if the
    // user had changed it. They last until the function returns.
    const QSignalBlocker bold(bold_);
    const QSignalBlocker italic(italic_);
    bold_->setChecked(style.bold);
    italic_->setChecked(style.italic);
    // An exclusive group ignores unchecking its checked button. Going from left to right, the
    // false for left has no effect, and the true for right then unchecks left.
    for (int i = 0; i < 3; ++i)
        alignment_->button(i)->setChecked(kAlignments[size_t(i)] == style.alignment);
    // Over white, so a see-through colour shows lighter.
    QPixmap swatch(14, 14);
    swatch.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixmap is copied into the icon. The frame is
        // one pixel smaller each way because drawRect's outline reaches one pixel past the
        // rectangle's width and height.
        QPainter painter(&swatch);
        painter.fillRect(swatch.rect(), style.color);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    }
    colorWell_->setIcon(QIcon(swatch));
    colorWell_->setIconSize(QSize(14, 14));
}

// The pixmaps have the palette's colours and the pixel ratio drawn into them, so they don't follow
// a palette change by themselves; changeEvent calls this again.
void StyleBar::paintIcons()
{
    const qreal ratio = devicePixelRatioF();
    const QColor text = palette().color(QPalette::WindowText);
    alignmentButton(0)->setIcon(glyphIcon(Glyph::alignLeft, text, ratio));
    alignmentButton(1)->setIcon(glyphIcon(Glyph::alignCenter, text, ratio));
    alignmentButton(2)->setIcon(glyphIcon(Glyph::alignRight, text, ratio));
    discard_->setIcon(glyphIcon(Glyph::discard, palette().color(QPalette::PlaceholderText), ratio));
    done_->setIcon(glyphIcon(Glyph::done, palette().color(QPalette::Highlight), ratio));
}

void StyleBar::openColorPanel()
{
    // One panel at a time: a click on the well while one is there changes nothing.
    if (colorPanel_)
        return;
    colorPanel_ = new QColorDialog(sharedStyle().color, this);
    colorPanel_->setOption(QColorDialog::ShowAlphaChannel);
    colorPanel_->setAttribute(Qt::WA_DeleteOnClose);
    // Each colour tried is written at once, and the accepted one is written again on OK. `start`
    // below is captured at opening because sharedStyle moves along with these writes: after trying
    // blue on red text, rejecting the dialog writes red.
    connect(colorPanel_, &QColorDialog::currentColorChanged, this, [this](const QColor &color) { writeColor(color); });
    connect(colorPanel_, &QColorDialog::colorSelected, this, [this](const QColor &color) { writeColor(color); });
    // The colours tried while it was open were shown live; Cancel puts back the first.
    connect(colorPanel_, &QDialog::rejected, this, [this, start = sharedStyle().color] { writeColor(start); });
    // open() returns at once and leaves the event loop running, so the live writes can show while
    // the panel is up.
    colorPanel_->open();
}

void StyleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void StyleBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A palette change can arrive before the colour well has been added, and there is nothing to
    // redraw then. Afterwards the glyphs need the new colours, and so does the swatch's frame.
    if (event->type() == QEvent::PaletteChange && colorWell_) {
        paintIcons();
        reflectState();
    }
}

} // namespace qmd
