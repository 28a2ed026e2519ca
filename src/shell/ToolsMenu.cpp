// The Tools menu: the canvas's tools, placing text, pictures, signatures, stamps and notes,
// links, find and replace, markup of the selected text, page decorations, redaction and
// privacy, reading aloud and password protection.

#include "canvas/MarkupPDFView.h"
#include "canvas/StampPreset.h"
#include "shell/ActiveWindowRouter.h"
#include "shell/MenuBuilder.h"
#include "tools/DocumentInfoRemoval.h"
#include "tools/FindReplace.h"
#include "tools/Links.h"
#include "tools/PrivacyCleanup.h"
#include "tools/ReadAloud.h"
#include "tools/Redaction.h"
#include "tools/Stamps.h"
#include "workspace/ActiveSheet.h"
#include "workspace/AppState.h"

#include <QMenu>

namespace qmd {

namespace {

using A = Availability;

// A tool item: marked while its tool is selected; choosing it again keeps the tool.
void addToolItem(MenuBuilder &menus, QMenu *menu, const QString &title, AnnotationTool tool)
{
    // A document is enough, even one without pages, because choosing the item only changes the
    // selected tool.
    QAction *item = menus.addOperation(menu, title, {}, A::document, [tool](AppState &state) { state.setSelectedTool(tool); });
    // Asked again at every refresh, so the mark follows a tool chosen elsewhere or a switch to
    // another workspace. state() is tested first because there may be no active workspace.
    menus.checkWhen(item, [&menus, tool] { return menus.state() && menus.state()->selectedTool() == tool; });
}

// Selects the tool, then runs the canvas operation when the canvas exists.
void addToolAndRunItem(MenuBuilder &menus, QMenu *menu, const QString &title, const QKeySequence &shortcut,
                       AnnotationTool tool, void (MarkupPDFView::*operation)())
{
    // These items get no check rule: they act at once, and their tool being selected is not shown
    // in the menu.
    menus.addOperation(menu, title, shortcut, A::page, [tool, operation](AppState &state) {
        state.setSelectedTool(tool);
        // Without a canvas the tool stays selected and the operation is simply left out.
        if (MarkupPDFView *canvas = markupCanvas(state))
            (canvas->*operation)();
    });
}

void addSheetItem(MenuBuilder &menus, QMenu *menu, const QString &title, const QKeySequence &shortcut, ActiveSheet sheet)
{
    // The sheet value is copied into the lambda, while the builder is held by reference and must
    // outlive the action. All sheets opened this way need a page to work on.
    menus.addItem(menu, title, shortcut, A::page, [&menus, sheet] { menus.router().showSheet(sheet); });
}

// The reviewed stamp carries today's date, and its item says so.
QString stampTitle(StampPreset preset)
{
    return preset == StampPreset::reviewed ? QStringLiteral("Reviewed (with date)") : displayName(preset);
}

} // namespace

// Adds the items in the order they appear. Most go through addOperation(), which supplies the
// active workspace when the item runs; the helpers above add a check mark, a canvas operation or a
// sheet request. Rules attached with checkWhen() and titleFrom() are not evaluated just once here
// but at each refresh.
void buildToolsMenu(MenuBuilder &menus)
{
    using T = AnnotationTool;
    QMenu *tools = menus.addMenu(QStringLiteral("&Tools"));
    addToolItem(menus, tools, QStringLiteral("Select"), T::select);
    addToolItem(menus, tools, QStringLiteral("Edit Text"), T::text);
    addToolAndRunItem(menus, tools, QStringLiteral("Add Text"), QKeySequence(QStringLiteral("Ctrl+T")), T::textBox,
                      &MarkupPDFView::beginInlineTextBox);
    addToolAndRunItem(menus, tools, QStringLiteral("Add Image\u2026"), QKeySequence(QStringLiteral("Ctrl+I")), T::image,
                      &MarkupPDFView::addImageFromFile);
    tools->addSeparator();
    addToolItem(menus, tools, QStringLiteral("Draw"), T::draw);
    // Items are added to the returned submenu with the same helper as in the main menu, so the
    // shapes are marked as tools like Select and Draw.
    QMenu *shapes = menus.addSubmenu(tools, QStringLiteral("Shapes"), A::document);
    addToolItem(menus, shapes, QStringLiteral("Rectangle"), T::rectangle);
    addToolItem(menus, shapes, QStringLiteral("Circle / Oval"), T::circle);
    addToolItem(menus, shapes, QStringLiteral("Line"), T::straightLine);
    addToolItem(menus, shapes, QStringLiteral("Arrow"), T::arrow);
    addSheetItem(menus, tools, QStringLiteral("Sign\u2026"), QKeySequence(QStringLiteral("Ctrl+Alt+S")), ActiveSheet::signature);
    // The submenu demands a page while its items ask only for a document. For a document whose
    // pages were all deleted, the submenu's stricter class is what closes the way to the stamps.
    QMenu *stamps = menus.addSubmenu(tools, QStringLiteral("Stamps"), A::page);
    // The image is made inside the lambda, when the stamp is chosen. Making it while building the
    // menu would freeze the date of the reviewed stamp at the day the window was opened.
    for (StampPreset preset : allStampPresets)
        menus.addOperation(stamps, stampTitle(preset), {}, A::document,
                           [preset](AppState &state) { placeStampImage(state, makeImage(preset)); });
    stamps->addSeparator();
    menus.addOperation(stamps, QStringLiteral("Custom Stamp\u2026"), {}, A::document, &customStamp);
    menus.addOperation(tools, QStringLiteral("Sticky Note"), QKeySequence(QStringLiteral("Ctrl+Alt+N")), A::page, &addStickyNote);
    menus.addOperation(tools, QStringLiteral("Add or Edit Link\u2026"), QKeySequence(QStringLiteral("Ctrl+K")), A::page,
                       &addOrEditLink);
    menus.addOperation(tools, QStringLiteral("Find and Replace\u2026"), QKeySequence(QStringLiteral("Ctrl+Alt+F")),
                       A::page, &findAndReplace);
    tools->addSeparator();
    QMenu *markup = menus.addSubmenu(tools, QStringLiteral("Annotate Selected Text"), A::page);
    // Ctrl+Shift+U starts Unicode input in the desktop's input methods: Underline moves to
    // Ctrl+Alt+U.
    const std::tuple<const char *, const char *, T> markups[] = {
        {"Highlight", "Ctrl+Shift+H", T::highlight},
        {"Underline", "Ctrl+Alt+U", T::underline},
        {"Strikethrough", "Ctrl+Shift+X", T::strike},
        {"Squiggly", "", T::squiggly},
    };
    // The shortcuts are parsed from the table's text. Each lambda takes its own copy of the tool,
    // as the loop variable is gone by the time the item runs. These items use addOperation()
    // rather than addToolItem(), so they carry no check mark although they select a tool.
    for (const auto &[title, shortcut, tool] : markups)
        menus.addOperation(markup, QString::fromLatin1(title), QKeySequence(QString::fromLatin1(shortcut)), A::document,
                           [tool = tool](AppState &state) {
                               // The tool stays selected, so later selections are marked up too.
                               state.setSelectedTool(tool);
                               // Works on the text selected at this moment, with the same tool
                               // that was just selected.
                               state.markupSelection(tool);
                           });
    // The three items open the same dialog class, DecorationSheetView, each with a different kind;
    // sheetContent() makes that choice from the sheet value.
    QMenu *stampPages = menus.addSubmenu(tools, QStringLiteral("Stamp Pages"), A::page);
    addSheetItem(menus, stampPages, QStringLiteral("Watermark\u2026"), {}, ActiveSheet::watermark);
    addSheetItem(menus, stampPages, QStringLiteral("Header & Footer\u2026"), {}, ActiveSheet::headerFooter);
    addSheetItem(menus, stampPages, QStringLiteral("Page Numbers\u2026"), {}, ActiveSheet::pageNumbers);
    tools->addSeparator();
    // Wrapped in a lambda because redactSelection() takes a second argument, which an operation
    // called with only the workspace could not supply.
    menus.addOperation(tools, QStringLiteral("Redact Selection"), QKeySequence(QStringLiteral("Ctrl+Alt+R")), A::page,
                       [](AppState &state) { redactSelection(state, true); });
    menus.addOperation(tools, QStringLiteral("Find and Redact\u2026"), {}, A::page, &findAndRedact);
    // This item and Privacy Cleanup ask only for a document, so they stay available when it has no
    // pages left, unlike the two redaction items above.
    menus.addOperation(tools, QStringLiteral("Remove Document Info\u2026"), {}, A::document, &removeDocumentInfo);
    menus.addOperation(tools, QStringLiteral("Privacy Cleanup\u2026"), {}, A::document, &privacyCleanup);
    tools->addSeparator();
    // One item both starts and stops the reading. The title given here lasts until the first
    // refresh, when the rule below takes over.
    QAction *read = menus.addOperation(tools, QStringLiteral("Read Aloud"), {}, A::page,
                                       [](AppState &state) { toggleReadAloud(state); });
    // The false fallback makes the item read "Read Aloud" when there is no workspace to ask. While
    // the active workspace is reading, the title becomes "Stop Reading"; switching to a window
    // that is not reading changes it back at the next refresh.
    menus.titleFrom(read, [&menus] {
        return menus.router().flagValue(&AppState::isReadingAloud, false) ? QStringLiteral("Stop Reading")
                                                                          : QStringLiteral("Read Aloud");
    });
    tools->addSeparator();
    // Only raises a flag in the workspace; no dialog is created here, and no password passes
    // through the menu.
    menus.addOperation(tools, QStringLiteral("Protect with Password\u2026"), {}, A::document,
                       [](AppState &state) { state.setShowPasswordSheet(true); });
}

} // namespace qmd
