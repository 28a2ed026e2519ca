// Marking the canvas's text selection: one annotation per line with the tool's subtype and
// colour, quadrilaterals readers can use, one named undo step that reaches pages replaced
// since, and nothing at all for other tools or an empty selection.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"
#include "workspace/AppState.h"
#include "workspace/PageIdentity.h"
#include "workspace/PageReplacement.h"

#include <QCoreApplication>

using namespace qmd;
using namespace qmd::test;

namespace {

using Annotations = std::vector<std::shared_ptr<PdfAnnotation>>;

// Two pages of three lines each.
QByteArray threeLinePages()
{
    QList<PageSpec> pages;
    for (int p = 1; p <= 2; ++p) {
        PageSpec page;
        for (int line = 1; line <= 3; ++line)
            page.lines << QStringLiteral("Page %1 line %2 of marked words").arg(p).arg(line);
        pages << page;
    }
    return textPdf(pages);
}

// Takes in all the characters the page reports, so on these fixtures it splits into three line
// selections.
PdfSelection wholePage(const PdfPage &page) { return page.selection(0, page.numberOfCharacters()); }

class TextMarkupTest : public ::testing::Test {
protected:
    // Marking works on the active view's selection and records in the active tab, so the view must
    // show the very document the tab holds. A failed assertion here keeps the test body from
    // running with a null tab.
    void SetUp() override
    {
        state->open(files.write(QStringLiteral("Marked.pdf"), threeLinePages()));
        tab = state->activeTab();
        ASSERT_TRUE(tab);
        document = tab->pdfDocument();
        view.setDocument(document);
        state->setActivePDFView(&view);
    }
    // Runs while the fixture's members still exist, since they are destroyed only after TearDown.
    void TearDown() override { pruneLivePageRegistry(nullptr); }

    // Keeps the page's own annotation order, so the marks can be matched to lines by index. The
    // results hold shared pointers, so comparing two of them compares object identity and not
    // looks.
    Annotations markupsOn(int pageIndex) const
    {
        Annotations found;
        for (const auto &annotation : document->page(pageIndex)->annotations()) {
            if (annotation->isMarkup())
                found.push_back(annotation);
        }
        return found;
    }

    WorkspaceFiles files;
    ScriptedUi ui;
    std::shared_ptr<AppState> state = AppState::create();
    std::shared_ptr<PDFTabDocument> tab;
    std::shared_ptr<PdfDocument> document;
    PdfView view;
};

TEST_F(TextMarkupTest, EachToolMarksEveryLineWithItsSubtypeColourAndStepName)
{
    // The subtype and the undo name are separate fields because they can differ: strike writes
    // "StrikeOut" but its step is called "Strikethrough".
    struct Case {
        AnnotationTool tool;
        PdfAnnotationKind kind;
        QString type;
        QString actionName;
        QColor color;
    };
    // Highlight takes its colour and its opacity from two settings, while the other three tools
    // share one colour that carries its own alpha, here 128.
    state->setHighlightColor(QColor(255, 255, 0));
    state->setHighlightOpacity(0.4);
    const QColor strikeColor(200, 0, 0, 128);
    state->setUnderlineStrikeColor(strikeColor);
    QColor highlight(255, 255, 0);
    // An opacity of 0.4 becomes alpha 102 of 255. The check below compares rgba() values, so both
    // sides are reduced to 8-bit channels first.
    highlight.setAlphaF(0.4f);
    for (const Case &c : {
             Case{AnnotationTool::highlight, PdfAnnotationKind::highlight, QStringLiteral("Highlight"),
                  QStringLiteral("Highlight"), highlight},
             Case{AnnotationTool::underline, PdfAnnotationKind::underline, QStringLiteral("Underline"),
                  QStringLiteral("Underline"), strikeColor},
             Case{AnnotationTool::strike, PdfAnnotationKind::strikeOut, QStringLiteral("StrikeOut"),
                  QStringLiteral("Strikethrough"), strikeColor},
             Case{AnnotationTool::squiggly, PdfAnnotationKind::squiggly, QStringLiteral("Squiggly"),
                  QStringLiteral("Squiggly"), strikeColor},
         }) {
        SCOPED_TRACE(c.type.toStdString());
        const PdfSelection selection = wholePage(*document->page(0));
        // Taken before marking, because marking clears the view's selection and the expected
        // bounds are still needed afterwards.
        const std::vector<PdfSelection> lines = selection.selectionsByLine();
        ASSERT_EQ(lines.size(), 3u);
        view.setCurrentSelection(selection);
        QCoreApplication::processEvents();
        // Read anew in each round, since all four tools share one history and only the growth by
        // one matters.
        const qint64 changes = tab->history().changeIndex();

        state->markupSelection(c.tool);
        const Annotations marks = markupsOn(0);
        ASSERT_EQ(marks.size(), 3u);
        // Mark i must belong to line i, so this checks the order of the marks as well as their
        // bounds.
        for (size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i]->kind(), c.kind);
            EXPECT_EQ(marks[i]->type(), c.type);
            EXPECT_EQ(marks[i]->bounds(), lines[i].bounds(*document->page(0)));
            EXPECT_EQ(marks[i]->color().rgba(), c.color.rgba());
        }
        EXPECT_EQ(tab->history().changeIndex(), changes + 1) << "one step for all lines";
        EXPECT_EQ(tab->history().undoActionName(), c.actionName);
        EXPECT_TRUE(tab->isDirty());
        EXPECT_TRUE(view.currentSelection().isEmpty());

