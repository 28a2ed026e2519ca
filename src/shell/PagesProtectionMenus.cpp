// The Pages menu (page organisation of the active document) and the Protection menu (the
// protection watermark settings, stored as they change).

#include "shell/ActiveWindowRouter.h"
#include "shell/MenuBuilder.h"
#include "tools/PageTools.h"
#include "tools/ProtectedPrinting.h"
#include "workspace/ActiveSheet.h"
#include "workspace/AppState.h"

#include <QMenu>

namespace qmd {

// Builds the menu once per builder. The member functions and free functions passed here are not
// bound to a workspace: the active one is handed to them when the item is chosen, so the same item
// serves whichever workspace is active then.
void buildPagesMenu(MenuBuilder &menus)
{
    using A = Availability;
    QMenu *pages = menus.addMenu(QStringLiteral("&Pages"));
    menus.addOperation(pages, QStringLiteral("Rotate Page"), QKeySequence(QStringLiteral("Ctrl+R")), A::page,
                       &AppState::rotateCurrentPage);
    menus.addOperation(pages, QStringLiteral("Duplicate Page"), {}, A::page, &AppState::duplicateCurrentPage);
    // Ctrl+Alt+Delete belongs to the desktop: Delete Page moves to Ctrl+Shift+Delete.
    menus.addOperation(pages, QStringLiteral("Delete Page\u2026"), QKeySequence(QStringLiteral("Ctrl+Shift+Del")),
                       A::page, &AppState::deleteCurrentPage);
    pages->addSeparator();
    // Asks only for a document, unlike the items around it: when all pages have been deleted,
    // inserting must stay possible so the document can get pages again. Merge PDFs below is in the
    // same class.
    menus.addOperation(pages, QStringLiteral("Insert Pages from PDF\u2026"), {}, A::document, &AppState::insertPagesFromFile);
    menus.addOperation(pages, QStringLiteral("Replace Page\u2026"), {}, A::page, &replacePage);
    // A sheet is requested through the router, so this is a plain item without an AppState
    // argument. The lambda keeps a reference to the builder, which therefore has to outlive the
    // action.
    menus.addItem(pages, QStringLiteral("Crop Pages\u2026"), {}, A::page, [&menus] { menus.router().showSheet(ActiveSheet::crop); });
    pages->addSeparator();
    // The second argument is the step: -1 for up, 1 for down.
    menus.addOperation(pages, QStringLiteral("Move Page Up"), {}, A::page, [](AppState &state) { moveCurrentPage(state, -1); });
    menus.addOperation(pages, QStringLiteral("Move Page Down"), {}, A::page, [](AppState &state) { moveCurrentPage(state, 1); });
    pages->addSeparator();
    menus.addOperation(pages, QStringLiteral("Extract Page\u2026"), {}, A::page, &AppState::extractCurrentPage);
    menus.addOperation(pages, QStringLiteral("Merge PDFs\u2026"), {}, A::document, &AppState::mergePDFs);
    menus.addOperation(pages, QStringLiteral("Split PDF\u2026"), {}, A::page, &AppState::splitIntoPages);
}

void buildProtectionMenu(MenuBuilder &menus)
{
    using A = Availability;
    QMenu *protection = menus.addMenu(QStringLiteral("P&rotection"));
    // Each row holds the title, the getter, the setter and the fallback given to flagValue along
    // with the getter. A new on/off setting needs only another row.
    const std::tuple<const char *, bool (AppState::*)() const, void (AppState::*)(bool), bool> flags[] = {
        {"Show Watermark on Screen", &AppState::protectionOverlay, &AppState::setProtectionOverlay, false},
        {"Watermark When Printing", &AppState::protectPrints, &AppState::setProtectPrints, true},
    };
    // The lambdas below copy the row's values with initialisers (flag = flag), because they run
    // long after this local table is gone and C++17 cannot capture structured bindings by name.
    for (const auto &[title, flag, setter, fallback] : flags) {
        // The action is left empty because it takes no arguments; the setter needs the new check
        // state, which only the triggered signal connected below delivers.
        QAction *item = menus.addItem(protection, QString::fromLatin1(title), {}, A::always, {});
        menus.checkWhen(item, [&menus, flag = flag, fallback = fallback] { return menus.router().flagValue(flag, fallback); });
        // QAction emits triggered when the user chooses the item, not when code sets its mark, so
        // the refresh at the end cannot call the setter again.
        QObject::connect(item, &QAction::triggered, &menus, [&menus, setter = setter](bool checked) {
            menus.router().setFlag(setter, checked);
            // Without a workspace nothing changed: the mark goes back to what it shows.
            menus.refresh();
        });
    }
    protection->addSeparator();
    // Needs a workspace but no document, since the text is a setting rather than part of a page.
    menus.addOperation(protection, QStringLiteral("Set Watermark Text\u2026"), {}, A::workspace, &editProtectionText);
}

} // namespace qmd
