/*
 * Connects the fill row of a selected text box with the window's state and with the box itself. A
 * pick or a switch first updates the state, whose change signal brings the row up to date through
 * refresh(), and then formats the box: at once for the switch, after a wait for a pick.
 */
#include "inspector/TextAppearanceSection.h"

#include "inspector/TextBoxFormat.h"
#include "inspector/ToggleColorRow.h"
#include "theme/UxDebouncer.h"
#include "workspace/AppState.h"
#include "workspace/LiveEdits.h"

#include <QVBoxLayout>

namespace qmd {

TextAppearanceSection::TextAppearanceSection(std::shared_ptr<AppState> state, QWidget *parent)
    : UxSection(QStringLiteral("Appearance"), new QWidget, parent), state_(std::move(state)),
      debounce_(new UxDebouncer(this, &LiveEdits::of(*state_))), fill_(new ToggleColorRow(QStringLiteral("Fill")))
{
    auto *stack = new QVBoxLayout(content());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(fill_);
    connect(fill_, &ToggleColorRow::colorPicked, this, [this](const QColor &picked) {
        state_->setSelectedTextFill(picked);
        // Runs also when this section has gone with the selection: only the window is held.
        const std::optional<TextBoxTarget> target = textBoxForNewChange(*state_, debounce_);
        // The target was found with this section's own waiting change left out, so a run of picks
        // does not record a step for each.
        debounce_->schedule(0.5, [window = std::weak_ptr<AppState>(state_), picked, target] {
            const auto state = window.lock();
            if (state && target)
                formatTextBox(*state, *target, {.fill = picked});
        });
    });
    connect(fill_, &ToggleColorRow::toggled, this, [this](bool on) {
        // Off is sent as a transparent colour, because an absent fill in the change would mean
        // that the box keeps the one it has.
        const QColor fill = on ? state_->selectedTextFill().value_or(QColor(Qt::white)) : QColor(Qt::transparent);
        state_->setSelectedTextFill(on ? std::optional<QColor>(fill) : std::nullopt);
        if (const std::optional<TextBoxTarget> target = textBoxForNewChange(*state_))
            formatTextBox(*state_, *target, {.fill = fill});
    });
    connect(state_.get(), &AppState::selectedTextFillChanged, this, &TextAppearanceSection::refresh);
    refresh();
}

void TextAppearanceSection::refresh()
{
    const std::optional<QColor> fill = state_->selectedTextFill();
    fill_->setOn(fill.has_value());
    // White is what the well shows without a fill, and also what switching on then applies.
    fill_->setColor(fill.value_or(QColor(Qt::white)));
}

} // namespace qmd
