// Text layer analysis: blocks read from the text our PDF layer extracts, for pages the engine
// reads no text from. Positions come from the layer's character boxes, so tests place text
// with known widths (Helvetica's advance widths) and check what groups and what splits.

#include "AnalysisTestSupport.h"

#include "support/AnalysisFixtures.h"
#include "support/EngineFixtures.h"
#include "support/FixturePdfs.h"

#include "engine/TextLayerAnalysis.h"

namespace qmd {
namespace {

using PDFContentAnalyzer::TextLayerFont;
using PDFContentAnalyzer::TextLine;
using PDFContentAnalyzer::WordInfo;
using test::openPage;

// The content becomes the only page of a fresh document, and the page is analysed while `opened`
// still holds it. If opening fails the result is an empty list.
QList<EditableComponent> blocksOf(const QByteArray &content)
{
    const test::OpenedPage opened = openPage(test::enginePdf({content}));
    return opened ? PDFContentAnalyzer::textLayerComponents(*opened.page) : QList<EditableComponent>();
}

// Keeping only the texts, in block order, lets one comparison check grouping, line joining and
// order together.
QStringList textsOf(const QList<EditableComponent> &blocks)
{
    QStringList texts;
    for (const EditableComponent &block : blocks)
        texts.append(block.text);
    return texts;
}

TEST(TextLayer, PagesWithoutReadableUprightTextGiveNoBlocks)
{
    test::PageSpec turned;
    turned.rotation = 90;
    turned.lines = {QStringLiteral("Turned page text")};
    const test::OpenedPage rotated = openPage(test::textPdf({turned}));
    ASSERT_TRUE(rotated);
    // The layer does hold characters for this page, so the empty result below comes from the
    // rotation and not from missing text.
    ASSERT_GT(rotated.page->numberOfCharacters(), 0);
    EXPECT_TRUE(PDFContentAnalyzer::textLayerComponents(*rotated.page).isEmpty());

    const test::OpenedPage empty = openPage(test::placementPdf({}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(PDFContentAnalyzer::textLayerComponents(*empty.page).isEmpty());

    // Here the page has text, but only spaces, and those make no block.
    EXPECT_TRUE(blocksOf("BT /F1 12 Tf 72 700 Td (      ) Tj ET").isEmpty());
}

TEST(TextLayer, ParagraphsHeadingsAndColouredLinesBecomeTheirOwnBlocks)
{
    // The body lines are 14 points apart while their boxes are about 16.5 high, so neighbours
    // overlap by roughly 2.5 points, which paragraph grouping accepts. The red line follows at the
    // same distance and is split off by its colour alone. The heading differs in size and weight,
    // and the signature stands 48 points lower.
    const QByteArray content = test::showText("F2", 16, 72, 720, QStringLiteral("Harbour report")) +
        test::showText("F1", 12, 72, 690, QStringLiteral("The ferry left on time.")) +
        test::showText("F1", 12, 72, 676, QStringLiteral("Cargo was unloaded at noon")) +
        test::showText("F1", 12, 72, 662, QStringLiteral("and stored in shed four.")) +
        "1 0 0 rg " + test::showText("F1", 12, 72, 648, QStringLiteral("Late fees apply.")) +
        "0 g " + test::showText("F3", 12, 72, 600, QStringLiteral("Signed, the harbour master"));
    const QList<EditableComponent> blocks = blocksOf(content);
    // In the body, "The ferry left on time." is about 113 points wide against 153 for the widest
    // line. That is under 88 %, so its break is kept, while the widest line wraps softly into the
    // next.
    ASSERT_EQ(textsOf(blocks),
              (QStringList{QStringLiteral("Harbour report"),
                           QStringLiteral("The ferry left on time.\nCargo was unloaded at noon and stored in shed four."),
                           QStringLiteral("Late fees apply."), QStringLiteral("Signed, the harbour master")}));
    const EditableComponent &heading = blocks[0];
    EXPECT_EQ(heading.source(), EditableComponentSource::textLayer);
    EXPECT_TRUE(heading.isBold);
    EXPECT_EQ(heading.fontSize, 16);
    EXPECT_EQ(heading.family, StandardFontFamily::helvetica);
    EXPECT_EQ(heading.originalFontName, QStringLiteral("Helvetica-Bold"));
    // Lines from the text layer carry neither a baseline nor engine references, so their blocks
    // have none either.
    EXPECT_FALSE(heading.baselineY);
    EXPECT_TRUE(heading.pdfiumRefs.isEmpty());

    const EditableComponent &body = blocks[1];
    EXPECT_EQ(body.lines.size(), 3);
    EXPECT_FALSE(body.isBold);
    // No colour is set before the body text, and PDF's initial fill colour is black. It is
    // reported as black, not as unset, which is what allows the red line to differ from it.
    EXPECT_EQ(body.color, QColor(Qt::black));
    EXPECT_NEAR(body.bounds.minX(), 72, 0.5);
    // The bounds come from the layer's boxes, which reach below the last baseline at 662 and more
    // than 8 points above the first at 690.
    EXPECT_LT(body.bounds.minY(), 662);
    EXPECT_GT(body.bounds.maxY(), 690 + 8);
    EXPECT_EQ(blocks[2].color, QColor(Qt::red));

    EXPECT_EQ(blocks[3].family, StandardFontFamily::times);
    EXPECT_TRUE(blocks[3].isItalic);
}

TEST(TextLayer, WordsSplitIntoLinesWhereTheGapExceedsOneAndAHalfSizes)
{
    // A space is 3.336 points wide in Helvetica 12; the limit is 1.5 × 12 = 18 points. The
    // layer keeps a run of spaces inside one line, so the gap is the spaces' width.
    struct Case {
        const char *name;
        int spaces;
        QStringList texts;
    };
    // Five spaces make 5 × 3.336 = 16.68 points, under the limit of 18, and the words are joined
    // by a single space. Six make 20.02 and split.
    const Case cases[] = {
        {"1 space", 1, {QStringLiteral("Left Right")}},
        {"3 spaces (10 points)", 3, {QStringLiteral("Left Right")}},
        {"5 spaces (16.7 points)", 5, {QStringLiteral("Left Right")}},
        {"6 spaces (20 points)", 6, {QStringLiteral("Left"), QStringLiteral("Right")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("Left") + QString(c.spaces, QLatin1Char(' ')) + QStringLiteral("Right");
        const QList<EditableComponent> blocks = blocksOf(test::showText("F1", 12, 72, 700, text));
        EXPECT_EQ(textsOf(blocks), c.texts);
        if (blocks.size() == 2) {
            // Both halves are cut from one line and share its bottom edge. They do not overlap
            // horizontally, so paragraph grouping leaves them as two blocks.
            EXPECT_EQ(blocks[0].bounds.minY(), blocks[1].bounds.minY());
        }
    }
    // Table cells far apart: two blocks side by side.
    EXPECT_EQ(textsOf(blocksOf(test::showText("F1", 12, 72, 700, QStringLiteral("Item")) +
                               test::showText("F1", 12, 300, 700, QStringLiteral("Price")))),
              (QStringList{QStringLiteral("Item"), QStringLiteral("Price")}));
}

TEST(TextLayer, AWordDrawnTwiceAtOnePlaceCountsOnce)
{
    const QByteArray twice = test::showText("F1", 12, 72, 700, QStringLiteral("Twice")) +
        test::showText("F1", 12, 72, 700, QStringLiteral("Twice"));
    // The second copy adds neither a repeated word to the line nor a block of its own.
    EXPECT_EQ(textsOf(blocksOf(twice)), QStringList{QStringLiteral("Twice")});
}

TEST(TextLayer, ImplausibleFontSizesFallBackToTheLineHeight)
{
    for (const QByteArray &content :
         {QByteArray("BT /F1 2 Tf 72 700 Td (Tiny print here) Tj ET"), QByteArray("BT /F1 400 Tf 10 100 Td (W) Tj ET")}) {
        SCOPED_TRACE(content.constData());
        const QList<EditableComponent> blocks = blocksOf(content);
        ASSERT_EQ(blocks.size(), 1);
        // The expected size is derived from the block's own height, so it does not depend on exact
        // font metrics. At about 1.37 points of box per point of size, the 2-point text is some
        // 2.7 high; 0.85 of that is 2.3, so the floor of 4 applies. The 400-point letter is far
        // above the floor.
        EXPECT_DOUBLE_EQ(blocks[0].fontSize, std::max(0.85 * blocks[0].bounds.height(), 4.0));
    }
}

TEST(TextLayer, WordsAreFoundByProbingAlongTheLine)
{
    const test::OpenedPage opened = openPage(test::enginePdf(
        {test::showText("F1", 12, 72, 700, QStringLiteral("alpha, beta   gamma")) +
         test::showText("F1", 12, 300, 700, QStringLiteral("far"))}));
    ASSERT_TRUE(opened);
    // The line rectangle runs from x 72 to 322, so it also covers "far", which starts at 300 after
    // a wide empty stretch. Probing must carry on across the gap and not stop at the first empty
    // spot.
    const std::vector<PdfSelection> words =
        PDFContentAnalyzer::wordSelections(*opened.page, Rect(72, 697, 250, 12));
    QStringList texts;
    for (const PdfSelection &word : words)
        texts.append(word.string().trimmed());
    // The comma stays with its word, and the run of three spaces yields no empty word. The texts
    // are trimmed so that a space caught by a selection does not matter.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("alpha,"), QStringLiteral("beta"),
                                  QStringLiteral("gamma"), QStringLiteral("far")}));
    // Nothing past the line's end, and nothing on a blank line.
    EXPECT_TRUE(PDFContentAnalyzer::wordSelections(*opened.page, Rect(72, 500, 250, 12)).empty());
    // A rectangle of negative width has nothing to probe and gives no words.
    EXPECT_TRUE(PDFContentAnalyzer::wordSelections(*opened.page, Rect(72, 697, -2, 12)).empty());
}

TEST(TextLayer, FontAndColourOfTheFirstCharacter)
{
    const test::OpenedPage opened =
        openPage(test::enginePdf({"0 0 1 rg " + test::showText("F2", 14, 72, 700, QStringLiteral("Blue")) + "0 g " +
                                  test::showText("F7", 10, 120, 700, QStringLiteral("black"))}));
    ASSERT_TRUE(opened);
    // The selection spans both runs, which differ in font, size and colour, so the values below
    // can only come from its first character.
    const PDFContentAnalyzer::FontAndColor style =
        PDFContentAnalyzer::fontAndColor(opened.page->selection(0, opened.page->numberOfCharacters()));
    ASSERT_TRUE(style.font);
    EXPECT_EQ(style.font->name, QStringLiteral("Helvetica-Bold"));
    EXPECT_EQ(style.font->pointSize, 14);
    EXPECT_TRUE(style.font->bold);
    EXPECT_EQ(style.color, QColor(Qt::blue));
    // An empty selection leaves font and colour unset instead of inventing defaults; choosing a
    // fallback is left to `appendLine`.
    const PDFContentAnalyzer::FontAndColor none = PDFContentAnalyzer::fontAndColor(PdfSelection());
    EXPECT_FALSE(none.font);
    EXPECT_FALSE(none.color);
}

TEST(TextLayer, AppendLineJoinsWordsWithTheFirstWordsStyle)
{
    struct Case {
        const char *name;
        std::optional<TextLayerFont> font;
        double fontSize;        // expected
        const char *fontName;   // expected
        StandardFontFamily family;
        bool bold;
    };
    const auto font = [](const char *name, double size, bool bold = false) {
        return TextLayerFont{QString::fromLatin1(name), size, bold, false};
    };
    // Words 20 points high: the fallback size is 0.85 × 20 = 17.
    const Case cases[] = {
        {"plain", font("Helvetica", 12), 12, "Helvetica", StandardFontFamily::helvetica, false},
        {"3 points", font("Helvetica", 3), 3, "Helvetica", StandardFontFamily::helvetica, false},
        {"2 points", font("Helvetica", 2), 17, "Helvetica", StandardFontFamily::helvetica, false},
        {"300 points", font("Helvetica", 300), 300, "Helvetica", StandardFontFamily::helvetica, false},
        {"400 points", font("Helvetica", 400), 17, "Helvetica", StandardFontFamily::helvetica, false},
        {"subset tag", font("ABCDEF+Helvetica-Bold", 12), 12, "Helvetica-Bold", StandardFontFamily::helvetica, true},
        {"plus after two letters", font("AB+Times", 12), 12, "AB+Times", StandardFontFamily::times, false},
        {"bold flag", font("Courier", 12, true), 12, "Courier", StandardFontFamily::courier, true},
        {"no font", std::nullopt, 17, "", StandardFontFamily::helvetica, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second word has neither font nor colour and a lower box, so style taken from it
        // would show up in the checks.
        QList<WordInfo> run = {{QStringLiteral("two"), Rect(72, 700, 20, 20), c.font, QColor(Qt::red)},
                               {QStringLiteral("words"), Rect(100, 702, 30, 10), std::nullopt, std::nullopt}};
        QList<TextLine> lines;
        PDFContentAnalyzer::appendLine(run, lines);
        // The run is emptied once it has become a line, so the caller can collect the next line's
        // words in the same list.
        EXPECT_TRUE(run.isEmpty());
        ASSERT_EQ(lines.size(), 1);
        const TextLine &line = lines[0];
        EXPECT_EQ(line.text, QStringLiteral("two words"));
        // The union runs from x 72 to 130, which is 58 wide. The second word's box, y 702 to 712,
        // lies inside the first word's height and adds nothing to it.
        EXPECT_EQ(line.rect, Rect(72, 700, 58, 20));
        EXPECT_DOUBLE_EQ(line.fontSize, c.fontSize);
        EXPECT_EQ(line.fontName, QString::fromLatin1(c.fontName));
        EXPECT_EQ(line.family, c.family);
        EXPECT_EQ(line.bold, c.bold);
        EXPECT_EQ(line.color, QColor(Qt::red));
        EXPECT_TRUE(line.refs.isEmpty());
        // Without baselines, a block built from such lines gets no line pitch.
        EXPECT_FALSE(line.baselineY || line.originX);
    }
}


TEST(TextLayer, FlatLinesAreIgnoredAndLinesWithoutWordsAreReadWhole)
{
    // The layer's line box of 12-point Helvetica is 16.488 points high; the text matrix
    // squashes it to the wanted height.
    const test::OpenedPage measured = openPage(test::enginePdf({"BT /F1 12 Tf 72 700 Td (Measure) Tj ET"}));
    ASSERT_TRUE(measured);
    // The squashing below divides by this height, so the test stops here if the layer measures the
    // line differently.
    ASSERT_NEAR(measured.page->selection(0, measured.page->numberOfCharacters()).bounds(*measured.page).height(),
                16.488, 0.01);
    auto flat = [](double height) {
        // Only the vertical scale of the text matrix changes: for 0.49 points it is 0.49 / 16.488,
        // about 0.03. The nominal font size stays 12, so it is the height of the box that decides.
        return "BT /F1 12 Tf 1 0 0 " + QByteArray::number(height / 16.488, 'f', 6) + " 72 700 Tm (Flat words) Tj ET";
    };
    EXPECT_TRUE(blocksOf(flat(0.49)).isEmpty());
    EXPECT_EQ(textsOf(blocksOf(flat(0.6))), QStringList{QStringLiteral("Flat words")});

    // Squeezed to 3 % of their width, the words are each under 0.3 points wide and none is
    // kept; the line (0.6 points wide) is read as one word.
    const QByteArray narrow = "BT /F1 12 Tf 3 Tz 72 700 Td (i i i i) Tj ET";
    // An "i" is 2.66 points wide at this size and 0.08 after squeezing. Four of them with three
    // spaces make about 20.7 points, or 0.62 squeezed.
    const QList<EditableComponent> blocks = blocksOf(narrow);
    // The text is the whole line's, with its spaces, so a line is not lost when each of its words
    // is too narrow to keep.
    ASSERT_EQ(textsOf(blocks), QStringList{QStringLiteral("i i i i")});
    EXPECT_LT(blocks[0].bounds.width(), 1);
}

} // namespace
} // namespace qmd
