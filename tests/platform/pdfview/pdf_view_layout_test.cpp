// Page placement of the view, worked out by hand for four pages of two shapes:
// A 100 x 200, B 200 x 100, C 100 x 200, D 100 x 200 points, scale 1, gap 8.
#include "platform/pdf/PdfViewLayout.h"
#include "platform/pdf/PdfViewRenderCache.h"

#include <QImage>
#include <gtest/gtest.h>

#include <functional>

using namespace qmd;

namespace {

// Page indexes in the order fourPages() hands over the sizes, so they can index LayoutCase::rects
// and be compared with what pageAt() and pagesIn() return.
constexpr int A = 0, B = 1, C = 2, D = 3;

// Builds the four-page layout and runs update(), so callers can query it at once. `row` counts
// rows, not pages: in two-up, row 1 is C and D. The default 10 x 10 viewport is smaller than any
// of the content, so it neither enlarges the document nor shifts pages; pass a larger one to test
// centring.
PdfViewLayout fourPages(PdfDisplayMode mode, bool book = false, bool breaks = true, int row = 0,
                        QSizeF viewport = QSizeF(10, 10))
{
    PdfViewLayout layout;
    layout.setPageSizes({QSizeF(100, 200), QSizeF(200, 100), QSizeF(100, 200), QSizeF(100, 200)});
    PdfViewLayoutParams params;
    params.mode = mode;
    params.asBook = book;
    params.pageBreaks = breaks;
    params.viewport = viewport;
    params.currentRow = row;
    layout.update(params);
    return layout;
}

// One display setting with its hand-computed result. A rectangle in `rects` is compared only when
// its page is also in `shown`, so in the modes that show one row the entries of the other pages
// are not checked.
struct LayoutCase {
    const char *name;
    PdfDisplayMode mode;
    bool book;
    bool breaks;
    int row;
    QSizeF document;
    std::vector<QRectF> rects;     // A, B, C, D
    std::vector<int> shown;        // pages meeting the whole document view
};

// Continuous: the widest page plus two margins gives 200 + 16 = 216, and the heights plus five
// gaps give 700 + 40 = 740; A is centred at (216 - 100) / 2 = 58. In two-up continuous both
// columns are 200 wide, so the width is 400 + 3 * 8 = 424. The left page is pushed against the
// spine, A at 8 + 200 - 100 = 108, and a shorter page is centred in its row, B at 8 + (200 - 100)
// / 2 = 58. Without page breaks both gaps and margins vanish.
TEST(PdfViewLayout, PlacesPagesForEachDisplayMode)
{
    const std::vector<LayoutCase> cases = {
        {"continuous", PdfDisplayMode::SinglePageContinuous, false, true, 0, QSizeF(216, 740),
         {QRectF(58, 8, 100, 200), QRectF(8, 216, 200, 100), QRectF(58, 324, 100, 200), QRectF(58, 532, 100, 200)},
         {A, B, C, D}},
        {"continuous without page breaks", PdfDisplayMode::SinglePageContinuous, false, false, 0, QSizeF(200, 700),
         {QRectF(50, 0, 100, 200), QRectF(0, 200, 200, 100), QRectF(50, 300, 100, 200), QRectF(50, 500, 100, 200)},
         {A, B, C, D}},
        {"two-up continuous", PdfDisplayMode::TwoUpContinuous, false, true, 0, QSizeF(424, 424),
         {QRectF(108, 8, 100, 200), QRectF(216, 58, 200, 100), QRectF(108, 216, 100, 200), QRectF(216, 216, 100, 200)},
         {A, B, C, D}},
        {"two-up continuous as a book", PdfDisplayMode::TwoUpContinuous, true, true, 0, QSizeF(424, 632),
         {QRectF(216, 8, 100, 200), QRectF(8, 266, 200, 100), QRectF(216, 216, 100, 200), QRectF(108, 424, 100, 200)},
         {A, B, C, D}},
        {"single page showing B", PdfDisplayMode::SinglePage, false, true, 1, QSizeF(216, 116),
         {QRectF(58, 8, 100, 200), QRectF(8, 8, 200, 100), QRectF(58, 8, 100, 200), QRectF(58, 8, 100, 200)},
         {B}},
        {"two-up showing C and D", PdfDisplayMode::TwoUp, false, true, 1, QSizeF(224, 216),
         {QRectF(8, 8, 100, 200), QRectF(116, 58, 200, 100), QRectF(8, 8, 100, 200), QRectF(116, 8, 100, 200)},
         {C, D}},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        const PdfViewLayout layout = fourPages(c.mode, c.book, c.breaks, c.row);
        EXPECT_EQ(layout.documentSize(), c.document);
        for (int page = 0; page < 4; ++page) {
            if (std::find(c.shown.begin(), c.shown.end(), page) != c.shown.end()) {
                EXPECT_EQ(layout.pageRect(page), c.rects[size_t(page)]) << "page " << page;
            }
        }
        // The whole list is compared, so order counts, and in the one-row modes a page of another
        // row must not be reported even though the query covers the full document.
        EXPECT_EQ(layout.pagesIn(QRectF(QPointF(0, 0), layout.documentSize())), c.shown);
    }
}

// Two-up pairs the pages as A B, then C D. As a book the first page stands alone, which gives A,
// then B C, then D: three rows, the last holding a single page.
TEST(PdfViewLayout, RowsFollowTheModeAndBookSetting)
{
    PdfViewLayout twoUp = fourPages(PdfDisplayMode::TwoUp);
    EXPECT_EQ(twoUp.rowCount(), 2);
    EXPECT_EQ(twoUp.rowOfPage(D), 1);
    PdfViewLayout book = fourPages(PdfDisplayMode::TwoUp, true);
    EXPECT_EQ(book.rowCount(), 3);
    EXPECT_EQ(book.rowOfPage(A), 0);
    EXPECT_EQ(book.rowOfPage(C), 1);
    EXPECT_EQ(book.firstPageOfRow(2), D);
    EXPECT_EQ(book.pagesInRow(2), 1);
    // Book display means nothing outside the two-up modes.
    PdfViewLayout single = fourPages(PdfDisplayMode::SinglePageContinuous, true);
    EXPECT_EQ(single.rowCount(), 4);
}

// The content measures 216 x 740, so the document grows to the viewport and the spare room is
// split evenly: 92 to the left and 130 above. A therefore moves from (58, 8) to (150, 138).
TEST(PdfViewLayout, CentresContentSmallerThanTheViewport)
{
    const PdfViewLayout layout = fourPages(PdfDisplayMode::SinglePageContinuous, false, true, 0, QSizeF(400, 1000));
    EXPECT_EQ(layout.documentSize(), QSizeF(400, 1000));
    EXPECT_EQ(layout.pageRect(A), QRectF(150, 138, 100, 200));
}

// Pages that all share one size are laid out without a look at each page; a page changing
// size, coming or going must bring back (or end) the page-by-page layout.
TEST(PdfViewLayout, OneSizeForAllPagesFollowsPageChanges)
{
    // A step changes the layout left by the step before it, so the order of the table matters and
    // `document` is the size after all changes so far.
    struct Step {
        const char *name;
        std::function<void(PdfViewLayout &)> apply;
        QSizeF document;   // continuous, gap 8, scale 1
    };
    // Growing the middle page gives a width of 300 + 16 = 316 and a height of 200 + 400 + 200 + 4
    // * 8 = 832. In the last step the height adds up to 60 + 60.25 + 24 = 144.25 and is expected
    // as 145, so a fraction is rounded up; the small difference also has to count as a second page
    // size.
    const std::vector<Step> steps = {
        {"three equal pages", [](PdfViewLayout &) {}, QSizeF(116, 632)},
        {"the middle page grows", [](PdfViewLayout &l) { l.setPageSize(1, QSizeF(300, 400)); }, QSizeF(316, 832)},
        {"the grown page goes", [](PdfViewLayout &l) { l.removePage(1); }, QSizeF(116, 424)},
        {"a wide page comes", [](PdfViewLayout &l) { l.insertPage(0, QSizeF(500, 100)); }, QSizeF(516, 532)},
        {"all pages replaced by one size", [](PdfViewLayout &l) { l.setPageSizes({QSizeF(50, 60), QSizeF(50, 60)}); },
         QSizeF(66, 144)},
        {"a page a hair taller", [](PdfViewLayout &l) { l.setPageSize(1, QSizeF(50, 60.25)); }, QSizeF(66, 145)},
    };
    PdfViewLayout layout;
    layout.setPageSizes({QSizeF(100, 200), QSizeF(100, 200), QSizeF(100, 200)});
    PdfViewLayoutParams params;
    params.viewport = QSizeF(10, 10);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.apply(layout);
        // Page changes are followed by update() before the size is read, with the same parameters
        // each time, so a different result can come only from the pages.
        layout.update(params);
        EXPECT_EQ(layout.documentSize(), step.document);
    }
}

