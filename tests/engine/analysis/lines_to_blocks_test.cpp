// Lines to editable blocks: which line continues a paragraph, and what a paragraph's block
// says about its text, alignment and line pitch.

#include "support/EngineFixtures.h"

#include "engine/PDFContentAnalyzer.h"

namespace qmd {
namespace {

using PDFContentAnalyzer::TextLine;

// A 12-point line whose box runs from `bottom` up 12 points.
TextLine line(const QString &text, double x, double bottom, double width, double size = 12)
{
    TextLine l;
    l.text = text;
    // The one `size` sets both box height and font size, so a case that later changes only
    // `fontSize` leaves the box, and with it the vertical gap, as it was.
    l.rect = Rect(x, bottom, width, size);
    l.fontSize = size;
    return l;
}

// Each changed case departs in one respect from a pair that joins, so a wrong result points at one
// tolerance. The paired values bracket a limit from both sides: a size difference of 1.4 points
// still joins while 1.5 splits, and an overlap of 4.1 joins while 4.3 splits.
TEST(LinesToBlocks, ContinuesParagraphOnlyWithinEveryTolerance)
{
    // This box spans x 72 to 272 with its centre at 172. The narrower cases are built on those
    // numbers: 132 to 212 shares the centre, 192 to 272 shares the right edge, and 150 to 230,
    // centred on 190, shares nothing.
    const TextLine top = line(QStringLiteral("Top"), 72, 700, 200);
    struct Case {
        const char *name;
        std::function<void(TextLine &)> change;
        bool joins;
    };
    // The next line starts as a copy of `top` moved down so that the gap is 6 points.
    const Case cases[] = {
        {"gap 6", [](TextLine &) {}, true},
        {"gap 8.9", [](TextLine &n) { n.rect.origin.y = 700 - 8.9 - 12; }, true},
        {"gap 9 (0.75 × 12)", [](TextLine &n) { n.rect.origin.y = 700 - 9 - 12; }, false},
        {"overlap 4.1", [](TextLine &n) { n.rect.origin.y = 700 + 4.1 - 12; }, true},
        {"overlap 4.3", [](TextLine &n) { n.rect.origin.y = 700 + 4.3 - 12; }, false},
        {"13.4 points", [](TextLine &n) { n.fontSize = 13.4; }, true},
        {"13.5 points", [](TextLine &n) { n.fontSize = 13.5; }, false},
        {"10.6 points", [](TextLine &n) { n.fontSize = 10.6; }, true},
        {"other family", [](TextLine &n) { n.family = StandardFontFamily::times; }, false},
        {"bold after regular", [](TextLine &n) { n.bold = true; }, false},
        {"italic after upright", [](TextLine &n) { n.italic = true; }, true},
        {"colour without colour", [](TextLine &n) { n.color = QColor(Qt::red); }, true},
        {"colours within one key", [](TextLine &n) { n.color = QColor(1, 2, 3); }, true},
        {"shifted 7 right: left edges 7 apart, no edge shared", [](TextLine &n) { n.rect.origin.x += 7.3; }, false},
        {"shifted 7 right, same left edge within 7.2", [](TextLine &n) { n.rect.origin.x += 7.2; }, true},
        {"narrower, same left edge", [](TextLine &n) { n.rect.size.width = 80; }, true},
        {"narrower, centred", [](TextLine &n) { n.rect = Rect(132, n.rect.minY(), 80, 12); }, true},
        {"narrower, right edge shared", [](TextLine &n) { n.rect = Rect(192, n.rect.minY(), 80, 12); }, true},
        {"narrower, no edge shared", [](TextLine &n) { n.rect = Rect(150, n.rect.minY(), 80, 12); }, false},
        {"side by side, no horizontal overlap", [](TextLine &n) { n.rect = Rect(272, n.rect.minY(), 200, 12); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextLine next = top;
        // The bottom at 682 puts the top edge at 694, which is 6 points under the bottom of `top`
        // at 700.
        next.rect.origin.y = 700 - 6 - 12;
        // The change must run after the default placement, because the gap and overlap cases set
        // the same y again and would otherwise be overwritten.
        c.change(next);
        EXPECT_EQ(PDFContentAnalyzer::continuesParagraph(top, next), c.joins);
    }

    TextLine red = top;
    red.color = QColor(Qt::red);
    TextLine black = top;
    // The gap is again 6 points and everything else is copied, so only the two differing colours
    // can keep these lines apart. In the table one side has no colour, which does not split.
    black.rect.origin.y = 682;
    black.color = QColor(Qt::black);
    EXPECT_FALSE(PDFContentAnalyzer::continuesParagraph(red, black));
}

TEST(LinesToBlocks, ParagraphsFollowTheGivenOrderComparingOnlyNeighbours)
{
    EXPECT_TRUE(PDFContentAnalyzer::components({}, EditableComponentSource::textLayer).isEmpty());

    // Two paragraphs, then a line that would fit the first but follows the second.
    const QList<TextLine> lines = {
        line(QStringLiteral("One a"), 72, 700, 200), line(QStringLiteral("One b"), 72, 684, 200),
        line(QStringLiteral("Two a"), 300, 600, 200), line(QStringLiteral("One c?"), 72, 668, 200),
    };
    // "One b" ends at 696, 4 points under "One a", so the two join. "One c?" lies just as close
    // under "One b", but it is compared with "Two a", which stands in another column and far
    // lower, so it opens a third block.
    const QList<EditableComponent> blocks = PDFContentAnalyzer::components(lines, EditableComponentSource::ocr);
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].text, QStringLiteral("One a\nOne b"));
    EXPECT_EQ(blocks[1].text, QStringLiteral("Two a"));
    EXPECT_EQ(blocks[2].text, QStringLiteral("One c?"));
    for (const EditableComponent &block : blocks) {
        EXPECT_EQ(block.kind(), EditableComponentKind::text);
        // The source is whatever the caller passed in, here `ocr`, and it reaches the blocks
        // unchanged.
        EXPECT_EQ(block.source(), EditableComponentSource::ocr);
        EXPECT_EQ(block.zOrder, 0);
    }
    // Blocks made in the same call still get different ids.
    EXPECT_NE(blocks[0].id(), blocks[1].id());
}

TEST(LinesToBlocks, BlockTextKeepsShortBreaksAndJoinsSoftWraps)
{
    struct Case {
        const char *name;
        // Each width is measured against the widest line of the block, and the width of the upper
        // line decides how it is joined to the one below.
        QList<double> widths;
        const char *text;
    };
    const Case cases[] = {
        {"one line", {200}, "L0"},
        {"two lines keep their break", {200, 200}, "L0\nL1"},
        {"full lines wrap softly", {200, 200, 120}, "L0 L1 L2"},
        {"88 % of the widest wraps, below breaks", {200, 176, 175.9, 200}, "L0 L1 L2\nL3"},
    };
    // In the last case the limit is 0.88 × 200 = 176. L0 (200) and L1 (176) reach it and are
    // followed by a space; L2 (175.9) misses it and keeps its line break before L3. With just two
    // lines the break stays even when both are full width.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<TextLine> lines;
        for (qsizetype i = 0; i < c.widths.size(); ++i)
            lines.append(line(QStringLiteral("L%1").arg(i), 72, 700 - 16 * double(i), c.widths[i]));
        const EditableComponent block = PDFContentAnalyzer::makeComponent(lines, EditableComponentSource::textLayer);
        EXPECT_EQ(block.text, QString::fromUtf8(c.text));
        // Soft wrapping changes only the joined text; the block still holds one entry per original
        // line.
        EXPECT_EQ(block.lines.size(), c.widths.size());
    }
}

TEST(LinesToBlocks, AlignmentFromSharedEdges)
{
    struct Case {
        const char *name;
        QList<std::pair<double, double>> spans; // min x, width of each line
        Qt::Alignment alignment;
    };
    // The centred pair has both middles at 300 (150 + 150 and 200 + 100), and the right-aligned
    // pair ends at 400 twice. In the last case the first two lines also both end at 400, but the
    // third ends at 250, so no edge is common to all and the result falls back to left.
    const Case cases[] = {
        {"single line", {{200, 100}}, Qt::AlignLeft},
        {"left edges within 7.2", {{72, 300}, {79, 100}}, Qt::AlignLeft},
        {"centred heading over a narrower line", {{150, 300}, {200, 200}}, Qt::AlignHCenter},
        {"right edges", {{100, 300}, {300, 100}}, Qt::AlignRight},
        {"left wins over centre", {{100, 300}, {100, 300}}, Qt::AlignLeft},
        {"nothing shared by all", {{100, 300}, {200, 200}, {150, 100}}, Qt::AlignLeft},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<TextLine> lines;
        for (qsizetype i = 0; i < c.spans.size(); ++i)
            lines.append(line(QStringLiteral("x"), c.spans[i].first, 700 - 16 * double(i), c.spans[i].second));
        EXPECT_EQ(PDFContentAnalyzer::makeComponent(lines, EditableComponentSource::textLayer).alignment, c.alignment);
    }
    // The centred pair also groups into one centred block.
    const QList<EditableComponent> blocks = PDFContentAnalyzer::components(
        {line(QStringLiteral("A centred heading"), 150, 700, 300), line(QStringLiteral("below it"), 200, 684, 200)},
        EditableComponentSource::textLayer);
    // The left edges are 50 points apart and so are the right ones, so the shared centre at 300 is
    // what lets these two lines join at all.
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0].alignment, Qt::AlignHCenter);
}

