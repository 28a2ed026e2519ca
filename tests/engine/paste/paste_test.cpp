// Pasting copied items: copied texts and paths become real page content at the copied place
// plus the offset, on any page of any document, through the record's JSON form; a malformed
// copy or a refused step gives nothing at all.

#include "support/EngineFixtures.h"

#include "engine/PDFiumPaste.h"
#include "engine/PDFiumTextMove.h"
#include "engine/PDFiumTextRuns.h"
#include "support/FixturePdfs.h"

#include <QRegularExpression>

namespace qmd {
namespace {

// Both shape lists that a test compares are read with this one rectangle, so their bounds differ
// by the paste offset and not by the page box. It has the 612 by 792 point size of a US Letter
// page.
const Rect kPage(0, 0, 612, 792);

// The source: a bold heading and a red line of text, a blue filled rectangle and a red
// stroked rectangle drawn under a matrix that doubles it, and the picture.
QByteArray sourcePage()
{
    // The heading and the red line differ in font, size and colour, so a copy that mixes them up
    // shows. The second rectangle is written as 150 100 50 25 under a doubling matrix, so its path
    // covers x 300 to 400 and y 200 to 250, and its 3 point line is drawn 6 points wide. A copy
    // that loses the matrix therefore lands in the wrong place at half the size. The q and Q pairs
    // keep each colour and matrix from leaking into the next item.
    return test::enginePdf({test::showText("F2", 14, 72, 700, QStringLiteral("Copied heading")) + "q 1 0 0 rg " +
                            test::showText("F1", 12, 72, 680, QStringLiteral("Copied red line")) + "Q\n" +
                            "q 0.2 0.4 0.8 rg 72 500 200 100 re f Q\n"
                            "q 2 0 0 2 0 0 cm 1 0 0 RG 3 w 150 100 50 25 re S Q\n"
                            "q 100 0 0 80 350 450 cm /Im1 Do Q\n"});
}

// Two pages: "Target first page" and "Target second page".
QByteArray targetDocument()
{
    return test::textPdf({{.lines = {"Target first page"}}, {.lines = {"Target second page"}}});
}

// What the in-place editor's copy puts on the pasteboard: the runs of the text blocks and the
// selected shapes (the picture among them).
PDFiumClip copyFrom(const QByteArray &pdf)
{
    // Bytes the engine cannot open give back this clip still empty, with no token. Page 0 is the
    // one page read.
    PDFiumClip clip;
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    if (!document)
        return clip;
    // Each run is named by its text together with its raw bounds, so two runs with equal text at
    // different places stay distinct when clipTexts is given the list.
    QList<PDFiumTextRef> refs;
    for (const PDFiumTextEngine::Run &run : PDFiumTextEngine::runs(*document, 0))
        refs.append({run.text, run.rawBounds});
    clip.token = QStringLiteral("copy-1");
    clip.texts = PDFiumTextEngine::clipTexts(refs, 0, *document);
    // The page is declared after the document, so it is released first when the function ends. It
    // has to stay loaded while clipShapes reads the path objects from it.
    const EnginePageOwner page = document->loadPage(0);
    clip.shapes = clipShapes(document->shapes(0, kPage), page.get(), document->fn());
    return clip;
}

// Makes a closed 50 by 30 rectangle whose lower left corner is (x, y). Segment type 2 starts the
// subpath and type 0 draws a line; the fifth point returns to the start and carries the close
// flag. For (100, 100) the points are (100, 100), (150, 100), (150, 130), (100, 130) and (100,
// 100). The tests damage single fields of this valid shape, so it has to stay pasteable as it is.
PDFiumClipShape rectangleShape(double x, double y)
{
    PDFiumClipShape shape;
    shape.segments = {{2, float(x), float(y), false}, {0, float(x + 50), float(y), false},
                      {0, float(x + 50), float(y + 30), false}, {0, float(x), float(y + 30), false},
                      {0, float(x), float(y), true}};
    shape.matrix = {1, 0, 0, 1, 0, 0};
    shape.fillMode = 1;
    shape.doStroke = true;
    shape.fill = PDFiumClipColor(0, 128, 0, 255);
    shape.stroke = PDFiumClipColor(0, 0, 255, 255);
    shape.strokeWidth = 2.5f;
    return shape;
}

// Makes a 12 point text with its baseline starting at (x, y). Fields not set here, such as the
// colour, keep the defaults of the type, so tests that use it should not depend on them.
PDFiumClipText clipText(const QString &text, const QString &family, double x, double y)
{
    PDFiumClipText t;
    t.text = text;
    t.family = family;
    t.fontSize = 12;
    t.originX = x;
    t.baselineY = y;
    return t;
}

// Reads the page with two independent readers, so text that just one of them can decode counts as
// a failure. The expectation is not fatal: the caller still gets our reader's lines and can report
// its own mismatch as well.
QStringList pageLines(const QByteArray &pdf, int pageIndex)
{
    const QStringList ours = test::textLines(test::platformPageText(pdf, pageIndex));
    EXPECT_EQ(ours, test::textLines(test::popplerPageText(pdf, pageIndex))) << "our reader and pdftotext differ";
    return ours;
}

TEST(Paste, CopiedItemsLandOnAnotherDocumentsPageShiftedByTheOffset)
{
    QMD_REQUIRE_ENGINE();
    const PDFiumClip copied = copyFrom(sourcePage());
    ASSERT_EQ(copied.texts.size(), 2);
    ASSERT_EQ(copied.shapes.size(), 2) << "the picture is not copied";
    // The paste below uses the decoded clip, not the one that was copied. A field lost or rounded
    // on its way through JSON thus shows up in the pasted page.
    const std::optional<PDFiumClip> clip = decodeClip(*encodeClip(copied));
    ASSERT_TRUE(clip);

    const QByteArray target = targetDocument();
    // The target is the second page, and the offset is 20 to the right and 300 down, as y grows
    // upwards in PDF space. The heading moves from (72, 700) to (92, 400) and the red line from
    // (72, 680) to (92, 380), which are the numbers checked below.
    const std::optional<QByteArray> out = pasteClip(*clip, target, 1, 20, -300);
    ASSERT_TRUE(out);
    EXPECT_EQ(pageLines(*out, 0), QStringList{QStringLiteral("Target first page")});
    EXPECT_EQ(pageLines(*out, 1), (QStringList{QStringLiteral("Target second page"), QStringLiteral("Copied heading"),
                                               QStringLiteral("Copied red line")}));

    // Texts first, then shapes, all above what was there.
    EXPECT_EQ(test::engineObjectTypes(*out, 1), (QList<int>{kEngineObjectText, kEngineObjectText, kEngineObjectText,
                                                            kEngineObjectPath, kEngineObjectPath}));
    const QList<test::EngineTextObject> texts = test::engineTextObjects(*out, 1);
    EXPECT_FLOAT_EQ(texts[1].matrix.e, 92);
    EXPECT_FLOAT_EQ(texts[1].matrix.f, 400);
    EXPECT_EQ(texts[1].fontName, QStringLiteral("Helvetica-Bold"));
    EXPECT_FLOAT_EQ(texts[2].matrix.f, 380);
    // The fill colour comes back in steps of 0 to 255, so pure red is 255, 0, 0.
    EXPECT_EQ((std::array{texts[2].r, texts[2].g, texts[2].b}), (std::array{255u, 0u, 0u}));

    // The source is opened again because the copy holds clip shapes, while the comparison needs
    // shape infos read the same way on both sides.
    const std::unique_ptr<PDFiumDocument> source = PDFiumDocument::open(sourcePage());
    const QList<PDFiumShapeInfo> before = source->shapes(0, kPage);
    const QList<PDFiumShapeInfo> after = PDFiumDocument::open(*out)->shapes(1, kPage);
    ASSERT_EQ(after.size(), 2);
    // The position must change by exactly the offset, while size, colours and line width stay.
    // Index 1 is the rectangle with the doubling matrix: applying the offset before that matrix
    // would move it by 40 and -600 and fail here.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(after[i].bounds.minX(), before[i].bounds.minX() + 20, 0.01);
        EXPECT_NEAR(after[i].bounds.minY(), before[i].bounds.minY() - 300, 0.01);
        EXPECT_NEAR(after[i].bounds.width(), before[i].bounds.width(), 0.01);
        EXPECT_EQ(after[i].fill, before[i].fill);
        EXPECT_EQ(after[i].stroke, before[i].stroke);
        EXPECT_DOUBLE_EQ(after[i].strokeWidth, before[i].strokeWidth);
    }
}

TEST(Paste, WithNoOffsetOnItsOwnPageTheCopyLiesExactlyOverTheOriginal)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray source = sourcePage();
    const std::optional<QByteArray> out = pasteClip(copyFrom(source), source, 0, 0, 0);
    ASSERT_TRUE(out);
    // Two originals come first and their two copies follow, so text i is compared with text i + 2.
    // The right edge is checked too, as an equal origin alone would not reveal another font or
    // size.
    const QList<test::EngineTextObject> texts = test::engineTextObjects(*out, 0);
    ASSERT_EQ(texts.size(), 4);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(texts[i + 2].matrix.e, texts[i].matrix.e);
        EXPECT_FLOAT_EQ(texts[i + 2].matrix.f, texts[i].matrix.f);
        EXPECT_NEAR(texts[i + 2].right, texts[i].right, 0.01);
    }
    // The five are three originals, counting the picture, and two copies, since the picture is not
    // carried over. The copies are at 3 and 4 and match the originals at 0 and 1. Occurrence 1 on
    // the first copy tells it apart from the original that it covers exactly.
    const QList<PDFiumShapeInfo> shapes = PDFiumDocument::open(*out)->shapes(0, kPage);
    ASSERT_EQ(shapes.size(), 5);
    EXPECT_EQ(shapes[3].occurrence, 1);
    EXPECT_EQ(shapes[3].bounds, shapes[0].bounds);
    EXPECT_EQ(shapes[4].bounds, shapes[1].bounds);
}

