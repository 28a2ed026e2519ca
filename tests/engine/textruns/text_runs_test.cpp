// Text runs of a page: which text objects become runs, and what each run says about its text,
// geometry, font and colour. Edge cases that no PDF can produce (an object without a font, an
// unreadable matrix, malformed text from the engine) swap one function of the real engine's
// table for a stand-in.

#include "support/EngineFixtures.h"

#include "engine/PDFiumTextRuns.h"

namespace qmd {
namespace {

using TextRun = PDFiumTextEngine::Run;

// A document that doesn't open gives an empty list, which looks the same as a page without runs.
// Tests expecting no runs therefore need the engine check first.
QList<TextRun> runsOf(const QByteArray &content, int pageIndex = 0)
{
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(test::enginePdf({content}));
    if (!document)
        return {};
    return PDFiumTextEngine::runs(*document, pageIndex);
}

// The changed table goes both to the document and to readRuns, so loading and reading use the same
// functions. The page is declared after the document and is therefore released before it.
QList<TextRun> runsWith(const QByteArray &content, const PDFiumLibrary::Functions &fn)
{
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(test::enginePdf({content}), fn);
    if (!document)
        return {};
    const EnginePageOwner page = document->loadPage(0);
    return page ? PDFiumTextEngine::readRuns(page.get(), fn) : QList<TextRun>();
}

QStringList textsOf(const QList<TextRun> &runs)
{
    QStringList texts;
    for (const TextRun &run : runs)
        texts.append(run.text);
    return texts;
}

// A run needs painted ink and a level baseline. Render modes 3 and 7 paint nothing, while stroking
// or filling with a clip does. Text turned by 180 degrees still has a level baseline and counts; a
// quarter turn doesn't. The shears 0.019 and 0.021 enclose the limit of 2 %.
TEST(TextRuns, OnlyVisibleUprightTextWithInkBecomesARun)
{
    QMD_REQUIRE_ENGINE();
    struct Case {
        const char *name;
        QByteArray content;
        bool isRun;
    };
    const Case cases[] = {
        {"fill", "BT /F1 12 Tf 72 700 Td (Word) Tj ET", true},
        {"invisible", "BT /F1 12 Tf 3 Tr 72 700 Td (Word) Tj ET", false},
        {"fill and clip", "BT /F1 12 Tf 4 Tr 72 700 Td (Word) Tj ET", true},
        {"stroke", "BT /F1 12 Tf 1 Tr 72 700 Td (Word) Tj ET", true},
        {"clip only", "BT /F1 12 Tf 7 Tr 72 700 Td (Word) Tj ET", false},
        {"turned a quarter", "BT /F1 12 Tf 0 1 -1 0 300 300 Tm (Word) Tj ET", false},
        {"shear 1.9 %", "BT /F1 12 Tf 1 0.019 0 1 72 600 Tm (Word) Tj ET", true},
        {"shear 2.1 %", "BT /F1 12 Tf 1 0.021 0 1 72 600 Tm (Word) Tj ET", false},
        {"upside down", "BT /F1 12 Tf -1 0 0 -1 300 300 Tm (Word) Tj ET", true},
        {"single space", "BT /F1 12 Tf 72 700 Td ( ) Tj ET", false},
        {"line break", "BT /F1 12 Tf 72 700 Td (\\n) Tj ET", false},
        {"carriage return and line break", "BT /F1 12 Tf 72 700 Td (\\r\\n) Tj ET", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TextRun> runs = runsOf(c.content);
        EXPECT_EQ(runs.size(), c.isRun ? 1 : 0);
        // The size is checked again because the expectation above doesn't stop the test, and
        // reading runs[0] of an empty list would be out of bounds.
        if (c.isRun && runs.size() == 1) {
            EXPECT_EQ(runs[0].text, QStringLiteral("Word"));
        }
    }
}

// The content draws at heights 300, 500 and 700, from the foot of the page upward. A sort from top
// to bottom would turn the list round, so the order shows that runs follow the content.
TEST(TextRuns, RunsComeInObjectOrderWithTheirTextUntrimmed)
{
    QMD_REQUIRE_ENGINE();
    const QList<TextRun> runs = runsOf(test::showText("F1", 12, 72, 300, QStringLiteral("Third in place")) +
                                   "BT /F1 12 Tf 72 500 Td (  Total ) Tj ET\n" +
                                   test::showText("F1", 12, 72, 700, QStringLiteral("Last")));
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].text, QStringLiteral("Third in place"));
    EXPECT_EQ(runs[2].text, QStringLiteral("Last"));
    // The engine reports the spaces around the word; the run keeps them.
    EXPECT_TRUE(runs[1].text.startsWith(QLatin1Char(' '))) << qPrintable(runs[1].text);
    // The start and the end are tested apart, which leaves open how many leading spaces the engine
    // reports.
    EXPECT_TRUE(runs[1].text.endsWith(QStringLiteral("Total ")));
}

// A producer may leave the gap between two words by spacing alone, with no space glyph; the
// run reads a space there, as outside readers do, while kerning and tracking join no word.
// A hyphen ending a line reads as the hyphen it shows.
TEST(TextRuns, GapsMadeBySpacingReadAsSpacesAndLineEndHyphensAsHyphens)
{
    QMD_REQUIRE_ENGINE();
    struct Case {
        const char *name;
        QByteArray content;
        QString first;
    };
    // Numbers in a TJ array are thousandths of the font size and are subtracted: -300 at size 10
    // opens 3 points and reads as a space, while -60 opens 0.6 and doesn't. Character spacing of
    // 2.509 is a quarter of the size and splits the letters; 0.5 is a twentieth and doesn't. In
    // the scaled matrices the size is 1, so gaps must be judged relative to the effective size. A
    // widened space glyph still gives one space.
    const Case cases[] = {
        {"character spacing", "BT /F1 10 Tf 72 700 Td 2.509 Tc (valvewithin) Tj ET", QStringLiteral("v a l v e w i t h i n")},
        {"gap in a shown array", "BT /F1 10 Tf 72 700 Td [(valve) -300 (within)] TJ ET", QStringLiteral("valve within")},
        {"gap in a scaled text matrix", "BT /F1 1 Tf 10 0 0 10 72 700 Tm [(valve) -300 (within)] TJ ET",
         QStringLiteral("valve within")},
        {"kerning", "BT /F1 10 Tf 72 700 Td [(W) 80 (ater) -60 (way)] TJ ET", QStringLiteral("Waterway")},
        {"kerning in a scaled text matrix", "BT /F1 1 Tf 22 0 0 22 72 700 Tm [(H) -28 (arb) -14 (our)] TJ ET",
         QStringLiteral("Harbour")},
        {"tracking", "BT /F1 10 Tf 72 700 Td 0.5 Tc (Tracked) Tj ET", QStringLiteral("Tracked")},
        {"negative spacing", "BT /F1 10 Tf 72 700 Td -0.65 Tc (Tight) Tj ET", QStringLiteral("Tight")},
        {"space glyph widened", "BT /F1 10 Tf 72 700 Td 3 Tw (two words) Tj ET", QStringLiteral("two words")},
        {"line-end hyphen", "BT /F1 10 Tf 72 700 Td (The chairperson con-) Tj 0 -12 Td (firmed that) Tj ET",
         QStringLiteral("The chairperson con-")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TextRun> runs = runsOf(c.content);
        ASSERT_FALSE(runs.isEmpty());
        // The hyphen case shows a second line, so just the first run is compared. Its hyphen must
        // survive as the visible character although the word goes on below.
        EXPECT_EQ(runs.first().text, c.first);
    }
}

// The three pieces use three fonts, and just the first is coloured, inside q and Q. This lets one
// page show that face, name and colour are read for each run separately.
TEST(TextRuns, RunCarriesGeometryFaceFontNameAndColour)
{
    QMD_REQUIRE_ENGINE();
    const QList<TextRun> runs = runsOf("q 0.2 0.4 0.6 rg BT /F2 20 Tf 100 650 Td (Bold blue) Tj ET Q\n"
                                   "BT /F3 10 Tf 300 200 Td (Italic serif) Tj ET\n"
                                   "BT /F4 10 Tf 300 100 Td (Fixed) Tj ET\n");
    ASSERT_EQ(runs.size(), 3);
    const TextRun &bold = runs[0];
    EXPECT_DOUBLE_EQ(bold.originX, 100);
    EXPECT_DOUBLE_EQ(bold.baselineY, 650);
    EXPECT_DOUBLE_EQ(bold.fontSize, 20);
    // The ink of capitals and lower case without descenders sits on the baseline, under the cap height.
    EXPECT_NEAR(bold.rawBounds.minY(), 650, 0.5);
    // The cap height is taken as 0.72 of the size, so the ink should end near 664.4.
    EXPECT_NEAR(bold.rawBounds.maxY(), 650 + 0.72 * 20, 0.6);
    // The B's left side bearing puts its ink a little to the right of the origin at 100.
    EXPECT_GT(bold.rawBounds.minX(), 100);
    // The run's bounds cover the em box from 0.22 size below the baseline to 0.8 above.
    EXPECT_DOUBLE_EQ(bold.bounds.minY(), 650 - 0.22 * 20);
    // At size 20 the bounds run from 645.6 to 666 whatever letters are shown, so lines with and
    // without descenders get boxes of equal height. Left and right stay those of the ink.
    EXPECT_DOUBLE_EQ(bold.bounds.maxY(), 650 + 0.8 * 20);
    EXPECT_DOUBLE_EQ(bold.bounds.minX(), bold.rawBounds.minX());
    EXPECT_DOUBLE_EQ(bold.bounds.maxX(), bold.rawBounds.maxX());
    EXPECT_EQ(bold.family, StandardFontFamily::helvetica);
    EXPECT_TRUE(bold.bold);
    EXPECT_FALSE(bold.italic);
    EXPECT_EQ(bold.fontName, QStringLiteral("Helvetica-Bold"));
    // The colour components are scaled to 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153.
    EXPECT_EQ(bold.color.red(), 51);
    EXPECT_EQ(bold.color.green(), 102);
    EXPECT_EQ(bold.color.blue(), 153);
    EXPECT_EQ(bold.color.alpha(), 255);

    EXPECT_EQ(runs[1].family, StandardFontFamily::times);
    EXPECT_TRUE(runs[1].italic);
    EXPECT_FALSE(runs[1].bold);
    EXPECT_EQ(runs[1].color, QColor(Qt::black)); // the colour did not leak out of q … Q
    EXPECT_EQ(runs[2].family, StandardFontFamily::courier);
}

// The size is the font size times the vertical scale, including the page matrix: 10 × 1.2 = 12 and
// 10 × 1.5 = 15, while a stretch across changes nothing. A result below 2 points, or one far from
// the height of the ink, is replaced by 0.82 of the box height. At 1.9 points the box is about
// 1.77 high and the size becomes about 1.45; four dots at 12 points are about 1.27 high and give
// about 1.04.
TEST(TextRuns, EffectiveSizeFollowsTheMatrixUnlessTheBoxDisagrees)
{
    QMD_REQUIRE_ENGINE();
    struct Case {
        const char *name;
        QByteArray content;
        double size;
    };
    // Helvetica's glyph boxes: "Tiny" spans 0.931 of the size from the y's descender to
    // the T's top, "...." 0.106 of it.
    const Case cases[] = {
        {"10 points scaled 1.2 upward", "BT /F1 10 Tf 1 0 0 1.2 72 500 Tm (Scaled) Tj ET", 12},
        {"scaled 2 across only", "BT /F1 10 Tf 2 0 0 1 72 500 Tm (Wide) Tj ET", 10},
        {"scaled by the page matrix", "q 1.5 0 0 1.5 0 0 cm BT /F1 10 Tf 40 300 Td (Bigger) Tj ET Q", 15},
        {"2 points", "BT /F1 2 Tf 72 500 Td (Tiny) Tj ET", 2},
        {"1.9 points: 0.82 of the box height", "BT /F1 1.9 Tf 72 500 Td (Tiny) Tj ET", 0.82 * 0.931 * 1.9},
        {"1.5 points: 0.82 of the box height", "BT /F1 1.5 Tf 72 500 Td (Tiny) Tj ET", 0.82 * 0.931 * 1.5},
        {"far above the box height: 0.82 of it", "BT /F1 12 Tf 72 500 Td (....) Tj ET", 0.82 * 0.106 * 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TextRun> runs = runsOf(c.content);
        ASSERT_EQ(runs.size(), 1);
        EXPECT_NEAR(runs[0].fontSize, c.size, 1e-3);
    }
}

// Six letters and a plus sign form a subset tag. Seven letters before the plus stay part of the
// name, and so do five, which is checked on the function directly without a page.
TEST(TextRuns, SubsetTagOfExactlySixLettersIsDropped)
{
    QMD_REQUIRE_ENGINE();
    const QList<TextRun> runs = runsOf(test::showText("F5", 12, 72, 700, QStringLiteral("Six")) +
                                   test::showText("F6", 12, 72, 680, QStringLiteral("Seven")));
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].fontName, QStringLiteral("Calibri"));
    EXPECT_EQ(runs[1].fontName, QStringLiteral("ABCDEFG+Calibri"));
    EXPECT_EQ(PDFiumTextEngine::withoutSubsetTag(QStringLiteral("ABCDE+Calibri")), QStringLiteral("ABCDE+Calibri"));
}

TEST(TextRuns, NonWesternTextInEmbeddedTrueTypeFontsReadsBack)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray pdf = test::embeddedScriptsPdf();
    ASSERT_FALSE(pdf.isEmpty());
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    ASSERT_TRUE(document);
    const QList<TextRun> runs = PDFiumTextEngine::runs(*document, 0);
    // Comparing the whole list also fixes the number of runs and their order, which the loop below
    // takes for granted when it works out each line's place from its index.
    EXPECT_EQ(textsOf(runs), test::embeddedScriptsLines());
    for (int i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(runs[i].fontSize, 14);
        // The lines stand 24 points apart from 700 downward: 700, 676, 652 and so on.
        EXPECT_DOUBLE_EQ(runs[i].baselineY, 700 - 24 * i);
        EXPECT_EQ(runs[i].fontName, i == 2 ? QStringLiteral("DroidSansFallback") : QStringLiteral("DejaVuSans"));
    }
}

