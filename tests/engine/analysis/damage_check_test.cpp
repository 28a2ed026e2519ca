// The render-difference damage check: comparison sizes, the exact channel thresholds and
// block shares on synthetic bitmaps, and whole pages compared without their annotations.

#include "AnalysisTestSupport.h"

#include "support/EngineFixtures.h"
#include "support/FixturePdfs.h"

#include "engine/RenderDifference.h"
#include "platform/pdf/PdfAnnotation.h"

namespace qmd {
namespace {

using RenderDifference::Grid;
using test::openPage;

// A white bitmap of the grid's size.
QByteArray whiteBytes(const Grid &grid)
{
    // Four bytes per pixel, all 255, so the fourth byte starts opaque as well. The cast widens the
    // product before it is multiplied out.
    return QByteArray(qsizetype(grid.width) * grid.height * 4, char(255));
}

// Lowers the red byte of n pixels by `by`, walking the pixel box of `rect` row by row.
void changePixels(QByteArray &bytes, const Grid &grid, const Rect &rect, int n, int by)
{
    // Going through pixelRange puts the changes in the very pixels the measures look up for the
    // same rectangle, so expected shares can be counted exactly.
    const RenderDifference::PixelRange r = RenderDifference::pixelRange(grid, rect);
    // Stops at n pixels or at the end of the box, whichever comes first: a box smaller than n
    // gives fewer changes without any error, so callers must pick n to fit.
    int done = 0;
    for (int row = int(r.firstRow); row <= int(r.lastRow) && done < n; ++row) {
        // Both ends of the range are inclusive, hence <=. The row is widened to qsizetype before
        // the index is multiplied out, and offset 0 of each pixel is the byte lowered.
        for (int column = int(r.firstColumn); column <= int(r.lastColumn) && done < n; ++column, ++done)
            bytes[(qsizetype(row) * grid.width + column) * 4] = char(255 - by);
    }
}

// 100 × 100 points compared at 200 × 200 pixels (2 pixels per point).
Grid squareGrid() { return *RenderDifference::wordTestGrid(Rect(0, 0, 100, 100)); }

TEST(DamageCheck, ComparisonSizesFollowTheOldCropBox)
{
    struct Case {
        const char *name;
        Rect box;
        int fractionWidth, fractionHeight, wordWidth, wordHeight;
    };
    // The expected sizes follow from one scale per box, rounded up. Letter: 360 / 792 gives a
    // width of 278.2, so 279, and 1200 / 792 gives 927.3, so 928. A 100-point box would need more
    // than scale 2 to reach 360, so it stops at 200. At scale 2 the 3 x 2 box would be 6 x 4,
    // which is raised to 8 x 8.
    const Case cases[] = {
        {"US Letter", Rect(0, 0, 612, 792), 279, 360, 928, 1200},
        {"100 x 100 at the scale limit 2", Rect(0, 0, 100, 100), 200, 200, 200, 200},
        {"3 x 2 raised to 8 pixels", Rect(10, 10, 3, 2), 8, 8, 8, 8},
        {"crop box off the origin", Rect(36, 36, 540, 720), 270, 360, 900, 1200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Grid> fraction = RenderDifference::fractionGrid(c.box);
        const std::optional<Grid> word = RenderDifference::wordTestGrid(c.box);
        ASSERT_TRUE(fraction && word);
        EXPECT_EQ(fraction->width, c.fractionWidth);
        EXPECT_EQ(fraction->height, c.fractionHeight);
        EXPECT_EQ(word->width, c.wordWidth);
        EXPECT_EQ(word->height, c.wordHeight);
    }
    // A box with a side of only 1 point yields no grid at all, rather than one raised to 8 pixels;
    // callers must test the optional before using it.
    EXPECT_FALSE(RenderDifference::fractionGrid(Rect(0, 0, 1, 100)));
    EXPECT_FALSE(RenderDifference::wordTestGrid(Rect(0, 0, 100, 1)));
}

TEST(DamageCheck, RectanglesMapToInclusivePixelRangesFromTheTop)
{
    const Grid grid = squareGrid();
    // Page y grows upwards while rows count down from the top, so the rectangle's upper edge (25.3
    // points, 50.6 pixels) gives the first row and its lower edge (20.3 points, 40.6 pixels) the
    // last.
    const RenderDifference::PixelRange r = RenderDifference::pixelRange(grid, Rect(10.2, 20.3, 4.5, 5));
    EXPECT_EQ(r.firstColumn, 20);       // floor(20.4)
    EXPECT_EQ(r.lastColumn, 30);        // ceil(29.4)
    EXPECT_EQ(r.firstRow, 200 - 51);    // 200 − ceil(50.6)
    EXPECT_EQ(r.lastRow, 200 - 40);     // 200 − floor(40.6)
}

TEST(DamageCheck, ChangedFractionCountsDifferencesOf49OrMoreOutsideIgnoredAreas)
{
    const Grid grid = *RenderDifference::fractionGrid(Rect(0, 0, 100, 100));
    ASSERT_EQ(grid.width * grid.height, 40000);
    struct Case {
        const char *name;
        int changed;
        int by;
        QList<Rect> ignored;
        double fraction;
    };
    const Rect area(10, 10, 20, 20); // 41 × 41 pixels
    // Ignored pixels leave the denominator as well as the count: an unrelated 41 × 41 area turns
    // 400 / 40000 into 400 / 38319. With everything ignored nothing is left to divide by, and the
    // result is 0. Areas are clipped to the page: x from -50 to 5 covers columns 0…10, which is 11
    // columns by 200 rows.
    const Case cases[] = {
        {"identical", 0, 0, {}, 0},
        {"difference 48", 100, 48, {}, 0},
        {"difference 49", 100, 49, {}, 100.0 / 40000},
        {"difference 255", 400, 255, {}, 400.0 / 40000},
        {"changes inside the ignored area", 400, 255, {area}, 0},
        {"ignored area elsewhere", 400, 255, {Rect(60, 60, 20, 20)}, 400.0 / (40000 - 41 * 41)},
        {"everything ignored", 400, 255, {Rect(-10, -10, 200, 200)}, 0},
        {"ignored areas past the edges", 400, 255, {Rect(-50, -50, 55, 200)}, 400.0 / (40000 - 11 * 200)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = whiteBytes(grid);
        // The two arrays share their data until changePixels writes to the copy, which then
        // detaches; the white original stays as it was.
        QByteArray after = before;
        changePixels(after, grid, area, c.changed, c.by);
        EXPECT_DOUBLE_EQ(RenderDifference::changedFraction(before, after, grid, c.ignored), c.fraction);
    }
}

TEST(DamageCheck, OnlyColourChannelsCount)
{
    const Grid grid = squareGrid();
    const QByteArray before = whiteBytes(grid);
    QByteArray after = before;
    // Starting at 3 in steps of 4 touches only the fourth byte of each pixel, and changes it by
    // the full 255, so a measure that read it would report every pixel.
    for (qsizetype i = 3; i < after.size(); i += 4)
        after[i] = 0;
    EXPECT_EQ(RenderDifference::changedFraction(before, after, grid, {}), 0);
    EXPECT_FALSE(RenderDifference::damagesText(before, after, grid, {}, {Rect(10, 10, 20, 20)}));
    // The largest of the three channels decides: green 70 off, red and blue untouched.
    after = before;
    // Offset 1 is green. An average over the three channels would be about 23 and miss the limit
    // of 49, while the maximum, 70, passes it.
    after[(50 * qsizetype(grid.width) + 50) * 4 + 1] = char(255 - 70);
    EXPECT_DOUBLE_EQ(RenderDifference::changedFraction(before, after, grid, {}), 1.0 / (200 * 200));
}

TEST(DamageCheck, ABlockIsDamagedFrom30PercentOfPixelsChangedByMoreThan60)
{
    const Grid grid = squareGrid();
    // (10, 10, 4.5, 4.5) maps to columns 20…29 and rows 171…180: 100 pixels.
    const Rect block(10, 10, 4.5, 4.5);
    // 4 × 5 = 20 pixels (below 24) and 4 × 6 = 24 pixels.
    const Rect tiny(10, 10, 1.5, 2);
    // The top edge at 12.5 points is pixel 25, so the rows run from 175 to 180, six in all; with
    // columns 20…23 that makes 24 pixels, the smallest block examined.
    const Rect smallest(10, 10, 1.5, 2.5);
    struct Case {
        const char *name;
        Rect changedArea;
        int changed;
        int by;
        QList<Rect> edited;
        QList<Rect> references;
        bool damaged;
    };
    // The share limit is inclusive (30 of 100 pixels) but the channel limit is not: 60 does not
    // count, 61 does. Overlapping an edited rectangle excuses the whole reference, not just the
    // shared pixels. Touching does not: an edit starting at x = 14.5, where the block ends, still
    // leaves it damaged, although both pixel ranges include column 29.
    const Case cases[] = {
        {"30 % by 61", block, 30, 61, {}, {block}, true},
        {"29 % by 61", block, 29, 61, {}, {block}, false},
        {"30 % by exactly 60", block, 30, 60, {}, {block}, false},
        {"all changed, no references", block, 100, 255, {}, {}, false},
        {"all changed, overlapping an edited rectangle", block, 100, 255, {Rect(12, 12, 30, 30)}, {block}, false},
        {"all changed, touching an edited rectangle on an edge", block, 100, 255, {Rect(14.5, 10, 30, 30)}, {block}, true},
        {"20 pixels never examined", tiny, 20, 255, {}, {tiny}, false},
        {"24 pixels examined", smallest, 24, 255, {}, {smallest}, true},
        {"one of several damaged", block, 40, 255, {}, {Rect(60, 60, 10, 10), block}, true},
        {"outside the page", block, 100, 255, {}, {Rect(200, 200, 10, 10)}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = whiteBytes(grid);
        QByteArray after = before;
        changePixels(after, grid, c.changedArea, c.changed, c.by);
        EXPECT_EQ(RenderDifference::damagesText(before, after, grid, c.edited, c.references), c.damaged);
    }
}

TEST(DamageCheck, Only400ReferenceRectanglesAreExamined)
{
    const Grid grid = squareGrid();
    const Rect damagedBlock(10, 10, 4.5, 4.5);
    const QByteArray before = whiteBytes(grid);
    QByteArray after = before;
    changePixels(after, grid, damagedBlock, 100, 255);
    // These references lie on pixels that are white in both bitmaps, so only damagedBlock can turn
    // the result true. The limit goes by list position: the same block counts at index 399 and is
    // passed over at index 400.
    QList<Rect> references(399, Rect(60, 60, 10, 10));
    references.append(damagedBlock); // the 400th
    EXPECT_TRUE(RenderDifference::damagesText(before, after, grid, {}, references));
    references.insert(0, Rect(60, 60, 10, 10)); // now the 401st
    EXPECT_FALSE(RenderDifference::damagesText(before, after, grid, {}, references));
}

TEST(DamageCheck, RendersOfPagesCompareTheirContentOnly)
{
    const test::OpenedPage page = openPage(test::annotatedPdf());
    // Opened as a second document from the same bytes, so removing annotations here leaves the
    // first page's annotations in place.
    const test::OpenedPage same = openPage(test::annotatedPdf());
    ASSERT_TRUE(page && same);
    // The copy loses all its annotations: neither measure notices.
    for (const std::shared_ptr<PdfAnnotation> &annotation : same.page->annotations())
        same.page->removeAnnotation(annotation);
    ASSERT_TRUE(same.page->annotations().empty());
    const QList<Rect> words = {Rect(72, 716, 130, 14), Rect(72, 686, 160, 14), Rect(72, 201, 125, 14)};
    EXPECT_EQ(changedPixelFraction(*page.page, *same.page, {}), 0);
    EXPECT_FALSE(rewriteDamagesText(*page.page, *same.page, {}, words));
    // Comparing leaves the page itself alone: its annotations are skipped while drawing, not
    // detached from it.
    EXPECT_EQ(page.page->annotations().size(), 7u);

    // The bytes come tightly packed, 4 per pixel with no row padding, which is what indexing by
    // row * width + column relies on. A zero width gives an empty optional.
    const std::optional<QByteArray> bytes = renderPageBytes(*page.page, 279, 360);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 279 * 360 * 4);
    EXPECT_FALSE(renderPageBytes(*page.page, 0, 360));
}

// The page content at width × height as drawn afresh, outside the measures' kept pictures.
QByteArray freshRender(const PdfPage &page, int width, int height)
{
    // These options have to match how renderPageBytes draws, since the results are compared byte
    // for byte: no annotations, page rotation not applied, white behind the content.
    PdfRenderOptions options = PdfRenderOptions::atPixelSize(QSize(width, height));
    options.withAnnotations = false;
    options.applyRotation = false;
    options.background = Qt::white;
    const QImage image = page.render(options);
    // The constructor copies the pixels, which is needed because the image is destroyed on return.
    return QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
}

// The measures keep the pictures they draw; a kept picture never stands for what a page no
// longer shows, and one carried to a page whose crop box differs is not taken.
TEST(DamageCheck, KeptPicturesFollowWhatThePageShows)
{
    // The two pages share the line at y = 700 and differ only in the one at y = 600, so a crop
    // starting at y = 650 hides the whole difference.
    const QByteArray original = test::enginePdf({test::showText("F1", 12, 72, 700, QStringLiteral("Keep this line")) +
                                                 test::showText("F1", 12, 72, 600, QStringLiteral("Edit this line"))});
    const QByteArray edited = test::enginePdf({test::showText("F1", 12, 72, 700, QStringLiteral("Keep this line")) +
                                               test::showText("F1", 12, 72, 600, QStringLiteral("Changed words"))});
    const test::OpenedPage before = openPage(original);
    const test::OpenedPage after = openPage(edited);
    ASSERT_TRUE(before && after);
    // Besides giving the reference bytes, this first call leaves a picture at 200 × 260 that the
    // later calls at the same size could wrongly reuse.
    const std::optional<QByteArray> whole = renderPageBytes(*before.page, 200, 260);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, freshRender(*before.page, 200, 260));
    const double fraction = changedPixelFraction(*before.page, *after.page, {});
    ASSERT_GT(fraction, 0);

    // The same page object cut to its top, above the edited line: drawn again at the same size.
    before.page->setBounds(PdfDisplayBox::Crop, Rect(0, 650, 612, 142));
    // Page object and pixel size are unchanged, so only the crop box can tell the kept picture is
    // out of date. The new bytes must differ from the old ones and equal a fresh drawing.
    const std::optional<QByteArray> cut = renderPageBytes(*before.page, 200, 260);
    ASSERT_TRUE(cut);
    EXPECT_NE(*cut, *whole);
    EXPECT_EQ(*cut, freshRender(*before.page, 200, 260));
    // The edited line is outside the cut page: nothing to tell them apart there.
    after.page->setBounds(PdfDisplayBox::Crop, Rect(0, 650, 612, 142));
    EXPECT_EQ(changedPixelFraction(*before.page, *after.page, {}), 0);

    // Back to the whole page; the edited page's pictures carried to a page of another crop
    // box are not taken for it.
    before.page->setBounds(PdfDisplayBox::Crop, Rect(0, 0, 612, 792));
    after.page->setBounds(PdfDisplayBox::Crop, Rect(0, 0, 612, 792));
    // Exact equality is meant: the same pixels give the same count and the same quotient. A
    // picture left over from the cut page would change it.
    EXPECT_EQ(changedPixelFraction(*before.page, *after.page, {}), fraction);
    const test::OpenedPage other = openPage(original);
    ASSERT_TRUE(other);
    other.page->setBounds(PdfDisplayBox::Crop, Rect(0, 0, 600, 792));
    // Drawn first so that there is a picture of this size to carry over. It shows the edited words
    // on a 612-point width, so if the 600-point page took it, the comparison with a fresh drawing
    // would fail.
    ASSERT_TRUE(renderPageBytes(*after.page, 200, 260));
    carryRenders(*after.page, *other.page);
    EXPECT_EQ(*renderPageBytes(*other.page, 200, 260), freshRender(*other.page, 200, 260));
}

TEST(DamageCheck, AChangedWordIsDamageUnlessItWasEdited)
{
    const QByteArray original = test::enginePdf({test::showText("F1", 12, 72, 700, QStringLiteral("Keep this line")) +
                                                 test::showText("F1", 12, 72, 600, QStringLiteral("Edit this line"))});
    const QByteArray edited = test::enginePdf({test::showText("F1", 12, 72, 700, QStringLiteral("Keep this line")) +
                                               test::showText("F1", 12, 72, 600, QStringLiteral("Changed words"))});
    // The line that should have stayed is shifted 18 points right and 3 up, in addition to the
    // edit below it.
    const QByteArray moved = test::enginePdf({test::showText("F1", 12, 90, 703, QStringLiteral("Keep this line")) +
                                              test::showText("F1", 12, 72, 600, QStringLiteral("Changed words"))});
    const test::OpenedPage before = openPage(original);
    const test::OpenedPage after = openPage(edited);
    const test::OpenedPage damaged = openPage(moved);
    ASSERT_TRUE(before && after && damaged);
    const Rect keep(72, 697, 80, 12);
    const Rect edit(72, 597, 80, 12);

    EXPECT_EQ(changedPixelFraction(*before.page, *before.page, {}), 0);
    EXPECT_FALSE(rewriteDamagesText(*before.page, *before.page, {}, {keep, edit}));
    EXPECT_GT(changedPixelFraction(*before.page, *after.page, {}), 0);
    // The negative inset widens the ignored area by 4 points on each side. The result is 0 only if
    // no pixel outside it differs by 49 or more, so glyph edges just past the rectangle must be
    // covered too.
    EXPECT_EQ(changedPixelFraction(*before.page, *after.page, {edit.insetBy(-4, -4)}), 0);
    // The same two pages give opposite answers depending on the edited list: with edit in it the
    // changed word is excused and keep is unchanged; without it the changed word counts as damage.
    EXPECT_FALSE(rewriteDamagesText(*before.page, *after.page, {edit}, {keep, edit}));
    EXPECT_TRUE(rewriteDamagesText(*before.page, *after.page, {}, {keep, edit}));
    // Excusing edit does not excuse the rest: the shifted line still changes enough of keep to be
    // reported.
    EXPECT_TRUE(rewriteDamagesText(*before.page, *damaged.page, {edit}, {keep, edit}));
}

} // namespace
} // namespace qmd
