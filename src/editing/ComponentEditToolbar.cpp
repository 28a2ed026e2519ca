/*
 * Lays out the style bar for a text edited in place and ties it to the shared edit state. A
 * control the user changes writes to the state through a setter; the state's `changed` signal then
 * runs reflectState(), which loads the controls again. The bar keeps no style of its own, so
 * changes made elsewhere show up the same way.
 */
#include "editing/ComponentEditToolbar.h"

#include "editing/ComponentEditState.h"
#include "engine/StandardFontFamily.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace qmd {

// The state is held by reference and must outlive the bar. The order in which controls are added
// here is their order on screen.
ComponentEditToolbar::ComponentEditToolbar(ComponentEditState &state, QWidget *parent)
    : StyleBar(parent), state_(state)
{
    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(4);
    stack->setContentsMargins(10, 6, 10, 6);
    // Ties the bar's size to what its contents need, so the owner cannot resize it.
    stack->setSizeConstraint(QLayout::SetFixedSize);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    stack->addLayout(row);

    family_ = new QComboBox(this);
    family_->setFixedWidth(124);
    family_->setFont(styleBarFont(font()));
    family_->setAccessibleName(QStringLiteral("Font family"));
    family_->setFocusPolicy(Qt::TabFocus);
    // Each entry carries the family's number as item data, so that lookups do not depend on the
    // list's order or its display names.
    for (const StandardFontFamily family : availableStandardFontFamilies())
        family_->addItem(displayName(family), int(family));
    // `activated` fires only for a choice made by the user, not when reflectState() sets the
    // index.
    connect(family_, &QComboBox::activated, this,
            [this](int index) { state_.setFamily(StandardFontFamily(family_->itemData(index).toInt())); });
    row->addWidget(family_);

    sizeStepper_ = addSizeStepper(*row, ComponentEditState::kMinimumFontSize, ComponentEditState::kMaximumFontSize,
                                  [this](int value) { state_.setFontSize(value); });
    row->addWidget(styleBarDivider(this));
    addFaceToggles(*row);
    row->addWidget(styleBarDivider(this));
    addAlignmentSegments(*row);
    addColorWell(*row, 24);
    row->addWidget(styleBarDivider(this));
    addActionButtons(*row, QStringLiteral("Discard (Esc)"),
                     QStringLiteral("Apply (Return, or click outside). Shift+Return adds a new line"),
                     QStringLiteral("Apply"));

    note_ = new QLabel(this);
    QFont noteFont = font();
    noteFont.setPixelSize(10);
    note_->setFont(noteFont);
    note_->setText(state_.note().value_or(QString()));
    // A hidden label takes no room in the layout, so a bar without a note is just the row.
    note_->setVisible(state_.note().has_value());
    note_->setForegroundRole(QPalette::PlaceholderText);
    stack->addWidget(note_);

    connect(&state_, &ComponentEditState::changed, this, &ComponentEditToolbar::reflectState);
    // Has to stay last: it does the first load through reflectState(), which uses the controls
    // created above.
    finish();
}

// Read by the base class when it loads the shared controls; the four writers below are the way
// back.
StyleBar::SharedStyle ComponentEditToolbar::sharedStyle() const
{
    return {state_.isBold(), state_.isItalic(), state_.alignment(), state_.color()};
}

void ComponentEditToolbar::writeBold(bool bold)
{
    state_.setBold(bold);
}

void ComponentEditToolbar::writeItalic(bool italic)
{
    state_.setItalic(italic);
}

void ComponentEditToolbar::writeAlignment(PdfTextAlignment alignment)
{
    state_.setAlignment(alignment);
}

void ComponentEditToolbar::writeColor(const QColor &color)
{
    state_.setColor(color);
}

void ComponentEditToolbar::reflectState()
{
    // Loading the controls must not write back into the state.
    const QSignalBlocker family(family_);
    const QSignalBlocker size(sizeStepper_);
    // A family missing from the list gives index -1, which leaves the box without a selection
    // while the state keeps its family.
    family_->setCurrentIndex(family_->findData(int(state_.family())));
    // Only the display is rounded: a size of 11.5 shows as 12, and with the signals blocked the
    // state still holds 11.5.
    sizeStepper_->setValue(int(std::lround(state_.fontSize())));
    reflectSharedStyle();
}

} // namespace qmd
