#include "canvas/InlineTextToolbar.h"

#include "canvas/InlineTextBoxState.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include <array>
#include <cmath>

namespace qmd {

namespace {

constexpr int kGlyphSize = 16;

enum class Glyph { alignLeft, alignCenter, alignRight, discard, done };

QFont barFont(const QFont &base, bool bold = false, bool italic = false)
{
    QFont font = base;
    font.setPixelSize(11);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// The glyph in `color` on a transparent square, sharp at the device's pixel ratio.
QIcon glyphIcon(Glyph glyph, const QColor &color, qreal ratio)
{
    QPixmap pixmap(int(std::ceil(kGlyphSize * ratio)), int(std::ceil(kGlyphSize * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = kGlyphSize;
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
    const std::array<double, 4> widths{12, 8, 12, 8};
    for (int i = 0; i < 4; ++i) {
        const double y = 3.5 + i * 3;
        double left = 2;
        if (glyph == Glyph::alignCenter)
            left = (s - widths[i]) / 2;
        else if (glyph == Glyph::alignRight)
            left = s - 2 - widths[i];
        painter.drawLine(QPointF(left, y), QPointF(left + widths[i], y));
    }
    return QIcon(pixmap);
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(14);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Mid));
    line->setPalette(palette);
    return line;
}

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

const std::array<PdfTextAlignment, 3> kAlignments{PdfTextAlignment::left, PdfTextAlignment::center,
                                                  PdfTextAlignment::right};

} // namespace

InlineTextToolbar::InlineTextToolbar(InlineTextBoxState &state, QWidget *parent) : QWidget(parent), state_(state)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Text style"));
    auto *row = new QHBoxLayout(this);
    row->setSpacing(8);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSizeConstraint(QLayout::SetFixedSize);

    sizeStepper_ = new QSpinBox(this);
    sizeStepper_->setRange(int(InlineTextBoxState::kMinimumFontSize), int(InlineTextBoxState::kMaximumFontSize));
    sizeStepper_->setSingleStep(1);
    sizeStepper_->setSuffix(QStringLiteral("pt"));
    sizeStepper_->setFont(barFont(font()));
    sizeStepper_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sizeStepper_->setAccessibleName(QStringLiteral("Font size"));
    sizeStepper_->setFocusPolicy(Qt::TabFocus);
    connect(sizeStepper_, &QSpinBox::valueChanged, this, [this](int value) { state_.setFontSize(value); });
    row->addWidget(sizeStepper_);
    row->addWidget(divider(this));

    bold_ = toggle(QStringLiteral("B"), QStringLiteral("Bold"), barFont(font(), true), this);
    connect(bold_, &QToolButton::toggled, this, [this](bool on) { state_.setBold(on); });
    row->addWidget(bold_);
    italic_ = toggle(QStringLiteral("I"), QStringLiteral("Italic"), barFont(font(), false, true), this);
    connect(italic_, &QToolButton::toggled, this, [this](bool on) { state_.setItalic(on); });
    row->addWidget(italic_);
    row->addWidget(divider(this));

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
        alignment_->addButton(segment, i);
        segments->addWidget(segment);
    }
    connect(alignment_, &QButtonGroup::idClicked, this,
            [this](int id) { state_.setAlignment(kAlignments[size_t(std::clamp(id, 0, 2))]); });
    row->addLayout(segments);
    row->addWidget(divider(this));

    colorWell_ = new QToolButton(this);
    colorWell_->setFixedSize(22, 22);
    colorWell_->setAccessibleName(QStringLiteral("Text colour"));
    colorWell_->setToolTip(QStringLiteral("Text colour"));
    colorWell_->setFocusPolicy(Qt::TabFocus);
    connect(colorWell_, &QToolButton::clicked, this, &InlineTextToolbar::openColorPanel);
    row->addWidget(colorWell_);
    row->addWidget(divider(this));

    // Plain buttons that call the callback set at the time of the click.
    const auto actionButton = [this, row](const QString &help, const QString &name, std::function<void()> InlineTextToolbar::*action) {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setToolTip(help);
        button->setAccessibleName(name);
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QToolButton::clicked, this, [this, action] {
            if (this->*action)
                (this->*action)();
        });
        row->addWidget(button);
        return button;
    };
    discard_ = actionButton(QStringLiteral("Discard"), QStringLiteral("Discard"), &InlineTextToolbar::onCancel);
    done_ = actionButton(QStringLiteral("Done (Return)"), QStringLiteral("Done"), &InlineTextToolbar::onDone);

    message_ = new QLabel(this);
    message_->setFont(barFont(font()));
    message_->setWordWrap(false);
    message_->hide();
    row->addWidget(message_);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 64));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);

    connect(&state_, &InlineTextBoxState::changed, this, &InlineTextToolbar::reflectState);
    reflectState();
    paintIcons();
}

QToolButton *InlineTextToolbar::alignmentButton(int index) const
{
    return qobject_cast<QToolButton *>(alignment_->button(index));
}

QColorDialog *InlineTextToolbar::colorPanel() const
{
    return colorPanel_;
}

void InlineTextToolbar::setMessage(const QString &message)
{
    message_->setText(message);
    message_->setVisible(!message.isEmpty());
    adjustSize();
}

QString InlineTextToolbar::message() const
{
    return message_->isVisible() ? message_->text() : QString();
}

void InlineTextToolbar::reflectState()
{
    // Loading the controls must not write back into the state.
    const QSignalBlocker size(sizeStepper_);
    const QSignalBlocker bold(bold_);
    const QSignalBlocker italic(italic_);
    sizeStepper_->setValue(int(std::lround(state_.fontSize())));
    bold_->setChecked(state_.isBold());
    italic_->setChecked(state_.isItalic());
    for (int i = 0; i < 3; ++i)
        alignment_->button(i)->setChecked(kAlignments[size_t(i)] == state_.alignment());
    // Over white, so a see-through colour shows lighter.
    QPixmap swatch(14, 14);
    swatch.fill(Qt::white);
    {
        QPainter painter(&swatch);
        painter.fillRect(swatch.rect(), state_.color());
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    }
    colorWell_->setIcon(QIcon(swatch));
    colorWell_->setIconSize(QSize(14, 14));
}

void InlineTextToolbar::paintIcons()
{
    const qreal ratio = devicePixelRatioF();
    const QColor text = palette().color(QPalette::WindowText);
    alignmentButton(0)->setIcon(glyphIcon(Glyph::alignLeft, text, ratio));
    alignmentButton(1)->setIcon(glyphIcon(Glyph::alignCenter, text, ratio));
    alignmentButton(2)->setIcon(glyphIcon(Glyph::alignRight, text, ratio));
    discard_->setIcon(glyphIcon(Glyph::discard, palette().color(QPalette::PlaceholderText), ratio));
    done_->setIcon(glyphIcon(Glyph::done, palette().color(QPalette::Highlight), ratio));
}

void InlineTextToolbar::openColorPanel()
{
    if (colorPanel_)
        return;
    colorPanel_ = new QColorDialog(state_.color(), this);
    colorPanel_->setOption(QColorDialog::ShowAlphaChannel);
    colorPanel_->setAttribute(Qt::WA_DeleteOnClose);
    connect(colorPanel_, &QColorDialog::currentColorChanged, this, [this](const QColor &color) { state_.setColor(color); });
    connect(colorPanel_, &QColorDialog::colorSelected, this, [this](const QColor &color) { state_.setColor(color); });
    colorPanel_->open();
}

void InlineTextToolbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void InlineTextToolbar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        paintIcons();
        reflectState();
    }
}

} // namespace qmd
