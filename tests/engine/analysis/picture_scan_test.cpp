// Picture placement scan: where the page content places pictures, through q/Q/cm and forms
// up to three levels deep, and bounded work on hostile nesting.

#include "AnalysisTestSupport.h"

#include "support/AnalysisFixtures.h"
#include "support/EngineFixtures.h"
#include "support/FixturePdfs.h"

#include "engine/PictureScan.h"

namespace qmd {
namespace {

using test::FormSpec;
using test::openPage;
using test::PlacementPage;

// The areas stay in the order `imageComponents` returns them, so comparing lists also checks
// drawing order. `opened` has to stay alive while its page is being read.
QList<Rect> placedAreas(const QByteArray &pdf)
{
    const test::OpenedPage opened = openPage(pdf);
    if (!opened)
        return {};
    QList<Rect> areas;
    for (const EditableComponent &picture : PDFContentAnalyzer::imageComponents(*opened.page))
        areas.append(picture.bounds);
    return areas;
}

// Crop box and rotation keep their defaults here; tests that need either fill a `PlacementPage`
// themselves and call the other overload.
QList<Rect> placedAreas(const QByteArray &content, const QList<FormSpec> &forms)
{
    PlacementPage page;
    page.content = content;
    page.forms = forms;
    return placedAreas(test::placementPdf(page));
}

// A picture fills the unit square, so its area is the bounding box of that square under the
// current matrix. With `0 100 -50 0 300 300` the corners land at x 250 or 300 and y 300 or 400,
// giving (250, 300) with size 50 × 100.
TEST(PicturePlacement, AreasFollowTheMatrixStateAndForms)
{
    struct Case {
        const char *name;
        QByteArray content;
        QList<FormSpec> forms;
        QList<Rect> areas;
    };
    // For a form, its own content matrix applies first, then its Matrix, then the caller's. A
    // 10-point picture doubled and moved by 10 covers 20 points from (10, 10), and the caller's
    // shift of 100 puts it at (110, 10). Areas are cut to the page, so x 500 to 700 keeps 112
    // points of a page 612 wide.
    const Case cases[] = {
        {"placed by cm", "200 0 0 100 50 600 cm /Im1 Do", {}, {Rect(50, 600, 200, 100)}},
        {"q ... Q leaves no matrix behind",
         "2 0 0 2 0 0 cm q 50 0 0 50 10 10 cm /Im1 Do Q 30 0 0 30 100 100 cm /Im1 Do", {},
         {Rect(20, 20, 100, 100), Rect(200, 200, 60, 60)}},
        {"a Q without q changes nothing", "50 0 0 50 10 10 cm Q /Im1 Do", {}, {Rect(10, 10, 50, 50)}},
        {"turned a quarter", "q 0 100 -50 0 300 300 cm /Im1 Do Q", {}, {Rect(250, 300, 50, 100)}},
        {"drawn twice within 0.4 points", "q 80 0 0 80 100 100 cm /Im1 Do Q q 80 0 0 80 100.4 100.4 cm /Im1 Do Q", {},
         {Rect(100, 100, 80, 80)}},
        {"drawn twice 0.5 points apart", "q 80 0 0 80 100 100 cm /Im1 Do Q q 80 0 0 80 100.5 100 cm /Im1 Do Q", {},
         {Rect(100, 100, 80, 80), Rect(100.5, 100, 80, 80)}},
        {"partly outside the page", "200 0 0 200 500 700 cm /Im1 Do", {}, {Rect(500, 700, 112, 92)}},
        {"wholly outside the page", "50 0 0 50 700 100 cm /Im1 Do", {}, {}},
        {"5 points wide", "5 0 0 100 50 50 cm /Im1 Do", {}, {}},
        {"6 points wide", "6 0 0 100 50 50 cm /Im1 Do", {}, {Rect(50, 50, 6, 100)}},
        {"a form's matrix after the caller's", "1 0 0 1 100 0 cm /Fm1 Do",
         {{"Fm1", "10 0 0 10 0 0 cm /Im1 Do", "[2 0 0 2 10 10]", true}}, {Rect(110, 10, 20, 20)}},
        {"a form without Matrix", "1 0 0 1 100 0 cm /Fm1 Do", {{"Fm1", "20 0 0 20 0 0 cm /Im1 Do", {}, true}},
         {Rect(100, 0, 20, 20)}},
        {"a form with a malformed Matrix", "1 0 0 1 100 0 cm /Fm1 Do",
         {{"Fm1", "20 0 0 20 0 0 cm /Im1 Do", "[2 0 0 2 10]", true}}, {Rect(100, 0, 20, 20)}},
        {"a form without Resources uses its caller's", "/Fm1 Do", {{"Fm1", "20 0 0 20 5 5 cm /Im1 Do", {}, false}},
         {Rect(5, 5, 20, 20)}},
        {"a form's q stack is its own", "q 1 0 0 1 50 50 cm /Fm1 Do 30 0 0 30 0 0 cm /Im1 Do Q",
         {{"Fm1", "Q Q 10 0 0 10 0 0 cm /Im1 Do", {}, true}}, {Rect(50, 50, 10, 10), Rect(50, 50, 30, 30)}},
        {"pictures in drawing order", "q 10 0 0 10 300 300 cm /Im1 Do Q /Fm1 Do q 10 0 0 10 100 100 cm /Im1 Do Q",
         {{"Fm1", "20 0 0 20 200 200 cm /Im1 Do", {}, true}},
         {Rect(300, 300, 10, 10), Rect(200, 200, 20, 20), Rect(100, 100, 10, 10)}},
        {"a text font is no picture", "BT /F1 12 Tf 72 700 Td (Words) Tj ET", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // List equality covers count and order as well, so a duplicate that was not merged or a
        // picture reported out of turn fails the case.
        EXPECT_EQ(placedAreas(c.content, c.forms), c.areas);
    }
}

TEST(PicturePlacement, FormsAreFollowedThreeLevelsBelowThePage)
{
    // The area is the same at depth 1 and depth 3, so going deeper changes only whether the
    // picture is found.
    EXPECT_EQ(placedAreas(test::deepFormChainPdf(1)), QList<Rect>{Rect(100, 100, 50, 50)});
    EXPECT_EQ(placedAreas(test::deepFormChainPdf(3)), QList<Rect>{Rect(100, 100, 50, 50)});
    // With one more level the picture lies below the deepest form that is followed, and it is left
    // out without an error.
    EXPECT_TRUE(placedAreas(test::deepFormChainPdf(4)).isEmpty());
}

TEST(PicturePlacement, HostileNestingIsBounded)
{
    struct Case {
        const char *name;
        QByteArray pdf;
        qsizetype pictures;
    };
    // Unbounded, 200-fold fan-out over three form levels would enter 8 million forms and
    // draw 1.6 billion pictures.
    const Case cases[] = {
        {"fan-out 200 at every level", test::fanOutFormsPdf(200), 1},
        {"a chain of 300 forms", test::deepFormChainPdf(300), 0},
        {"a form that calls itself twice", test::selfCallingFormPdf(), 1},
    };
    // Pictures drawn at one place merge into one, so these counts show that the scan ends and what
    // it reports, not how many forms it entered. The distinct placements below are there to
    // measure that.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placedAreas(c.pdf).size(), c.pictures);
    }

    // The work is bounded by counts: with every placement distinct, what is found is what
    // was reached. At most 1000 form entries per page, and at most 5000 areas collected.
    const auto distinctPlacements = [](int count, const QByteArray &draw) {
        // The grid has 70 columns 8 points apart, far enough that no two placements merge. Even
        // 5500 of them need only 79 rows, so the 6-point pictures all stay on the page and none is
        // lost to clipping. Each sits in its own q/Q, which keeps the shifts from adding up.
        QByteArray content;
        for (int i = 0; i < count; ++i)
            content += "q 1 0 0 1 " + QByteArray::number(10 + (i % 70) * 8) + ' ' + QByteArray::number(10 + (i / 70) * 8)
                + " cm " + draw + " Q\n";
        return content;
    };
    // The form draws exactly one picture, so the number of areas equals the number of form
    // entries. Six points is a size the table above shows to be kept.
    const QList<FormSpec> pictureForm = {{"Fm1", "6 0 0 6 0 0 cm /Im1 Do", {}, true}};
    EXPECT_EQ(placedAreas(distinctPlacements(1000, "/Fm1 Do"), pictureForm).size(), 1000);
    // Entry 1001 is refused, but the 1000 areas already found are still returned.
    EXPECT_EQ(placedAreas(distinctPlacements(1001, "/Fm1 Do"), pictureForm).size(), 1000);
    // These pictures are drawn directly on the page, so the limit on form entries does not apply
    // and only the limit on areas can act.
    EXPECT_EQ(placedAreas(distinctPlacements(5000, "6 0 0 6 0 0 cm /Im1 Do"), {}).size(), 5000);
    EXPECT_EQ(placedAreas(distinctPlacements(5500, "6 0 0 6 0 0 cm /Im1 Do"), {}).size(), 5000);
}

TEST(PicturePlacement, PictureItemsAndPagesWithout)
{
    const test::OpenedPage opened = openPage(test::picturePdf());
    ASSERT_TRUE(opened);
    const QList<EditableComponent> pictures = PDFContentAnalyzer::imageComponents(*opened.page);
    ASSERT_EQ(pictures.size(), 1);
    const EditableComponent &picture = pictures[0];
    EXPECT_EQ(picture.kind(), EditableComponentKind::image);
    EXPECT_EQ(picture.source(), EditableComponentSource::pageImage);
    EXPECT_NEAR(picture.bounds.minX(), 186, 1e-3);
    EXPECT_NEAR(picture.bounds.minY(), 450, 1e-3);
    EXPECT_NEAR(picture.bounds.width(), 240, 1e-3);
    EXPECT_NEAR(picture.bounds.height(), 180, 1e-3);
    EXPECT_TRUE(picture.text.isEmpty());
    EXPECT_TRUE(picture.lines.isEmpty());
    // Text properties carry nothing for a picture: the colour is unset, not black, and the font
    // size is a plain 12.
    EXPECT_FALSE(picture.color);
    EXPECT_EQ(picture.fontSize, 12);
    EXPECT_EQ(picture.zOrder, 0);
    EXPECT_TRUE(picture.pdfiumRefs.isEmpty());
    EXPECT_FALSE(picture.baselineY || picture.originX || picture.linePitch);

    PlacementPage rotated;
    rotated.content = "200 0 0 100 50 600 cm /Im1 Do";
    rotated.rotation = 90;
    // The same content gives a picture on an upright page; a page turned by 90 degrees yields
    // none.
    EXPECT_TRUE(placedAreas(test::placementPdf(rotated)).isEmpty());

    PlacementPage cropped;
    cropped.content = "200 0 0 100 50 600 cm /Im1 Do";
    cropped.cropBox = "[100 0 612 650]";
    // The picture covers x 50 to 250 and y 600 to 700. The crop box keeps x from 100 and y up to
    // 650, which leaves 150 × 50. The result stays in page coordinates and is not shifted to the
    // crop box's corner.
    EXPECT_EQ(placedAreas(test::placementPdf(cropped)), QList<Rect>{Rect(100, 600, 150, 50)});

    // The scanned page is one picture over the whole page.
    EXPECT_EQ(placedAreas(test::scannedPagePdf({QStringLiteral("Scanned words")})), QList<Rect>{Rect(0, 0, 612, 792)});
}

} // namespace
} // namespace qmd
