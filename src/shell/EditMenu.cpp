// The Edit menu: undo and redo named after their steps, the clipboard commands (the page's
// own content when the canvas takes them, else the focused widget), the selected object's
// commands and the search.

#include "canvas/ComponentEditing.h"
#include "canvas/MarkupPDFView.h"
#include "shell/ActiveWindowRouter.h"
#include "shell/MenuBuilder.h"
#include "tools/Search.h"
#include "tools/Stamps.h"
#include "workspace/AppState.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace qmd {

namespace {

// The toolkit has no responder chain: the focused widget gets the key of the standard
// command, which its own handling (a text field, the page canvas) turns into the command.
void sendStandardAction(QKeySequence::StandardKey command)
{
    // Read at the moment of the command, so the key goes to whichever widget has the focus then;
    // with none, nothing happens.
    QWidget *focus = QApplication::focusWidget();
    const QList<QKeySequence> keys = QKeySequence::keyBindings(command);
    if (!focus || keys.isEmpty())
        return;
    // Takes the first key of the platform's first binding, for instance Ctrl+C for Copy. Further
    // bindings of the same command are not tried.
    const QKeyCombination key = keys.first()[0];
    QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
    // Delivered straight to the widget, past the shortcut handling, so sending Ctrl+C from the
    // Copy item does not trigger that item again. A key the widget does not accept travels on to
    // its parents.
    QApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers());
    QApplication::sendEvent(focus, &release);
}

// Gives null without a workspace, so callers must test the result before using it.
MarkupPDFView *canvasOf(const MenuBuilder &menus)
{
    return menus.state() ? markupCanvas(*menus.state()) : nullptr;
}

// The canvas's page items take the command when it routes them and the command did
// something; otherwise the focused widget gets it.
void routeEditCommand(const MenuBuilder &menus, bool (MarkupPDFView::*command)(), QKeySequence::StandardKey fallback)
{
    MarkupPDFView *canvas = canvasOf(menus);
    if (canvas && (canvas->*command)())
        return;
    sendStandardAction(fallback);
}

// A page shape or a selected element is enough on its own, but a multiple selection counts from
// two items: a count of 1 with neither of the others gives false.
bool hasComponentSelection(const AppState &state)
{
    return state.pageShape() || state.selectedElementID() || state.multiSelectionCount() >= 2;
}

// The common rule of Delete and Duplicate. It tests the workspace itself, so it can be asked
// without one and then answers false.
bool objectSelected(const MenuBuilder &menus)
{
    const auto &state = menus.state();
    return state && (state->hasSelectedAnnotation() || hasComponentSelection(*state));
}

void deleteSelectedObject(const MenuBuilder &menus)
{
    const auto &state = menus.state();
    if (!state)
        return;
    // An annotation takes precedence and ends the command here, even when no delete action is set.
    // A page item selected at the same time is therefore left alone.
    if (state->hasSelectedAnnotation()) {
        if (state->deleteSelectedAnnotationAction())
            state->deleteSelectedAnnotationAction()();
        return;
    }
    // The page item is deleted whether or not the canvas routes the clipboard commands.
    if (MarkupPDFView *canvas = canvasOf(menus); canvas && canvas->componentEditing())
        canvas->componentEditing()->deleteSelection();
}

// Joins the verb and the step's name: "Undo" with a step called "Rotate Page" gives "Undo Rotate
// Page". Without a document or a step in that direction the bare verb remains.
QString historyTitle(const MenuBuilder &menus, const QString &verb, bool undo)
{
    const auto tab = menus.document();
    if (!tab)
        return verb;
    const PDFHistoryController &history = tab->history();
    // The flag picks the side of the history, so Undo's title never depends on whether something
    // can be redone, nor the reverse.
    if (undo ? !history.canUndo() : !history.canRedo())
        return verb;
    return verb + QLatin1Char(' ') + (undo ? history.undoActionName() : history.redoActionName());
}

} // namespace