// A point and the page expected for it in both forms of pageAt(); -1 means no page lies under the
// point.
struct HitCase {
    const char *name;
    PdfDisplayMode mode;
    bool book;
    QPointF point;
    int exact;     // page without `nearest`
    int nearest;   // page with it
};

// In the continuous cases A ends at y = 208 and B starts at 216, so y = 210 is 2 from A and 6 from
// B, while 214 is the reverse. In two-up the spine runs from x = 208 to 216, so 211 goes to A and
// 214 to B. The point (300, 30) is 28 above B but 92 to the right of A, so B wins although A
// shares its height.
TEST(PdfViewLayout, FindsThePageForAPoint)
{
    const std::vector<HitCase> cases = {
        {"inside A", PdfDisplayMode::SinglePageContinuous, false, {108, 100}, A, A},
        {"gap, nearer A", PdfDisplayMode::SinglePageContinuous, false, {108, 210}, -1, A},
        {"gap, nearer B", PdfDisplayMode::SinglePageContinuous, false, {108, 214}, -1, B},
        {"margin left of A", PdfDisplayMode::SinglePageContinuous, false, {5, 100}, -1, A},
        {"below the last page", PdfDisplayMode::SinglePageContinuous, false, {108, 900}, -1, D},
        {"spine, nearer A", PdfDisplayMode::TwoUpContinuous, false, {211, 100}, -1, A},
        {"spine, nearer B", PdfDisplayMode::TwoUpContinuous, false, {214, 100}, -1, B},
        {"above B beside A", PdfDisplayMode::TwoUpContinuous, false, {300, 30}, -1, B},
        {"inside D", PdfDisplayMode::TwoUpContinuous, false, {250, 300}, D, D},
        {"empty left of the cover", PdfDisplayMode::TwoUpContinuous, true, {150, 50}, -1, A},
        {"single page shows only its row", PdfDisplayMode::SinglePage, false, {100, 100}, A, A},
    };
    for (const HitCase &c : cases) {
        SCOPED_TRACE(c.name);
        const PdfViewLayout layout = fourPages(c.mode, c.book);
        EXPECT_EQ(layout.pageAt(c.point, false), c.exact);
        EXPECT_EQ(layout.pageAt(c.point, true), c.nearest);
    }
}

