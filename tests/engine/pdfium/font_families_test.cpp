// Standard font families: names of faces and files, which families this machine offers (only
// exactly named TrueType files count), the fonts that measure text, and reading a family and
// style back from font names. The environment installs stand-ins for Arial, Arial Narrow,
// Georgia, Courier New and Tahoma (see EngineTestSupport.h).

#include "EngineTestSupport.h"

#include "engine/StandardFontFamily.h"

#include <QFontInfo>

namespace qmd {
namespace {

using F = StandardFontFamily;

// Families the tests expect the machine itself not to have.
void skipIfTheSystemHas(std::initializer_list<const char *> families)
{
    for (const char *family : families) {
        if (test::machineHasFontFamily(QString::fromLatin1(family)))
            GTEST_SKIP() << "this machine has " << family << " installed";
    }
}

TEST(StandardFontFamily, NamesOfEveryFamily)
{
    // Each row holds the family to fall back to, the name its TrueType files go by, whether it is
    // a standard PDF font, and the PostScript names of its four styles. Families without an italic
    // face repeat the upright name, as Tahoma does, and Impact has one name for all four.
    // Helvetica, Times and Courier fall back to themselves.
    struct Row {
        F family;
        F fallback;
        const char *trueTypeBase;
        bool standard;
        const char *regular, *italic, *bold, *boldItalic;
    };
    const Row rows[] = {
        {F::helvetica, F::helvetica, "Arial", true, "Helvetica", "Helvetica-Oblique", "Helvetica-Bold",
         "Helvetica-BoldOblique"},
        {F::times, F::times, "Times New Roman", true, "Times-Roman", "Times-Italic", "Times-Bold", "Times-BoldItalic"},
        {F::courier, F::courier, "Courier New", true, "Courier", "Courier-Oblique", "Courier-Bold",
         "Courier-BoldOblique"},
        {F::arial, F::helvetica, "Arial", false, "ArialMT", "Arial-ItalicMT", "Arial-BoldMT", "Arial-BoldItalicMT"},
        {F::georgia, F::times, "Georgia", false, "Georgia", "Georgia-Italic", "Georgia-Bold", "Georgia-BoldItalic"},
        {F::verdana, F::helvetica, "Verdana", false, "Verdana", "Verdana-Italic", "Verdana-Bold", "Verdana-BoldItalic"},
        {F::trebuchet, F::helvetica, "Trebuchet MS", false, "TrebuchetMS", "TrebuchetMS-Italic", "TrebuchetMS-Bold",
         "Trebuchet-BoldItalic"},
        {F::tahoma, F::helvetica, "Tahoma", false, "Tahoma", "Tahoma", "Tahoma-Bold", "Tahoma-Bold"},
        {F::comicSans, F::helvetica, "Comic Sans MS", false, "ComicSansMS", "ComicSansMS", "ComicSansMS-Bold",
         "ComicSansMS-Bold"},
        {F::impact, F::helvetica, "Impact", false, "Impact", "Impact", "Impact", "Impact"},
        {F::arialNarrow, F::helvetica, "Arial Narrow", false, "ArialNarrow", "ArialNarrow-Italic", "ArialNarrow-Bold",
         "ArialNarrow-BoldItalic"},
        {F::andaleMono, F::courier, "Andale Mono", false, "AndaleMono", "AndaleMono", "AndaleMono", "AndaleMono"},
    };
    // A family added to the list without a row here fails at once, instead of going untested.
    ASSERT_EQ(std::size(rows), allStandardFontFamilies.size());
    for (const Row &row : rows) {
        SCOPED_TRACE(qPrintable(displayName(row.family)));
        EXPECT_EQ(standardFallback(row.family), row.fallback);
        EXPECT_EQ(trueTypeBaseName(row.family), QLatin1String(row.trueTypeBase));
        EXPECT_EQ(isStandardPDFFont(row.family), row.standard);
        // The arguments are bold, then italic, while the row lists italic before bold. The second
        // call therefore passes false, true.
        EXPECT_EQ(postScriptName(row.family, false, false), QLatin1String(row.regular));
        EXPECT_EQ(postScriptName(row.family, false, true), QLatin1String(row.italic));
        EXPECT_EQ(postScriptName(row.family, true, false), QLatin1String(row.bold));
        EXPECT_EQ(postScriptName(row.family, true, true), QLatin1String(row.boldItalic));
    }
}

TEST(StandardFontFamily, OnlyExactlyNamedTrueTypeFilesMakeAFamilyAvailable)
{
    // Fontconfig on this machine answers a request for Times New Roman with Liberation Serif;
    // that look-alike must not count as the family's file.
    skipIfTheSystemHas({"Times New Roman", "Verdana", "Trebuchet MS", "Comic Sans MS", "Impact", "Andale Mono"});
    EXPECT_EQ(availableStandardFontFamilies(),
              QList<F>({F::helvetica, F::times, F::courier, F::arial, F::georgia, F::tahoma, F::arialNarrow}));
    // Times has no file of its own here, yet it is offered all the same: being available and
    // having a file are separate questions.
    EXPECT_FALSE(trueTypeFilePath(F::times, false, false));
    EXPECT_FALSE(trueTypeFilePath(F::verdana, true, true));
    EXPECT_TRUE(isAvailable(F::times)); // a standard family needs no file
}

TEST(StandardFontFamily, TrueTypeFileTriesTheNearerFacesFirst)
{
    struct Case {
        F family;
        bool bold, italic;
        const char *file;
    };
    // Tahoma has regular, bold and italic files but no bold italic, so asking for both styles
    // shows that bold is tried before italic. Georgia and Courier New have just a regular file,
    // which then serves any style. Helvetica looks for files named Arial, so its italic request
    // ends at Arial.ttf.
    const Case cases[] = {
        {F::tahoma, true, true, "Tahoma Bold.ttf"},
        {F::tahoma, true, false, "Tahoma Bold.ttf"},
        {F::tahoma, false, true, "Tahoma Italic.ttf"},
        {F::tahoma, false, false, "Tahoma.ttf"},
        {F::georgia, true, true, "Georgia.ttf"},
        {F::courier, true, false, "Courier New.ttf"},
        {F::helvetica, false, true, "Arial.ttf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(qPrintable(displayName(c.family))) + " " + c.file);
        // A missing file gives an empty optional, which is not equal to any string, not even the
        // null one returned for an unknown file name. The case so cannot pass by both lookups
        // failing.
        EXPECT_EQ(trueTypeFilePath(c.family, c.bold, c.italic), test::installedTestFontPath(QLatin1String(c.file)));
    }
}

TEST(StandardFontFamily, StandardFacesMeasureWithTheStandardMetrics)
{
    // Widths of "Hello World" from the standard fonts' published metrics, at 12 points.
    struct Case {
        F family;
        bool bold, italic;
        double width;
    };
    // The widths are sums of glyph widths in thousandths of the font size. Each Courier glyph is
    // 600 wide, so eleven characters at 12 points give 11 * 600 * 12 / 1000 = 79.2. In Helvetica
    // the eleven add up to 5167, which gives 62.004.
    const Case cases[] = {
        {F::helvetica, false, false, 62.004},
        {F::helvetica, true, false, 66.672},
        {F::times, false, false, 60.324},
        {F::courier, false, true, 79.2},
        // A family without a font of its own measures with its standard fallback's face.
        {F::comicSans, true, false, 66.672},
    };
    skipIfTheSystemHas({"Comic Sans MS"});
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(displayName(c.family)));
        const QFont f = font(c.family, c.bold, c.italic, 12);
        EXPECT_NEAR(f.pointSizeF(), 12, 1e-9);
        // The tolerance is 0.02 points. The regular and bold Helvetica widths lie more than 4
        // points apart, so a wrong face cannot slip through.
        EXPECT_NEAR(textWidth(QStringLiteral("Hello World"), f), c.width, 0.02);
        // The font info describes the font that was really found, not the one asked for, so a
        // style missing on the machine is noticed here.
        EXPECT_EQ(QFontInfo(f).bold(), c.bold);
        EXPECT_EQ(QFontInfo(f).italic(), c.italic);
    }
    // Comparing the two resolved families, instead of a fixed name, keeps the check valid
    // whichever font the machine uses for Helvetica.
    EXPECT_EQ(QFontInfo(font(F::comicSans, true, false, 12)).family(),
              QFontInfo(font(F::helvetica, true, false, 12)).family());
    EXPECT_TRUE(QFontInfo(font(F::georgia, false, false, 12)).family().startsWith(QStringLiteral("Georgia")));
}

TEST(StandardFontFamily, EngineFontNamesReadBackAsFamilyAndStyle)
{
    skipIfTheSystemHas({"Verdana"});
    struct Case {
        const char *name;
        int flags;
        int weight;
        StandardFontStyle style;
    };
    // The tag before the plus sign is dropped, also when it has five letters instead of the usual
    // six. The fixed pitch flag wins over the name, so a flagged Helvetica reads as Courier, while
    // "Sans" in a name wins over the serif flag. Weight 600 is the lowest that counts as bold and
    // 599 does not; "SemiBold" in the name is enough at weight 400. A name that gives no clue ends
    // as Helvetica.
    const Case cases[] = {
        {"ABCDEF+TimesNewRomanPS-BoldMT", 0, 400, {F::times, true, false}},
        {"ABCDE+Times-Roman", 0, 400, {F::times, false, false}},
        {"Arial-BoldMT", 0, 400, {F::helvetica, true, false}},
        {"ArialNarrow", 0, 400, {F::arialNarrow, false, false}},
        {"ABCDEF+Georgia-Italic", 0, 400, {F::georgia, false, true}},
        {"Verdana", 0, 400, {F::helvetica, false, false}}, // not installed, no family words
        {"Helvetica", kFontFlagFixedPitch, 400, {F::courier, false, false}},
        {"SourceCodePro-Regular", 0, 400, {F::courier, false, false}},
        {"OpenSans-Regular", 0, 400, {F::helvetica, false, false}},
        {"NotoSerif-BoldItalic", 0, 400, {F::times, true, true}},
        {"PTSans-Caption", kFontFlagSerif, 400, {F::helvetica, false, false}}, // "sans" before the flag
        {"Whatever", kFontFlagSerif, 400, {F::times, false, false}},
        {"Baskerville-SemiBold", 0, 400, {F::times, true, false}},
        {"Helvetica-Oblique", 0, 400, {F::helvetica, false, true}},
        {"Custom", 0, 600, {F::helvetica, true, false}},
        {"Custom", 0, 599, {F::helvetica, false, false}},
        {"Custom", kFontFlagForceBold | kFontFlagItalic, 400, {F::helvetica, true, true}},
        {"", 0, 400, {F::helvetica, false, false}}, // a text object without a font
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(styleOfPDFFont(QLatin1String(c.name), c.flags, c.weight), c.style);
    }
    EXPECT_FALSE(trueTypeFamily(QStringLiteral("Arial-BoldMT")));
    // The name is written with spaces here and as one word in the cases above; both spellings must
    // lead to the same family.
    EXPECT_EQ(trueTypeFamily(QStringLiteral("Arial Narrow Bold")), F::arialNarrow);
    // Verdana is a known family, but without its file on the machine the name gives no result.
    EXPECT_FALSE(trueTypeFamily(QStringLiteral("Verdana-Bold")));
}

TEST(StandardFontFamily, PlatformFontsReadBackAsFamilyAndStyle)
{
    struct Case {
        const char *name;
        std::optional<QFont> font;
        StandardFontStyle style;
    };
    const Case cases[] = {
        {"no font", std::nullopt, {F::helvetica, false, false}},
        {"Helvetica bold", font(F::helvetica, true, false, 12), {F::helvetica, true, false}},
        {"Times italic", font(F::times, false, true, 12), {F::times, false, true}},
        {"Courier", font(F::courier, false, false, 12), {F::courier, false, false}},
        {"Georgia", font(F::georgia, false, false, 12), {F::georgia, false, false}},
        {"Tahoma bold", font(F::tahoma, true, false, 12), {F::tahoma, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(styleOfFont(c.font), c.style);
    }
}

} // namespace
} // namespace qmd
