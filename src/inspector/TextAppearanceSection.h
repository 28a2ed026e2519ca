#pragma once
// The "Appearance" section for a selected text box: its fill switched on or off and the fill
// colour, picked in the well and applied 0.5 seconds after the last pick to the box it was
// picked for, even when the section has gone meanwhile (sooner when the document is read).

#include "theme/UxSection.h"

#include <memory>

namespace qmd {

class AppState;
class ToggleColorRow;
class UxDebouncer;

class TextAppearanceSection : public UxSection {
    Q_OBJECT
public:
    explicit TextAppearanceSection(std::shared_ptr<AppState> state, QWidget *parent = nullptr);

    ToggleColorRow *fillRow() const { return fill_; }

private:
    void refresh();

    std::shared_ptr<AppState> state_;
    UxDebouncer *debounce_;
    ToggleColorRow *fill_;
};

} // namespace qmd
