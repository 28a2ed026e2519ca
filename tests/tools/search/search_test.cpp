// Searching the active document: matches read off the main thread come back in document
// order, at most 2000, case ignored; a superseded search never shows; the canvas highlights
// every match and follows the current one.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/EditingWindow.h"
#include "tools/Search.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <map>

using namespace qmd;
using namespace qmd::test;

namespace {

// `pages` pages of `lines` lines each; line k of page p reads `line(p, k)`.
QByteArray linesPdf(int pages, int lines, const std::function<QString(int, int)> &line)
{
    // Both counters start at 0, so the text carries zero-based numbers: the first line of the
    // first page comes from line(0, 0).
    QList<PageSpec> specs;
    for (int p = 0; p < pages; ++p) {
        PageSpec spec;
        for (int k = 0; k < lines; ++k)
            spec.lines << line(p, k);
        specs << spec;
    }
    return textPdf(specs);
}

// A search result reduced to plain values, so that results of two separate searches can be
// compared with ==. The order of `characters` counts, as the vectors are compared element by
// element.
struct Match {
    int page = -1;
    std::vector<int> characters;
    friend bool operator==(const Match &, const Match &) = default;
};

std::vector<Match> matchesOf(const std::vector<PdfSelection> &selections)
{
    std::vector<Match> out;
    for (const PdfSelection &selection : selections) {
        const auto pages = selection.pages();
        // A selection that does not lie on exactly one page still gets an entry, the default one
        // with page -1. That keeps the positions of the two compared lists aligned, and an empty
        // current selection then differs from any real match.
        if (pages.size() != 1) {
            out.push_back({});
            continue;
        }
        out.push_back({*pages.front()->index(), selection.characterIndices(*pages.front())});
    }
    return out;
}

// Base of the search fixtures: each derived class only chooses the PDF. `ui` is declared before
// `window`, so it is constructed first and destroyed last, and is there for the window's whole
// life.
class SearchTest : public ::testing::Test {
protected:
    explicit SearchTest(const QByteArray &pdf) : window(pdf) {}

    AppState &state() { return *window.state; }
    MarkupPDFView &canvas() { return window.canvas(); }

    // Types the text into the search state and searches at once, waiting for the end.
    void search(const QString &text)
    {
        // Setting the text does not by itself run the search here. performSearch is called
        // directly, which leaves out the typing delay that scheduleSearch brings. The queue is
        // drained after the end so that work still waiting on the main thread is done before a
        // test reads the canvas.
        state().setSearchText(text);
        performSearch(state());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !isSearching(state()); }, 20000));
        drainMainQueue();
    }

    ScriptedUi ui;
    EditingWindow window;
};

class SmallSearchTest : public SearchTest {
protected:
    // "fox" occurs three times on the first page (Fox, fox, FOX), never on the second and twice on
    // the third (inside "foxes", and fOx). The page without a match shows that page numbers are
    // not just match counts.
    SmallSearchTest()
        : SearchTest(textPdf({PageSpec{612, 792, 0, 0, 0, 0, 0, {"The Fox runs", "a fox and a FOX"}},
                              PageSpec{612, 792, 0, 0, 0, 0, 0, {"no animals here"}},
                              PageSpec{612, 792, 0, 0, 0, 0, 0, {"foxes: fOx"}}}))
    {
    }
};

TEST_F(SmallSearchTest, FindsTheWordInAnyCaseInDocumentOrderLikeTheDocumentsOwnSearch)
{
    // The spaces and the line break must not take part in the search, since the results are
    // compared with those for the bare word.
    search(QStringLiteral("  fox\n"));
    const std::vector<PdfSelection> expected =
        window.document()->findString(QStringLiteral("fox"), PdfFindOption::CaseInsensitive);
    // 3 + 0 + 2 matches. The fixed count keeps the comparison below from passing on two empty
    // lists.
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(matchesOf(state().searchResults()), matchesOf(expected));
    // matchesOf keeps only positions, so the text and the colour of each match are checked
    // separately.
    for (const PdfSelection &match : state().searchResults()) {
        EXPECT_EQ(match.string().toLower(), QStringLiteral("fox"));
        EXPECT_EQ(match.color(), kSearchHighlightColor);
    }
    EXPECT_EQ(state().searchIndex(), 0);
    EXPECT_EQ(matchesOf(canvas().highlightedSelections()), matchesOf(expected)) << "every match is highlighted";
    EXPECT_EQ(matchesOf({canvas().currentSelection()}), matchesOf({expected.front()})) << "the first is current";
}

