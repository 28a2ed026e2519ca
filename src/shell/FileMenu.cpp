// The File menu: new, open and recent files, closing, saving, exporting copies, the
// document's properties, printing and quitting.

#include "platform/defaults/UserDefaults.h"
#include "shell/ActiveWindowRouter.h"
#include "shell/MenuBuilder.h"
#include "shell/WindowManagement.h"
#include "tools/OutputCopies.h"
#include "tools/PagesAsImages.h"
#include "tools/ProtectedPrinting.h"
#include "workspace/AppState.h"
#include "theme/UxButtons.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>

namespace qmd {

namespace {

// Goes through the router, so the file opens in the workspace the router holds at the click, not
// the one whose list filled the menu. The path is borrowed by reference, which relies on perform
// running the operation before it returns.
void openRecentFile(MenuBuilder &menus, const QString &path)
{
    menus.router().perform([&path](AppState &state) { state.openChosenFile(path); });
}

// The recent list is shared by all windows; only this window's copy is refreshed now.
void clearRecentFiles(MenuBuilder &menus)
{
    // The stored list goes first, so that the refresh after it can't bring the old entries back.
    menus.router().perform([](AppState &state) {
        UserDefaults::standard().removeObject(AppState::kRecentDocumentsKey);
        state.refreshRecents();
    });
}

void fillRecentFiles(MenuBuilder &menus, QMenu *menu)
{
    // This runs at every menu refresh and again each time the submenu is about to show, so without
    // the clear each run would append the same files once more.
    menu->clear();
    // Items are titled by file name alone; the tip tells same-named files apart.
    menu->setToolTipsVisible(true);
    // With no workspace the list is empty and the menu holds just a disabled "Clear Menu".
    const QStringList recents = menus.state() ? menus.state()->recentURLs() : QStringList();
    for (const QString &path : recents) {
        QAction *item = menu->addAction(literalMenuText(QFileInfo(path).fileName()));
        item->setData(path);
        item->setToolTip(path);
        // The path is captured by value because the click comes long after the loop and its list
        // are gone.
        QObject::connect(item, &QAction::triggered, &menus, [&menus, path] { openRecentFile(menus, path); });
    }
    if (!recents.isEmpty())
        menu->addSeparator();
    QAction *clear = menu->addAction(QStringLiteral("Clear Menu"));
    clear->setEnabled(!recents.isEmpty());
    QObject::connect(clear, &QAction::triggered, &menus, [&menus] { clearRecentFiles(menus); });
}

} // namespace

void buildFileMenu(MenuBuilder &menus, const std::function<void()> &quit)
{
    using A = Availability;
    QMenu *file = menus.addMenu(QStringLiteral("&File"));
    menus.addOperation(file, QStringLiteral("New PDF\u2026"), QKeySequence(QStringLiteral("Ctrl+N")), A::workspace,
                       [](AppState &state) { state.setIsShowingNewPDFSheet(true); });
    // Asks the registry instead of a workspace, so it also works while no window is active, where
    // "New PDF" and "Open" are disabled.
    menus.addItem(file, QStringLiteral("New Window"), QKeySequence(QStringLiteral("Ctrl+Shift+N")), A::always,
                  [] { WindowRegistry::shared().requestNewWindow(); });
    menus.addOperation(file, QStringLiteral("Open\u2026"), QKeySequence(QStringLiteral("Ctrl+O")), A::workspace,
                       &AppState::openDocumentPanel);
    QMenu *recent = menus.addSubmenu(file, QStringLiteral("Open Recent"), A::workspace);
    menus.fillWith(recent, [&menus](QMenu *menu) { fillRecentFiles(menus, menu); });
    file->addSeparator();
    // The close button's path: the window asks its own save question.
    menus.addItem(file, QStringLiteral("Close Window"), QKeySequence(QStringLiteral("Ctrl+W")), A::always, [] {
        // The active window is null while another program has the focus; the item then does
        // nothing.
        if (QWidget *window = QApplication::activeWindow())
            window->close();
    });
    file->addSeparator();
    menus.addOperation(file, QStringLiteral("Save"), QKeySequence(QStringLiteral("Ctrl+S")), A::document, &AppState::save);
    menus.addOperation(file, QStringLiteral("Save As\u2026"), QKeySequence(QStringLiteral("Ctrl+Shift+S")), A::document,
                       &AppState::saveAs);
    file->addSeparator();
    // The page requirement sits on the submenu's own entry. The items inside can therefore be
    // marked always: with no page the submenu can't be opened to reach them.
    QMenu *exports = menus.addSubmenu(file, QStringLiteral("Export"), A::page);
    // Makes an operation with the kind stored inside it: copyKind(1) yields a function that calls
    // exportCopy(state, 1) on whichever workspace is passed at the click.
    const auto copyKind = [](int kind) { return [kind](AppState &state) { exportCopy(state, kind); }; };
    menus.addOperation(exports, QStringLiteral("Compressed Copy\u2026"), {}, A::always, copyKind(0));
    menus.addOperation(exports, QStringLiteral("Searchable Copy (OCR)\u2026"), {}, A::always, copyKind(1));
    menus.addOperation(exports, QStringLiteral("Flattened Copy\u2026"), {}, A::always, copyKind(2));
    exports->addSeparator();
    menus.addOperation(exports, QStringLiteral("Pages as Images\u2026"), {}, A::always, &exportPagesAsImages);
    file->addSeparator();
    menus.addOperation(file, QStringLiteral("Document Properties\u2026"), QKeySequence(QStringLiteral("Ctrl+Alt+I")),
                       A::document, &AppState::showDocumentInfo);
    menus.addOperation(file, QStringLiteral("Print\u2026"), QKeySequence(QStringLiteral("Ctrl+P")), A::page, &print);
    file->addSeparator();
    QAction *quitItem = menus.addItem(file, QStringLiteral("Quit"), QKeySequence(QStringLiteral("Ctrl+Q")), A::always, quit);
    // On macOS the role moves the item into the application menu; elsewhere it stays here.
    quitItem->setMenuRole(QAction::QuitRole);
}

} // namespace qmd
