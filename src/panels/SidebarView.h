#pragma once
// The leading column of every document window: the application's header, the Home row and
// the sections "Edit", "Organize", "Convert" and "More" of tool and command rows. Regular
// (232 wide: symbol, title and info icon on every row, sub-groups that open in place) or
// compact (64 wide: symbols only, help as tooltips, sub-groups as pull-down menus), as the
// workspace's layout mode says. It keeps only view state: which sub-groups are open and the
// two fields of the protected copy form, which it presents while the workspace asks for it.
// Rows act through the workspace and the window's canvas (SidebarSections.h lists them).
// Main thread only.

#include "canvas/StampPreset.h"
#include "workspace/AnnotationTool.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace qmd {

class AppState;
class MarkupPDFView;
class NavRowLabel;
class PasswordForm;
class ThemedText;

// The sub-groups, each opened and closed by its own flag of the sidebar.
enum class SidebarGroup { shapes, pages, reorder, exportAs, annotate, stampPages, stamps };
inline constexpr int kSidebarGroupCount = 7;

// One entry of a sub-group: its title (unique within the sub-group), its help text and what
// it does.
struct SidebarAction {
    QString title;
    QString info;
    std::function<void()> action;
};

// One row of a section: a command row (`action`) or a sub-group (`group` and `entries`).
// `isSelected` is asked each time the workspace changes; empty means never selected.
struct SidebarRow {
    QString icon;
    QString title;
    QString info;
    std::function<bool()> isSelected;
    std::function<void()> action;
    std::optional<SidebarGroup> group;
    std::vector<SidebarAction> entries;
    // The title while the row is selected, when it differs ("Stop Reading").
    QString selectedTitle;
};

class SidebarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRegularWidth = 232;
    static constexpr int kCompactWidth = 64;

    explicit SidebarView(std::shared_ptr<AppState> appState, QWidget *parent = nullptr);
    ~SidebarView() override;

    AppState &appState() const { return *appState_; }
    bool isCompact() const;

    // The sub-group flags: all closed in a new sidebar; only the regular header rows change
    // them, and they keep their values while the sidebar is compact.
    bool isExpanded(SidebarGroup group) const { return expanded_[size_t(group)]; }
    void toggleExpanded(SidebarGroup group);

    // The protected copy form's two fields, empty whenever the form is not shown.
    const QString &userPassword() const { return userPassword_; }
    const QString &ownerPassword() const { return ownerPassword_; }
    void setUserPassword(const QString &value) { userPassword_ = value; }
    void setOwnerPassword(const QString &value) { ownerPassword_ = value; }
    PasswordForm *passwordForm() const;

    // The routines the rows run.
    // Makes `tool` the current tool; nothing else.
    void setTool(AnnotationTool tool);
    // Makes `tool` current, then runs `operation` on the window's canvas when there is one.
    void setToolAndRun(AnnotationTool tool, const std::function<void(MarkupPDFView &)> &operation);
    // With a document and its canvas: the select tool and a sticky note armed for the next
    // click on a page (the canvas shows its hint); otherwise nothing, not even the tool.
    void beginNotePlacement();
    // Sets a Boolean workspace property through its setter.
    void setFlag(void (AppState::*setter)(bool), bool value);
    // Moves the current page one place earlier or later and keeps it the current page; the
    // first page up or the last page down beeps and changes nothing.
    void movePageUp();
    void movePageDown();
    // Makes highlight the current tool, then highlights the selected text.
    void highlightSelection();
    // Arms the preset's stamp for the next click on a page (with a document and its canvas).
    void placeStampPreset(StampPreset preset);

signals:
    void expandedChanged(SidebarGroup group);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct SelectableLabel {
        QPointer<NavRowLabel> label;
        std::function<bool()> isSelected;
        QString title;
        QString selectedTitle;
    };

    void buildHeader();
    void applyLayoutMode();
    void rebuildRows();
    void refreshSelection();
    QWidget *makeSection(const QString &title, const std::vector<SidebarRow> &rows);
    QWidget *makeRow(const SidebarRow &row);
    QWidget *makeRegularSubGroup(const SidebarRow &row);
    QWidget *makeCompactSubGroup(const SidebarRow &row);
    void movePage(int step);
    void syncPasswordSheet();
    void passwordFormClosed();

    std::shared_ptr<AppState> appState_;
    QString userPassword_;
    QString ownerPassword_;
    std::array<bool, kSidebarGroupCount> expanded_{};
    std::optional<bool> builtCompact_;
    QWidget *header_ = nullptr;
    QWidget *headerTitles_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *rows_ = nullptr;
    std::vector<SelectableLabel> selectable_;
    QPointer<PasswordForm> passwordForm_;
};

// Runs a workspace operation that takes no arguments on the window's workspace.
void withEnvironmentAppState(AppState &appState, void (AppState::*operation)());
void withEnvironmentAppState(AppState &appState, void (*operation)(AppState &));

} // namespace qmd