TEST(TextRuns, PagesOutOfRangeGiveNoRuns)
{
    // The document is opened before asking whether the engine is there, because this test also
    // covers the run without it: opening must then give null.
    const std::unique_ptr<PDFiumDocument> document =
        PDFiumDocument::open(test::enginePdf({test::showText("F1", 12, 72, 700, QStringLiteral("Only page"))}));
    if (test::engineIsAbsentInThisRun()) {
        EXPECT_FALSE(document);
        return;
    }
    ASSERT_TRUE(document);
    // The valid page shows that the empty results below come from the index and not from a page
    // without text. Index 1 is the first past the end of this one-page document.
    EXPECT_EQ(PDFiumTextEngine::runs(*document, 0).size(), 1);
    EXPECT_TRUE(PDFiumTextEngine::runs(*document, 1).isEmpty());
    EXPECT_TRUE(PDFiumTextEngine::runs(*document, -1).isEmpty());
}

// --- One engine function replaced ---

EngineMatrix gMatrix;
// The replacement function captures nothing, so each case hands it the matrix and the result
// through these two globals. A result of 0 reports the matrix as unreadable.
int gMatrixResult = 1;

TEST(TextRuns, BaselineAndOriginFallBackToTheBox)
{
    QMD_REQUIRE_ENGINE();
    // This is a copy of the function table, so the replacement doesn't reach the other tests.
    PDFiumLibrary::Functions fn = test::engineFunctions();
    fn.objGetMatrix = [](EnginePageObject, EngineMatrix *m) {
        *m = gMatrix;
        return gMatrixResult;
    };
    // The box of Total runs from 499.86 to 507.18 (7.32 high) and starts at 72.14.
    const QByteArray content = "BT /F1 10 Tf 72 500 Td (Total) Tj ET";
    // A baseline up to about one point outside the box is believed: 498.96 is 0.9 below the bottom
    // at 499.86 and stays, 498.76 is 1.1 below and is replaced by 501.86, two points above the
    // bottom. The same margin holds above the top at 507.18. A rejected baseline doesn't discard
    // the origin, which remains 80; just the unreadable matrix takes it from the box, at 72.14.
    struct Case {
        const char *name;
        EngineMatrix matrix;
        int readable;
        double size;
        double baseline;
        double originX;
    };
    // This is about 6.0, the size used when the matrix gives one that doesn't suit the box. The
    // accepted range is 0.35 to 1.5 box heights, here 2.562 to 10.98, so 2.6 and 10.97 are kept
    // while 2.5 and 11 are replaced.
    const double fromBox = 0.82 * 7.32;
    const Case cases[] = {
        {"matrix believed", {1, 0, 0, 1, 80, 499.5}, 1, 10, 499.5, 80},
        {"baseline 0.9 points below the box", {1, 0, 0, 1, 80, 498.96f}, 1, 10, 498.96, 80},
        {"baseline 1.1 points below the box", {1, 0, 0, 1, 80, 498.76f}, 1, 10, 501.86, 80},
        {"baseline 3 points below the box", {1, 0, 0, 1, 80, 497}, 1, 10, 501.86, 80},
        {"baseline 0.9 points above the box", {1, 0, 0, 1, 80, 508.08f}, 1, 10, 508.08, 80},
        {"baseline 1.1 points above the box", {1, 0, 0, 1, 80, 508.28f}, 1, 10, 501.86, 80},
        {"matrix unreadable", {}, 0, 10, 501.86, 72.14},
        {"vertical scale 1.04 from the matrix", {1, 0, 0, 1.04f, 80, 500}, 1, 10.4, 500, 80},
        {"size 10.97, within 1.5 box heights", {1, 0, 0, 1.097f, 80, 500}, 1, 10.97, 500, 80},
        {"size 11, beyond 1.5 box heights", {1, 0, 0, 1.1f, 80, 500}, 1, fromBox, 500, 80},
        {"size 2.6, above 0.35 box heights", {1, 0, 0, 0.26f, 80, 500}, 1, 2.6, 500, 80},
        {"size 2.5, below 0.35 box heights", {1, 0, 0, 0.25f, 80, 500}, 1, fromBox, 500, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both globals must be set before the runs are read, since the replacement looks at them
        // during that call. The box still comes from the real engine and stays put while the
        // matrix changes.
        gMatrix = c.matrix;
        gMatrixResult = c.readable;
        const QList<TextRun> runs = runsWith(content, fn);
        ASSERT_EQ(runs.size(), 1);
        const TextRun &run = runs[0];
        EXPECT_NEAR(run.fontSize, c.size, 1e-4);
        EXPECT_NEAR(run.baselineY, c.baseline, 1e-3);
        EXPECT_NEAR(run.originX, c.originX, 1e-3);
    }
}

// F2 is Helvetica-Bold in these pages, so a bold result here could only come from somewhere other
// than the font handle. Without a font the run is still listed, with the Helvetica family and an
// empty name.
TEST(TextRuns, ObjectWithoutFontIsNeverBold)
{
    QMD_REQUIRE_ENGINE();
    PDFiumLibrary::Functions fn = test::engineFunctions();
    fn.textObjGetFont = [](EnginePageObject) -> EngineFont { return nullptr; };
    const QList<TextRun> runs = runsWith(test::showText("F2", 12, 72, 700, QStringLiteral("Heavy")), fn);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_FALSE(runs[0].bold);
    EXPECT_FALSE(runs[0].italic);
    EXPECT_EQ(runs[0].family, StandardFontFamily::helvetica);
    EXPECT_TRUE(runs[0].fontName.isEmpty());
}

// A face is bold as its own program, its name, its flags or its drawing say; a stem width
// guessed into the descriptor says nothing (the engine's weight comes from it alone).
TEST(TextRuns, BoldIsReadFromTheFaceItselfAndFromFilledAndStrokedGlyphs)
{
    QMD_REQUIRE_ENGINE();
    struct Case {
        const char *name;
        test::EmbeddedFace face;
        QByteArray drawing;
        bool bold;
    };
    const QByteArray plain = "BT /E1 12 Tf 72 700 Td (Weight) Tj ET";
    // The first two cases set the stem width against the program: 136 on a regular face must not
    // make it bold, and 52 on a bold face must not hide it. The last three share one regular face
    // and differ just in render mode. Modes 2 and 6 fill and stroke, which thickens the glyphs;
    // mode 1 draws the outline alone and isn't bold.
    const Case cases[] = {
        {"a regular program under a wide stem", {"liberation-sans", "ABCDEF+Sans", "/Flags 32 /StemV 136"}, plain, false},
        {"a bold program under a narrow stem", {"liberation-sans-bold", "ABCDEF+Sans", "/Flags 32 /StemV 52 /FontWeight 700"}, plain, true},
        {"a bold name over a regular program", {"liberation-sans", "ABCDEF+Sans-Bold", "/Flags 32"}, plain, true},
        {"filled and stroked", {"liberation-sans", "ABCDEF+Sans", "/Flags 32"}, "BT /E1 12 Tf 2 Tr 72 700 Td (Weight) Tj ET", true},
        {"filled, stroked and clipping", {"liberation-sans", "ABCDEF+Sans", "/Flags 32"}, "BT /E1 12 Tf 6 Tr 72 700 Td (Weight) Tj ET", true},
        {"outlined only", {"liberation-sans", "ABCDEF+Sans", "/Flags 32"}, "BT /E1 12 Tf 1 Tr 72 700 Td (Weight) Tj ET", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray pdf = test::embeddedFacesPdf({c.face}, c.drawing);
        ASSERT_FALSE(pdf.isEmpty());
        const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
        ASSERT_TRUE(document);
        const QList<TextRun> runs = PDFiumTextEngine::runs(*document, 0);
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].bold, c.bold);
    }
}