// The handlers and rules below hold the builder by reference and run long after this function
// returns, so the builder must outlive the menu's actions.
void buildEditMenu(MenuBuilder &menus)
{
    using A = Availability;
    QMenu *edit = menus.addMenu(QStringLiteral("&Edit"));
    QAction *undo = menus.addOperation(edit, QStringLiteral("Undo"), QKeySequence(QStringLiteral("Ctrl+Z")), A::document,
                                       &AppState::undo);
    // Uses the document without a null test and so counts on being asked only while one is open,
    // in keeping with the item's A::document. The title rule below tests for itself.
    menus.enableWhen(undo, [&menus] { return menus.document()->history().canUndo(); });
    menus.titleFrom(undo, [&menus] { return historyTitle(menus, QStringLiteral("Undo"), true); });
    QAction *redo = menus.addOperation(edit, QStringLiteral("Redo"), QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                       A::document, &AppState::redo);
    menus.enableWhen(redo, [&menus] { return menus.document()->history().canRedo(); });
    menus.titleFrom(redo, [&menus] { return historyTitle(menus, QStringLiteral("Redo"), false); });
    edit->addSeparator();

    // Cut, Copy and Paste are available even without a document, because a focused text field
    // needs them as well.
    menus.addItem(edit, QStringLiteral("Cut"), QKeySequence(QStringLiteral("Ctrl+X")), A::always,
                  [&menus] { routeEditCommand(menus, &MarkupPDFView::cutItems, QKeySequence::Cut); });
    menus.addItem(edit, QStringLiteral("Copy"), QKeySequence(QStringLiteral("Ctrl+C")), A::always,
                  [&menus] { routeEditCommand(menus, &MarkupPDFView::copyItems, QKeySequence::Copy); });
    menus.addItem(edit, QStringLiteral("Paste"), QKeySequence(QStringLiteral("Ctrl+V")), A::always,
                  [&menus] { routeEditCommand(menus, &MarkupPDFView::pasteItems, QKeySequence::Paste); });
    // Goes directly to the focused widget; unlike the three commands above, no canvas method is
    // tried first.
    menus.addItem(edit, QStringLiteral("Select All"), QKeySequence(QStringLiteral("Ctrl+A")), A::always,
                  [] { sendStandardAction(QKeySequence::SelectAll); });
    edit->addSeparator();

    // The empty braces leave this item without a shortcut, so it is reached through the menu only.
    QAction *remove = menus.addItem(edit, QStringLiteral("Delete Selected Object"), {}, A::workspace,
                                    [&menus] { deleteSelectedObject(menus); });
    menus.enableWhen(remove, [&menus] { return objectSelected(menus); });
    QAction *duplicate = menus.addItem(edit, QStringLiteral("Duplicate Object"), QKeySequence(QStringLiteral("Ctrl+D")),
                                       A::workspace, [&menus] {
                                           // Nothing is passed on to the focused widget when there
                                           // is no canvas, since Duplicate has no standard key to
                                           // send.
                                           if (MarkupPDFView *canvas = canvasOf(menus))
                                               canvas->duplicateItems();
                                       });
    menus.enableWhen(duplicate, [&menus] { return objectSelected(menus); });
    QMenu *arrange = menus.addSubmenu(edit, QStringLiteral("Arrange"), A::workspace);
    // Narrower than objectSelected(): only an annotation can be moved in the stacking order, so a
    // selected page item leaves the submenu disabled.
    menus.enableWhen(arrange->menuAction(), [&menus] { return menus.state()->hasSelectedAnnotation(); });
    // Makes the handler for one direction. The step is copied into it, so 1 for forward and -1 for
    // backward stay with their items after this function returns.
    const auto moveBy = [&menus](int step) {
        return [&menus, step] {
            if (MarkupPDFView *canvas = canvasOf(menus))
                canvas->moveSelectedAnnotationInZOrder(step);
        };
    };
    // The items carry the submenu's rule too, so that their shortcuts follow it.
    for (QAction *item : {menus.addItem(arrange, QStringLiteral("Bring Forward"), QKeySequence(QStringLiteral("Ctrl+Shift+F")), A::workspace, moveBy(1)),
                          menus.addItem(arrange, QStringLiteral("Send Backward"), QKeySequence(QStringLiteral("Ctrl+Shift+B")), A::workspace, moveBy(-1))})
        menus.enableWhen(item, [&menus] { return menus.state()->hasSelectedAnnotation(); });
    edit->addSeparator();

    menus.addOperation(edit, QStringLiteral("Find\u2026"), QKeySequence(QStringLiteral("Ctrl+F")), A::document, &showFind);
    // The two items differ only in the sign of the step, 1 for the next result and -1 for the
    // previous one.
    menus.addOperation(edit, QStringLiteral("Find Next"), QKeySequence(QStringLiteral("Ctrl+G")), A::document,
                       [](AppState &state) { stepSearchResult(state, 1); });
    menus.addOperation(edit, QStringLiteral("Find Previous"), QKeySequence(QStringLiteral("Ctrl+Shift+G")), A::document,
                       [](AppState &state) { stepSearchResult(state, -1); });
}

} // namespace qmd