// Margins and gaps keep their size and are taken off before dividing. Continuous: (416 - 16) / 200
// = 2, with the height of 300 ignored. Two-up continuous: (416 - 24) / 400 = 0.98.
TEST(PdfViewLayout, SizeToFitFitsWidthWhenContinuousAndWholeRowOtherwise)
{
    EXPECT_DOUBLE_EQ(fourPages(PdfDisplayMode::SinglePageContinuous).sizeToFitScale(QSizeF(416, 300)), 2.0);
    EXPECT_DOUBLE_EQ(fourPages(PdfDisplayMode::TwoUpContinuous).sizeToFitScale(QSizeF(416, 300)), 0.98);
    // Page A alone: the width allows 4, the height only 1.
    EXPECT_DOUBLE_EQ(fourPages(PdfDisplayMode::SinglePage).sizeToFitScale(QSizeF(416, 216)), 1.0);
    // With no pages there is no width to divide by: the scale falls back to 1, and even a
    // nearest-page search finds nothing.
    PdfViewLayout empty;
    empty.update({});
    EXPECT_DOUBLE_EQ(empty.sizeToFitScale(QSizeF(500, 500)), 1.0);
    EXPECT_EQ(empty.pageAt(QPointF(1, 1), true), -1);
}

// The inserted 300 x 300 page widens the document to 316, so the old A, now index 1, sits at x =
// (316 - 100) / 2 = 108 and y = 8 + 300 + 8 = 316. Removing the page must restore A's first
// position exactly. Each change is followed by update() with the layout's own parameters.
TEST(PdfViewLayout, InsertAndRemoveKeepRowsInStep)
{
    PdfViewLayout layout = fourPages(PdfDisplayMode::SinglePageContinuous);
    layout.insertPage(0, QSizeF(300, 300));
    layout.update(layout.params());
    EXPECT_EQ(layout.pageCount(), 5);
    EXPECT_EQ(layout.pageRect(0).size(), QSizeF(300, 300));
    EXPECT_EQ(layout.pageRect(1), QRectF(108, 316, 100, 200));
    layout.removePage(0);
    layout.update(layout.params());
    EXPECT_EQ(layout.pageRect(A), QRectF(58, 8, 100, 200));
}