TEST_F(SmallSearchTest, BlankTextEmptiesTheResultsAndHighlightsWithoutSearching)
{
    search(QStringLiteral("fox"));
    // There must be something to clear first, or the checks on emptiness would prove nothing.
    ASSERT_FALSE(state().searchResults().empty());
    for (const char *blank : {"", "   ", " \n\t\r\n"}) {
        // Blank text takes the same path as a real search, so the wait in search() also shows that
        // no search is left running.
        search(QString::fromLatin1(blank));
        EXPECT_TRUE(state().searchResults().empty());
        EXPECT_TRUE(canvas().highlightedSelections().empty());
        EXPECT_EQ(state().searchIndex(), 0);
    }
}

TEST_F(SmallSearchTest, StepsWrapAroundAndPicksOutsideTheListAreIgnored)
{
    search(QStringLiteral("fox"));
    ASSERT_EQ(state().searchResults().size(), 5u);
    // The index wraps over the five matches: one back from 0 gives 4, and one forward from 4 gives
    // 0.
    stepSearchResult(state(), -1);
    EXPECT_EQ(state().searchIndex(), 4) << "previous on the first goes to the last";
    // Match 4 is the last one, the second on the third page, whose index is 2.
    EXPECT_EQ(*canvas().currentSelection().pages().front()->index(), 2);
    stepSearchResult(state(), +1);
    EXPECT_EQ(state().searchIndex(), 0) << "next on the last goes to the first";
    selectSearchResult(state(), 3);
    EXPECT_EQ(state().searchIndex(), 3);
    EXPECT_EQ(matchesOf({canvas().currentSelection()}), matchesOf({state().searchResults()[3]}));
    // With five matches the valid indices are 0 to 4, so 5 is the first one past the end. A direct
    // pick neither wraps as stepping does nor is clamped: the index stays at 3.
    for (int outside : {5, 99, -1}) {
        selectSearchResult(state(), outside);
        EXPECT_EQ(state().searchIndex(), 3) << outside;
    }

    search(QStringLiteral("zebra"));
    EXPECT_TRUE(state().searchResults().empty());
    // An empty list has no last match to wrap to, so both directions must leave the index at 0.
    stepSearchResult(state(), +1);
    stepSearchResult(state(), -1);
    EXPECT_EQ(state().searchIndex(), 0) << "with no matches stepping does nothing";
}

TEST_F(SmallSearchTest, TypingQuicklyRunsOneSearchAfterTheLastKeystroke)
{
    // Every search starts by emptying the results: count those.
    int searchesStarted = 0;
    // A finished search that found nothing would also report an empty list and be counted. The
    // final text "foxes" has a match, so its finished result adds nothing to the count.
    QObject::connect(&state(), &AppState::searchResultsChanged, &state(), [&] {
        if (state().searchResults().empty())
            ++searchesStarted;
    });
    QElapsedTimer sinceLastKey;
    for (const QString &typed : {QStringLiteral("f"), QStringLiteral("fo"), QStringLiteral("fox"),
                                 QStringLiteral("foxe"), QStringLiteral("foxes")}) {
        state().setSearchText(typed);
        scheduleSearch(state());
        // The clock restarts with each key, so it ends up measuring from the last one. The 50 ms
        // between keys must stay shorter than kSearchDelayMs, or a search could start in the
        // middle of the typing.
        sinceLastKey.start();
        QTest::qWait(50);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return searchesStarted > 0; }, 2000));
    // The 5 ms of slack allow for a timer that fires slightly early.
    EXPECT_GE(sinceLastKey.elapsed(), kSearchDelayMs - 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isSearching(state()); }, 5000));
    // Waits longer than one more full delay, so that a search still scheduled by an earlier key
    // would have started before the count is read.
    QTest::qWait(kSearchDelayMs + 100);
    EXPECT_EQ(searchesStarted, 1);
    // Only the third page holds "foxes". An earlier text such as "fox" would have left five
    // matches.
    ASSERT_EQ(state().searchResults().size(), 1u);
    EXPECT_EQ(state().searchResults().front().string(), QStringLiteral("foxes"));
}