TEST(TextRuns, FlagsTheEngineCannotReadSayNothing)
{
    QMD_REQUIRE_ENGINE();
    PDFiumLibrary::Functions fn = test::engineFunctions();
    // The value -1 has all its bits set. Read as flags it would claim every property at once,
    // italic and bold included, so it has to be recognised as a failed read before any bit is
    // tested.
    fn.fontGetFlags = [](EngineFont) { return -1; };
    const QList<TextRun> runs = runsWith(test::showText("F1", 12, 72, 700, QStringLiteral("Plain")), fn);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_FALSE(runs[0].bold);
    EXPECT_FALSE(runs[0].italic);
    EXPECT_EQ(runs[0].family, StandardFontFamily::helvetica);
}

// What the stand-in text reader answers: the bytes it reports as needed, and the units it writes.
unsigned long gNeeded = 0;
// These units may disagree with the reported byte count, which lets a case describe an answer the
// real engine wouldn't give.
std::u16string gUnits;

TEST(TextRuns, ObjectTextDecodesUpToTheTerminatorAndRepairsBrokenUtf16)
{
    QMD_REQUIRE_ENGINE();
    PDFiumLibrary::Functions fn = test::engineFunctions();
    // A call without a buffer just asks for the size. With one, the copy stops at the shorter of
    // the prepared units and the room given, two bytes to a unit, so neither side is overrun. The
    // reported count stays the same in both calls.
    fn.textObjGetText = [](EnginePageObject, EngineTextPage, char16_t *buffer, unsigned long bytes) {
        if (buffer)
            std::copy_n(gUnits.begin(), std::min<std::size_t>(gUnits.size(), bytes / 2), buffer);
        return gNeeded;
    };
    struct Case {
        const char *name;
        unsigned long needed;
        std::u16string units;
        std::optional<QString> text;
    };
    // The byte count includes the two-byte terminator, so "A" needs 4 and the spaced text needs 14
    // for its seven units. Counts of 0, 2 and 3 leave no room for a character and give no text. A
    // surrogate without its partner becomes U+FFFD and its neighbours survive, while a proper pair
    // stays one character. The literals are split after \xD800 and \xDC00 because the following b
    // or c would otherwise be read as another hex digit.
    const Case cases[] = {
        {"nothing", 0, u"", std::nullopt},
        {"only the terminator", 2, std::u16string(1, u'\0'), std::nullopt},
        {"three bytes", 3, u"A", std::nullopt},
        {"one character", 4, std::u16string(u"A\0", 2), QStringLiteral("A")},
        {"spaces kept", 14, std::u16string(u"  Ab  \0", 7), QStringLiteral("  Ab  ")},
        {"lone high surrogate", 8, std::u16string(u"a\xD800" u"b\0", 4), QStringLiteral("a\uFFFDb")},
        {"lone low surrogate", 6, std::u16string(u"\xDC00" u"c\0", 3), QStringLiteral("\uFFFDc")},
        {"surrogate pair", 8, std::u16string(u"\xD83D\xDE00!\0", 4), QStringLiteral("😀!")},
    };
    const std::unique_ptr<PDFiumDocument> document =
        PDFiumDocument::open(test::enginePdf({test::showText("F1", 12, 72, 700, QStringLiteral("Word"))}), fn);
    ASSERT_TRUE(document);
    const EnginePageOwner page = document->loadPage(0);
    ASSERT_TRUE(page);
    // The replacement ignores the object it is given; a real one from the loaded page serves as
    // the handle, and the page stays open for as long as it is used.
    EnginePageObject object = fn.getObject(page.get(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gNeeded = c.needed;
        gUnits = c.units;
        // A new reader is made for each case, so text read for this same object in an earlier case
        // can't be returned again. The text page may be null because the replacement doesn't use
        // it.
        EXPECT_EQ(PDFiumTextEngine::ObjectTexts(fn, nullptr).text(object), c.text);
    }
}

QMD_ENGINE_ABSENT_PASS(TextRuns)

} // namespace
} // namespace qmd
