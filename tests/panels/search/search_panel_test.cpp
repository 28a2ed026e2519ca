// The search panel on a real canvas and workspace, typed into and clicked as a person
// would: the status line, Previous/Next and Return, the listed matches with their pages,
// the clear button, Esc, and the cap of listed rows.
#include "canvas/annotationtools/ToolsWindow.h"
#include "panels/SearchPanelView.h"
#include "theme/UxButtons.h"
#include "tools/Search.h"
#include "workspace/InspectorTab.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Only a guard against a search that never ends: a search of 2,000 pages on a machine busy
// with the rest of the suite can take many times its idle time.
constexpr int kSearchEnds = 180000;

// Page n carries "Harbour n" and, on odd pages, a second line "harbour lights".
QByteArray harbourPages(int count)
{
    QList<PageSpec> pages;
    for (int i = 1; i <= count; ++i) {
        PageSpec page;
        page.lines = {QStringLiteral("Harbour %1").arg(i)};
        if (i % 2)
            page.lines << QStringLiteral("harbour lights");
        pages << page;
    }
    return textPdf(pages);
}

struct SearchWindow : ToolsWindow {
    std::unique_ptr<SearchPanelView> panel;

    explicit SearchWindow(const QByteArray &pdf) : ToolsWindow(pdf)
    {
        showFind(*state);
        panel = std::make_unique<SearchPanelView>(state);
        panel->resize(300, 700);
        panel->show();
        panel->activateWindow();
        drainMainQueue();
    }

    // Types into the field and waits for the delayed search to finish.
    void type(const QString &text)
    {
        QTest::keyClicks(panel->field(), text);
        QTest::qWait(kSearchDelayMs + 50);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !isSearching(*state); }, kSearchEnds));
        drainMainQueue();
    }
};

// True when the middle of the match lies in the canvas's visible area.
bool matchInView(const ToolsWindow &w, const PdfSelection &match)
{
    drainMainQueue();
    const std::shared_ptr<PdfPage> page = match.pages().front();
    const Rect bounds = match.bounds(*page);
    const QPoint middle =
        w.canvas().convertPointFromPage(Point{bounds.midX(), bounds.midY()}, *page).toPoint();
    return w.viewport()->rect().contains(middle);
}

} // namespace

TEST(SearchPanel, TypingListsTheMatchesByPageAndAClickMakesOneCurrent)
{
    SearchWindow w(harbourPages(5));
    EXPECT_TRUE(w.panel->field()->hasFocus()) << "the field takes the focus when shown";
    EXPECT_EQ(w.panel->statusText(), QStringLiteral("Type to search this document"));
    EXPECT_FALSE(w.panel->nextButton()->isEnabled());

    w.type(QStringLiteral("harbour"));
    ASSERT_EQ(w.state->searchResults().size(), 8u);
    const std::vector<SearchResultRow *> rows = w.panel->resultRows();
    ASSERT_EQ(rows.size(), 8u);
    const QStringList pages = {"Page 1", "Page 1", "Page 2", "Page 3", "Page 3", "Page 4", "Page 5", "Page 5"};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->pageLabel(), pages[int(i)]) << i;
    EXPECT_EQ(rows[1]->snippet().toLower(), QStringLiteral("harbour"));
    EXPECT_EQ(w.panel->statusText(), QStringLiteral("1 of 8"));
    EXPECT_TRUE(rows[0]->isCurrent());

    QTest::mouseClick(rows[3], Qt::LeftButton, {}, QPoint(rows[3]->width() - 4, rows[3]->height() / 2));
    drainMainQueue();
    EXPECT_EQ(w.state->searchIndex(), 3);
    EXPECT_TRUE(rows[3]->isCurrent());
    EXPECT_FALSE(rows[0]->isCurrent());
    EXPECT_EQ(w.panel->statusText(), QStringLiteral("4 of 8"));
    EXPECT_TRUE(matchInView(w, w.state->searchResults()[3]));

    // Next and Return move on, wrapping; Previous on the first goes to the last.
    QTest::mouseClick(w.panel->nextButton(), Qt::LeftButton);
    EXPECT_EQ(w.state->searchIndex(), 4);
    w.state->setSearchIndex(7);
    QTest::keyClick(w.panel->field(), Qt::Key_Return);
    EXPECT_EQ(w.state->searchIndex(), 0);
    QTest::mouseClick(w.panel->previousButton(), Qt::LeftButton);
    EXPECT_EQ(w.state->searchIndex(), 7);
    EXPECT_EQ(w.panel->statusText(), QStringLiteral("8 of 8"));
}

