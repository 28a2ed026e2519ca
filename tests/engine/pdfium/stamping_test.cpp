// Text stamping: stamped text is real page text where the placement puts it, in the chosen
// standard face and opacity; failures discard the whole operation; the WinAnsi test.

#include "EngineTestSupport.h"

#include "engine/StandardFontFamily.h"
#include "support/FixturePdfs.h"

#include <QRegularExpression>

#include <cmath>

namespace qmd {
namespace {

// Builds an item with the default family, style, colour and opacity; tests that need others set
// them afterwards. The size of 20 is relied on by the placement test, which measures its expected
// width at the same size.
PDFiumStampItem stamp(const QString &text, PDFiumStampItem::Placement placement, double fontSize = 20)
{
    PDFiumStampItem item;
    item.text = text;
    item.fontSize = fontSize;
    item.placement = placement;
    return item;
}

// Each page holds a single line and so a single text object, which the tests count on when they
// check how many objects a stamp added.
QByteArray twoPages()
{
    return test::textPdf({{.lines = {"Existing first page"}}, {.lines = {"Existing second page"}}});
}

// Word boxes as pdftotext reads them: x from the left, y from the top of the page.
struct WordBox {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
// Asks `pdftotext` for its list of words with boxes and returns the first one whose text equals
// `word`, or nothing if there is none. The tool splits at spaces, so `word` must not contain any.
std::optional<WordBox> wordBox(const QByteArray &pdf, const QString &word)
{
    const QString path = test::writeTemp(pdf, QStringLiteral("stamp-boxes.pdf"));
    const test::ToolResult result = test::runTool(QStringLiteral("pdftotext"), {"-bbox", path, "-"});
    const QString boxPattern =
        QString::fromLatin1(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re");
    // Escaping makes the word match literally, and the closing tag directly after it rules out a
    // longer word that merely starts the same way.
    const QRegularExpression pattern(boxPattern + QRegularExpression::escape(word) + QStringLiteral("</word>"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(result.output));
    if (!match.hasMatch())
        return std::nullopt;
    return WordBox{match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble(),
                   match.captured(4).toDouble()};
}

TEST(TextStamping, StampedTextIsPageTextInTheChosenStandardFace)
{
    // The centre of a Letter page, (612 / 2, 792 / 2), with the text turned by 45 degrees.
    PDFiumStampItem first = stamp(QStringLiteral("CONFIDENTIAL"), PDFiumStampItem::Centered{{306, 396}, 45}, 48);
    PDFiumStampItem second = stamp(QStringLiteral("  Page 2 of 2\t"), PDFiumStampItem::Baseline{540, 36, Qt::AlignRight}, 10);
    second.family = StandardFontFamily::times;
    second.bold = true;
    second.italic = true;
    // The map is keyed by zero-based page index, so 1 is the second page, and one page can take
    // several stamps.
    const std::optional<QByteArray> out = PDFiumDocument::stampPages(twoPages(), {{1, {first, second}}});
    // Without an engine the result is empty; the input is not handed back as if it had been
    // stamped.
    if (test::engineIsAbsentInThisRun()) {
        EXPECT_FALSE(out);
        return;
    }
    ASSERT_TRUE(out);
    const QString text = test::extractedText(*out);
    EXPECT_TRUE(text.contains(QStringLiteral("Existing first page")));
    EXPECT_TRUE(text.contains(QStringLiteral("Existing second page")));
    // Turned text comes out one letter per line.
    EXPECT_TRUE(QString(text).remove(QRegularExpression(QStringLiteral("\\s"))).contains(QStringLiteral("CONFIDENTIAL")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Page 2 of 2")));

    // The font list of the finished file shows which faces were really used: the default family
    // for the first stamp, and Times with both style flags for the second.
    const QString path = test::writeTemp(*out, QStringLiteral("stamped-fonts.pdf"));
    const test::ToolResult fonts = test::runTool(QStringLiteral("pdffonts"), {path});
    EXPECT_TRUE(fonts.output.contains("Helvetica")) << fonts.output.constData();
    EXPECT_TRUE(fonts.output.contains("Times-BoldItalic")) << fonts.output.constData();

    // The first page is untouched; the second holds its line and the two stamps.
    EXPECT_EQ(test::textObjects(*out, 0).size(), 1);
    EXPECT_EQ(test::textObjects(*out, 1).size(), 3);
}

// Reads the matrix of each stamped object back from the saved file. Its last two numbers are where
// the baseline starts, and the first four are the turn.
TEST(TextStamping, PlacementPutsTheTextWhereItsAnchorSays)
{
    const QString word = QStringLiteral("Anchored");
    const double width = textWidth(word, font(StandardFontFamily::helvetica, false, false, 20));
    // With a width near zero, left, right and centre would all expect the same point and the rows
    // would prove nothing.
    ASSERT_GT(width, 50);
    struct Case {
        const char *name;
        PDFiumStampItem::Placement placement;
        EngineMatrix matrix; // where the start of the baseline lands, and the turn
    };
    // Centred text has its baseline 0.3 of the font size below the centre: 400 − 0.3 × 20 = 394. A
    // quarter turn sends that drop of 6 to the right, giving x = 306, and the text then runs
    // upward from half its width below 400.
    const Case cases[] = {
        {"left", PDFiumStampItem::Baseline{500, 40, Qt::AlignLeft}, {1, 0, 0, 1, 500, 40}},
        {"right", PDFiumStampItem::Baseline{500, 40, Qt::AlignRight}, {1, 0, 0, 1, float(500 - width), 40}},
        {"centre", PDFiumStampItem::Baseline{500, 40, Qt::AlignHCenter}, {1, 0, 0, 1, float(500 - width / 2), 40}},
        {"justified counts as left", PDFiumStampItem::Baseline{500, 40, Qt::AlignJustify}, {1, 0, 0, 1, 500, 40}},
        {"centred upright", PDFiumStampItem::Centered{{300, 400}, 0}, {1, 0, 0, 1, float(300 - width / 2), 394}},
        {"centred turned a quarter", PDFiumStampItem::Centered{{300, 400}, 90},
         {0, 1, -1, 0, 306, float(400 - width / 2)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> out =
            PDFiumDocument::stampPages(test::contentPdf(""), {{0, {stamp(word, c.placement)}}});
        if (test::engineIsAbsentInThisRun()) {
            EXPECT_FALSE(out);
            continue;
        }
        ASSERT_TRUE(out);
        const QList<test::TextObjectInfo> objects = test::textObjects(*out, 0);
        ASSERT_EQ(objects.size(), 1);
        EXPECT_EQ(objects[0].text, word);
        const EngineMatrix &m = objects[0].matrix;
        EXPECT_NEAR(m.a, c.matrix.a, 1e-4);
        EXPECT_NEAR(m.b, c.matrix.b, 1e-4);
        EXPECT_NEAR(m.c, c.matrix.c, 1e-4);
        EXPECT_NEAR(m.d, c.matrix.d, 1e-4);
        // The offsets contain the measured width, so they get a wider tolerance than the turn.
        EXPECT_NEAR(m.e, c.matrix.e, 0.01);
        EXPECT_NEAR(m.f, c.matrix.f, 0.01);
    }
}

TEST(TextStamping, MeasuredWidthMatchesWhatAReaderSees)
{
    // A right-aligned stamp ends at its x, and a centred one is centred on it, as an
    // independent reader lays the standard font out.
    const QString word = QStringLiteral("Wellington");
    // The stamps sit at heights 100 and 500, far enough apart for their boxes not to mix.
    const std::optional<QByteArray> out = PDFiumDocument::stampPages(
        test::contentPdf(""), {{0, {stamp(word, PDFiumStampItem::Baseline{500, 100, Qt::AlignRight}, 30),
                                    stamp(QStringLiteral("Centred"), PDFiumStampItem::Centered{{306, 500}, 0}, 30)}}});
    if (test::engineIsAbsentInThisRun()) {
        EXPECT_FALSE(out);
        return;
    }
    ASSERT_TRUE(out);
    const std::optional<WordBox> right = wordBox(*out, word);
    ASSERT_TRUE(right);
    // Only x is compared, so it does not matter that the reader counts y from the top while the
    // placement counts it from the bottom.
    EXPECT_NEAR(right->xMax, 500, 0.5);
    const std::optional<WordBox> centred = wordBox(*out, QStringLiteral("Centred"));
    ASSERT_TRUE(centred);
    EXPECT_NEAR((centred->xMin + centred->xMax) / 2, 306, 0.5);
}

TEST(TextStamping, OpacityBecomesTheAlphaComponent)
{
    struct Case {
        double alpha;
        unsigned component;
    };
    // 0.22 × 255 = 56.1 rounds to 56, and 1.5 is held at 255 rather than overflowing the
    // component.
    for (const Case &c : {Case{0.22, 56}, Case{1.5, 255}, Case{1, 255}}) {
        SCOPED_TRACE(c.alpha);
        PDFiumStampItem item = stamp(QStringLiteral("Faint"), PDFiumStampItem::Baseline{72, 72, Qt::AlignLeft});
        // These give 51, 102 and 153, as checked below. Had the colour's alpha of 0.1 been used,
        // the component would be near 26 in every row.
        item.color = QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.1f); // the colour's own alpha is not used
        item.alpha = c.alpha;
        const std::optional<QByteArray> out = PDFiumDocument::stampPages(test::contentPdf(""), {{0, {item}}});
        if (test::engineIsAbsentInThisRun()) {
            EXPECT_FALSE(out);
            continue;
        }
        ASSERT_TRUE(out);
        const QList<test::TextObjectInfo> objects = test::textObjects(*out, 0);
        ASSERT_EQ(objects.size(), 1);
        EXPECT_EQ(objects[0].a, c.component);
        EXPECT_EQ(objects[0].r, 51u);
        EXPECT_EQ(objects[0].g, 102u);
        EXPECT_EQ(objects[0].b, 153u);
    }
}

TEST(TextStamping, BlankTextsAndEmptyMapsStillSaveTheDocument)
{
    const QByteArray original = twoPages();
    // The ideographic space U+3000 lies outside WinAnsi, and such text otherwise fails the
    // operation. Success here means that blank text is skipped before its characters are judged.
    const std::optional<QByteArray> blank =
        PDFiumDocument::stampPages(original, {{0, {stamp(QStringLiteral(" \t \u3000"), PDFiumStampItem::Baseline{})}}});
    const std::optional<QByteArray> unchanged = PDFiumDocument::stampPages(original, {});
    if (test::engineIsAbsentInThisRun()) {
        EXPECT_FALSE(blank);
        EXPECT_FALSE(unchanged);
        return;
    }
    for (const std::optional<QByteArray> &out : {blank, unchanged}) {
        ASSERT_TRUE(out);
        EXPECT_NE(*out, original); // written through the engine
        // Still one object, so a skipped blank leaves no empty text object behind.
        EXPECT_EQ(test::textObjects(*out, 0).size(), 1);
        EXPECT_EQ(test::extractedText(*out), test::extractedText(original));
    }
}

// The result is all or nothing: one bad page or item gives an empty result, even when good stamps
// came before it. An absent engine gives the same result, so no separate branch is needed.
TEST(TextStamping, AnyFailureDiscardsTheWholeOperation)
{
    const PDFiumStampItem fine = stamp(QStringLiteral("Fine"), PDFiumStampItem::Baseline{72, 72, Qt::AlignLeft});
    struct Case {
        const char *name;
        QByteArray bytes;
        std::map<int, QList<PDFiumStampItem>> pages;
    };
    // A map is visited in key order, so in the first row pages 0 and 1 come before the invalid 2,
    // and in the second −1 comes first. The valid indexes here are 0 and 1. In the mixed text row
    // a good stamp precedes the bad one on the same page.
    const Case cases[] = {
        {"index equal to the page count after good pages", twoPages(), {{0, {fine}}, {1, {fine}}, {2, {fine}}}},
        {"negative index", twoPages(), {{-1, {fine}}, {0, {fine}}}},
        {"unreadable bytes", test::notAPdf(), {{0, {fine}}}},
        // The standard fonts cannot encode it; stamping it would write other characters.
        {"text outside WinAnsi", twoPages(),
         {{0, {fine, stamp(QStringLiteral("Grüße 中文"), PDFiumStampItem::Baseline{72, 100, Qt::AlignLeft})}}}},
        {"C1 control character", twoPages(),
         {{0, {stamp(QStringLiteral("Next\u0085line"), PDFiumStampItem::Baseline{72, 100, Qt::AlignLeft})}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PDFiumDocument::stampPages(c.bytes, c.pages));
    }
}

// The text mixes Latin-1 letters with characters such as € and Œ, whose Unicode values lie above
// 0xFF and differ from their WinAnsi bytes. Reading it back unchanged shows that they were encoded
// and not replaced.
TEST(TextStamping, WinAnsiCharactersAreWrittenAsThemselves)
{
    const QString text = QStringLiteral("Grüße € „quoted“ … Œuvre Ÿ – ™");
    const std::optional<QByteArray> out =
        PDFiumDocument::stampPages(test::contentPdf(""), {{0, {stamp(text, PDFiumStampItem::Baseline{72, 400})}}});
    if (test::engineIsAbsentInThisRun()) {
        EXPECT_FALSE(out);
        return;
    }
    ASSERT_TRUE(out);
    EXPECT_EQ(test::extractedText(*out).trimmed(), text);
}

TEST(TextStamping, WinAnsiTestAcceptsLatin1AndTheCodePageExtrasOnly)
{
    const std::set<std::uint32_t> &extras = winAnsiExtraCodePointSet();
    // Windows-1252 has 32 positions from 0x80 to 0x9F and leaves five of them undefined: 32 − 5 =
    // 27.
    EXPECT_EQ(extras.size(), 27u);
    struct Case {
        std::uint32_t codePoint;
        bool shown;
    };
    // The values are Unicode code points, not bytes. Byte 0x80 is the euro sign in WinAnsi, but
    // code point 0x80 is a control character and is refused; the euro sign is accepted as 0x20AC.
    const Case cases[] = {
        {'A', true},    {0xA0, true},   {0xE9, true},   {0xFF, true},   {0x20AC, true}, {0x201A, true},
        {0x0192, true}, {0x2026, true}, {0x0178, true}, {0x017E, true}, {0x80, false},  {0x85, false},
        {0x9F, false},  {0x0141, false}, {0x4E2D, false}, {0x1F600, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codePoint);
        EXPECT_EQ(isWinAnsiCodePoint(c.codePoint, extras), c.shown);
    }
    // Beyond Latin-1 the answer comes from the set passed in, so with an empty set even the euro
    // sign is refused.
    EXPECT_FALSE(isWinAnsiCodePoint(0x20AC, {}));
}

} // namespace
} // namespace qmd