TEST(Paste, ShapesOnlyNeedNoFontAndKeepTheirSubpathsColoursAndWidth)
{
    QMD_REQUIRE_ENGINE();
    PDFiumClip clip;
    clip.shapes = {rectangleShape(100, 100)};
    const std::optional<QByteArray> out = pasteClip(clip, test::enginePdf({""}), 0, 10, 20);
    ASSERT_TRUE(out);
    // The word is part of both "Type 1" and "TrueType", so one search covers either kind of font.
    EXPECT_FALSE(test::fontReport(*out).contains(QStringLiteral("Type"))) << "no font in the document";

    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(*out);
    const QList<PDFiumShapeInfo> shapes = document->shapes(0, kPage);
    ASSERT_EQ(shapes.size(), 1);
    // The 50 × 30 rectangle at (110, 120); the engine's box also takes in some of the stroke.
    EXPECT_NEAR(shapes[0].bounds.midX(), 135, 0.01);
    // The centre is free of the stroke's effect: 110 + 25 and 120 + 15 are both 135.
    EXPECT_NEAR(shapes[0].bounds.midY(), 135, 0.01);
    // The stroke widens the box equally in both directions, so the margin cancels out in the
    // difference: 50 - 30 leaves 20, whatever its size.
    EXPECT_NEAR(shapes[0].bounds.width() - shapes[0].bounds.height(), 20, 0.01);
    EXPECT_EQ(shapes[0].fill, QColor::fromRgbF(0, 128 / 255.0f, 0));
    EXPECT_EQ(shapes[0].stroke, QColor::fromRgbF(0, 0, 1));
    EXPECT_DOUBLE_EQ(shapes[0].strokeWidth, 2.5);
    // Read back as a copy: one closed subpath of five points, even-odd fill.
    const EnginePageOwner page = document->loadPage(0);
    const QList<PDFiumClipShape> copied = clipShapes(shapes, page.get(), document->fn());
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(copied[0].segments.size(), 5);
    EXPECT_EQ(copied[0].segments[0].type, 2);
    EXPECT_TRUE(copied[0].segments.last().close);
    EXPECT_EQ(std::count_if(copied[0].segments.begin(), copied[0].segments.end(),
                            [](const PDFiumClipSegment &s) { return s.close; }),
              1);
    EXPECT_EQ(copied[0].fillMode, 1);
    // The offset ends up in the last two matrix values, (10, 20), and is not added to the points.
    // The copied path can so keep its own coordinates.
    EXPECT_EQ(copied[0].matrix, (QList<float>{1, 0, 0, 1, 10, 20}));
}

