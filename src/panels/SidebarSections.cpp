/*
 * Builds the tables of rows that the sidebar turns into widgets: each row joins an icon, a title
 * and a help text with the callback that starts its operation, and some add a test that tells
 * whether the row is marked as selected. Small factories make the rows and callbacks, the section
 * functions list them in display order, and sidebarSections pairs each function with its heading.
 * Building a table starts no operation. The callbacks hold a reference to the SidebarView and
 * reach its AppState when they are called, so the view must outlive each row made for it.
 */
#include "panels/SidebarSections.h"

#include "canvas/MarkupPDFView.h"
#include "canvas/StampPreset.h"
#include "tools/Links.h"
#include "tools/OutputCopies.h"
#include "tools/PagesAsImages.h"
#include "tools/PageTools.h"
#include "tools/ProtectedPrinting.h"
#include "tools/ReadAloud.h"
#include "tools/Redaction.h"
#include "tools/Stamps.h"
#include "workspace/AppState.h"

namespace qmd {

namespace {

// Makes a plain row. It carries no group, which is how SidebarView::makeRow tells it from a
// sub-group. When isSelected is left out the row is not entered among the labels that
// refreshSelection updates, so it is never marked.
SidebarRow commandRow(const QString &icon, const QString &title, const QString &info, std::function<void()> action,
                      std::function<bool()> isSelected = {})
{
    // The values fill SidebarRow by position, here and in subGroup, so their order must follow
    // that of its fields.
    return {icon, title, info, std::move(isSelected), std::move(action), std::nullopt, {}};
}

// Adds a second title, shown while the row's test returns true. It has an effect only on a row
// that has such a test, as makeRow and refreshSelection look at selectedTitle only together with
// isSelected.
SidebarRow retitledWhileSelected(SidebarRow row, const QString &selectedTitle)
{
    row.selectedTitle = selectedTitle;
    return row;
}

// Makes a row that opens a list of entries. Its own action stays empty, because a press on it
// shows or hides the entries. The group value makes makeRow build a sub-group and is also the key
// under which the sidebar remembers whether it is open.
SidebarRow subGroup(const QString &icon, const QString &title, const QString &info, SidebarGroup group,
                    std::vector<SidebarAction> entries, std::function<bool()> isSelected = {})
{
    return {icon, title, info, std::move(isSelected), {}, group, std::move(entries)};
}

std::function<bool()> whileTool(const SidebarView &s, AnnotationTool tool)
{
    // The tool in use is read at each call and not when the row is built, so refreshSelection can
    // ask again after a change of state.
    return [&s, tool] { return s.appState().selectedTool() == tool; };
}

std::function<void()> setTool(SidebarView &s, AnnotationTool tool)
{
    return [&s, tool] { s.setTool(tool); };
}

// Wraps an operation of AppState as a row's callback. With the overload below, a table can write
// run(s, &AppState::mergePDFs) and run(s, &replacePage) alike; the type of the pointer picks the
// overload.
std::function<void()> run(SidebarView &s, void (AppState::*operation)())
{
    return [&s, operation] { withEnvironmentAppState(s.appState(), operation); };
}

std::function<void()> run(SidebarView &s, void (*operation)(AppState &))
{
    return [&s, operation] { withEnvironmentAppState(s.appState(), operation); };
}

std::function<void()> markup(SidebarView &s, AnnotationTool tool)
{
    // Calls markupSelection without setting a tool first, unlike SidebarView::highlightSelection.
    return [&s, tool] { s.appState().markupSelection(tool); };
}

// Asks the window to present the sheet; also without a document.
std::function<void()> showSheet(SidebarView &s, ActiveSheet sheet)
{
    return [&s, sheet] { s.appState().setActiveSheet(sheet); };
}

// The reviewed stamp carries today's date, and its entry says so.
QString presetEntryTitle(StampPreset preset)
{
    // This changes the entry's title alone; the help text in stampEntries quotes title(preset) for
    // each stamp, the reviewed one included.
    return preset == StampPreset::reviewed ? QStringLiteral("Reviewed (with date)") : displayName(preset);
}

// The ready-made stamps in their order, then the custom stamp.
std::vector<SidebarAction> stampEntries(SidebarView &s)
{
    std::vector<SidebarAction> entries;
    // The preset is copied into its callback, since the loop variable is gone by the time the
    // entry is clicked. The sidebar is captured by reference, as in the other factories.
    for (StampPreset preset : allStampPresets)
        entries.push_back({presetEntryTitle(preset),
                           QStringLiteral("Click on the page to place the \"%1\" stamp.").arg(title(preset)),
                           [&s, preset] { s.placeStampPreset(preset); }});
    // The custom stamp has no preset to hand over, so it goes through run to customStamp and not
    // through placeStampPreset.
    entries.push_back({QStringLiteral("Custom Stamp\u2026"),
                       QStringLiteral("Type your own words and choose a color, then click on the page to place the stamp."),
                       run(s, &customStamp)});
    return entries;
}

} // namespace

// Rows that leave a tool switched on come with a test for that same tool, so the row stays marked
// while the tool is in use. The tool in the action and the one in the test must agree, or another
// row would light up. Sign, Stamps and Sticky Note have no test and are never marked.
std::vector<SidebarRow> editSectionRows(SidebarView &s)
{
    using T = AnnotationTool;
    // Add Text and Add Image need more than a tool: setToolAndRun sets it and then starts the text
    // box or the choice of a picture on the canvas, if there is one. The Shapes header is marked
    // for each tool that isDrawnShape accepts, since its entries have no mark of their own. Sticky
    // Note goes through beginNotePlacement, which sets the select tool, and that is the tool the
    // Home row is marked for.
    return {
        commandRow("textformat", "Edit Text", "Change the words of text that is already in the PDF. Hover to see what can be edited, then double-click.", setTool(s, T::text), whileTool(s, T::text)),
        commandRow("textbox", "Add Text", "Place a new text box anywhere on the page and type into it.", [&s] { s.setToolAndRun(T::textBox, [](MarkupPDFView &canvas) { canvas.beginInlineTextBox(); }); }, whileTool(s, T::textBox)),
        commandRow("photo", "Add Image", "Insert a picture (PNG, JPEG, HEIC and more) on the page. Move and resize it afterwards.", [&s] { s.setToolAndRun(T::image, [](MarkupPDFView &canvas) { canvas.addImageFromFile(); }); }, whileTool(s, T::image)),
        commandRow("pencil.tip", "Draw", "Draw freehand lines with the pen. Choose the color and thickness in the Inspector.", setTool(s, T::draw), whileTool(s, T::draw)),
        subGroup("square.on.circle", "Shapes", "Draw a rectangle, circle, line or arrow on the page.", SidebarGroup::shapes, {
            {"Rectangle", "Draw a rectangle on the page by dragging with the mouse.", setTool(s, T::rectangle)},
            {"Circle / Oval", "Draw a circle or oval on the page by dragging with the mouse.", setTool(s, T::circle)},
            {"Line", "Draw a straight line on the page by dragging with the mouse.", setTool(s, T::straightLine)},
            {"Arrow", "Draw a line with an arrowhead on the page by dragging with the mouse.", setTool(s, T::arrow)},
        }, [&s] { return isDrawnShape(s.appState().selectedTool()); }),
        commandRow("signature", "Sign", "Create a signature by drawing or typing it, then place it on the page.", showSheet(s, ActiveSheet::signature)),
        subGroup("checkmark.seal", "Stamps", "Place a ready-made stamp such as Approved, Draft or Confidential, or make your own. Click on the page to place it, then move or resize it.", SidebarGroup::stamps, stampEntries(s)),
        commandRow("note.text", "Sticky Note", "Click on the page to leave a comment. Double-click a note later to read or change it.", [&s] { s.beginNotePlacement(); }),
    };
}

// No row here has a selection test, because each one starts an operation and leaves no tool
// switched on.
std::vector<SidebarRow> organizeSectionRows(SidebarView &s)
{
    // Most of the work is handed to AppState through run, but the two Move Page entries go to the
    // sidebar's own movePage, which checks the range before it reorders. Up means earlier in the
    // document, so Move Page Up lowers the page's index by one. Rotate Pages, Delete Pages and
    // Extract Pages have plural titles, yet each calls an operation on the current page, as its
    // help text says.
    return {
        subGroup("doc.on.doc", "Pages", "Insert pages from another PDF, duplicate or replace a page, or crop pages.", SidebarGroup::pages, {
            {"Insert Pages\u2026", "Choose another PDF file and add all of its pages to this document, right after the current page.", run(s, &AppState::insertPagesFromFile)},
            {"Duplicate Page", "Make a copy of the current page and put it right after it.", run(s, &AppState::duplicateCurrentPage)},
            {"Replace Page\u2026", "Swap the current page for a page from another PDF file.", run(s, &replacePage)},
            {"Crop Pages\u2026", "Trim the edges of the current page or of all pages. The trimmed area is hidden, not deleted from the file.", showSheet(s, ActiveSheet::crop)},
        }),
        commandRow("square.on.square", "Merge PDF", "Combine several PDF files into one document.", run(s, &AppState::mergePDFs)),
        commandRow("square.split.2x1", "Split PDF", "Split this document into separate PDF files.", run(s, &AppState::splitIntoPages)),
        commandRow("rotate.right", "Rotate Pages", "Turn the current page by 90 degrees.", run(s, &AppState::rotateCurrentPage)),
        subGroup("list.number", "Reorder Pages", "Move the current page up or down in the document.", SidebarGroup::reorder, {
            {"Move Page Up", "Move the current page one place earlier in the document.", [&s] { s.movePageUp(); }},
            {"Move Page Down", "Move the current page one place later in the document.", [&s] { s.movePageDown(); }},
        }),
        commandRow("trash", "Delete Pages", "Remove the current page. You will be asked to confirm, and you can undo it.", run(s, &AppState::deleteCurrentPage)),
        commandRow("arrow.up.doc", "Extract Pages", "Save the current page as its own PDF file.", run(s, &AppState::extractCurrentPage)),
    };
}

std::vector<SidebarRow> convertSectionRows(SidebarView &s)
{
    // Makes the callback for one kind of copy. The entries below use 0 for the compressed, 1 for
    // the searchable and 2 for the flattened copy, and exportCopy must read the numbers the same
    // way. The kind is copied into the callback, which therefore does not depend on this local
    // helper after the table is returned.
    const auto copy = [&s](int kind) { return std::function<void()>([&s, kind] { exportCopy(s.appState(), kind); }); };
    // New PDF only raises a flag in AppState. Pages as Images and Print need no kind, so they go
    // through run like the operations of the other sections.
    return {
        commandRow("doc.badge.plus", "New PDF", "Create a new blank PDF with the page size and style you choose.", [&s] { s.appState().setIsShowingNewPDFSheet(true); }),
        subGroup("square.and.arrow.up", "Export As", "Save a compressed, searchable (OCR) or flattened copy, export pages as images, or print.", SidebarGroup::exportAs, {
            {"Compressed Copy\u2026", "Saves a smaller copy of this PDF by lowering the quality of its pictures. Good for emailing. Your original file is not changed.", copy(0)},
            {"Searchable Copy (OCR)\u2026", "Saves a copy in which scanned pages get hidden text, so you can search for words and copy them. Your original file is not changed.", copy(1)},
            {"Flattened Copy\u2026", "Saves a copy in which your highlights, notes, shapes and pictures become part of the page itself. Every PDF viewer then shows them exactly the same, but they can no longer be moved or edited in that copy. Your original file is not changed.", copy(2)},
            {"Pages as Images\u2026", "Saves every page as a PNG picture in a folder you choose.", run(s, &exportPagesAsImages)},
            {"Print\u2026", "Prints this PDF.", run(s, &print)},
        }),
    };
}

// Read Aloud is the one row of this section with a selection test, and the only row that changes
// its title with its state.
std::vector<SidebarRow> moreSectionRows(SidebarView &s)
{
    using T = AnnotationTool;
    // Highlight goes through the sidebar, which also selects the highlight tool; the other three
    // entries of Annotate call markupSelection alone. Protect raises the showPasswordSheet flag,
    // and SidebarView::syncPasswordSheet answers it by opening the form. Read Aloud is a switch:
    // while isReadingAloud returns true the row is marked and titled "Stop Reading", and a click
    // calls the same toggle as before.
    return {
        subGroup("highlighter", "Annotate", "Highlight, underline, strike through or squiggle the text you have selected.", SidebarGroup::annotate, {
            {"Highlight", "Select some text on the page first, then click this to highlight it in color.", [&s] { s.highlightSelection(); }},
            {"Underline", "Select some text on the page first, then click this to underline it.", markup(s, T::underline)},
            {"Strikethrough", "Select some text on the page first, then click this to draw a line through it.", markup(s, T::strike)},
            {"Squiggly", "Select some text on the page first, then click this to add a wavy underline.", markup(s, T::squiggly)},
        }),
        subGroup("textformat.123", "Stamp Pages", "Add a watermark, a header and footer, or page numbers to your pages.", SidebarGroup::stampPages, {
            {"Watermark\u2026", "Write text such as CONFIDENTIAL across your pages, once in the middle or repeated over the whole page.", showSheet(s, ActiveSheet::watermark)},
            {"Header & Footer\u2026", "Add text at the top and bottom of every page. You can include the page number, date or file name.", showSheet(s, ActiveSheet::headerFooter)},
            {"Page Numbers\u2026", "Number your pages (for example 1, 2, 3 or Page 1 of 10) at the position you choose.", showSheet(s, ActiveSheet::pageNumbers)},
        }),
        commandRow("lock.shield", "Protect", "Save a copy that needs a password to open.", [&s] { s.appState().setShowPasswordSheet(true); }),
        commandRow("eye.slash", "Redact Selection", "Permanently remove the selected text by turning that page into a flat picture.", [&s] { redactSelection(s.appState(), true); }),
        commandRow("text.magnifyingglass", "Find & Redact\u2026", "Search for a word or phrase and permanently remove every place it appears.", run(s, &findAndRedact)),
        commandRow("link", "Add or Edit Link\u2026", "Select some words, then make them open a web address or an email.", run(s, &addOrEditLink)),
        retitledWhileSelected(commandRow("speaker.wave.2", "Read Aloud", "Have your computer read the selected text, or the document from the current page. Nothing leaves your computer.", [&s] { toggleReadAloud(s.appState()); }, [&s] { return s.appState().isReadingAloud(); }), "Stop Reading"),
        commandRow("doc.text.magnifyingglass", "Properties", "Show the document's details: title, author, number of pages and page size.", run(s, &AppState::showDocumentInfo)),
    };
}

const std::vector<SidebarSection> &sidebarSections()
{
    // Made on the first call and kept until the program ends, so the returned reference stays
    // valid. The list holds functions and not rows, because rows are bound to one SidebarView and
    // are made anew each time it rebuilds.
    static const std::vector<SidebarSection> sections = {
        {QStringLiteral("Edit"), editSectionRows},
        {QStringLiteral("Organize"), organizeSectionRows},
        {QStringLiteral("Convert"), convertSectionRows},
        {QStringLiteral("More"), moreSectionRows},
    };
    return sections;
}

} // namespace qmd
