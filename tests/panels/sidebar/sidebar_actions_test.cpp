// What the sidebar's rows do, clicked as a person would: tool rows with and without a
// document, the rows that need the window's canvas, moving the current page, markup of the
// selection, the rows that work without a document, and redaction and links of the
// selection.
#include "panels/sidebar/SidebarTesting.h"

#include "canvas/ImageAsset.h"
#include "canvas/StampPreset.h"
#include "canvas/annotationtools/ToolsWindow.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/ui/Beep.h"
#include "support/FixturePdfs.h"
#include "workspace/documents/ScriptedWorkspace.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

std::unique_ptr<SidebarView> showSidebar(const std::shared_ptr<AppState> &state)
{
    auto sidebar = std::make_unique<SidebarView>(state);
    sidebar->resize(SidebarView::kRegularWidth, 1000);
    sidebar->show();
    drainMainQueue();
    return sidebar;
}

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
    openGroup(*sidebar, QStringLiteral("Shapes"));
    openGroup(*sidebar, QStringLiteral("Annotate"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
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
    state->setSelectedTool(AnnotationTool::draw);
    for (const char *row : {"Sticky Note", "Underline", "Strikethrough", "Squiggly", "Rotate Pages", "Delete Pages",
                            "Properties", "Extract Pages", "Split PDF", "Redact Selection", "Find & Redact\u2026",
                            "Add or Edit Link\u2026"}) {
        SCOPED_TRACE(row);
        clickRow(*sidebar, QString::fromUtf8(row));
        EXPECT_EQ(state->selectedTool(), AnnotationTool::draw);
    }
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_TRUE(ui.openPanels.empty());
    EXPECT_TRUE(ui.savePanels.empty());

    // Merge PDF works without a document: it asks for the files.
    clickRow(*sidebar, QStringLiteral("Merge PDF"));
    EXPECT_EQ(ui.openPanels.size(), 1u);
    // Protect sets its flag in any case (the form closes at once here: no document).
    clickRow(*sidebar, QStringLiteral("Protect"));
    EXPECT_TRUE(state->showPasswordSheet());
    state->setShowPasswordSheet(false);
}

// The sheet entries only ask the window for their sheet, which they do also without a
// document (the sheet itself explains what is missing).
TEST(SidebarActions, SheetEntriesAskForTheirSheetEvenWithoutADocument)
{
    ScriptedUi ui;
    const auto state = AppState::create();
    const auto sidebar = showSidebar(state);
    openGroup(*sidebar, QStringLiteral("Pages"));
    openGroup(*sidebar, QStringLiteral("Stamp Pages"));
    const std::pair<const char *, ActiveSheet> cases[] = {
        {"Crop Pages\u2026", ActiveSheet::crop},
        {"Watermark\u2026", ActiveSheet::watermark},
        {"Header & Footer\u2026", ActiveSheet::headerFooter},
        {"Page Numbers\u2026", ActiveSheet::pageNumbers},
    };
    for (const auto &[entry, sheet] : cases) {
        SCOPED_TRACE(entry);
        state->setActiveSheet(std::nullopt);
        clickRow(*sidebar, QString::fromUtf8(entry));
        EXPECT_EQ(state->activeSheet(), sheet);
    }
    EXPECT_TRUE(ui.alerts.empty());
}

TEST(SidebarActions, RowsThatNeedTheCanvasUseItWhenThereIsOne)
{
    ScriptedUi ui;
    ToolsWindow w;
    const auto sidebar = showSidebar(w.state);

    clickRow(*sidebar, QStringLiteral("Sticky Note"));
    drainMainQueue();
    ASSERT_TRUE(w.canvas().pendingPlacement());
    EXPECT_EQ(w.canvas().pendingPlacement()->kind, MarkupPDFView::PendingPlacement::Kind::note);
    EXPECT_EQ(w.state->selectedTool(), AnnotationTool::select);
    EXPECT_EQ(w.state->placementHint(),
              QStringLiteral("Click on the page where the sticky note should go. Esc cancels."));
    // The next click on a page places the note.
    w.click(w.at(0, {300, 300}));
    EXPECT_EQ(w.firstOfType(0, QStringLiteral("Text")) != nullptr, true);

    clickRow(*sidebar, QStringLiteral("Add Text"));
    drainMainQueue();
    EXPECT_EQ(w.state->selectedTool(), AnnotationTool::textBox);
    InlineTextBoxEditor *open = w.canvas().inlineTextEditor();
    ASSERT_TRUE(open) << "a text box opens in the middle of the view";
    clickRow(*sidebar, QStringLiteral("Add Text"));
    drainMainQueue();
    EXPECT_EQ(w.canvas().inlineTextEditor(), open) << "no second box while one is open";
    w.canvas().finishInlineTextBox(false);

    clickRow(*sidebar, QStringLiteral("Add Image"));
    EXPECT_EQ(w.state->selectedTool(), AnnotationTool::image);
    EXPECT_EQ(ui.openPanels.size(), 1u) << "asks for a picture";
}

TEST(SidebarActions, MovingTheCurrentPageKeepsItCurrentAndBeepsAtTheEnds)
{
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
        ToolsWindow w(numberedPdf(c.pages));
        const auto sidebar = showSidebar(w.state);
        openGroup(*sidebar, QStringLiteral("Reorder Pages"));
        w.state->goToPage(c.current);
        std::vector<std::shared_ptr<PdfPage>> before;
        for (int i = 0; i < c.pages; ++i)
            before.push_back(w.page(i));
        BeepRecorder beeps;

        clickRow(*sidebar, QString::fromUtf8(c.entry));
        drainMainQueue();

        if (c.target < 0) {
            EXPECT_EQ(beeps.count(), 1);
            for (int i = 0; i < c.pages; ++i)
                EXPECT_EQ(w.page(i), before[i]);
            EXPECT_FALSE(w.history().canUndo());
            continue;
        }
        EXPECT_EQ(beeps.count(), 0);
        EXPECT_EQ(w.page(c.target), before[c.current]) << "the page moved one place";
        EXPECT_EQ(w.page(c.current), before[c.target]);
        EXPECT_EQ(w.tab->currentPageIndex(), c.target) << "and is still the current page";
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
    const auto selectFirstLine = [&w] {
        w.canvas().setCurrentSelection(w.page(0)->selection(0, w.page(0)->numberOfCharacters()));
        drainMainQueue();
    };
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
        w.state->setSelectedTool(AnnotationTool::draw);
        selectFirstLine();
        clickRow(*sidebar, QString::fromUtf8(c.entry));
        drainMainQueue();
        EXPECT_EQ(w.state->selectedTool(), c.toolAfter);
        EXPECT_TRUE(w.firstOfType(0, QString::fromUtf8(c.type))) << "marked";
    }
}