TEST(Paste, TextsArePastedUprightUnscaledAndInAKnownFamily)
{
    QMD_REQUIRE_ENGINE();
    // A run stretched twice as wide: copied with its origin, pasted without the stretch.
    const QByteArray stretched = test::enginePdf({"BT /F1 12 Tf 2 0 0 1 100 500 Tm (Stretched) Tj ET"});
    // The text matrix 2 0 0 1 100 500 stretches the run sideways. Of its six values the paste
    // keeps just the origin, so an offset of 5 and 5 gives 1 0 0 1 105 505.
    PDFiumClip clip = copyFrom(stretched);
    ASSERT_EQ(clip.texts.size(), 1);
    // Wingdings is not one of the standard families, and such a name must fall back to Helvetica
    // instead of making the paste fail.
    clip.texts.append(clipText(QStringLiteral("Unknown family"), QStringLiteral("Wingdings"), 72, 300));
    const std::optional<QByteArray> out = pasteClip(clip, test::enginePdf({""}), 0, 5, 5);
    ASSERT_TRUE(out);
    const QList<test::EngineTextObject> texts = test::engineTextObjects(*out, 0);
    ASSERT_EQ(texts.size(), 2);
    const EngineMatrix &m = texts[0].matrix;
    EXPECT_EQ((std::array{m.a, m.b, m.c, m.d, m.e, m.f}), (std::array{1.0f, 0.0f, 0.0f, 1.0f, 105.0f, 505.0f}));
    EXPECT_EQ(texts[1].fontName, QStringLiteral("Helvetica"));
}