TEST_F(SmallSearchTest, ClosingClearsTheTextSelectionTheHighlightsAndTheSearchTab)
{
    // Opens the search tab and fills the selection first, so that each value checked after closing
    // has something to be reset from.
    showFind(state());
    search(QStringLiteral("fox"));
    ASSERT_FALSE(canvas().currentSelection().isEmpty());
    closeSearch(state());
    EXPECT_TRUE(canvas().currentSelection().isEmpty());
    EXPECT_TRUE(canvas().highlightedSelections().empty());
    EXPECT_TRUE(state().searchResults().empty());
    EXPECT_TRUE(state().searchText().isEmpty());
    EXPECT_FALSE(state().showSearchBar());
    EXPECT_EQ(state().inspectorTab(), InspectorTab::inspector);
}

TEST_F(SmallSearchTest, FindOpensTheSearchTabAndShowsAHiddenInspector)
{
    state().setShowInspectorPanel(false);
    showFind(state());
    EXPECT_TRUE(state().showSearchBar());
    EXPECT_EQ(state().inspectorTab(), InspectorTab::search);
    EXPECT_TRUE(state().showInspectorPanel());

    // A state with no document open: showFind must leave the bar, the panel and the tab as they
    // were.
    const std::shared_ptr<AppState> empty = AppState::create();
    empty->setShowInspectorPanel(false);
    showFind(*empty);
    EXPECT_FALSE(empty->showSearchBar());
    EXPECT_FALSE(empty->showInspectorPanel());
    EXPECT_EQ(empty->inspectorTab(), InspectorTab::inspector);
}

class ManyMatchesTest : public SearchTest {
protected:
    // 2500 matches: 100 pages of 25 lines, each line "Match p.k".
    ManyMatchesTest()
        : SearchTest(linesPdf(100, 25, [](int p, int k) { return QStringLiteral("Match %1.%2").arg(p).arg(k); }))
    {
    }
};

TEST_F(ManyMatchesTest, KeepsTheFirst2000InDocumentOrder)
{
    search(QStringLiteral("MATCH"));
    std::vector<PdfSelection> expected = window.document()->findString(QStringLiteral("match"), PdfFindOption::CaseInsensitive);
    // The document's own search returns all 2500, so the limit belongs to the search of the state.
    // The expected list is cut to its first 2000 by hand.
    ASSERT_EQ(expected.size(), 2500u);
    expected.resize(2000);
    EXPECT_EQ(matchesOf(state().searchResults()), matchesOf(expected));
    EXPECT_EQ(canvas().highlightedSelections().size(), 2000u);
    // 2000 matches at 25 a page fill 80 pages, so the last one kept is on the page with index 79.
    EXPECT_EQ(*state().searchResults().back().pages().front()->index(), 79);
}

TEST_F(ManyMatchesTest, ASupersededSearchNeverShowsItsMatches)
{
    bool staleShown = false;
    bool secondStarted = false;
    // Results reported before the second search are let through. From then on each match must read
    // "Match 7.1"; an emptied list passes, as the loop has nothing to look at.
    QObject::connect(&state(), &AppState::searchResultsChanged, &state(), [&] {
        if (!secondStarted)
            return;
        for (const PdfSelection &match : state().searchResults())
            staleShown = staleShown || match.string() != QStringLiteral("Match 7.1");
    });
    state().setSearchText(QStringLiteral("match"));
    performSearch(state());
    ASSERT_TRUE(isSearching(state()));
    // Set before the text changes, so that results reported because of the change itself are
    // checked too.
    secondStarted = true;
    // The match is only the searched characters, so a hit inside "Match 7.10" also reads "Match
    // 7.1". "Match 17.1" is not found, since the space must come right before the 7.
    search(QStringLiteral("match 7.1"));
    QTest::qWait(200);
    EXPECT_FALSE(staleShown);
    // "Match 7.1" and "Match 7.10" ... "Match 7.19", all on page 8.
    EXPECT_EQ(state().searchResults().size(), 11u);
}

