// What the sidebar's rows do, clicked as a person would: tool rows with and without a
// document, the rows that need the window's canvas, moving the current page, markup of the
// selection, and the rows that work without a document.
#include "panels/sidebar/SidebarTesting.h"

#include "canvas/annotationtools/ToolsWindow.h"
#include "platform/ui/Beep.h"
#include "workspace/documents/ScriptedWorkspace.h"

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Clicks sidebar rows and reads the effect from the workspace, the canvas, the undo history and
// the scripted UI. Some tests run on a bare workspace without a document or canvas, the others on
// a ToolsWindow, which brings both; showSidebar puts a sidebar on the state of either. Entries
// inside a sub-group need openGroup first, because clickRow waits for its row to be visible at
// full height. Effects that arrive through the main queue are read after draining it.
std::unique_ptr<SidebarView> showSidebar(const std::shared_ptr<AppState> &state)
{
    auto sidebar = std::make_unique<SidebarView>(state);
    sidebar->resize(SidebarView::kRegularWidth, 1000);
    sidebar->show();
    drainMainQueue();
    return sidebar;
}

// The click toggles the group, so a second call for the same group would close it again. It does
// not wait for the entries to be fully revealed; clickRow does that for the entry it is given.
void openGroup(SidebarView &sidebar, const QString &group)
{
    clickRow(sidebar, group);
    drainMainQueue();
}

} // namespace