        // Lets work queued by the marking run before the undo, as it would between two user
        // actions.
        QCoreApplication::processEvents();
        state->undo();
        EXPECT_TRUE(markupsOn(0).empty()) << "undo removes every line's mark at once";
        state->redo();
        // The vectors compare pointers, so equal-looking copies would fail here.
        EXPECT_EQ(markupsOn(0), marks) << "redo brings back the same annotation objects";
        QCoreApplication::processEvents();
        // Leaves the page without marks again, otherwise the next tool would find six where three
        // are expected.
        state->undo();
    }
}

TEST_F(TextMarkupTest, ASelectionOverTwoPagesMarksBothAndLaterColourChangesLeaveItAlone)
{
    PdfSelection selection = wholePage(*document->page(0));
    selection.add(document->page(1)->selection(0, 20));
    view.setCurrentSelection(selection);
    state->setHighlightColor(QColor(0, 200, 0));
    state->markupSelection(AnnotationTool::highlight);
    EXPECT_EQ(markupsOn(0).size(), 3u);
    ASSERT_EQ(markupsOn(1).size(), 1u);
    state->setHighlightColor(QColor(0, 0, 200));
    // The mark keeps the green of 200 that was set when it was made; the new colour has a green of
    // 0.
    EXPECT_EQ(markupsOn(1).front()->color().green(), 200);
    // Four marks on two pages make a single step, and changing the colour setting adds none.
    EXPECT_EQ(tab->history().changeIndex(), 1);
}

// Goes through three reasons to do nothing: a tool that marks no text, no active view, and an
// empty selection. The checks at the end cover all three together, as any of them acting would
// leave a mark or a history step.
TEST_F(TextMarkupTest, OtherToolsAndMissingSelectionsChangeNothing)
{
    view.setCurrentSelection(wholePage(*document->page(0)));
    for (AnnotationTool tool : {AnnotationTool::select, AnnotationTool::text, AnnotationTool::draw})
        state->markupSelection(tool);
    // A marking tool clears the selection, so one that survives shows that these tools stopped
    // before that point.
    EXPECT_FALSE(view.currentSelection().isEmpty()) << "the selection stays";

    // The view still holds its selection here, so only the missing active view can prevent the
    // mark.
    state->setActivePDFView(nullptr);
    state->markupSelection(AnnotationTool::highlight);

    state->setActivePDFView(&view);
    view.clearSelection();
    state->markupSelection(AnnotationTool::highlight);

    EXPECT_TRUE(markupsOn(0).empty());
    EXPECT_EQ(tab->history().changeIndex(), 0);
    EXPECT_FALSE(tab->isDirty());
}

