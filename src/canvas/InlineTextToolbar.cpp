#include "canvas/InlineTextToolbar.h"

#include "canvas/InlineTextBoxState.h"
#include "canvas/StyleBarParts.h"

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
    sizeStepper_->setFont(styleBarFont(font()));
    sizeStepper_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sizeStepper_->setAccessibleName(QStringLiteral("Font size"));
    sizeStepper_->setFocusPolicy(Qt::TabFocus);
    connect(sizeStepper_, &QSpinBox::valueChanged, this, [this](int value) { state_.setFontSize(value); });
    row->addWidget(sizeStepper_);
    row->addWidget(styleBarDivider(this));

    bold_ = styleBarToggle(QStringLiteral("B"), QStringLiteral("Bold"), styleBarFont(font(), true), this);
    connect(bold_, &QToolButton::toggled, this, [this](bool on) { state_.setBold(on); });
    row->addWidget(bold_);
    italic_ = styleBarToggle(QStringLiteral("I"), QStringLiteral("Italic"), styleBarFont(font(), false, true), this);
    connect(italic_, &QToolButton::toggled, this, [this](bool on) { state_.setItalic(on); });
    row->addWidget(italic_);
    row->addWidget(styleBarDivider(this));

    alignment_ = addStyleBarAlignmentSegments(*row, this);
    connect(alignment_, &QButtonGroup::idClicked, this,
            [this](int id) { state_.setAlignment(kAlignments[size_t(std::clamp(id, 0, 2))]); });
    row->addWidget(styleBarDivider(this));

    colorWell_ = new QToolButton(this);
    colorWell_->setFixedSize(22, 22);
    colorWell_->setAccessibleName(QStringLiteral("Text colour"));
    colorWell_->setToolTip(QStringLiteral("Text colour"));
    colorWell_->setFocusPolicy(Qt::TabFocus);
    connect(colorWell_, &QToolButton::clicked, this, &InlineTextToolbar::openColorPanel);
    row->addWidget(colorWell_);
    row->addWidget(styleBarDivider(this));

    // The callbacks are read at the time of the click.
    const auto actionButton = [this, row](const QString &help, const QString &name,
                                          std::function<void()> InlineTextToolbar::*action) {
        QToolButton *button = styleBarActionButton(help, name, [this, action] {
            if (this->*action)
                (this->*action)();
        }, this);
        row->addWidget(button);
        return button;
    };
    discard_ = actionButton(QStringLiteral("Discard"), QStringLiteral("Discard"), &InlineTextToolbar::onCancel);
    done_ = actionButton(QStringLiteral("Done (Return)"), QStringLiteral("Done"), &InlineTextToolbar::onDone);

    message_ = new QLabel(this);
    message_->setFont(styleBarFont(font()));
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
    colorWell_->setIcon(styleBarSwatch(state_.color(), palette().color(QPalette::Mid)));
    colorWell_->setIconSize(QSize(14, 14));
}

void InlineTextToolbar::paintIcons()
{
    const qreal ratio = devicePixelRatioF();
    const QColor text = palette().color(QPalette::WindowText);
    alignmentButton(0)->setIcon(styleBarGlyphIcon(StyleBarGlyph::alignLeft, text, ratio));
    alignmentButton(1)->setIcon(styleBarGlyphIcon(StyleBarGlyph::alignCenter, text, ratio));
    alignmentButton(2)->setIcon(styleBarGlyphIcon(StyleBarGlyph::alignRight, text, ratio));
    discard_->setIcon(styleBarGlyphIcon(StyleBarGlyph::discard, palette().color(QPalette::PlaceholderText), ratio));
    done_->setIcon(styleBarGlyphIcon(StyleBarGlyph::done, palette().color(QPalette::Highlight), ratio));
}

void InlineTextToolbar::openColorPanel()
{
    if (colorPanel_)
        return;
    colorPanel_ = openStyleBarColorPanel(this, state_.color(), [this](const QColor &color) { state_.setColor(color); });
}

void InlineTextToolbar::paintEvent(QPaintEvent *)
{
    paintStyleBarBackground(*this);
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