TEST(Paste, NonWesternTextEmbedsTheFamilysTrueTypeFile)
{
    QMD_REQUIRE_ENGINE();
    // A Verdana of the machine's own would make the outcome depend on which glyphs that file
    // holds.
    if (test::machineHasFontFamily(QStringLiteral("Verdana")))
        GTEST_SKIP() << "this machine has Verdana of its own";
    PDFiumClip clip;
    clip.texts = {clipText(QStringLiteral("貼り付けたテキスト"), QStringLiteral("Verdana"), 72, 600)};
    const std::optional<QByteArray> out = pasteClip(clip, targetDocument(), 0, 0, 0);
    ASSERT_TRUE(out);
    EXPECT_EQ(pageLines(*out, 0), (QStringList{QStringLiteral("Target first page"), QStringLiteral("貼り付けたテキスト")}));
    // The pattern asks for one row with the name, a CID TrueType font, the two-byte Identity-H
    // encoding and "yes" for embedded. Japanese text needs this form, as a one-byte encoding has
    // no codes for these characters.
    EXPECT_TRUE(test::fontReport(*out).contains(QRegularExpression(QStringLiteral("Verdana\\s+CID TrueType\\s+Identity-H\\s+yes"))));
}

TEST(Paste, AnythingMalformedOrRefusedPastesNothingAtAll)
{
    const QByteArray target = targetDocument();
    const PDFiumClipText text = clipText(QStringLiteral("Would be pasted"), QStringLiteral("Helvetica"), 72, 500);
    // A valid text and a valid shape stand before the changed shape. A paste that wrote items
    // until it met the bad one would return a document here, so each of these cases also checks
    // that nothing is pasted in part.
    const auto withShape = [&](const std::function<void(PDFiumClipShape &)> &change) {
        PDFiumClip clip;
        clip.texts = {text};
        PDFiumClipShape shape = rectangleShape(100, 100);
        change(shape);
        clip.shapes = {rectangleShape(300, 300), shape};
        return clip;
    };
    PDFiumClip fine;
    fine.texts = {text};
    fine.shapes = {rectangleShape(100, 100)};
    // This is the control: the same clip without damage must paste whenever the engine is there,
    // so the refusals below come from the damage. The test does not require the engine, and
    // without it the refusals must hold as well.
    const std::optional<QByteArray> works = pasteClip(fine, target, 0, 0, 0);
    EXPECT_EQ(works.has_value(), !test::engineIsAbsentInThisRun());

    // Greek letters lie outside the Western set, so this text needs a font file of its family, and
    // Impact is not expected on the machine.
    PDFiumClip unwritable;
    unwritable.texts = {clipText(QStringLiteral("Ελληνικά"), QStringLiteral("Impact"), 72, 500)};
    struct Case {
        const char *name;
        PDFiumClip clip;
        int page;
        QByteArray bytes;
    };
    // The target has pages 0 and 1, so 2 is the first index out of range. In the curve case the
    // type 1 segments number two, where a cubic curve needs three: two control points and an end
    // point.
    const Case cases[] = {
        {"empty clip", PDFiumClip{}, 0, target},
        {"page equal to the page count", fine, 2, target},
        {"page -1", fine, -1, target},
        {"not a PDF", fine, 0, test::notAPdf()},
        {"first segment is a line-to", withShape([](PDFiumClipShape &s) { s.segments[0].type = 0; }), 0, target},
        {"no segments", withShape([](PDFiumClipShape &s) { s.segments.clear(); }), 0, target},
        {"a curve-to followed by one segment only",
         withShape([](PDFiumClipShape &s) { s.segments = {{2, 0, 0, false}, {1, 10, 10, false}, {1, 20, 0, false}}; }),
         0, target},
        {"an unknown segment type", withShape([](PDFiumClipShape &s) { s.segments[2].type = 4; }), 0, target},
        {"a matrix of four values", withShape([](PDFiumClipShape &s) { s.matrix = {1, 0, 0, 1}; }), 0, target},
        {"text no installed font can write", unwritable, 0, target},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With a real Impact the Greek text may well be writable, so this one case is passed over.
        // The string_view compares the characters; comparing the bare pointers would not.
        if (std::string_view(c.name) == "text no installed font can write" && test::machineHasFontFamily("Impact"))
            continue;
        EXPECT_FALSE(pasteClip(c.clip, c.bytes, c.page, 0, 0));
    }
}