TEST(SidebarActions, ToolRowsSetTheirToolWithOrWithoutADocument)
{
    const struct {
        const char *group; // the sub-group to open first, or null
        const char *row;
        AnnotationTool tool;
    } cases[] = {
        {nullptr, "Edit Text", AnnotationTool::text},
        {nullptr, "Add Text", AnnotationTool::textBox}, // no canvas: only the tool
        {nullptr, "Add Image", AnnotationTool::image},
        {nullptr, "Draw", AnnotationTool::draw},
        {"Shapes", "Rectangle", AnnotationTool::rectangle},
        {"Shapes", "Circle / Oval", AnnotationTool::circle},
        {"Shapes", "Line", AnnotationTool::straightLine},
        {"Shapes", "Arrow", AnnotationTool::arrow},
        {"Annotate", "Highlight", AnnotationTool::highlight}, // the tool even without a document
        {nullptr, "Home", AnnotationTool::select},
    };
    ScriptedUi ui;
    const auto state = AppState::create();
    const auto sidebar = showSidebar(state);
    // Opened once ahead of the loop and left open, since a click on the header in every pass would
    // close the group every other time.
    openGroup(*sidebar, QStringLiteral("Shapes"));
    openGroup(*sidebar, QStringLiteral("Annotate"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        // Starts from a tool other than the expected one, so a row that did nothing would fail.
        // Home expects select and starts from draw; the other rows start from select.
        state->setSelectedTool(c.tool == AnnotationTool::select ? AnnotationTool::draw : AnnotationTool::select);
        clickRow(*sidebar, QString::fromUtf8(c.row));
        EXPECT_EQ(state->selectedTool(), c.tool);
    }
    EXPECT_TRUE(ui.openPanels.empty()) << "Add Image without a canvas asks for nothing";
    EXPECT_TRUE(ui.alerts.empty());
}

TEST(SidebarActions, WithoutADocumentStickyNoteAndTheMarkupEntriesChangeNothing)
{
    ScriptedUi ui;
    const auto state = AppState::create();
    const auto sidebar = showSidebar(state);
    openGroup(*sidebar, QStringLiteral("Annotate"));
    // None of the rows below stands for drawing, so finding draw still set means the click left
    // the tool alone.
    state->setSelectedTool(AnnotationTool::draw);
    for (const char *row : {"Sticky Note", "Underline", "Strikethrough", "Squiggly", "Rotate Pages", "Delete Pages",
                            "Properties", "Extract Pages", "Split PDF"}) {
        SCOPED_TRACE(row);
        clickRow(*sidebar, QString::fromUtf8(row));
        EXPECT_EQ(state->selectedTool(), AnnotationTool::draw);
    }
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_TRUE(ui.openPanels.empty());
    EXPECT_TRUE(ui.savePanels.empty());

    // Merge PDF works without a document: it asks for the files.
    clickRow(*sidebar, QStringLiteral("Merge PDF"));
    // Read without draining: the request for files is made during the click itself.
    EXPECT_EQ(ui.openPanels.size(), 1u);
    // Protect sets its flag in any case (the form closes at once here: no document).
    clickRow(*sidebar, QStringLiteral("Protect"));
    // Also read straight after the click, as the click itself left the flag.
    EXPECT_TRUE(state->showPasswordSheet());
    state->setShowPasswordSheet(false);
}

TEST(SidebarActions, RowsThatNeedTheCanvasUseItWhenThereIsOne)
{
    ScriptedUi ui;
    // The sidebar gets this window's state, which is how its rows reach the canvas.
    ToolsWindow w;
    const auto sidebar = showSidebar(w.state);

    clickRow(*sidebar, QStringLiteral("Sticky Note"));
    drainMainQueue();
    // An ASSERT, because the next line dereferences the placement.
    ASSERT_TRUE(w.canvas().pendingPlacement());
    EXPECT_EQ(w.canvas().pendingPlacement()->kind, MarkupPDFView::PendingPlacement::Kind::note);
    // A sticky note is a pending placement and not a tool, so the selected tool stays at select
    // while the hint is shown.
    EXPECT_EQ(w.state->selectedTool(), AnnotationTool::select);
    EXPECT_EQ(w.state->placementHint(),
              QStringLiteral("Click on the page where the sticky note should go. Esc cancels."));
    // The next click on a page places the note.
    w.click(w.at(0, {300, 300}));
    // "Text" is the PDF annotation subtype of a sticky note; text boxes have the subtype FreeText.
    EXPECT_EQ(w.firstOfType(0, QStringLiteral("Text")) != nullptr, true);

    clickRow(*sidebar, QStringLiteral("Add Text"));
    drainMainQueue();
    EXPECT_EQ(w.state->selectedTool(), AnnotationTool::textBox);
    // Kept to compare by address after the second click: an equal pointer means the same editor is
    // still open.
    InlineTextBoxEditor *open = w.canvas().inlineTextEditor();
    ASSERT_TRUE(open) << "a text box opens in the middle of the view";
    clickRow(*sidebar, QStringLiteral("Add Text"));
    drainMainQueue();
    EXPECT_EQ(w.canvas().inlineTextEditor(), open) << "no second box while one is open";
    // Ends the open box so that Add Image starts without an editor on the page.
    w.canvas().finishInlineTextBox(false);

    clickRow(*sidebar, QStringLiteral("Add Image"));
    EXPECT_EQ(w.state->selectedTool(), AnnotationTool::image);
    EXPECT_EQ(ui.openPanels.size(), 1u) << "asks for a picture";
}

TEST(SidebarActions, MovingTheCurrentPageKeepsItCurrentAndBeepsAtTheEnds)
{
    // Page numbers here count from 0. In the first case the page at index 2 of 5 goes to index 3,
    // and the page that was there comes back to 2.
    const struct {
        int pages;
        int current;
        const char *entry;
        int target; // -1: a beep and nothing else
    } cases[] = {
        {5, 2, "Move Page Down", 3},
        {5, 2, "Move Page Up", 1},
        {5, 0, "Move Page Up", -1},
        {5, 4, "Move Page Down", -1},
        {1, 0, "Move Page Up", -1},
        {1, 0, "Move Page Down", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.entry << " from " << c.current + 1 << " of " << c.pages);
        // A new window for each case gives the pages in their first order and an undo history
        // without steps from an earlier case.
        ToolsWindow w(numberedPdf(c.pages));
        const auto sidebar = showSidebar(w.state);
        openGroup(*sidebar, QStringLiteral("Reorder Pages"));
        w.state->goToPage(c.current);
        // Holds the page objects themselves, so the comparisons below tell which page is where
        // even if two pages look alike.
        std::vector<std::shared_ptr<PdfPage>> before;
        for (int i = 0; i < c.pages; ++i)
            before.push_back(w.page(i));
        // Created after the setup, right before the click whose beeps it has to count.
        BeepRecorder beeps;

        clickRow(*sidebar, QString::fromUtf8(c.entry));
        drainMainQueue();

        if (c.target < 0) {
            EXPECT_EQ(beeps.count(), 1);
            for (int i = 0; i < c.pages; ++i)
                EXPECT_EQ(w.page(i), before[i]);
            // A refused move must not leave an undo step that does nothing.
            EXPECT_FALSE(w.history().canUndo());
            continue;
        }
        EXPECT_EQ(beeps.count(), 0);
        EXPECT_EQ(w.page(c.target), before[c.current]) << "the page moved one place";
        EXPECT_EQ(w.page(c.current), before[c.target]);
        EXPECT_EQ(w.tab->currentPageIndex(), c.target) << "and is still the current page";
        // One undo has to bring back the whole order, so the move is a single step in the history.
        w.history().undo();
        for (int i = 0; i < c.pages; ++i)
            EXPECT_EQ(w.page(i), before[i]);
    }
}

TEST(SidebarActions, MarkupEntriesMarkTheSelectionAndOnlyHighlightChangesTheTool)
{
    ToolsWindow w;
    const auto sidebar = showSidebar(w.state);
    openGroup(*sidebar, QStringLiteral("Annotate"));
    // Selects from character 0 through the page's full character count, which is all the text on
    // the first page.
    const auto selectFirstLine = [&w] {
        w.canvas().setCurrentSelection(w.page(0)->selection(0, w.page(0)->numberOfCharacters()));
        drainMainQueue();
    };
    // The type is the PDF annotation subtype, which can differ from the row's title: Strikethrough
    // makes a StrikeOut.
    const struct {
        const char *entry;
        const char *type;
        AnnotationTool toolAfter;
    } cases[] = {
        {"Underline", "Underline", AnnotationTool::draw},
        {"Strikethrough", "StrikeOut", AnnotationTool::draw},
        {"Squiggly", "Squiggly", AnnotationTool::draw},
        {"Highlight", "Highlight", AnnotationTool::highlight},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        // Set again in each pass, so that the result does not depend on the tool the previous case
        // left.
        w.state->setSelectedTool(AnnotationTool::draw);
        // Selected anew each time, so no case relies on the selection surviving the markup before
        // it.
        selectFirstLine();
        clickRow(*sidebar, QString::fromUtf8(c.entry));
        drainMainQueue();
        EXPECT_EQ(w.state->selectedTool(), c.toolAfter);
        // Marks from earlier cases stay on the page, but each case looks for a subtype of its own
        // and cannot find an older mark by mistake.
        EXPECT_TRUE(w.firstOfType(0, QString::fromUtf8(c.type))) << "marked";
    }
}