TEST_F(ManyMatchesTest, ClearingOrANewTextDropsTheSearchUnderWay)
{
    state().setSearchText(QStringLiteral("match"));
    performSearch(state());
    ASSERT_TRUE(isSearching(state()));
    state().clearSearch();
    EXPECT_FALSE(isSearching(state()));
    // Gives the dropped search time to finish, so that matches it delivered late would be seen
    // here.
    QTest::qWait(300);
    EXPECT_TRUE(state().searchResults().empty());
    EXPECT_TRUE(canvas().highlightedSelections().empty());

    state().setSearchText(QStringLiteral("match"));
    performSearch(state());
    // No new search is started: the change of text alone must end the running one.
    state().setSearchText(QStringLiteral("match 9"));
    EXPECT_FALSE(isSearching(state())) << "a new text makes the running search stale";
}

// 60 pages in a page tree of three levels, their objects in the reverse order; page k shows
// the word "mark" k % 7 + 1 times. The search finds pages by number through a table of the
// tree made for each stretch of reading, so it must read the page now at each number, also
// after pages moved (more pages than keep their reading between searches).
constexpr int kTreePages = 60;

// Counts run from 1 to 7 and start again: page 6 has 7 marks and page 7 has 1. Neighbouring pages
// therefore differ, and reading the page next to the right one shows up in the count.
int marksOnPage(int k) { return k % 7 + 1; }

QByteArray nestedTreePdf()
{
    std::map<int, QByteArray> objects;
    // Page 0 is object 159 and page 59 is object 100, so the order of the objects cannot stand in
    // for the order of the pages.
    const auto pageObject = [](int k) { return 100 + (kTreePages - 1 - k); };
    const auto refs = [&](int from, int to) {
        QByteArray out;
        for (int k = from; k < to; ++k)
            out += QByteArray::number(pageObject(k)) + " 0 R ";
        return out;
    };
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    // The pages hang at different depths: 0 to 19 under object 3, page 20 directly under the root,
    // and 21 to 59 under object 5 inside object 4. Each Count covers the pages below its node: 20
    // + 1 + 39 = 60.
    objects[2] = "<< /Type /Pages /Kids [3 0 R " + refs(20, 21) + "4 0 R] /Count 60 >>";
    objects[3] = "<< /Type /Pages /Parent 2 0 R /Kids [" + refs(0, 20) + "] /Count 20 >>";
    objects[4] = "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 39 >>";
    objects[5] = "<< /Type /Pages /Parent 4 0 R /Kids [" + refs(21, kTreePages) + "] /Count 39 >>";
    objects[6] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    for (int k = 0; k < kTreePages; ++k) {
        // Must name the node whose Kids list holds the page, so it changes together with the
        // ranges given to refs above.
        const int parent = k < 20 ? 3 : k == 20 ? 2 : 5;
        const QByteArray content = "BT /F1 12 Tf 72 700 Td (" + QByteArray("mark ").repeated(marksOnPage(k)) + ") Tj ET";
        objects[200 + k] = "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
        objects[pageObject(k)] = "<< /Type /Page /Parent " + QByteArray::number(parent)
            + " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 6 0 R >> >> /Contents "
            + QByteArray::number(200 + k) + " 0 R >>";
    }
    QByteArray pdf = "%PDF-1.7\n";
    const int size = objects.rbegin()->first + 1;
    // An offset of -1 marks a number without an object, such as 0 or 7 to 99. Those numbers still
    // need an entry in the table.
    std::vector<qsizetype> offsets(size_t(size), -1);
    for (const auto &[number, body] : objects) {
        // The offset is the length of the file so far, so it has to be taken before the object is
        // appended.
        offsets[size_t(number)] = pdf.size();
        pdf += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(size) + "\n";
    // Each entry must be exactly 20 bytes, as readers find entry n by its position: ten digits, a
    // space, five digits, a space, the letter, a space and the line feed.
    for (int n = 0; n < size; ++n)
        pdf += offsets[size_t(n)] < 0 ? QByteArray("0000000000 65535 f \n")
                                      : QByteArray::number(offsets[size_t(n)]).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(size) + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref)
        + "\n%%EOF\n";
    return pdf;
}

class NestedTreeSearchTest : public SearchTest {
protected:
    NestedTreeSearchTest() : SearchTest(nestedTreePdf()) {}

    // How many matches each page has, by page number.
    std::vector<int> matchesPerPage()
    {
        std::vector<int> counts(size_t(window.document()->pageCount()), 0);
        for (const Match &match : matchesOf(state().searchResults()))
            if (match.page >= 0 && match.page < int(counts.size()))
                ++counts[size_t(match.page)];
        return counts;
    }
};

