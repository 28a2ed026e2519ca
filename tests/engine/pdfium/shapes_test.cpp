// Page shapes: which paths and pictures are listed and how, finding them again in a fresh
// engine document, colours through regeneration, and the colour and scale conversions.

#include "EngineTestSupport.h"

#include "support/FixturePdfs.h"

#include <cmath>

namespace qmd {
namespace {

// US Letter in points: 8.5 × 72 = 612 by 11 × 72 = 792.
const Rect kLetter(0, 0, 612, 792);

// Opens its own document and closes it on return; the infos stay usable, and a test can look them
// up in another document. Failure to open gives an empty list, so callers handle a run without the
// engine before they assert a count.
QList<PDFiumShapeInfo> listedShapes(const QByteArray &pdf, const Rect &pageRect)
{
    const auto document = PDFiumDocument::open(pdf);
    return document ? document->shapes(0, pageRect) : QList<PDFiumShapeInfo>();
}

// A shape is found again by its bounds plus `occurrence`, its zero-based number among objects with
// equal bounds in page order.
TEST(PDFiumShapes, EqualBoundsAreNumberedAndFoundAgainInAFreshDocument)
{
    // Both rectangles cover the same area, so colour is the one visible difference: blue is drawn
    // first, then red.
    const QByteArray pdf = test::contentPdf("0 0 1 rg 100 100 50 40 re f\n1 0 0 rg 100 100 50 40 re f\n");
    const QList<PDFiumShapeInfo> shapes = listedShapes(pdf, kLetter);
    if (test::engineIsAbsentInThisRun()) {
        EXPECT_TRUE(shapes.isEmpty());
        return;
    }
    ASSERT_EQ(shapes.size(), 2);
    EXPECT_EQ(shapes[0].occurrence, 0);
    EXPECT_EQ(shapes[1].occurrence, 1);
    EXPECT_NE(shapes[0].id, shapes[1].id);
    EXPECT_EQ(shapes[0].bounds, Rect(100, 100, 50, 40));
    EXPECT_EQ(shapes[0].fill, QColor(0, 0, 255));
    EXPECT_EQ(shapes[1].fill, QColor(255, 0, 0));
    // The `f` operator fills without stroking, so there is no stroke colour and the width is 0.
    EXPECT_FALSE(shapes[0].stroke);
    EXPECT_EQ(shapes[0].strokeWidth, 0);
    EXPECT_FALSE(shapes[0].isImage);

    // A second document from the same bytes shares no object handles with the first, so the search
    // has to work from the values in the info.
    const auto reopened = PDFiumDocument::open(pdf);
    ASSERT_TRUE(reopened);
    const PDFiumLibrary::Functions &fn = reopened->fn();
    const EnginePageOwner page = reopened->loadPage(0);
    ASSERT_TRUE(page);
    // Red alone tells the two apart: 0 for the blue rectangle and 255 for the red one.
    const auto redOf = [&](EnginePageObject object) {
        unsigned r = 0, g = 0, b = 0, a = 0;
        fn.objGetFillColor(object, &r, &g, &b, &a);
        return r;
    };
    EnginePageObject second = PDFiumDocument::findShapeObject(shapes[1], page.get(), fn);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(redOf(second), 255u);
    EXPECT_EQ(redOf(PDFiumDocument::findShapeObject(shapes[0], page.get(), fn)), 0u);

    // Numbers start at 0, so 2 asks for a third object with these bounds where just two exist. The
    // search must return null instead of the nearest candidate.
    PDFiumShapeInfo third = shapes[1];
    third.occurrence = 2;
    EXPECT_EQ(PDFiumDocument::findShapeObject(third, page.get(), fn), nullptr);
    // Bounds match within 0.75 points on every edge.
    PDFiumShapeInfo near = shapes[0];
    // The left and right edges are off by +0.7 and the bottom and top edges by −0.7, all inside
    // the limit.
    near.bounds = Rect(100.7, 99.3, 50, 40);
    EXPECT_NE(PDFiumDocument::findShapeObject(near, page.get(), fn), nullptr);
    // One shift of 0.8 is enough to fail, even though the vertical edges of the range still agree
    // exactly.
    near.bounds = Rect(100.8, 100, 50, 40);
    EXPECT_EQ(PDFiumDocument::findShapeObject(near, page.get(), fn), nullptr);
}

// Leaving an object out of the list must not change the numbering of the others. Otherwise an
// `occurrence` taken from a listing would point at the wrong object when it is looked up.
TEST(PDFiumShapes, BackgroundsAndSpecksAreLeftOutButStillCount)
{
    const Rect page(0, 0, 100, 100);
    // On a page of 100 by 100 the height of a full-width rectangle is its percentage: 100 × 90 is
    // 90 % and is left out, 100 × 85 is 85 % and is kept. The limit itself therefore still counts
    // as a shape.
    const QByteArray pdf = test::contentPdf("0.9 g 0 0 100 90 re f\n"     // 90 % of the page
                                            "0.2 g 0 0 100 90 re f\n"     // the same bounds again
                                            "0 0 1 rg 0 0 100 85 re f\n"  // exactly 85 %
                                            "1 0 0 RG 0.1 w 10 50 m 60 50 l S\n" // a hairline
                                            "0 g 70 70 0.1 0.1 re f\n",   // a speck
                                            100, 100);
    const QList<PDFiumShapeInfo> shapes = listedShapes(pdf, page);
    if (test::engineIsAbsentInThisRun()) {
        EXPECT_TRUE(shapes.isEmpty());
        return;
    }
    ASSERT_EQ(shapes.size(), 2);
    // The first listed shape is the third one drawn. Its bounds differ from those of the two
    // backgrounds, so its number is 0.
    EXPECT_EQ(shapes[0].bounds, Rect(0, 0, 100, 85));
    EXPECT_EQ(shapes[0].occurrence, 0);
    EXPECT_EQ(shapes[1].stroke, QColor(255, 0, 0));
    // The line has no height of its own and its bounds may include the stroke, so y is compared
    // loosely and the width needs to be at least 50.
    EXPECT_NEAR(shapes[1].bounds.minY(), 50, 0.1);
    EXPECT_GE(shapes[1].bounds.width(), 50);

    // Listing and finding number the unlisted background the same way.
    const auto document = PDFiumDocument::open(pdf);
    ASSERT_TRUE(document);
    const EnginePageOwner enginePage = document->loadPage(0);
    // Filled in by hand, because a background is never listed. Bounds and number are all that is
    // set for the search.
    PDFiumShapeInfo background;
    background.bounds = Rect(0, 0, 100, 90);
    background.occurrence = 1;
    EnginePageObject second = PDFiumDocument::findShapeObject(background, enginePage.get(), document->fn());
    ASSERT_NE(second, nullptr);
    unsigned r = 0, g = 0, b = 0, a = 0;
    document->fn().objGetFillColor(second, &r, &g, &b, &a);
    // The two greys are 0.9, about 230 of 255, and 0.2, which is 51. A value under 100 means that
    // the second one was found.
    EXPECT_LT(r, 100u);
}

// Filled paths and pictures can be hit anywhere inside, whatever their size. An outline can be hit
// inside only while it covers a small enough share of the page, so that a large frame does not
// catch clicks meant for its contents.
TEST(PDFiumShapes, ClickInsideSelectsFilledShapesPicturesAndSmallOutlines)
{
    struct Case {
        const char *name;
        QByteArray content;
        Rect pageRect;
        bool interiorHit;
    };
    const Rect page(0, 0, 100, 100);
    // The second outline passes 40 % only with its stroke counted: 50 × 79 is 39.5 % of the page,
    // but the outer box of 51 × 80 is 40.8 %. The filled row stays at 80 %, under the background
    // limit, so that it is listed at all.
    const Case cases[] = {
        {"outline over 30 %", "1 w 10 10 50 60 re S", page, true},
        {"outline over 40 %", "1 w 10 10 50 79 re S", page, false},
        {"filled over 80 %", "0 0 100 80 re f", page, true},
        {"picture", "q 40 0 0 30 10 10 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID \x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80 EI Q",
         page, true},
        // A page of no area lists backgrounds and never selects outlines from inside.
        {"outline on a page of no area", "1 w 10 10 10 10 re S", Rect(0, 0, 0, 0), false},
        {"background on a page of no area", "0 0 100 95 re f", Rect(0, 0, 0, 0), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<PDFiumShapeInfo> shapes = listedShapes(test::contentPdf(c.content, 100, 100), c.pageRect);
        if (test::engineIsAbsentInThisRun()) {
            EXPECT_TRUE(shapes.isEmpty());
            continue;
        }
        // Being listed comes first: `interiorHit` is a property of a listed shape, and a row with
        // false still has one.
        ASSERT_EQ(shapes.size(), 1);
        EXPECT_EQ(shapes[0].interiorHit, c.interiorHit);
    }
}

TEST(PDFiumShapes, PicturesAndStrokesCarryTheirOwnProperties)
{
    // One stroked line under its own matrix, one path both filled and stroked, and one inline
    // picture. Each `q` and `Q` pair keeps its matrix from reaching the next object.
    const QByteArray pdf = test::contentPdf(
        "q 2 0 0 3 0 0 cm 2 w 1 0 0 RG 10 10 m 40 10 l S Q\n"
        "0 1 0 rg 0 0 1 RG 3 w 200 200 50 50 re B\n"
        "q 100 0 0 50 300 300 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID \x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80 EI Q\n");
    const QList<PDFiumShapeInfo> shapes = listedShapes(pdf, kLetter);
    if (test::engineIsAbsentInThisRun()) {
        EXPECT_TRUE(shapes.isEmpty());
        return;
    }
    ASSERT_EQ(shapes.size(), 3);

    // The stroke width is in page points: the object's matrix scales it by √(2·3).
    EXPECT_NEAR(shapes[0].strokeWidth, 2 * std::sqrt(6.0), 1e-4);
    EXPECT_EQ(shapes[0].stroke, QColor(255, 0, 0));
    // The `S` operator strokes without filling, so the fill is absent rather than black.
    EXPECT_FALSE(shapes[0].fill);

    EXPECT_EQ(shapes[1].fill, QColor(0, 255, 0));
    EXPECT_EQ(shapes[1].stroke, QColor(0, 0, 255));
    // No matrix applies to this path, so its width stays the 3 that was written.
    EXPECT_NEAR(shapes[1].strokeWidth, 3, 1e-6);

    EXPECT_TRUE(shapes[2].isImage);
    EXPECT_TRUE(shapes[2].interiorHit);
    EXPECT_FALSE(shapes[2].fill || shapes[2].stroke);
    EXPECT_EQ(shapes[2].strokeWidth, 0);
    // A picture is drawn on the unit square, so the matrix 100 0 0 50 300 300 gives a box 100 wide
    // and 50 high with its corner at (300, 300).
    EXPECT_NEAR(shapes[2].bounds.minX(), 300, 0.01);
    EXPECT_NEAR(shapes[2].bounds.width(), 100, 0.01);
}

TEST(PDFiumShapes, UnpaintedPathIsNotListedButCountsForLaterShapes)
{
    QMD_REQUIRE_ENGINE();
    const auto document = PDFiumDocument::open(test::contentPdf("0 0 1 rg 20 20 30 30 re f\n"));
    ASSERT_TRUE(document);
    const PDFiumLibrary::Functions &fn = document->fn();
    const PDFiumLibrary::PathFunctions &path = *fn.shape->path;
    const EnginePageOwner page = document->loadPage(0);
    // Traces the same square as the rectangle in the content, from (20, 20) to (50, 50), so that
    // both compete for the same numbers.
    EnginePageObject unpainted = path.newPath(20, 20);
    path.lineTo(unpainted, 50, 20);
    path.lineTo(unpainted, 50, 50);
    path.lineTo(unpainted, 20, 50);
    path.close(unpainted);
    // Fill mode 0 and stroke 0 make a path that paints nothing.
    ASSERT_TRUE(fn.shape->setDrawMode(unpainted, 0, 0));
    // Index 0 puts the path before the rectangle. It takes occurrence 0 and pushes the visible
    // rectangle to 1.
    ASSERT_TRUE(fn.insertObjectAtIndex(page.get(), unpainted, 0));

    // Lists the open page as it stands in memory, with no content generated or saved in between.
    const QList<PDFiumShapeInfo> shapes = PDFiumDocument::shapesOnPage(fn, page.get(), kLetter);
    ASSERT_EQ(shapes.size(), 1);
    EXPECT_EQ(shapes[0].fill, QColor(0, 0, 255));
    EXPECT_EQ(shapes[0].occurrence, 1);
}

// The scale is √|ad − bc|. Mirroring gives −4, whose absolute value leads to 2, and a quarter turn
// gives 1. A determinant of 0 yields 1, so a stroke width is not multiplied away to nothing.
TEST(PDFiumShapes, MatrixScaleIsTheSquareRootOfTheDeterminant)
{
    QMD_REQUIRE_ENGINE();
    struct Case {
        const char *name;
        double a, b, c, d;
        double scale;
    };
    const Case cases[] = {
        {"identity", 1, 0, 0, 1, 1},
        {"2 by 3", 2, 0, 0, 3, std::sqrt(6.0)},
        {"mirrored", -2, 0, 0, 2, 2},
        {"turned", 0, 1, -1, 0, 1},
        {"degenerate", 1, 0, 0, 0, 1},
    };
    const PDFiumLibrary::Functions &fn = test::engineFunctions();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EnginePageObject object = fn.shape->path->newPath(0, 0);
        // The offsets 5 and 7 are there to show that moving an object does not affect its scale.
        fn.objTransform(object, c.a, c.b, c.c, c.d, 5, 7);
        EXPECT_NEAR(PDFiumDocument::matrixScale(fn, object), c.scale, 1e-6);
        // The object was never inserted into a page, so the test still owns it and must destroy
        // it.
        fn.objDestroy(object);
    }
}

TEST(PDFiumShapes, ColoursSurviveRegeneration)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray pdf = test::shapesPdf();
    const auto document = PDFiumDocument::open(pdf);
    ASSERT_TRUE(document);
    // Listed before the page is changed, as the reference for the saved copy.
    const QList<PDFiumShapeInfo> before = document->shapes(0, kLetter);
    {
        const EnginePageOwner page = document->loadPage(0);
        // The colours must be set again before generation, since that step writes the page content
        // from the state of its objects.
        PDFiumDocument::reapplyColors(document->fn(), page.get());
        ASSERT_TRUE(document->fn().generateContent(page.get()));
    }
    const std::optional<QByteArray> saved = document->savedData();
    ASSERT_TRUE(saved);
    const QList<PDFiumShapeInfo> after = listedShapes(*saved, kLetter);
    // Fatal, because the loop indexes `after` by the size of `before`.
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].fill, before[i].fill);
        EXPECT_EQ(after[i].stroke, before[i].stroke);
        // The width includes the matrix scale, so a lost or doubled matrix in the new content
        // would show up here too.
        EXPECT_NEAR(after[i].strokeWidth, before[i].strokeWidth, 1e-4);
    }
}

// A pure conversion that needs no engine: each component is multiplied by 255, rounded, and held
// within 0 to 255.
TEST(PDFiumShapes, ColoursBecomeRoundedClampedEngineComponents)
{
    struct Case {
        const char *name;
        QColor color;
        std::array<std::uint32_t, 4> rgba;
    };
    // Half alpha is 127.5 and becomes 128. For the wide gamut colour, 1.2 would be 306 and stops
    // at 255, while −0.1 stops at 0. An invalid colour still gives opaque black, so the engine
    // receives usable values.
    const Case cases[] = {
        {"opaque red", QColor(255, 0, 0), {255, 0, 0, 255}},
        {"half alpha rounds up", QColor::fromRgbF(0, 0, 0, 0.5f), {0, 0, 0, 128}},
        {"wide gamut clamps", QColor::fromRgbF(1.2f, -0.1f, 0.5f), {255, 0, 128, 255}},
        {"device CMYK", QColor::fromCmykF(0, 1, 1, 0), {255, 0, 0, 255}},
        {"invalid is black", QColor(), {0, 0, 0, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rgbaComponents(c.color), c.rgba);
    }
}

} // namespace
} // namespace qmd
