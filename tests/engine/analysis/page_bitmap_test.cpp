// Page bitmaps: their size for a wanted longer side, the mapping from page points to pixels,
// reading colours with the premultiplication undone, and sampling paper and ink colours.

#include "AnalysisTestSupport.h"

#include "support/AnalysisFixtures.h"
#include "support/EngineFixtures.h"
#include "support/FixturePdfs.h"

#include "engine/PageBitmap.h"

#include <QPainter>

#include <cmath>

namespace qmd {
namespace {

using test::openPage;

QByteArray pageWithBoxes(const QByteArray &mediaBox, const QByteArray &cropBox = {}, const QByteArray &content = {})
{
    test::PlacementPage page;
    page.mediaBox = mediaBox;
    page.cropBox = cropBox;
    page.content = content;
    return test::placementPdf(page);
}

// A bitmap of `image` showing the box (0, 0, width, height) at one pixel per point.
std::shared_ptr<PageBitmap> bitmapOf(const QImage &image)
{
    return PageBitmap::fromImage(image, Rect(0, 0, image.width(), image.height()), 1);
}

// Fills a page-space rectangle of a one-pixel-per-point image.
void fillPageRect(QImage &image, const Rect &r, const QColor &color)
{
    QPainter painter(&image);
    painter.fillRect(QRectF(r.minX(), image.height() - r.maxY(), r.width(), r.height()), color);
}

TEST(PageBitmap, SizeFollowsTheLongerSideAndNeverMoreThanThreeTimes)
{
    struct Case {
        const char *name;
        QByteArray mediaBox;
        double maxSide;
        bool made;
        int width, height;
        double scale;
    };
    const Case cases[] = {
        {"1 point wide", "[0 0 1 50]", 2400, false, 0, 0, 0},
        {"1 point high", "[0 0 50 1]", 2400, false, 0, 0, 0},
        {"1.01 points wide", "[0 0 1.01 50]", 2400, true, 4, 150, 3},
        {"100 x 50 capped at 3", "[0 0 100 50]", 2400, true, 300, 150, 3},
        {"letter capped at 3", "[0 0 612 792]", 2400, true, 1836, 2376, 3},
        {"A4 by its height", "[0 0 595 842]", 2400, true, 1696, 2400, 2400.0 / 842},
        {"letter for colour sampling", "[0 0 612 792]", 2000, true, 1546, 2000, 2000.0 / 792},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const test::OpenedPage opened = openPage(pageWithBoxes(c.mediaBox));
        ASSERT_TRUE(opened);
        const std::shared_ptr<PageBitmap> bitmap = PageBitmap::make(*opened.page, c.maxSide);
        ASSERT_EQ(bool(bitmap), c.made);
        if (!bitmap)
            continue;
        EXPECT_EQ(bitmap->width(), c.width);
        EXPECT_EQ(bitmap->height(), c.height);
        EXPECT_DOUBLE_EQ(bitmap->scale(), c.scale);
        EXPECT_EQ(bitmap->image().size(), QSize(c.width, c.height));
    }
}

TEST(PageBitmap, ShowsTheCropBoxAsStoredWithPagePointsOnTheirPixels)
{
    // A blue square at (300, 400)-(340, 440) inside a crop box that starts at (250, 350); the
    // page is turned a quarter for display, which the bitmap ignores.
    test::PlacementPage spec;
    spec.cropBox = "[250 350 450 550]";
    spec.rotation = 90;
    spec.content = "0 0 1 rg 300 400 40 40 re f";
    const test::OpenedPage opened = openPage(test::placementPdf(spec));
    ASSERT_TRUE(opened);
    const std::shared_ptr<PageBitmap> bitmap = PageBitmap::make(*opened.page, 400);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->box(), Rect(250, 350, 200, 200));
    EXPECT_EQ(bitmap->width(), 400);
    EXPECT_EQ(bitmap->height(), 400);
    const std::optional<PageBitmap::Color> inside = bitmap->pixel({320, 420});
    ASSERT_TRUE(inside);
    EXPECT_NEAR(inside->blue, 1, 0.01);
    EXPECT_NEAR(inside->red, 0, 0.01);
    for (const Point paper : {Point{296, 420}, Point{344, 420}, Point{320, 396}, Point{320, 444}}) {
        const std::optional<PageBitmap::Color> white = bitmap->pixel(paper);
        ASSERT_TRUE(white);
        EXPECT_EQ(*white, (PageBitmap::Color{1, 1, 1})) << paper.x << ", " << paper.y;
    }
    EXPECT_FALSE(bitmap->pixel({249, 420}));
    EXPECT_FALSE(bitmap->pixel({320, 551}));
}

TEST(PageBitmap, PixelMappingAndPremultipliedColours)
{
    QImage image(10, 10, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    image.setPixelColor(0, 9, QColor(0, 0, 255));         // bottom-left pixel: blue
    image.setPixelColor(9, 0, QColor(0, 255, 0));         // top-right pixel: green
    // Half-transparent pure red, stored premultiplied.
    image.setPixelColor(5, 5, QColor(255, 0, 0, 128));
    const std::shared_ptr<PageBitmap> bitmap = PageBitmap::fromImage(image, Rect(100, 200, 5, 5), 2);
    ASSERT_TRUE(bitmap);

    struct Case {
        const char *name;
        Point point;
        std::optional<PageBitmap::Color> color;
    };
    const Case cases[] = {
        {"bottom-left corner: first column of the last row", {100, 200}, PageBitmap::Color{0, 0, 1}},
        {"just under the top-right corner", {104.9, 204.9}, PageBitmap::Color{0, 1, 0}},
        {"top edge maps to row -1", {100, 205}, std::nullopt},
        {"right edge maps past the last column", {105, 200}, std::nullopt},
        {"left of the box", {99, 202}, std::nullopt},
        {"less than a pixel left truncates to column 0", {99.8, 200}, PageBitmap::Color{0, 0, 1}},
        {"fully transparent reads as white", {101, 201}, PageBitmap::Color{1, 1, 1}},
        {"half-transparent red reads as pure red", {102.6, 202.1}, PageBitmap::Color{1, 0, 0}},
        {"not finite", {std::nan(""), 202}, std::nullopt},
        {"infinite", {HUGE_VAL, 202}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bitmap->pixel(c.point), c.color);
    }
}

TEST(PageBitmap, BackgroundIsTheMedianOfARingAroundTheRectangle)
{
    // Grey bands lie exactly where the ring of each rectangle runs: 2.5 points out for a
    // 4-point-high rectangle (0.35 × 4 = 1.4 is raised to 2.5), 10 points out for a 40-point
    // one (14 is capped at 10). Everything else is white, so only the right margin reads grey.
    QImage image(300, 300, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    const Rect small(50, 50, 100, 4);
    const Rect large(50, 150, 100, 40);
    fillPageRect(image, small.insetBy(-3, -3), QColor(128, 128, 128));
    fillPageRect(image, small.insetBy(-2, -2), Qt::white);
    fillPageRect(image, large.insetBy(-11, -11), QColor(64, 128, 192));
    fillPageRect(image, large.insetBy(-9, -9), Qt::white);
    const std::shared_ptr<PageBitmap> bitmap = bitmapOf(image);
    ASSERT_TRUE(bitmap);

    const QColor smallPaper = bitmap->backgroundColor(small);
    EXPECT_EQ(smallPaper.toRgb(), QColor(128, 128, 128));
    const QColor largePaper = bitmap->backgroundColor(large);
    EXPECT_EQ(largePaper.toRgb(), QColor(64, 128, 192));
    EXPECT_EQ(largePaper.alphaF(), 1);

    // The whole ring outside the page reads no pixel: white.
    EXPECT_EQ(bitmap->backgroundColor(Rect(1000, 1000, 20, 10)).toRgb(), QColor(Qt::white));
}

TEST(PageBitmap, BackgroundTakesEachChannelsOwnMedian)
{
    // Left half of the ring red-ish, right half blue-ish: each channel's median comes from its
    // own sorted values, so the result can be a colour no sample had.
    QImage image(100, 100, QImage::Format_RGBA8888_Premultiplied);
    image.fill(QColor(200, 0, 0));
    fillPageRect(image, Rect(50, 0, 50, 100), QColor(0, 0, 200));
    fillPageRect(image, Rect(0, 0, 100, 10), QColor(0, 200, 0));
    const std::shared_ptr<PageBitmap> bitmap = bitmapOf(image);
    ASSERT_TRUE(bitmap);
    // Ring (17.5, 37.5)-(82.5, 62.5): 24 samples; 12 on the left half, 12 on the right (the
    // centre column x = 50 reads blue). Upper middle of 12 reds of 200 and 12 zeros: 200.
    const QColor paper = bitmap->backgroundColor(Rect(20, 40, 60, 20));
    EXPECT_EQ(paper.toRgb(), QColor(200, 0, 200));
}

TEST(PageBitmap, InkIsTheFarthestThirtiethOfTheSamples)
{
    QImage image(100, 100, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    // In a 20 × 20 point rectangle at 1 pixel per point the step is 1 point: 21 × 21 = 441
    // samples, 14 kept. Two red pixels and twelve dark-green ones are the farthest 14.
    const Rect area(10, 10, 20, 20);
    image.setPixelColor(12, 80, QColor(255, 0, 0));
    image.setPixelColor(14, 80, QColor(255, 0, 0));
    for (int i = 0; i < 12; ++i)
        image.setPixelColor(15 + i, 75, QColor(0, 90, 0));
    // A faint mark farther out does not count.
    image.setPixelColor(20, 79, QColor(250, 250, 250));
    const std::shared_ptr<PageBitmap> bitmap = bitmapOf(image);
    ASSERT_TRUE(bitmap);
    const QColor ink = bitmap->inkColor(area, Qt::white);
    EXPECT_NEAR(ink.redF(), 2 * 1.0 / 14, 0.002);
    EXPECT_NEAR(ink.greenF(), 12 * (90 / 255.0) / 14, 0.002);
    EXPECT_NEAR(ink.blueF(), 0, 0.002);

    // Blank paper, paper that barely differs, an area off the page, an invalid background.
    EXPECT_EQ(bitmap->inkColor(Rect(50, 50, 20, 20), Qt::white).toRgb(), QColor(Qt::black));
    EXPECT_EQ(bitmap->inkColor(Rect(50, 50, 20, 20), QColor(235, 235, 255)).toRgb(), QColor(Qt::black));
    EXPECT_EQ(bitmap->inkColor(Rect(500, 500, 20, 20), Qt::white).toRgb(), QColor(Qt::black));
    EXPECT_EQ(bitmap->inkColor(area, QColor()).toRgb(), QColor(Qt::black));
    // Huge or non-finite rectangles are answered without walking them.
    // A huge rectangle reads the page's 10 000 grid points and keeps the farthest 333: the
    // marks and 318 white samples.
    const QColor whole = bitmap->inkColor(Rect(-1e12, -1e12, 2e12, 2e12), Qt::white);
    EXPECT_NEAR(whole.redF(), (2 + 250 / 255.0 + 318) / 333, 0.002);
    EXPECT_NEAR(whole.greenF(), (12 * 90 / 255.0 + 250 / 255.0 + 318) / 333, 0.002);
    EXPECT_EQ(bitmap->inkColor(Rect(0, 0, HUGE_VAL, 10), Qt::white).toRgb(), QColor(Qt::black));
}

TEST(PageBitmap, RedTextOnWhiteGivesItsRedAndThePaperWhite)
{
    const test::OpenedPage opened =
        openPage(test::enginePdf({"0.8 0.1 0.1 rg BT /F2 40 Tf 72 600 Td (Red ink) Tj ET"}));
    ASSERT_TRUE(opened);
    const std::shared_ptr<PageBitmap> bitmap = PageBitmap::make(*opened.page, 2000);
    ASSERT_TRUE(bitmap);
    const Rect word(72, 600, 150, 28);
    const QColor paper = bitmap->backgroundColor(word);
    EXPECT_EQ(paper.toRgb(), QColor(Qt::white));
    const QColor ink = bitmap->inkColor(word, paper);
    EXPECT_NEAR(ink.redF(), 0.8, 0.03);
    EXPECT_NEAR(ink.greenF(), 0.1, 0.03);
    EXPECT_NEAR(ink.blueF(), 0.1, 0.03);
}

TEST(PageBitmap, DrawsAnnotationsAsThePageShowsThem)
{
    const test::OpenedPage opened = openPage(test::annotatedPdf());
    ASSERT_TRUE(opened);
    const std::shared_ptr<PageBitmap> bitmap = PageBitmap::make(*opened.page, 2000);
    ASSERT_TRUE(bitmap);
    // The red square annotation's border runs along x = 350 from y 400 to 500.
    const QColor border = bitmap->inkColor(Rect(349, 430, 3, 40), Qt::white);
    EXPECT_GT(border.redF(), 0.8);
    EXPECT_LT(border.greenF(), 0.3);
}

} // namespace
} // namespace qmd

namespace qmd {
// Page analysis needs no engine: the whole suite passes again with the engine missing.
QMD_ENGINE_ABSENT_PASS(PageAnalysis)
} // namespace qmd