TEST(LinesToBlocks, BlockTakesTheFirstLinesStyleAndAllReferences)
{
    TextLine first = line(QStringLiteral("First"), 72, 700, 200, 12);
    first.family = StandardFontFamily::times;
    first.italic = true;
    first.color = QColor(200, 0, 0);
    first.fontName = QStringLiteral("Times-Italic");
    first.refs = {PDFiumTextRef{QStringLiteral("First"), Rect(72, 702, 40, 9)}};
    first.baselineY = 703;
    first.originX = 72;
    // The copy keeps family, colour and font name equal; only the properties changed below can
    // show which line the block took its values from.
    TextLine second = first;
    second.text = QStringLiteral("Second");
    second.rect.origin.y = 684;
    second.fontSize = 12.5;
    second.italic = false;
    second.refs = {PDFiumTextRef{QStringLiteral("Sec"), Rect(72, 686, 20, 9)},
                   PDFiumTextRef{QStringLiteral("ond"), Rect(93, 686, 20, 9)}};
    second.baselineY = 688.5;

    const EditableComponent block = PDFContentAnalyzer::makeComponent({first, second}, EditableComponentSource::textLayer);
    // The bounds are the union of both boxes: from the second line's bottom at 684 to the first
    // line's top at 712, which makes 28 points.
    EXPECT_EQ(block.bounds, Rect(72, 684, 200, 28));
    EXPECT_EQ(block.family, StandardFontFamily::times);
    // The size is the first line's 12, not a mean with the second line's 12.5.
    EXPECT_EQ(block.fontSize, 12);
    EXPECT_TRUE(block.isItalic);
    EXPECT_FALSE(block.isBold);
    EXPECT_EQ(block.color, QColor(200, 0, 0));
    EXPECT_EQ(block.originalFontName, QStringLiteral("Times-Italic"));
    // One reference from the first line and two from the second are appended in line order, so the
    // last is "ond".
    ASSERT_EQ(block.pdfiumRefs.size(), 3);
    EXPECT_EQ(block.pdfiumRefs[2].text, QStringLiteral("ond"));
    EXPECT_EQ(block.baselineY, 703);
    EXPECT_EQ(block.originX, 72);
    // The pitch is the distance between baselines, 703 − 688.5 = 14.5. The boxes are 16 points
    // apart, so a pitch taken from them would fail here.
    EXPECT_EQ(block.linePitch, 14.5);

    // One line, or a second line without baseline: no pitch.
    EXPECT_FALSE(PDFContentAnalyzer::makeComponent({first}, EditableComponentSource::textLayer).linePitch);
    second.baselineY.reset();
    EXPECT_FALSE(PDFContentAnalyzer::makeComponent({first, second}, EditableComponentSource::textLayer).linePitch);
}

TEST(LinesToBlocks, AtMost4000Blocks)
{
    QList<TextLine> lines;
    // Neighbours alternate between x 10 to 110 and x 310 to 410 at one height. They never overlap
    // horizontally, so every line starts its own block and the limit is really reached.
    for (int i = 0; i < 4100; ++i)
        lines.append(line(QStringLiteral("w%1").arg(i), 10 + (i % 2) * 300, 700, 100)); // side by side
    const QList<EditableComponent> blocks = PDFContentAnalyzer::components(lines, EditableComponentSource::textLayer);
    ASSERT_EQ(blocks.size(), 4000);
    // The first 4000 blocks are kept and the surplus at the end is dropped, so the last one is
    // index 3999.
    EXPECT_EQ(blocks.last().text, QStringLiteral("w3999"));
}

} // namespace
} // namespace qmd