TEST(Paste, ShapesNeedThePathFunctionsUnlessThereAreNone)
{
    QMD_REQUIRE_ENGINE();
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(test::enginePdf({""}));
    ASSERT_TRUE(document);
    const EnginePageOwner page = document->loadPage(0);
    // Each table is a copy with one part taken out, so the document's own functions stay complete
    // for the counts and the last paste. The first lacks just the path functions inside the shape
    // group, the second the whole group.
    PDFiumLibrary::Functions noPaths = document->fn();
    noPaths.shape->path.reset();
    PDFiumLibrary::Functions noStroke = document->fn();
    noStroke.shape.reset();
    // With no shapes there is nothing to call, so an empty list succeeds even without the
    // functions.
    EXPECT_TRUE(pasteShapes({}, page.get(), noStroke, 0, 0));
    EXPECT_FALSE(pasteShapes({rectangleShape(10, 10)}, page.get(), noPaths, 0, 0));
    EXPECT_FALSE(pasteShapes({rectangleShape(10, 10)}, page.get(), noStroke, 0, 0));
    // The refusals must come before the first object is added; a count of 1 would mean a half-made
    // path was left on the page.
    EXPECT_EQ(document->fn().countObjects(page.get()), 0);
    // The same shape succeeds with the full table, which shows that the two refusals were caused
    // by the missing functions.
    EXPECT_TRUE(pasteShapes({rectangleShape(10, 10)}, page.get(), document->fn(), 0, 0));
    EXPECT_EQ(document->fn().countObjects(page.get()), 1);
}

QMD_ENGINE_ABSENT_PASS(Paste)

} // namespace
} // namespace qmd
