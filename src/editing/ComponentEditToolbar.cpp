#include "editing/ComponentEditToolbar.h"

#include "canvas/StyleBarParts.h"
#include "editing/ComponentEditState.h"
#include "engine/StandardFontFamily.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace qmd {

namespace {

// Segment order of the alignment picker: left, centre, right.
const std::array<PdfTextAlignment, 3> kAlignments{PdfTextAlignment::left, PdfTextAlignment::center,
                                                  PdfTextAlignment::right};

} // namespace

ComponentEditToolbar::ComponentEditToolbar(ComponentEditState &state, QWidget *parent)
    : QWidget(parent), state_(state)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Text style"));
    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(4);
    stack->setContentsMargins(10, 6, 10, 6);
    stack->setSizeConstraint(QLayout::SetFixedSize);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    stack->addLayout(row);

    family_ = new QComboBox(this);
    family_->setFixedWidth(124);
    family_->setFont(styleBarFont(font()));
    family_->setAccessibleName(QStringLiteral("Font family"));
    family_->setFocusPolicy(Qt::TabFocus);
    for (const StandardFontFamily family : availableStandardFontFamilies())
        family_->addItem(displayName(family), int(family));
    connect(family_, &QComboBox::activated, this,
            [this](int index) { state_.setFamily(StandardFontFamily(family_->itemData(index).toInt())); });
    row->addWidget(family_);

    sizeStepper_ = new QSpinBox(this);
    sizeStepper_->setRange(ComponentEditState::kMinimumFontSize, ComponentEditState::kMaximumFontSize);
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

    colorWell_ = new QToolButton(this);
    colorWell_->setFixedSize(24, 22);
    colorWell_->setAccessibleName(QStringLiteral("Text colour"));
    colorWell_->setToolTip(QStringLiteral("Text colour"));
    colorWell_->setFocusPolicy(Qt::TabFocus);
    connect(colorWell_, &QToolButton::clicked, this, &ComponentEditToolbar::openColorPanel);
    row->addWidget(colorWell_);
    row->addWidget(styleBarDivider(this));

    // The callbacks are read at the time of the click.
    const auto actionButton = [this, row](const QString &help, const QString &name,
                                          std::function<void()> ComponentEditToolbar::*action) {
        QToolButton *button = styleBarActionButton(help, name, [this, action] {
            if (this->*action)
                (this->*action)();
        }, this);
        row->addWidget(button);
        return button;
    };
    discard_ = actionButton(QStringLiteral("Discard (Esc)"), QStringLiteral("Discard"), &ComponentEditToolbar::onCancel);
    apply_ = actionButton(QStringLiteral("Apply (Return, or click outside). Shift+Return adds a new line"),
                          QStringLiteral("Apply"), &ComponentEditToolbar::onDone);

    note_ = new QLabel(this);
    QFont noteFont = font();
    noteFont.setPixelSize(10);
    note_->setFont(noteFont);
    note_->setText(state_.note().value_or(QString()));
    note_->setVisible(state_.note().has_value());
    note_->setForegroundRole(QPalette::PlaceholderText);
    stack->addWidget(note_);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 64));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);

    connect(&state_, &ComponentEditState::changed, this, &ComponentEditToolbar::reflectState);
    reflectState();
    paintIcons();
}

QToolButton *ComponentEditToolbar::alignmentButton(int index) const
{
    return qobject_cast<QToolButton *>(alignment_->button(index));
}

QColorDialog *ComponentEditToolbar::colorPanel() const
{
    return colorPanel_;
}

void ComponentEditToolbar::reflectState()
{
    // Loading the controls must not write back into the state.
    const QSignalBlocker family(family_);
    const QSignalBlocker size(sizeStepper_);
    const QSignalBlocker bold(bold_);
    const QSignalBlocker italic(italic_);
    family_->setCurrentIndex(family_->findData(int(state_.family())));
    sizeStepper_->setValue(int(std::lround(state_.fontSize())));
    bold_->setChecked(state_.isBold());
    italic_->setChecked(state_.isItalic());
    for (int i = 0; i < 3; ++i)
        alignment_->button(i)->setChecked(kAlignments[size_t(i)] == state_.alignment());
    colorWell_->setIcon(styleBarSwatch(state_.color(), palette().color(QPalette::Mid)));
    colorWell_->setIconSize(QSize(14, 14));
}

void ComponentEditToolbar::paintIcons()
{
    const qreal ratio = devicePixelRatioF();
    const QColor text = palette().color(QPalette::WindowText);
    alignmentButton(0)->setIcon(styleBarGlyphIcon(StyleBarGlyph::alignLeft, text, ratio));
    alignmentButton(1)->setIcon(styleBarGlyphIcon(StyleBarGlyph::alignCenter, text, ratio));
    alignmentButton(2)->setIcon(styleBarGlyphIcon(StyleBarGlyph::alignRight, text, ratio));
    discard_->setIcon(styleBarGlyphIcon(StyleBarGlyph::discard, palette().color(QPalette::PlaceholderText), ratio));
    apply_->setIcon(styleBarGlyphIcon(StyleBarGlyph::done, palette().color(QPalette::Highlight), ratio));
}

void ComponentEditToolbar::openColorPanel()
{
    if (colorPanel_)
        return;
    colorPanel_ = openStyleBarColorPanel(this, state_.color(), [this](const QColor &color) { state_.setColor(color); });
}

void ComponentEditToolbar::paintEvent(QPaintEvent *)
{
    paintStyleBarBackground(*this);
}

void ComponentEditToolbar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        paintIcons();
        reflectState();
    }
}

} // namespace qmd
