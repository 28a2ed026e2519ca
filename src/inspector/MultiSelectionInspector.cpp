/*
 * Lays out a heading, two button grids and a delete section for a group of selected page items. A
 * click looks up the in-place editor through the window's state at that moment, so no pointer to a
 * canvas is kept here. Both grids append to one button list in a fixed order, and setCount relies
 * on that order to switch the distributions on or off. The constructor ends with setCount so that
 * the buttons start out matching the count.
 */
#include "inspector/MultiSelectionInspector.h"

#include "canvas/MarkupPDFView.h"
#include "editing/ComponentEditingController.h"
#include "inspector/QuickActionsSection.h"
#include "inspector/RoleLabel.h"
#include "theme/UxButtons.h"
#include "theme/UxSection.h"
#include "tools/Stamps.h"
#include "workspace/AppState.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace qmd {

namespace {

using Alignment = ComponentEditingController::GroupAlignment;

struct GridButton {
    const char *title;
    Alignment alignment;
};

// In reading order of a two-column grid: Left | Right, Center | Top, Middle | Bottom.
constexpr GridButton alignButtons[] = {
    {"Left", Alignment::left},   {"Right", Alignment::right},   {"Center", Alignment::center},
    {"Top", Alignment::top},     {"Middle", Alignment::middle}, {"Bottom", Alignment::bottom},
};
// These two follow the six alignments in buttons_, at indexes 6 and 7; setCount counts on that.
constexpr GridButton spaceButtons[] = {
    {"Across", Alignment::distributeHorizontally},
    {"Down", Alignment::distributeVertically},
};

// The canvas's in-place editor, when there is a markup canvas.
ComponentEditingController *controller(const AppState &state)
{
    // Null both without a markup canvas and when its editor is of another class, so callers test
    // the result before using it.
    MarkupPDFView *canvas = markupCanvas(state);
    return canvas ? dynamic_cast<ComponentEditingController *>(canvas->componentEditing()) : nullptr;
}

} // namespace

MultiSelectionInspector::MultiSelectionInspector(std::shared_ptr<AppState> appState, int count, int columnSpacing,
                                                 int minimumColumnWidth, QWidget *parent)
    : QWidget(parent), appState_(std::move(appState)), count_(count)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    summary_ = makeSummary();
    stack->addWidget(summary_);

    // The click handlers capture this shared pointer by value and so keep the state alive as long
    // as their connections exist.
    const std::shared_ptr<AppState> state = appState_;
    auto grid = [&](const QString &title, const auto &entries) {
        auto *cells = new QWidget;
        auto *layout = new QGridLayout(cells);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setHorizontalSpacing(columnSpacing);
        layout->setVerticalSpacing(8);
        // Equal stretch shares the width evenly between both columns; the minimum stops either
        // from collapsing.
        for (int column = 0; column < 2; ++column) {
            layout->setColumnStretch(column, 1);
            layout->setColumnMinimumWidth(column, minimumColumnWidth);
        }
        int index = 0;
        for (const GridButton &entry : entries) {
            auto *button = new UxSecondaryButtonStyle(QString::fromLatin1(entry.title), Theme::textPrimary);
            button->setAccessibleName(button->text());
            connect(button, &QAbstractButton::clicked, this, [state, alignment = entry.alignment] {
                if (ComponentEditingController *editor = controller(*state))
                    editor->align(alignment);
            });
            // Fills row by row: index 3 (Top) lands in row 3 / 2 = 1, column 3 % 2 = 1.
            layout->addWidget(button, index / 2, index % 2);
            buttons_.append(button);
            ++index;
        }
        stack->addWidget(new UxSection(title, cells));
    };
    grid(QStringLiteral("Align"), alignButtons);
    grid(QStringLiteral("Space Evenly"), spaceButtons);

    quickActions_ = new QuickActionsSection({}, [state] {
        if (MarkupPDFView *canvas = markupCanvas(*state); canvas && canvas->componentEditing())
            canvas->componentEditing()->deleteGroup();
    });
    stack->addWidget(quickActions_);
    stack->addStretch(1);
    // count_ already equals count here, so the heading made above stays and only the distribution
    // buttons are set.
    setCount(count);
}

UxSection *MultiSelectionInspector::makeSummary() const
{
    auto *text = new RoleLabel(QStringLiteral("Drag any selected item to move them all together. Press Delete to "
                                              "remove them, or Esc to deselect. Shift-click adds or removes an item."),
                               Theme::captionFont(), Theme::textSecondary);
    text->setWraps(true);
    return new UxSection(QString::number(count_) + QStringLiteral(" items selected"), text);
}

void MultiSelectionInspector::setCount(int count)
{
    if (count != count_) {
        // Must be stored before makeSummary, which reads count_ for the new title.
        count_ = count;
        // The section's title is fixed when it is made: a new count makes a new heading.
        UxSection *fresh = makeSummary();
        // The layout hands back the old section's item, which is ours to delete.
        delete layout()->replaceWidget(summary_, fresh);
        // replaceWidget takes the old section out of the layout but leaves the widget alive as our
        // child, so it is deleted separately.
        delete summary_;
        summary_ = fresh;
    }
    // Runs even when the count is unchanged, for the constructor's sake. At 2 items Across and
    // Down are disabled; at 3 they become available.
    for (int i = 6; i < buttons_.size(); ++i)
        buttons_[i]->setEnabled(count_ >= 3);
}

} // namespace qmd
