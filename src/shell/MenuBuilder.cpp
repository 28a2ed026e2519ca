/*
 * Builds the menu bar and keeps its items in step with the active window. The functions that build
 * the menus add items through MenuBuilder, which records one rule per item (availability, extra
 * condition, changing title, check mark) and a fill function for each menu with changing content.
 * refresh applies them all, once after the bar is built and then whenever the router reports a
 * change. Operations are handed to the router at the click, so an item isn't tied to the workspace
 * that was active when it was made.
 */
#include "shell/MenuBuilder.h"

#include "platform/pdf/PdfDocument.h"
#include "shell/ActiveWindowRouter.h"
#include "theme/UxButtons.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace qmd {

// The bar owns the builder, so both go together. The router is held by reference and must outlive
// them.
MenuBuilder::MenuBuilder(ActiveWindowRouter &router, QMenuBar *bar) : QObject(bar), router_(router), bar_(bar)
{
    connect(&router_, &ActiveWindowRouter::changed, this, &MenuBuilder::refresh);
}

const std::shared_ptr<AppState> &MenuBuilder::state() const
{
    return router_.state();
}

std::shared_ptr<PDFTabDocument> MenuBuilder::document() const
{
    return state() ? state()->activeTab() : nullptr;
}

QMenu *MenuBuilder::addMenu(const QString &title)
{
    return bar_->addMenu(title);
}

// The rule is attached to the submenu's entry in its parent menu; disabling that entry closes off
// everything inside.
QMenu *MenuBuilder::addSubmenu(QMenu *menu, const QString &title, Availability availability)
{
    QMenu *submenu = menu->addMenu(title);
    ruleFor(submenu->menuAction()).availability = availability;
    return submenu;
}

QAction *MenuBuilder::addItem(QMenu *menu, const QString &title, const QKeySequence &shortcut,
                              Availability availability, std::function<void()> action)
{
    QAction *item = menu->addAction(literalMenuText(title));
    item->setShortcut(shortcut);
    // Calling an empty function would throw, so an item without an action is left unconnected.
    if (action)
        connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
    ruleFor(item).availability = availability;
    return item;
}

QAction *MenuBuilder::addOperation(QMenu *menu, const QString &title, const QKeySequence &shortcut,
                                   Availability availability, std::function<void(AppState &)> operation)
{
    return addItem(menu, title, shortcut, availability,
                   [this, operation = std::move(operation)] { router_.perform(operation); });
}

// Finds the action's rule or adds one that always allows it, so the setters can be called in any
// order. Callers use the reference at once and don't keep it across another addition.
MenuBuilder::Rule &MenuBuilder::ruleFor(QAction *action)
{
    const auto found = std::find_if(rules_.begin(), rules_.end(), [action](const Rule &rule) { return rule.action == action; });
    if (found != rules_.end())
        return *found;
    rules_.push_back(Rule{action, Availability::always, {}, {}, {}});
    return rules_.back();
}

// The condition is added to the item's availability and doesn't replace it; both must hold.
void MenuBuilder::enableWhen(QAction *action, std::function<bool()> rule)
{
    ruleFor(action).enabled = std::move(rule);
}

void MenuBuilder::titleFrom(QAction *action, std::function<QString()> title)
{
    ruleFor(action).title = std::move(title);
}

void MenuBuilder::checkWhen(QAction *action, std::function<bool()> checked)
{
    // An action that isn't checkable ignores setChecked, so refresh would have no effect without
    // this.
    action->setCheckable(true);
    ruleFor(action).checked = std::move(checked);
}

void MenuBuilder::fillWith(QMenu *menu, std::function<void(QMenu *)> fill)
{
    // The connection copies the function before the next line moves it away; the other order would
    // connect an empty one.
    connect(menu, &QMenu::aboutToShow, this, [menu, fill] { fill(menu); });
    fills_.emplace_back(menu, std::move(fill));
}

bool MenuBuilder::available(Availability availability) const
{
    switch (availability) {
    case Availability::always:
        return true;
    case Availability::workspace:
        return state() != nullptr;
    case Availability::document:
        return document() != nullptr;
    case Availability::page: {
        const std::shared_ptr<PDFTabDocument> tab = document();
        // The count the file states: checking it walks the whole page tree, which a worker
        // does after the open.
        return tab && tab->pdfDocument() && tab->pdfDocument()->statedPageCount() > 0;
    }
    }
    return false;
}

void MenuBuilder::refresh()
{
    for (const auto &[menu, fill] : fills_)
        fill(menu);
    // Items made by a fill are not in the list; a submenu's rule covers them.
    for (const Rule &rule : rules_) {
        // The extra condition is asked only once availability holds, so a rule on a document item
        // can count on a document being there.
        rule.action->setEnabled(available(rule.availability) && (!rule.enabled || rule.enabled()));
        if (rule.title)
            rule.action->setText(literalMenuText(rule.title()));
        // setChecked emits toggled but not triggered, so updating the mark doesn't run the item's
        // action.
        if (rule.checked)
            rule.action->setChecked(rule.checked());
    }
}

QMenuBar *makeMenuBar(ActiveWindowRouter &router, std::function<void()> quit, QWidget *window)
{
    auto *bar = new QMenuBar(window);
    auto *menus = new MenuBuilder(router, bar);
    buildFileMenu(*menus, quit);
    buildEditMenu(*menus);
    buildViewMenu(*menus);
    buildGoMenu(*menus);
    buildToolsMenu(*menus);
    buildPagesMenu(*menus);
    buildProtectionMenu(*menus);
    buildHelpMenu(*menus);
    // Items start out enabled, so the rules are applied once here, after the last menu is built,
    // rather than at the router's first change.
    menus->refresh();
    return bar;
}

} // namespace qmd