TEST(SidebarActions, RedactionAndLinkRowsWorkOnTheCanvasSelection)
{
    ScriptedUi ui;
    ToolsWindow w;
    const auto sidebar = showSidebar(w.state);
    // Pictures of the whole sidebar, the More section's new rows included.
    const QString pictures = QDir::temp().filePath(QStringLiteral("qmd-sidebar"));
    QDir().mkpath(pictures);
    sidebar->resize(sidebar->width(), 1400);
    for (const bool dark : {false, true}) {
        sidebar->setPalette(appearancePalette(dark));
        drainMainQueue();
        sidebar->grab().toImage().save(
            QStringLiteral("%1/more-%2.png").arg(pictures, dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    const auto selectFirstLine = [&w](int page) {
        w.canvas().setCurrentSelection(w.page(page)->selection(0, w.page(page)->numberOfCharacters()));
        drainMainQueue();
    };

    // A link over the first page's line, underlined.
    selectFirstLine(0);
    AlertResponse address = pressButton(0);
    address.accessories = {AlertAccessory::textField(QStringLiteral("example.org/start")),
                           AlertAccessory::checkBox(QStringLiteral("Underline the text in blue"), true)};
    ui.alertAnswers = {address};
    clickRow(*sidebar, QStringLiteral("Add or Edit Link\u2026"));
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Add Link"));
    const std::shared_ptr<PdfAnnotation> link = w.firstOfType(0, QStringLiteral("Link"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->url(), QUrl(QStringLiteral("https://example.org/start")));
    EXPECT_TRUE(w.firstOfType(0, QStringLiteral("Underline")));

    // Redact Selection asks first, then flattens the second page.
    selectFirstLine(1);
    ui.alerts.clear();
    ui.alertAnswers = {pressButton(0)};
    clickRow(*sidebar, QStringLiteral("Redact Selection"));
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Permanently redact the selected text?"));
    EXPECT_TRUE(w.page(1)->string().trimmed().isEmpty());

    // Find & Redact finds the first page's words, link and all.
    ui.alerts.clear();
    AlertResponse find = pressButton(0);
    find.accessories = {AlertAccessory::textField(QStringLiteral("first")),
                        AlertAccessory::checkBox(QStringLiteral("Match case"), false)};
    ui.alertAnswers = {find, pressButton(0)};
    clickRow(*sidebar, QStringLiteral("Find & Redact\u2026"));
    ASSERT_EQ(ui.alerts.size(), 2u);
    EXPECT_EQ(ui.alerts[1].messageText, QStringLiteral("Redact 1 match of \"first\"?"));
    EXPECT_TRUE(w.page(0)->string().trimmed().isEmpty());
    EXPECT_FALSE(w.firstOfType(0, QStringLiteral("Link"))) << "the flat page carries no annotations";

    const QString path =
        writeTemp(w.tab->pdfDocument()->dataRepresentation().value_or(QByteArray()), QStringLiteral("sidebar.pdf"));
    const ToolResult text = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    ASSERT_TRUE(text.available);
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_FALSE(text.output.contains("First"));
    EXPECT_FALSE(text.output.contains("Second"));
}

TEST(SidebarActions, StampEntriesArmTheirStampAndReplacePageAsksForAFile)
{
    ScriptedUi ui;
    ToolsWindow w;
    const auto sidebar = showSidebar(w.state);

    openGroup(*sidebar, QStringLiteral("Stamps"));
    auto *last = findNamed<QAbstractButton>(sidebar.get(), QStringLiteral("Custom Stamp\u2026"));
    ASSERT_TRUE(last);
    // The entries are in place once their reveal has run.
    ASSERT_TRUE(QTest::qWaitFor([last] { return last->isVisible() && last->height() >= last->sizeHint().height(); }));
    QTest::qWait(400);
    const QStringList titles = rowTitles(*sidebar);
    const qsizetype at = titles.indexOf(QStringLiteral("Stamps"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(titles.mid(at + 1, 10),
              (QStringList{"Approved", "Rejected", "Draft", "Confidential", "Final", "For Comment",
                           "Reviewed (with date)", "Paid", "Void", QStringLiteral("Custom Stamp\u2026")}));

    // A ready-made stamp: the preset's picture armed for the next click on a page.
    w.use(AnnotationTool::draw);
    clickRow(*sidebar, QStringLiteral("Confidential"));
    drainMainQueue();
    ASSERT_TRUE(w.canvas().pendingPlacement());
    EXPECT_EQ(w.canvas().pendingPlacement()->kind, MarkupPDFView::PendingPlacement::Kind::stamp);
    EXPECT_EQ(w.canvas().pendingPlacement()->asset->cgImage().convertToFormat(QImage::Format_ARGB32),
              makeImage(StampPreset::confidential).convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(w.state->selectedTool(), AnnotationTool::select);

    // The custom stamp asks for its words; cancelled, the armed stamp stays as it was.
    clickRow(*sidebar, QStringLiteral("Custom Stamp\u2026"));
    drainMainQueue();
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Custom Stamp"));

    openGroup(*sidebar, QStringLiteral("Pages"));
    clickRow(*sidebar, QStringLiteral("Replace Page\u2026"));
    drainMainQueue();
    ASSERT_EQ(ui.openPanels.size(), 1u) << "asks for the PDF whose page comes in";
    EXPECT_EQ(w.tab->pdfDocument()->pageCount(), 2) << "cancelled, nothing changes";
}
