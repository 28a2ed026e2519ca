#pragma once
// What the inspector shows for a group of two or more selected page items: how many and
// how the group is handled, six alignments, two even distributions and Delete. The
// canvas's in-place editor does the work, each as one undo step.

#include <QWidget>

#include <memory>

class QAbstractButton;

namespace qmd {

class AppState;
class QuickActionsSection;
class UxSection;
class UxSecondaryButtonStyle;

class MultiSelectionInspector : public QWidget {
    Q_OBJECT
public:
    // `columnSpacing` and `minimumColumnWidth` describe the two flexible columns of the
    // button grids.
    MultiSelectionInspector(std::shared_ptr<AppState> appState, int count, int columnSpacing = 8,
                            int minimumColumnWidth = 10, QWidget *parent = nullptr);

    int count() const { return count_; }
    // The heading follows the count; the distributions need three items.
    void setCount(int count);
    UxSection *summary() const { return summary_; }
    // The buttons in the order shown: Left, Right, Center, Top, Middle, Bottom, Across, Down.
    QList<UxSecondaryButtonStyle *> buttons() const { return buttons_; }
    QuickActionsSection *quickActions() const { return quickActions_; }

private:
    UxSection *makeSummary() const;

    std::shared_ptr<AppState> appState_;
    int count_;
    UxSection *summary_ = nullptr;
    QList<UxSecondaryButtonStyle *> buttons_;
    QuickActionsSection *quickActions_ = nullptr;
};

} // namespace qmd
