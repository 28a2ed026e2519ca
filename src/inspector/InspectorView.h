#pragma once
// The right-hand panel of a document window: the "Inspector" and "Search" tabs over the
// current tab's content. The Inspector tab shows one inspector chosen from the window's
// selection: align and distribute for a group of page items, the annotation inspector
// for one annotation, else the general inspector. The panel holds no state of its own;
// a change of choice makes the chosen inspector afresh. Main thread only.

#include "workspace/InspectorTab.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace qmd {

class AppState;

// A tab title with an underline while it is the current tab.
class InspectorTabButton : public QAbstractButton {
    Q_OBJECT
public:
    InspectorTabButton(InspectorTab tab, QWidget *parent = nullptr);
    InspectorTab tab() const { return tab_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    InspectorTab tab_;
};

class InspectorView : public QWidget {
    Q_OBJECT
public:
    // Builds the search panel for the Search tab; the panel does not know it otherwise.
    using SearchPanelFactory = std::function<QWidget *(QWidget *parent)>;

    InspectorView(std::shared_ptr<AppState> appState, SearchPanelFactory searchPanel, QWidget *parent = nullptr);

    InspectorTabButton *tabButton(InspectorTab tab) const;
    // The shown inspector on the Inspector tab, or the search panel on the Search tab.
    QWidget *current() const { return current_; }
    QScrollArea *scrollArea() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Which inspector the selection asks for; the same choice keeps the shown one.
    struct Choice {
        enum Kind { search, multiSelection, shape, annotation, general } kind;
        int detail = 0; // the annotation's kind
        friend bool operator==(const Choice &, const Choice &) = default;
    };
    Choice choose() const;
    void follow();
    void followWidth();

    std::shared_ptr<AppState> appState_;
    SearchPanelFactory searchPanel_;
    InspectorTabButton *tabs_[2] = {};
    QVBoxLayout *stack_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *current_ = nullptr;
    std::optional<Choice> shown_;
};

} // namespace qmd
