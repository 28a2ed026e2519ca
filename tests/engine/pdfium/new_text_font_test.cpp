// Fonts for new text: the standard font for WinAnsi text in a standard family, the family's
// embedded TrueType file otherwise, and no font at all when text cannot be encoded or the
// file lacks its glyphs.

#include "EngineTestSupport.h"

#include "engine/PDFiumNewTextFont.h"
#include "support/FixturePdfs.h"

namespace qmd {
namespace {

using F = StandardFontFamily;
using PDFiumTextEngine::fontForNewText;
using PDFiumTextEngine::needsEmbeddedFont;

// The question is about characters alone; the family is no input. A family with no standard
// counterpart, such as Georgia below, is embedded even where this returns false. No engine is
// needed.
TEST(PDFiumFontsForNewText, EmbeddingIsNeededOutsideWinAnsiOnly)
{
    struct Case {
        QString text;
        bool needed;
    };
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("café au lait"), false},
        {QStringLiteral("€ ‚ ƒ … Ÿ ™"), false},
        {QStringLiteral("Привет"), true},
        {QStringLiteral("Łódź"), true},
        {QStringLiteral("line\u0085break"), true}, // a C1 control has no WinAnsi character
        {QStringLiteral("emoji 😀"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        EXPECT_EQ(needsEmbeddedFont(c.text), c.needed);
    }
}

// The choice has three outcomes: a standard font name with no font handle, a name together with an
// embedded font, or nothing. When the family's file is missing, WinAnsi text falls back to the
// standard font, and other text gets no answer.
TEST(PDFiumFontsForNewText, PicksTheStandardFontOrTheFamilysTrueTypeFile)
{
    QMD_REQUIRE_ENGINE();
    // The rows for missing families hold only where neither font is installed. `F::times` looks
    // for Times New Roman once its text leaves WinAnsi, so that font matters as well as Verdana.
    if (test::machineHasFontFamily(QStringLiteral("Verdana")) || test::machineHasFontFamily(QStringLiteral("Times New Roman")))
        GTEST_SKIP() << "this machine has Verdana or Times New Roman installed";
    // When `answered` is false the last two fields are not compared, as there is no font to look
    // at.
    struct Case {
        const char *name;
        F family;
        bool bold, italic;
        QStringList lines;
        bool answered;
        bool embedded;
        const char *standardName;
    };
    const Case cases[] = {
        {"Helvetica with accents", F::helvetica, false, false, {"Café", "€ 5"}, true, false, "Helvetica"},
        {"Times bold italic", F::times, true, true, {"Plain"}, true, false, "Times-BoldItalic"},
        {"no lines", F::helvetica, false, false, {}, true, false, "Helvetica"},
        {"Helvetica with Cyrillic embeds Arial", F::helvetica, false, true, {"Привет"}, true, true,
         "Helvetica-Oblique"},
        {"Courier bold with Greek embeds Courier New", F::courier, true, false, {"αβγ"}, true, true, "Courier-Bold"},
        {"Georgia embeds even for plain text", F::georgia, false, false, {"Plain"}, true, true, "Times-Roman"},
        {"Tahoma italic", F::tahoma, false, true, {"Plain"}, true, true, "Helvetica-Oblique"},
        {"Verdana missing, plain text", F::verdana, false, false, {"Plain"}, true, false, "Helvetica"},
        // The standard font would write other characters: no font, the caller's operation fails.
        {"Verdana missing, Cyrillic", F::verdana, false, false, {"Привет"}, false, false, ""},
        {"Times New Roman missing, Cyrillic", F::times, false, false, {"Привет"}, false, false, ""},
        // The Arial stand-in (Liberation Sans) is loaded but has no Japanese glyphs: embedding it
        // would write empty boxes.
        {"Arial lacks Japanese", F::helvetica, false, false, {"件名", "配達"}, false, false, ""},
        {"Arial has Cyrillic and Greek", F::helvetica, true, false, {"Привет αβγ"}, true, true, "Helvetica-Bold"},
    };
    // The page content is empty, because the choice needs just an open document and its function
    // table.
    const auto document = PDFiumDocument::open(test::contentPdf(""));
    ASSERT_TRUE(document);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PDFiumNewTextFont> chosen =
            fontForNewText(document->fn(), document->handle(), c.lines, c.family, c.bold, c.italic);
        ASSERT_EQ(chosen.has_value(), c.answered);
        if (!chosen)
            continue;
        // A null handle means that the standard font is enough.
        EXPECT_EQ(chosen->font != nullptr, c.embedded);
        // The standard name is filled in even beside an embedded font. Georgia, for example,
        // carries Times-Roman, and italic Tahoma carries Helvetica-Oblique.
        EXPECT_EQ(chosen->standardName, QByteArray(c.standardName));
    }
}

// Follows one embedded font through the whole path: choose, write, generate, save, then read the
// file back with separate tools.
TEST(PDFiumFontsForNewText, EmbeddedFontWritesTextTheStandardFontsCannot)
{
    QMD_REQUIRE_ENGINE();
    const auto document = PDFiumDocument::open(test::contentPdf(""));
    ASSERT_TRUE(document);
    const PDFiumLibrary::Functions &fn = document->fn();
    const QString text = QStringLiteral("Привет, мир");
    {
        // The inner block ends before the document is saved. Locals are destroyed in reverse
        // order, so the page closes before the font that its text uses.
        std::optional<PDFiumNewTextFont> chosen =
            fontForNewText(fn, document->handle(), {text}, F::helvetica, false, false);
        ASSERT_TRUE(chosen && chosen->font);
        const EnginePageOwner page = document->loadPage(0);
        EnginePageObject object = fn.createTextObj(document->handle(), chosen->font.get(), 18);
        ASSERT_NE(object, nullptr);
        // QString already holds UTF-16 and `utf16()` ends it with a null, so the cast changes the
        // pointer type and not the data.
        ASSERT_TRUE(fn.textSetText(object, reinterpret_cast<const char16_t *>(text.utf16())));
        // An identity matrix with an offset: the baseline starts at (72, 700) and the size stays
        // 18 points.
        fn.objTransform(object, 1, 0, 0, 1, 72, 700);
        // Inserting hands the object to the page, which is why it is not destroyed here.
        ASSERT_TRUE(fn.insertObject(page.get(), object));
        // Without this step the new object would exist in memory only and be absent from the saved
        // file.
        ASSERT_TRUE(fn.generateContent(page.get()));
    } // the font closes with the operation; the document keeps its data
    const std::optional<QByteArray> saved = document->savedData();
    ASSERT_TRUE(saved);
    // Reading the same Cyrillic text back shows that the file maps its glyphs to characters,
    // beyond merely drawing them.
    EXPECT_EQ(test::extractedText(*saved).trimmed(), text);

    const QString path = test::writeTemp(*saved, QStringLiteral("embedded-new-text.pdf"));
    const test::ToolResult fonts = test::runTool(QStringLiteral("pdffonts"), {path});
    EXPECT_TRUE(fonts.output.contains("CID TrueType")) << fonts.output.constData();
    EXPECT_TRUE(fonts.output.contains(" yes ")) << fonts.output.constData(); // embedded
}

} // namespace
} // namespace qmd
