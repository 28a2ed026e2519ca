// Going to pages and zooming the window's canvas: the page index and the zoom percentage
// the document keeps, and what the real canvas shows.

#include "workspace/documents/ScriptedWorkspace.h"

#include "platform/ui/Beep.h"
#include "support/EditingWindow.h"
#include "tools/Navigation.h"

#include <QTest>

using namespace qmd;
using namespace qmd::test;

namespace {

// Each test compares two records of the position: the index and percentage the tab keeps, and what
// the real canvas reports. Navigation calls change the tab first and the canvas catches up later,
// so a test calls settle() before it reads shownPage(). Page indexes are zero-based, so the ten
// pages run from 0 to 9.
class NavigationTest : public ::testing::Test {
protected:
    explicit NavigationTest(const QByteArray &pdf = numberedPdf(10)) : window(pdf) {}

    AppState &state() { return *window.state; }
    PDFTabDocument &tab() { return *window.tab; }
    // Asks the canvas, not the tab, so it can disagree with currentPageIndex(). It needs a current
    // page on the canvas, since the pointer is used unchecked.
    int shownPage() const { return *window.canvas().currentPage()->index(); }
    // Gives the canvas the turns it needs to scroll and report.
    static void settle() { drainMainQueue(); }

    // Declared before window, so the scripted answers are in place while the window is built and
    // outlast it.
    ScriptedUi ui;
    EditingWindow window;
};

TEST(ReadWholeNumber, TakesDigitsWithASignBetweenSpacesAndTabsOnly)
{
    // An empty value means the text is refused. Spaces and tabs are trimmed at the ends but a
    // newline is not, and 99999999999 is refused because it does not fit an int.
    const struct {
        const char *text;
        std::optional<int> value;
    } cases[] = {
        {"7", 7},      {" \t7 ", 7},   {"+3", 3},     {"-2", -2},          {"007", 7},
        {"", {}},      {"  ", {}},     {"+", {}},     {"seven", {}},       {"7a", {}},
        {"7 8", {}},   {"0x10", {}},   {"1e3", {}},   {"99999999999", {}}, {" 7\n", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readWholeNumber(QString::fromLatin1(c.text)), c.value) << '"' << c.text << '"';
}

TEST_F(NavigationTest, NextPageStopsOnTheLastPageAndShowsItAgain)
{
    // Index 8 is the ninth of ten pages, so one step forward lands on 9, the last.
    state().goToPage(8);
    nextPage(state());
    EXPECT_EQ(tab().currentPageIndex(), 9);
    settle();
    EXPECT_EQ(shownPage(), 9);

    // Scrolled away by hand, Next Page on the last index brings the last page back.
    window.canvas().goToPage(window.page(2));
    settle();
    // The document's index must still be 9 here. Had it followed the canvas to 2, this call would
    // give 3.
    nextPage(state());
    settle();
    EXPECT_EQ(tab().currentPageIndex(), 9);
    EXPECT_EQ(shownPage(), 9);
}

TEST_F(NavigationTest, GoToPageDialogStartsAtTheCurrentPageAndRefusesNumbersOutsideTheDocument)
{
    state().goToPage(3);
    // What is typed counts from 1 and expectedIndex from 0, so " 7 " leads to 6. A refused entry
    // beeps once and leaves index 3, while Cancel ignores even a valid number and stays silent.
    const struct {
        const char *typed;
        int button;
        int expectedIndex;
        int beeps;
    } cases[] = {
        {" 7 ", 0, 6, 0}, {"0", 0, 3, 1}, {"11", 0, 3, 1}, {"", 0, 3, 1}, {"abc", 0, 3, 1}, {"10", 0, 9, 0},
        {"5", 1, 3, 0},   // Cancel
    };
    for (const auto &c : cases) {
        // Set again for each case because an accepted entry moves the page: "10" leaves index 9
        // behind for the Cancel case.
        state().goToPage(3);
        BeepRecorder beeps;
        AlertResponse answer = pressButton(c.button);
        answer.accessories = {AlertAccessory::textField(QString::fromLatin1(c.typed))};
        ui.alertAnswers = {answer};
        // The list grows with every alert, so it is emptied for the count below to cover this case
        // alone.
        ui.alerts.clear();
        showGoToPageDialog(state());
        ASSERT_EQ(ui.alerts.size(), 1u) << "the dialog is not shown again";
        const AlertRequest &shown = ui.alerts.front();
        EXPECT_EQ(shown.messageText, QStringLiteral("Go to Page"));
        EXPECT_EQ(shown.informativeText, QStringLiteral("Enter a page number from 1 to 10."));
        EXPECT_EQ(shown.buttons, (QStringList{QStringLiteral("Go"), QStringLiteral("Cancel")}));
        ASSERT_EQ(shown.accessories.size(), 1u);
        // The field is filled with the current page counted from 1: index 3 shows as 4.
        EXPECT_EQ(shown.accessories[0].text, QStringLiteral("4"));
        EXPECT_EQ(tab().currentPageIndex(), c.expectedIndex) << c.typed;
        EXPECT_EQ(beeps.count(), c.beeps) << c.typed;
    }
    settle();
    EXPECT_EQ(shownPage(), 3) << "the canvas follows the last jump";
}

TEST_F(NavigationTest, ZoomIsClampedStoredAndAppliedToTheCanvas)
{
    // The limits are 25 and 400 percent. 395 + 10 asks for 405 and is stored as 400, and the limit
    // 25 itself passes unchanged.
    const struct {
        int asked;
        int stored;
    } cases[] = {{10, 25}, {1000, 400}, {395 + 10, 400}, {150, 150}, {25, 25}};
    for (const auto &c : cases) {
        setZoomPercent(state(), c.asked);
        EXPECT_EQ(tab().zoomPercent(), c.stored) << c.asked;
        // Read without settle(), so the scale has to reach the canvas within the call.
        EXPECT_DOUBLE_EQ(window.canvas().scaleFactor(), c.stored / 100.0) << c.asked;
        EXPECT_FALSE(window.canvas().autoScales());
    }
}

TEST_F(NavigationTest, FitPageLetsTheCanvasFitAndStoresItsScale)
{
    // A fixed 300 percent switches automatic scaling off first, so the checks below can pass only
    // if fitPage turns it on and stores a new percentage.
    setZoomPercent(state(), 300);
    fitPage(state());
    settle();
    EXPECT_TRUE(window.canvas().autoScales());
    EXPECT_NEAR(window.canvas().scaleFactor(), window.canvas().scaleFactorForSizeToFit(), 1e-9);
    EXPECT_EQ(tab().zoomPercent(), int(std::lround(window.canvas().scaleFactorForSizeToFit() * 100)));
    EXPECT_NE(tab().zoomPercent(), 300);
}

// Fit Page shows the current page whole, also where the pages scroll on (the plain automatic
// fit of those layouts fills the width and leaves the page's foot outside), at any window shape.
TEST_F(NavigationTest, FitPageShowsTheWholeCurrentPageInEveryLayout)
{
    MarkupPDFView &canvas = window.canvas();
    // Measured before the loop changes layout and window. The closing check compares with it,
    // which relies on the canvas starting as wide as it is in the 700 × 900 window.
    const double widthFit = canvas.scaleFactorForSizeToFit();
    const struct {
        const char *what;
        PdfDisplayMode mode;
        QSize window;
    } cases[] = {
        {"continuous, tall window", PdfDisplayMode::SinglePageContinuous, {700, 900}},
        {"continuous, wide window", PdfDisplayMode::SinglePageContinuous, {1100, 600}},
        {"two-up continuous", PdfDisplayMode::TwoUpContinuous, {900, 500}},
        {"single page", PdfDisplayMode::SinglePage, {700, 600}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        state().setDisplayMode(c.mode);
        window.host->resize(c.window);
        // The new layout and size have to take effect before the jump, and the jump before the
        // fit, hence a settle() after each.
        settle();
        state().goToPage(4);
        settle();
        fitPage(state());
        settle();
        EXPECT_EQ(shownPage(), 4);
        const QRectF shown = canvas.convertRectFromPage(window.page(4)->bounds(canvas.displayBox()), *window.page(4));
        // Half a pixel of slack on each side absorbs rounding in the conversion from page to view.
        const QRectF view = QRectF(canvas.viewport()->rect()).adjusted(-0.5, -0.5, 0.5, 0.5);
        EXPECT_TRUE(view.contains(shown)) << "page at " << shown.x() << "," << shown.y() << " " << shown.width()
                                          << "x" << shown.height() << " in " << view.width() << "x" << view.height();
        // Whole, yet no smaller than it must be: one side meets the view's.
        EXPECT_GT(std::max(shown.width() / view.width(), shown.height() / view.height()), 0.9);
        EXPECT_EQ(tab().zoomPercent(), int(std::lround(canvas.scaleFactor() * 100)));
    }
    // A tall continuous window still opens a document fitted to its width.
    state().setDisplayMode(PdfDisplayMode::SinglePageContinuous);
    window.host->resize(700, 900);
    settle();
    // fitPage leaves automatic scaling on, so it is switched off and on again to ask for the plain
    // fit afresh.
    canvas.setAutoScales(false);
    canvas.setAutoScales(true);
    settle();
    EXPECT_NEAR(canvas.scaleFactor(), widthFit, 1e-9);
}

class FitWidthTest : public NavigationTest {
protected:
    // The second page has the same stored size but is turned by 90 degrees, so it shows 792 wide.
    FitWidthTest() : NavigationTest(textPdf({PageSpec{}, PageSpec{612, 792, 90, 0, 0, 0, 0, {}}})) {}
    void SetUp() override
    {
        window.host->resize(1052, 900);
        settle();
        // The expected percentages are worked out for this width: 1052 less 40 leaves the 1012
        // they divide. At another width they would mean nothing, so the test stops here.
        ASSERT_EQ(window.canvas().width(), 1052);
    }
};

TEST_F(FitWidthTest, FillsTheCanvasWithOnePageOrTwoSideBySide)
{
    fitWidth(state());
    EXPECT_EQ(tab().zoomPercent(), 165) << "floor(1012 / 612 × 100)";
    state().setDisplayMode(PdfDisplayMode::TwoUp);
    fitWidth(state());
    // The current page counts twice: 1012 / (2 × 612) × 100 is 82.7, cut to 82. Adding the turned
    // neighbour's 792 instead would give 72.
    EXPECT_EQ(tab().zoomPercent(), 82);
    state().setDisplayMode(PdfDisplayMode::TwoUpContinuous);
    fitWidth(state());
    EXPECT_EQ(tab().zoomPercent(), 82);
}

TEST_F(FitWidthTest, ARotatedPageIsAsWideAsItIsHighUnrotated)
{
    window.canvas().goToPage(window.page(1));
    settle();
    // Page 0 would give 165, so the canvas has to be on the turned page before the fit.
    ASSERT_EQ(shownPage(), 1);
    fitWidth(state());
    // The exact value is 127.8. Rounding to the nearest, as fitPage does, would give 128 and make
    // the page wider than the 1012 available.
    EXPECT_EQ(tab().zoomPercent(), 127) << "floor(1012 / 792 × 100)";
}

TEST(NavigationWithoutDocument, DoesNothing)
{
    ScriptedUi ui;
    // A fresh state has no tab, so each call below must return without using one. The empty alert
    // list also shows that the page dialog did not open.
    const std::shared_ptr<AppState> state = AppState::create();
    nextPage(*state);
    showGoToPageDialog(*state);
    setZoomPercent(*state, 200);
    fitPage(*state);
    fitWidth(*state);
    EXPECT_TRUE(ui.alerts.empty());
}

} // namespace