TEST_F(TextMarkupTest, MarksCarryTheLineAsQuadPointsInTheWrittenFile)
{
    const auto page = document->page(0);
    // Ten characters lie within the first line, which gives one annotation and so one set of
    // quadrilateral points to compare.
    const PdfSelection first = page->selection(0, 10);
    view.setCurrentSelection(first);
    state->markupSelection(AnnotationTool::underline);
    const Annotations marks = markupsOn(0);
    ASSERT_EQ(marks.size(), 1u);
    const Rect line = first.bounds(*page);
    ASSERT_EQ(marks.front()->quadrilateralPoints().size(), 4u);

    const QString written = files.path(QStringLiteral("Written.pdf"));
    // The result tests true when the write failed, so false is the success case.
    ASSERT_FALSE(AppState::writeSafely(*document, written, document->pageCount()));
    // A separate tool reads the file, so the test does not rely on the reader that belongs to the
    // code under test. Its page numbers start at 1, so pages/1 is the page at index 0.
    const ToolResult shown = runTool(QStringLiteral("mutool"),
                                     {QStringLiteral("show"), written, QStringLiteral("pages/1/Annots/*/QuadPoints")});
    ASSERT_TRUE(shown.available) << "mutool is needed to read the written file";
    QList<double> numbers;
    // Brackets become spaces so that numbers touching them can be read: "[1 2]" splits into "",
    // "1", "2" and "". Pieces that do not parse as numbers, the empty ones included, are dropped.
    for (const QByteArray &word : shown.output.simplified().replace('[', ' ').replace(']', ' ').split(' ')) {
        bool ok = false;
        const double value = word.toDouble(&ok);
        if (ok)
            numbers << value;
    }
    // Upper left, upper right, lower left, lower right of the line.
    const QList<double> expected{line.minX(), line.maxY(), line.maxX(), line.maxY(),
                                 line.minX(), line.minY(), line.maxX(), line.minY()};
    // Must stop the test on a mismatch, because the loop below indexes both lists by the length of
    // the first.
    ASSERT_EQ(numbers.size(), expected.size()) << shown.output.toStdString();
    // The tolerance allows for rounding when coordinates are written as decimal text.
    for (qsizetype i = 0; i < numbers.size(); ++i)
        EXPECT_NEAR(numbers[i], expected[i], 0.01) << i;
}

TEST_F(TextMarkupTest, UndoAndRedoReachThePageThatReplacedTheMarkedOne)
{
    view.setCurrentSelection(wholePage(*document->page(0)));
    state->markupSelection(AnnotationTool::strike);
    const Annotations marks = markupsOn(0);
    ASSERT_EQ(marks.size(), 3u);

    const auto rewritten = PdfDocument::fromData(numberedPdf(1, QStringLiteral("Rewritten"))).document;
    const auto replacement = replacePage(*document, 0, rewritten->page(0), true);
    ASSERT_TRUE(replacement);
    // The replacement carries the same annotation objects, not copies, which is the starting point
    // for the undo below.
    ASSERT_EQ(markupsOn(0), marks);

    QCoreApplication::processEvents();
    // The step was recorded while the old page was in place. Undoing on that page alone would
    // leave the marks visible on its replacement.
    state->undo();
    EXPECT_TRUE(replacement->annotations().empty());
    state->redo();
    EXPECT_EQ(markupsOn(0), marks);
    // Redo brings back the marks only; it must not bring back the page that was replaced.
    EXPECT_EQ(document->page(0), replacement);
}

} // namespace
