#pragma once
// The menu bar of a document window. Every command reaches the active window's workspace
// through the router at the moment it runs; titles, check marks and enabled states are
// computed again whenever the router announces a change, so shortcuts work on the right
// workspace while the menus are closed. Main thread only.

#include <QKeySequence>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace qmd {

class ActiveWindowRouter;
class AppState;
class PDFTabDocument;

// When an item can be chosen: never disabled, only with an active workspace, only when that
// workspace shows a document, or only when that document has a page to work on (all its
// pages can be deleted).
enum class Availability { always, workspace, document, page };

class MenuBuilder : public QObject {
    Q_OBJECT
public:
    MenuBuilder(ActiveWindowRouter &router, QMenuBar *bar);

    ActiveWindowRouter &router() const { return router_; }
    const std::shared_ptr<AppState> &state() const;
    // The active workspace's document, or null.
    std::shared_ptr<PDFTabDocument> document() const;

    QMenu *addMenu(const QString &title);
    QMenu *addSubmenu(QMenu *menu, const QString &title, Availability availability);
    QAction *addItem(QMenu *menu, const QString &title, const QKeySequence &shortcut, Availability availability,
                     std::function<void()> action);
    // An item that runs a workspace operation (nothing without a workspace).
    QAction *addOperation(QMenu *menu, const QString &title, const QKeySequence &shortcut,
                          Availability availability, std::function<void(AppState &)> operation);

    // Rules beyond the availability class, checked at every refresh.
    void enableWhen(QAction *action, std::function<bool()> rule);
    void titleFrom(QAction *action, std::function<QString()> title);
    void checkWhen(QAction *action, std::function<bool()> checked);
    // Rebuilds the submenu's items before it opens and at every refresh.
    void fillWith(QMenu *menu, std::function<void(QMenu *)> fill);

    // Recomputes every title, check mark and enabled state.
    void refresh();

private:
    bool available(Availability availability) const;

    struct Rule {
        QAction *action;
        Availability availability;
        std::function<bool()> enabled;
        std::function<QString()> title;
        std::function<bool()> checked;
    };
    Rule &ruleFor(QAction *action);

    ActiveWindowRouter &router_;
    QMenuBar *bar_;
    std::vector<Rule> rules_;
    std::vector<std::pair<QMenu *, std::function<void(QMenu *)>>> fills_;
};

// A menu bar for `window` with the File, Edit, View, Go, Tools, Pages, Protection and Help
// menus, in that order. `quit` asks every window and quits.
QMenuBar *makeMenuBar(ActiveWindowRouter &router, std::function<void()> quit, QWidget *window);

// The menus, one function each (FileMenu.cpp, EditMenu.cpp, ...).
void buildFileMenu(MenuBuilder &menus, const std::function<void()> &quit);
void buildEditMenu(MenuBuilder &menus);
void buildViewMenu(MenuBuilder &menus);
void buildGoMenu(MenuBuilder &menus);
void buildToolsMenu(MenuBuilder &menus);
void buildPagesMenu(MenuBuilder &menus);
void buildProtectionMenu(MenuBuilder &menus);
void buildHelpMenu(MenuBuilder &menus);

} // namespace qmd
