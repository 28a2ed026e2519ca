// Text blocks from runs: layers of text that lies on other text, rows and segments of a
// layer, the text of a segment, and whole pages read through the engine.

#include "support/EngineFixtures.h"

#include "engine/PDFiumTextBlocks.h"

namespace qmd {
namespace {

using PDFContentAnalyzer::TextLine;
using TextRun = PDFiumTextEngine::Run;

// A run whose box spans `width` from x, its em box from 0.22 size below the baseline to 0.8
// above, its ink from the baseline to 0.7 size above.
TextRun run(const QString &text, double x, double baseline, double width, double size = 10)
{
    TextRun r;
    r.text = text;
    // The ink box and the em box differ in height only. For size 10 on baseline 500, rawBounds
    // runs from 500 to 507 and bounds from 497.8 to 508.
    r.rawBounds = Rect(x, baseline, width, 0.7 * size);
    r.bounds = Rect(x, baseline - 0.22 * size, width, 1.02 * size);
    r.originX = x;
    r.baselineY = baseline;
    r.fontSize = size;
    r.fontName = QStringLiteral("Helvetica");
    r.color = QColor(Qt::black);
    return r;
}

QStringList textsOf(const QList<TextLine> &lines)
{
    QStringList texts;
    for (const TextLine &line : lines)
        texts.append(line.text);
    return texts;
}

TEST(TextBlocks, TextOnOtherTextGoesToALaterLayer)
{
    const TextRun invoice = run(QStringLiteral("Invoice total 420.00"), 72, 500, 120, 10);
    // Its ink covers the full height of the invoice line for 60 points: 60 × 7 = 420 of its own 60
    // × 9.8 = 588, about 71 %, far above the fifth that is allowed.
    TextRun stamp = run(QStringLiteral("PAID"), 100, 498, 60, 14);
    // Moved 1.4 points on both axes, which is about 1.98 in a straight line. It still counts as a
    // twin, so the limit of 1.5 holds for each axis and not for the distance.
    const TextRun twin = run(QStringLiteral("Invoice total 420.00"), 73.4, 501.4, 120, 10);
    const TextRun notTwin = run(QStringLiteral("Invoice total 420.00"), 73.5, 500, 120, 10);
    const TextRun beside = run(QStringLiteral("Due"), 300, 500, 30, 10);
    // Overlapping by exactly a fifth of the smaller ink box, and a hair more, raised off the
    // line's baseline.
    const TextRun fifth = run(QStringLiteral("x"), 72 + 120 - 12, 503.5, 30, 10); // 12 × 3.5 of 30 × 7
    // The smaller ink box is 30 × 7 = 210. The run above covers 12 × 3.5 = 42 of it, exactly 20 %;
    // this one covers 12.1 × 3.5 = 42.35, just over.
    const TextRun more = run(QStringLiteral("y"), 72 + 120 - 12.1, 503.5, 30, 10);
    // Letters a producer placed one by one, each box reaching a third into the next, and one
    // reaching past its neighbour's middle.
    const TextRun r = run(QStringLiteral("r"), 232.32, 500, 6.96);
    // Starts at 237.6 while the r ends at 239.28, so 1.68 of its 4.56 points overlap, about 37 %.
    // That is above a fifth, and the letters must still share a layer because this one starts
    // after the middle of the r at 235.8.
    const TextRun t = run(QStringLiteral("t"), 237.6, 500, 4.56);
    const TextRun y = run(QStringLiteral("y"), 241.92, 500, 7.44);
    // Starts at 234.5, before the middle of the r, and lies wholly inside its box, so it counts as
    // text on other text.
    const TextRun over = run(QStringLiteral("t"), 234.5, 500, 4.56);

    struct Case {
        const char *name;
        QList<TextRun> runs;
        // The number of runs in each layer, lowest layer first.
        QList<int> layerSizes;
    };
    // In the case with four runs, the stamp leaves the invoice's layer, notTwin overlaps both and
    // opens a third, and beside, which touches nothing, goes back to the first. That gives 2, 1
    // and 1.
    const Case cases[] = {
        {"a stamp over an invoice line", {invoice, stamp, beside}, {2, 1}},
        {"a twin within 1.5 points", {invoice, twin}, {2}},
        {"same text 1.5 points off is no twin", {invoice, notTwin}, {1, 1}},
        {"overlap of exactly 20 %", {invoice, fifth}, {2}},
        {"overlap above 20 %", {invoice, more}, {1, 1}},
        {"a third run joins the first layer that takes it", {invoice, stamp, notTwin, beside}, {2, 1, 1}},
        {"letters set tightly one after another", {r, t, y}, {3}},
        {"a letter over half its neighbour", {r, over}, {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QList<TextRun>> layers = PDFiumTextEngine::layers(c.runs);
        QList<int> sizes;
        for (const QList<TextRun> &layer : layers)
            sizes.append(int(layer.size()));
        EXPECT_EQ(sizes, c.layerSizes);
    }
}

TEST(TextBlocks, RowsBySizeScaledBaselineAndSegmentsByGapLookAndFace)
{
    TextRun bold = run(QStringLiteral("Bold"), 0, 700, 25);
    bold.bold = true;
    TextRun red = run(QStringLiteral("Red"), 0, 700, 20);
    red.color = QColor(Qt::red);
    TextRun nearlyBlack = run(QStringLiteral("Ink"), 0, 700, 20);
    // Not equal to black, but it must fall under the same colour key, so that a tiny difference in
    // colour does not part a line.
    nearlyBlack.color = QColor(3, 3, 3);
    // Moves both boxes and the origin together, since gaps are measured along x. Of the vertical
    // values only baselineY is set; the boxes stay where run() put them, so the rows below have to
    // come from the baselines.
    auto at = [](TextRun r, double x, double baseline = 700) {
        r.bounds.origin.x = r.rawBounds.origin.x = r.originX = x;
        r.baselineY = baseline;
        return r;
    };
    const TextRun word = run(QStringLiteral("Word"), 72, 700, 28);   // ends at x 100
    struct Case {
        const char *name;
        QList<TextRun> runs;
        // The expected texts from the top row down and from left to right within a row, whatever
        // the order of the runs.
        QStringList lines;
    };
    // At size 10 a gap above 1 point adds a space and one above 9 points starts a new segment. A
    // change to bold parts at 2 points but not at 1.5, and another colour parts even at 1 point.
    // Sizes 12 and 12.6 stay together, 12 and 12.7 do not. Spaces already in the runs are kept as
    // they are, and none is added where either side has one.
    const Case cases[] = {
        {"3 points apart: one line with a space", {word, at(run(QStringLiteral("next"), 0, 0, 20), 103)}, {"Word next"}},
        {"0.5 points apart: joined without a space", {word, at(run(QStringLiteral("s"), 0, 0, 5), 100.5)}, {"Words"}},
        {"1 point apart: no space (not more than 0.1 × 10)", {word, at(run(QStringLiteral("s"), 0, 0, 5), 101)}, {"Words"}},
        {"9 points apart: one line", {word, at(run(QStringLiteral("far"), 0, 0, 15), 109)}, {"Word far"}},
        {"9.1 points apart: two lines", {word, at(run(QStringLiteral("far"), 0, 0, 15), 109.1)}, {"Word", "far"}},
        {"table cells 40 points apart", {word, at(run(QStringLiteral("Cell"), 0, 0, 20), 140)}, {"Word", "Cell"}},
        {"bold 2.5 points after regular", {word, at(bold, 102.5)}, {"Word", "Bold"}},
        {"bold 2 points after regular", {word, at(bold, 102)}, {"Word", "Bold"}},
        {"bold 1.5 points after regular", {word, at(bold, 101.5)}, {"Word Bold"}},
        {"a colour of another key", {word, at(red, 101)}, {"Word", "Red"}},
        {"a colour of the same key", {word, at(nearlyBlack, 103)}, {"Word Ink"}},
        {"12 next to 12.7 points", {run(QStringLiteral("Twelve"), 72, 700, 40, 12), run(QStringLiteral("more"), 115, 700, 30, 12.7)}, {"Twelve", "more"}},
        {"12 next to 12.6 points", {run(QStringLiteral("Twelve"), 72, 700, 40, 12), run(QStringLiteral("more"), 115, 700, 30, 12.6)}, {"Twelve more"}},
        {"baselines 3 points apart share a row", {word, at(run(QStringLiteral("low"), 0, 0, 15), 104, 697)}, {"Word low"}},
        {"baselines 4 points apart make two rows", {word, at(run(QStringLiteral("low"), 0, 0, 15), 104, 696)}, {"Word", "low"}},
        {"rows from the top, left to right", {at(run(QStringLiteral("B"), 0, 0, 10), 200, 600), at(run(QStringLiteral("A"), 0, 0, 10), 72, 600), word}, {"Word", "A", "B"}},
        {"a run repeated 0.4 points right adds no text", {word, at(word, 72.4)}, {"Word"}},
        {"spaces of the runs are not doubled", {run(QStringLiteral("Net "), 72, 700, 22), run(QStringLiteral(" total"), 97, 700, 25)}, {"Net  total"}},
        {"a space is added only between bare runs", {run(QStringLiteral("Net "), 72, 700, 22), run(QStringLiteral("total "), 97, 700, 25)}, {"Net total"}},
        // A word the producer went on with in a new text object stays whole, whatever size the
        // engine reports for the new one; a space, a real gap or a colour still parts.
        {"a word continued by a run reported at less than half the size", {run(QStringLiteral("fr"), 72, 700, 8.6, 12), run(QStringLiteral("om"), 81.1, 700, 16.4, 5.08)}, {"from"}},
        {"and 0.6 points after it", {run(QStringLiteral("It"), 72, 700, 8.2, 12), run(QStringLiteral("s"), 80.8, 700, 4.8, 5.07)}, {"Its"}},
        {"a smaller run after a space is apart", {run(QStringLiteral("Total "), 72, 700, 30, 12), run(QStringLiteral("5"), 102.2, 700, 4, 5.08)}, {"Total", "5"}},
        {"a smaller run 2 points after a word is apart", {run(QStringLiteral("fr"), 72, 700, 8.6, 12), run(QStringLiteral("om"), 82.6, 700, 16.4, 5.08)}, {"fr", "om"}},
    };
    // In the cases of continued words, "fr" ends at 80.6 and "om" starts at 81.1, a gap of 0.5
    // that joins them in spite of the sizes 12 and 5.08. Starting at 82.6, a gap of 2, the same
    // run stands apart. "5" is only 0.2 points after "Total ", but the space at the end of that
    // run parts them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textsOf(PDFiumTextEngine::buildLines(c.runs)), c.lines);
    }
}

TEST(TextBlocks, ALineTakesItsLookFromTheLongestRunAndKeepsEveryReference)
{
    // Differs from the longest run in family, size and font name, so the checks below show which
    // run the look came from.
    TextRun first = run(QStringLiteral("A"), 72, 700, 8, 10);
    first.family = StandardFontFamily::times;
    TextRun longest = run(QStringLiteral("longer"), 84, 700.5, 30, 10.4);
    longest.italic = true;
    longest.fontName = QStringLiteral("Helvetica-Oblique");
    // Repeats the run before it 0.3 points to the right: its text must not appear twice, but its
    // reference has to be kept, or an edit of the line would miss that text object.
    const TextRun twin = run(QStringLiteral("longer"), 84.3, 700.5, 30, 10.4);
    // As many characters and as wide as the longest run, only in another colour. The line has to
    // stay black, so on a tie the earlier run wins.
    TextRun tie = run(QStringLiteral("sizes!"), 118, 700, 30, 10);
    tie.color = QColor(0, 0, 200);

    QList<TextRun> segment = {first, longest, twin, tie};
    QList<TextLine> lines;
    // Takes the segment by reference and empties it, so that the caller can go on filling the same
    // list for the next line.
    PDFiumTextEngine::flushLine(segment, lines);
    EXPECT_TRUE(segment.isEmpty());
    ASSERT_EQ(lines.size(), 1);
    const TextLine &line = lines[0];
    EXPECT_EQ(line.text, QStringLiteral("A longer sizes!"));
    EXPECT_EQ(line.fontSize, 10.4);
    EXPECT_TRUE(line.italic);
    EXPECT_EQ(line.family, StandardFontFamily::helvetica);
    EXPECT_EQ(line.fontName, QStringLiteral("Helvetica-Oblique"));
    EXPECT_EQ(line.color, QColor(Qt::black));
    // The position comes from the first run and not from the longest, whose baseline is 700.5 and
    // whose x is 84.
    EXPECT_EQ(line.baselineY, 700);
    EXPECT_EQ(line.originX, 72);
    ASSERT_EQ(line.refs.size(), 4);
    EXPECT_EQ(line.refs[2].bounds, twin.rawBounds);
    // The line's rectangle joins the em boxes, while each reference keeps the ink box of its own
    // run.
    EXPECT_EQ(line.rect, first.bounds.unionWith(longest.bounds).unionWith(twin.bounds).unionWith(tie.bounds));

    // An empty segment adds nothing.
    PDFiumTextEngine::flushLine(segment, lines);
    EXPECT_EQ(lines.size(), 1);
}

TEST(TextBlocks, PageBlocksByLayerWithEngineReferences)
{
    QMD_REQUIRE_ENGINE();
    // The two invoice lines are 12 points apart and form one block. PAID is drawn over them before
    // the heading, yet it comes last in the result, because blocks are listed layer by layer and
    // not in drawing order.
    const QByteArray content = test::showText("F1", 10, 72, 700, QStringLiteral("Invoice 4471")) +
        test::showText("F1", 10, 72, 688, QStringLiteral("Total due 420.00")) +
        "1 0 0 rg " + test::showText("F2", 24, 90, 686, QStringLiteral("PAID")) + "0 g " +
        test::showText("F2", 14, 72, 600, QStringLiteral("Heading")) +
        test::showText("F2", 14, 72.4, 600, QStringLiteral("Heading"));
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(test::enginePdf({content}));
    ASSERT_TRUE(document);
    const QList<EditableComponent> blocks = PDFiumTextEngine::components(*document, 0);
    ASSERT_EQ(blocks.size(), 3);
    const EditableComponent &invoice = blocks[0];
    EXPECT_EQ(invoice.text, QStringLiteral("Invoice 4471\nTotal due 420.00"));
    EXPECT_EQ(invoice.zOrder, 0);
    EXPECT_EQ(invoice.source(), EditableComponentSource::textLayer);
    EXPECT_EQ(invoice.baselineY, 700);
    EXPECT_EQ(invoice.originX, 72);
    // The distance between the two baselines, 700 - 688 = 12.
    EXPECT_NEAR(*invoice.linePitch, 12, 1e-6);
    ASSERT_EQ(invoice.pdfiumRefs.size(), 2);
    // One reference per line here, in line order; trimming makes spaces around the engine's text
    // irrelevant.
    EXPECT_EQ(invoice.pdfiumRefs[1].text.trimmed(), QStringLiteral("Total due 420.00"));

    const EditableComponent &heading = blocks[1];
    EXPECT_EQ(heading.text, QStringLiteral("Heading"));
    EXPECT_EQ(heading.zOrder, 0);
    // The engine reads no text for the second copy of the heading (its characters repeat
    // the first ones), so that copy makes no run; twins the engine does read are joined
    // above.
    EXPECT_EQ(heading.pdfiumRefs.size(), 1);
    EXPECT_TRUE(heading.isBold);

    const EditableComponent &stamp = blocks[2];
    EXPECT_EQ(stamp.text, QStringLiteral("PAID"));
    EXPECT_EQ(stamp.zOrder, 1);
    EXPECT_EQ(stamp.color, QColor(Qt::red));
}

TEST(TextBlocks, NothingWithoutEngineValidPageOrText)
{
    // The first page has text, the second only a filled rectangle, so that a page without text can
    // be told from a page that does not exist.
    const QByteArray pdf = test::enginePdf({test::showText("F1", 12, 72, 700, QStringLiteral("Some text")), "0 0 1 rg 72 72 100 100 re f"});
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    if (test::engineIsAbsentInThisRun()) {
        EXPECT_FALSE(document);
        return;
    }
    ASSERT_TRUE(document);
    EXPECT_EQ(PDFiumTextEngine::components(*document, 0).size(), 1);
    // A page without text, an index past the end and a negative index all give an empty list, so
    // callers need no range check of their own.
    EXPECT_TRUE(PDFiumTextEngine::components(*document, 1).isEmpty());
    EXPECT_TRUE(PDFiumTextEngine::components(*document, 2).isEmpty());
    EXPECT_TRUE(PDFiumTextEngine::components(*document, -1).isEmpty());
}

} // namespace

QMD_ENGINE_ABSENT_PASS(TextBlocks)

} // namespace qmd