TEST_F(NestedTreeSearchTest, ReadsEachPageAtItsNumberAlsoAfterPagesMoved)
{
    ASSERT_EQ(window.document()->pageCount(), kTreePages);
    std::vector<int> expected;
    for (int k = 0; k < kTreePages; ++k)
        expected.push_back(marksOnPage(k));
    search(QStringLiteral("mark"));
    EXPECT_EQ(matchesPerPage(), expected);

    // The last page to the front, and two pages from the two subtrees exchanged.
    ASSERT_TRUE(window.document()->movePage(kTreePages - 1, 0));
    // Mirrors the move in the expected counts: the last entry goes to the front and the others
    // shift back by one, as [1, 2, 3] becomes [3, 1, 2]. Entry 0 is then that of old page 59, 59 %
    // 7 + 1 = 4.
    std::rotate(expected.rbegin(), expected.rbegin() + 1, expected.rend());
    ASSERT_TRUE(window.document()->exchangePage(3, 45));
    std::swap(expected[3], expected[45]);
    search(QStringLiteral("mark"));
    EXPECT_EQ(matchesPerPage(), expected);
}

// As a user would: a 300-page document, a word typed into the search, the pause, then the
// matches stepped through while the canvas follows and draws the highlight.
class LongDocumentSearchTest : public SearchTest {
protected:
    LongDocumentSearchTest() : SearchTest(manyTextPagesPdf(300)) {}
};

TEST_F(LongDocumentSearchTest, StepsThroughMatchesWithThePageFollowingAndTheHighlightDrawn)
{
    state().setSearchText(QStringLiteral("Page 15"));
    scheduleSearch(state());
    // Results must have arrived as well as the search having ended, so that the wait cannot finish
    // before the scheduled search has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().searchResults().empty() && !isSearching(state()); }, 20000));
    drainMainQueue();
    // "Page 15 of 300" and "Page 150 of 300" ... "Page 159 of 300".
    ASSERT_EQ(state().searchResults().size(), 11u);
    // The three passes stand on pages 15, 150 and 151, so the canvas has to follow one long jump
    // and one step to the next page.
    for (int step = 0; step < 3; ++step) {
        const PdfSelection &current = state().searchResults()[size_t(state().searchIndex())];
        const std::shared_ptr<PdfPage> page = current.pages().front();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto visible = canvas().visiblePages();
                return std::find(visible.begin(), visible.end(), page) != visible.end();
            },
            3000))
            << "the canvas scrolls to the page of the match";
        // The highlight is drawn over the match on the canvas.
        ASSERT_TRUE(QTest::qWaitFor([&] { return canvas().pendingRenderCount() == 0; }, 5000));
        // Converted only after the scrolling has settled, because the place of the match in the
        // viewport depends on the scroll position.
        const QRectF box = canvas().convertRectFromPage(current.bounds(*page), *page);
        // A visible page may still show only a part without the match. Its centre must be in the
        // viewport before pixels are sampled there.
        ASSERT_TRUE(canvas().viewport()->rect().contains(box.center().toPoint()));
        const QImage shown = canvas().viewport()->grab().toImage();
        // The box is in logical pixels and the grabbed image in device pixels: at a ratio of 2, x
        // = 100 is read at 200.
        const double ratio = shown.devicePixelRatio();
        // The current match shows the highlight under the selection: tinted, neither the
        // white page nor the black text.
        int tinted = 0;
        // Samples a single row just below the top edge of the box, once per logical pixel across
        // its width.
        for (int x = int(box.left()); x < int(box.right()); ++x) {
            const QColor c = shown.pixelColor(QPoint(int(x * ratio), int(box.top() * ratio + 2)));
            // A pixel counts when it is away from white, too light for the text and too coloured
            // for the grey edges of the letters.
            tinted += !pixelNear(c.rgb(), Qt::white, 30) && c.lightness() > 100 && c.saturation() > 30;
        }
        // More than half of the row must be tinted, so for a box 60 wide at least 31 samples. The
        // rest leaves room for letters that reach into the row.
        EXPECT_GT(tinted, int(box.width() / 2)) << "step " << step;
        stepSearchResult(state(), +1);
        drainMainQueue();
    }
}

} // namespace