// ---------------------------------------------------------------------------------------

QImage bytesImage(int bytes)
{
    // RGB32 takes four bytes a pixel, so a single row of bytes / 4 pixels occupies exactly
    // `bytes`, provided that is a multiple of four.
    return QImage(bytes / 4, 1, QImage::Format_RGB32);
}

// Stand-ins for pages: the cache only compares their addresses.
const PdfPage *fakePage(int n)
{
    // Adding one keeps page 0 from becoming a null pointer. The addresses point at no object, so
    // they must never be dereferenced.
    return reinterpret_cast<const PdfPage *>(quintptr(0x1000 * (n + 1)));
}

// Three pictures of 1000 bytes fill the limit exactly and all stay. The lookup of page 0 counts as
// a use, which leaves page 1 the oldest, so the fourth picture pushes out page 1 and the total
// returns to 3000.
TEST(PdfViewRenderCache, DropsLeastRecentlyUsedPastTheLimit)
{
    PdfViewRenderCache cache(3000);
    cache.insert({fakePage(0), 0, 1, bytesImage(1000)});
    cache.insert({fakePage(1), 0, 1, bytesImage(1000)});
    cache.insert({fakePage(2), 0, 1, bytesImage(1000)});
    ASSERT_NE(cache.find(fakePage(0)), nullptr);   // page 0 is now the most recent
    cache.insert({fakePage(3), 0, 1, bytesImage(1000)});
    EXPECT_EQ(cache.find(fakePage(1)), nullptr);
    EXPECT_NE(cache.find(fakePage(0)), nullptr);
    EXPECT_NE(cache.find(fakePage(3)), nullptr);
    EXPECT_EQ(cache.bytes(), 3000);
}

// A page holds one picture at a time: the old 1000 bytes are subtracted when the new picture
// arrives, giving 4000 rather than 5000.
TEST(PdfViewRenderCache, ANewPictureReplacesThePagesOldOne)
{
    PdfViewRenderCache cache(10000);
    cache.insert({fakePage(0), 0, 1, bytesImage(1000)});
    cache.insert({fakePage(0), 1, 2, bytesImage(4000)});
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.bytes(), 4000);
    EXPECT_EQ(cache.find(fakePage(0))->generation, 1u);
    cache.remove(fakePage(0));
    EXPECT_EQ(cache.bytes(), 0);
}

// The second argument of insert() names pages that may not be dropped, so the total can stand at
// 2000 against a limit of 1500.
TEST(PdfViewRenderCache, SparesPagesOnScreenEvenOverTheLimit)
{
    PdfViewRenderCache cache(1500);
    cache.insert({fakePage(0), 0, 1, bytesImage(1000)});
    cache.insert({fakePage(1), 0, 1, bytesImage(1000)}, {fakePage(0)});
    EXPECT_NE(cache.find(fakePage(0)), nullptr);
    EXPECT_NE(cache.find(fakePage(1)), nullptr);
    // Once page 0 is off screen, the next insertion trims it.
    cache.insert({fakePage(2), 0, 1, bytesImage(500)}, {fakePage(1)});
    EXPECT_EQ(cache.find(fakePage(0)), nullptr);
    EXPECT_EQ(cache.bytes(), 1500);
    // Lowering the limit trims at once, without waiting for an insertion, and page 1 goes too
    // although the last insertion spared it: the list holds for that one call.
    cache.setLimit(0);
    EXPECT_EQ(cache.count(), 0);
}

} // namespace