TEST(SearchPanel, NoMatchesClearingAndEsc)
{
    SearchWindow w(harbourPages(2));
    w.type(QStringLiteral("lighthouse"));
    EXPECT_EQ(w.panel->statusText(), QStringLiteral("No matches"));
    EXPECT_FALSE(w.panel->previousButton()->isEnabled());
    EXPECT_FALSE(w.panel->nextButton()->isEnabled());
    EXPECT_TRUE(w.panel->resultRows().empty());
    // The field keeps its height and the status sits right under it, not at the bottom.
    EXPECT_LE(w.panel->field()->parentWidget()->height(), 48);
    EXPECT_LT(w.panel->previousButton()->geometry().bottom(), 120);

    // Return without matches searches at once, without the typing delay.
    w.state->setSearchText(QStringLiteral("harbour"));
    ASSERT_TRUE(w.state->searchDebounce() && !w.state->searchDebounce()->isCancelled());
    QTest::keyClick(w.panel->field(), Qt::Key_Return);
    EXPECT_TRUE(w.state->searchDebounce()->isCancelled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.state->searchResults().size() == 3; }));

    // Spaces alone: the clear button shows, the status asks for a word.
    QTest::mouseClick(w.panel->clearButton(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_TRUE(w.panel->field()->text().isEmpty());
    EXPECT_TRUE(w.state->searchResults().empty());
    EXPECT_FALSE(w.panel->clearButton()->isVisible());
    QTest::keyClicks(w.panel->field(), QStringLiteral("   "));
    EXPECT_TRUE(w.panel->clearButton()->isVisible());
    EXPECT_EQ(w.panel->statusText(), QStringLiteral("Type to search this document"));

    ASSERT_EQ(w.state->inspectorTab(), InspectorTab::search);
    QTest::keyClick(w.panel->field(), Qt::Key_Escape);
    drainMainQueue();
    EXPECT_EQ(w.state->inspectorTab(), InspectorTab::inspector);
    EXPECT_TRUE(w.state->searchText().isEmpty());
}

// A match on the last of many pages: until every page is read, the empty list means
// "not found yet", never "no match".
TEST(SearchPanel, TheStatusSaysSearchingUntilTheSearchEnds)
{
    SearchWindow w(harbourPages(120));
    const auto shown = [&] { return w.panel->statusLine()->accessibleName(); };
    const QString searching = QStringLiteral("Searching\u2026");

    // Waiting for the typing delay.
    QTest::keyClicks(w.panel->field(), QStringLiteral("harbour 120"));
    EXPECT_EQ(shown(), searching);
    // Return searches at once; the pages are still to be read when it returns.
    QTest::keyClick(w.panel->field(), Qt::Key_Return);
    ASSERT_TRUE(isSearching(*w.state));
    EXPECT_TRUE(w.state->searchResults().empty());
    EXPECT_EQ(shown(), searching);
    const QString folder = QDir::temp().filePath(QStringLiteral("qmd-search-panel"));
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        w.panel->setPalette(appearancePalette(dark));
        EXPECT_TRUE(w.panel->grab().save(folder + (dark ? "/searching-dark.png" : "/searching-light.png")));
    }
    w.panel->setPalette(appearancePalette(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isSearching(*w.state); }, kSearchEnds));
    drainMainQueue();
    EXPECT_EQ(shown(), QStringLiteral("1 of 1"));

    // A text found nowhere says so once the search has ended, and only then.
    QTest::mouseClick(w.panel->clearButton(), Qt::LeftButton);
    QTest::keyClicks(w.panel->field(), QStringLiteral("lighthouse"));
    EXPECT_EQ(shown(), searching);
    QTest::keyClick(w.panel->field(), Qt::Key_Return);
    EXPECT_EQ(shown(), searching);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isSearching(*w.state); }, kSearchEnds));
    drainMainQueue();
    EXPECT_EQ(shown(), QStringLiteral("No matches"));

    // Emptying the field while a search waits asks for a word again.
    QTest::keyClicks(w.panel->field(), QStringLiteral("x"));
    EXPECT_EQ(shown(), searching);
    QTest::mouseClick(w.panel->clearButton(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(shown(), QStringLiteral("Type to search this document"));
    EXPECT_FALSE(w.state->isSearchPending());
}

TEST(SearchPanel, AFullResultListShowsAPlusAndListsOnlyTheFirst300)
{
    SearchWindow w(manyTextPagesPdf(2010));
    w.type(QStringLiteral("fox"));
    ASSERT_EQ(w.state->searchResults().size(), 2000u);
    EXPECT_EQ(w.panel->statusText(), QStringLiteral("1 of 2000+"));
    ASSERT_EQ(w.panel->resultRows().size(), 300u);
    EXPECT_EQ(w.panel->resultRows().back()->pageLabel(), QStringLiteral("Page 300"));

    // Past the listed rows the status and the canvas follow, and no row is marked.
    w.state->setSearchIndex(299);
    QTest::mouseClick(w.panel->nextButton(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(w.panel->statusText(), QStringLiteral("301 of 2000+"));
    EXPECT_TRUE(matchInView(w, w.state->searchResults()[300]));
    for (SearchResultRow *row : w.panel->resultRows())
        ASSERT_FALSE(row->isCurrent());

    // 1999 kept matches read as a plain number.
    std::vector<PdfSelection> fewer = w.state->searchResults();
    fewer.pop_back();
    w.state->setSearchResults(fewer);
    w.state->setSearchIndex(0);
    EXPECT_EQ(w.panel->statusText(), QStringLiteral("1 of 1999"));
}

TEST(SearchPanel, AMatchOverALineBreakReadsAsOneLineAndOneOutsideTheDocumentHasNoPage)
{
    SearchWindow w(harbourPages(1));
    const std::shared_ptr<PdfPage> page = w.page(0);
    const QString text = page->string();
    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'));
    ASSERT_GT(lineBreak, 0);
    const PdfSelection across = page->selection(int(lineBreak - 2), 5);
    ASSERT_TRUE(across.string().contains(QLatin1Char('\n')));

    auto elsewhere = PdfDocument::fromData(harbourPages(1)).document;
    const PdfSelection outside = elsewhere->page(0)->selection(0, 7);
    w.state->setSearchText(QStringLiteral("x"));
    w.state->searchDebounce()->cancel();
    w.state->setSearchResults({across, outside});
    drainMainQueue();
    const std::vector<SearchResultRow *> rows = w.panel->resultRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0]->snippet().contains(QLatin1Char('\n')));
    EXPECT_TRUE(rows[0]->snippet().contains(QLatin1Char(' ')));
    EXPECT_EQ(rows[0]->pageLabel(), QStringLiteral("Page 1"));
    EXPECT_EQ(rows[1]->pageLabel(), QStringLiteral("\u2014"));
}

namespace {

// Whether the row shows whole within the list's scrolled view.
bool wholeInList(const QWidget *row)
{
    return row->isVisible() && row->visibleRegion().boundingRect() == row->rect();
}

} // namespace

TEST(SearchPanel, TheListFollowsNextAndPreviousAndFindAgainSelectsTheField)
{
    SearchWindow w(harbourPages(40));
    w.panel->resize(300, 360);
    w.type(QStringLiteral("harbour"));
    ASSERT_EQ(w.state->searchResults().size(), 60u);
    const std::vector<SearchResultRow *> rows = w.panel->resultRows();
    ASSERT_EQ(rows.size(), 60u);
    for (int i = 0; i < 30; ++i)
        QTest::mouseClick(w.panel->nextButton(), Qt::LeftButton);
    drainMainQueue();
    ASSERT_EQ(w.state->searchIndex(), 30);
    EXPECT_TRUE(wholeInList(rows[30]));
    EXPECT_FALSE(wholeInList(rows[0]));
    QTest::mouseClick(w.panel->previousButton(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_TRUE(wholeInList(rows[29]));
    // Wrapping to the last match brings the list's end.
    w.state->setSearchIndex(0);
    QTest::mouseClick(w.panel->previousButton(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_TRUE(wholeInList(rows[59]));

    // Find again with the panel open: the field takes the keys, its old words selected, so
    // typing replaces them.
    w.panel->field()->deselect();
    w.panel->field()->clearFocus();
    drainMainQueue();
    ASSERT_FALSE(w.panel->field()->hasFocus());
    showFind(*w.state);
    drainMainQueue();
    EXPECT_TRUE(w.panel->field()->hasFocus());
    EXPECT_EQ(w.panel->field()->selectedText(), QStringLiteral("harbour"));
    QTest::keyClicks(w.panel->field(), QStringLiteral("lights"));
    EXPECT_EQ(w.panel->field()->text(), QStringLiteral("lights"));
}

// Page numbers are read from the document as it stands: moving a page relabels its matches.
TEST(SearchPanel, ResultLabelsFollowReorderedPages)
{
    SearchWindow w(harbourPages(3));
    w.type(QStringLiteral("Harbour 3"));
    ASSERT_EQ(w.panel->resultRows().size(), 1u);
    EXPECT_EQ(w.panel->resultRows()[0]->pageLabel(), QStringLiteral("Page 3"));
    ASSERT_TRUE(w.tab->pdfDocument()->movePage(2, 0));
    drainMainQueue();
    EXPECT_EQ(w.panel->resultRows()[0]->pageLabel(), QStringLiteral("Page 1"));
}

TEST(SearchPanel, AFourDigitPageNumberShowsWhole)
{
    SearchResultRow row(QStringLiteral("Page 1999"), QStringLiteral("fox"));
    row.resize(268, row.heightForWidth(268));
    EXPECT_EQ(row.shownPageLabel(), QStringLiteral("Page 1999"));
}
