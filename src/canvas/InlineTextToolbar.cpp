/*
 * Connects the controls of the style bar to the shared text box state in both directions. A
 * control writes through the setters; the state's change signal then runs reflectState, which
 * loads the controls again. The state is held by reference and must outlive the bar.
 */
#include "canvas/InlineTextToolbar.h"

#include "canvas/InlineTextBoxState.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cmath>

namespace qmd {

InlineTextToolbar::InlineTextToolbar(InlineTextBoxState &state, QWidget *parent) : StyleBar(parent), state_(state)
{
    auto *row = new QHBoxLayout(this);
    row->setSpacing(8);
    row->setContentsMargins(10, 6, 10, 6);
    // Holds the bar at its layout's size hint, so it widens and narrows with the message.
    row->setSizeConstraint(QLayout::SetFixedSize);

    sizeStepper_ = addSizeStepper(*row, int(InlineTextBoxState::kMinimumFontSize), int(InlineTextBoxState::kMaximumFontSize),
                                  [this](int value) { state_.setFontSize(value); });
    row->addWidget(styleBarDivider(this));
    addFaceToggles(*row);
    row->addWidget(styleBarDivider(this));
    addAlignmentSegments(*row);
    row->addWidget(styleBarDivider(this));
    addColorWell(*row, 22);
    row->addWidget(styleBarDivider(this));
    addActionButtons(*row, QStringLiteral("Discard"), QStringLiteral("Done (Return)"), QStringLiteral("Done"));

    message_ = new QLabel(this);
    message_->setFont(styleBarFont(font()));
    message_->setWordWrap(false);
    message_->hide();
    row->addWidget(message_);

    // Connected only once the controls exist, because reflectState uses the size stepper without a
    // null check.
    connect(&state_, &InlineTextBoxState::changed, this, &InlineTextToolbar::reflectState);
    finish();
}

void InlineTextToolbar::setMessage(const QString &message)
{
    message_->setText(message);
    message_->setVisible(!message.isEmpty());
    adjustSize();
}

QString InlineTextToolbar::message() const
{
    // A widget counts as visible in Qt only when its parents are shown too, so this is empty while
    // the bar itself is hidden.
    return message_->isVisible() ? message_->text() : QString();
}

StyleBar::SharedStyle InlineTextToolbar::sharedStyle() const
{
    return {state_.isBold(), state_.isItalic(), state_.alignment(), state_.color()};
}

// Writing an unchanged value is silent in the state, so reflecting and writing cannot chase each
// other.
void InlineTextToolbar::writeBold(bool bold)
{
    state_.setBold(bold);
}

void InlineTextToolbar::writeItalic(bool italic)
{
    state_.setItalic(italic);
}

void InlineTextToolbar::writeAlignment(PdfTextAlignment alignment)
{
    state_.setAlignment(alignment);
}

void InlineTextToolbar::writeColor(const QColor &color)
{
    state_.setColor(color);
}

void InlineTextToolbar::reflectState()
{
    // Loading the controls must not write back into the state.
    const QSignalBlocker size(sizeStepper_);
    // A size of 14.4 shows as 14; with the signal blocked, that rounding stays out of the state.
    sizeStepper_->setValue(int(std::lround(state_.fontSize())));
    reflectSharedStyle();
}

} // namespace qmd
