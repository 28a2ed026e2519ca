#pragma once
// The "Quick Actions" section: Duplicate and Delete on a first row, Bring Forward and
// Send Backward on a second. Delete is always there; every other button only when its
// action is given, and the second row only when one of its actions is.

#include "theme/UxSection.h"

#include <functional>

namespace qmd {

class UxSecondaryButtonStyle;

class QuickActionsSection : public UxSection {
    Q_OBJECT
public:
    QuickActionsSection(std::function<void()> onDuplicate, std::function<void()> onDelete,
                        std::function<void()> onForward = {}, std::function<void()> onBackward = {},
                        QWidget *parent = nullptr);

    // Null for a button that is not shown.
    UxSecondaryButtonStyle *duplicateButton() const { return duplicate_; }
    UxSecondaryButtonStyle *deleteButton() const { return delete_; }
    UxSecondaryButtonStyle *forwardButton() const { return forward_; }
    UxSecondaryButtonStyle *backwardButton() const { return backward_; }

private:
    UxSecondaryButtonStyle *duplicate_ = nullptr;
    UxSecondaryButtonStyle *delete_ = nullptr;
    UxSecondaryButtonStyle *forward_ = nullptr;
    UxSecondaryButtonStyle *backward_ = nullptr;
};

} // namespace qmd
