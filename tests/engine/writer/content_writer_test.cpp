// The content writer on real producers' pages: an edited, moved or deleted block changes its
// own box and nothing else, as outside tools see it, and new words keep the block's own font.

#include "engine/ContentTokens.h"
#include "engine/ContentWriter.h"
#include "engine/EditableComponent.h"
#include "engine/PDFiumTextBlocks.h"
#include "engine/PDFiumTextMove.h"
#include "engine/PDFiumTextRewrite.h"
#include "support/EngineFixtures.h"
#include "support/FixturePdfs.h"
#include "support/OutsideJudge.h"
#include "support/SharedFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace qmd {
namespace {

using namespace qmd::test;

QByteArray sharedFile(const char *folder, const char *name)
{
    QFile file(sharedFixturesDir() + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/') + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

QByteArray producerFile(const char *name)
{
    return sharedFile("producers", name);
}

std::optional<EditableComponent> blockWith(const QByteArray &pdf, const QString &word)
{
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    if (!document)
        return std::nullopt;
    for (const EditableComponent &block : PDFiumTextEngine::components(*document, 0)) {
        if (block.kind() == EditableComponentKind::text && block.text.contains(word))
            return block;
    }
    return std::nullopt;
}

PDFiumEditRequest requestFor(const EditableComponent &block, const QStringList &lines)
{
    PDFiumEditRequest request;
    request.refs = block.pdfiumRefs;
    request.lines = lines;
    request.family = block.family;
    request.bold = block.isBold;
    request.italic = block.isItalic;
    request.fontSize = block.fontSize;
    request.color = block.color.value_or(QColor(Qt::black));
    request.originX = block.originX;
    request.leftX = block.bounds.minX();
    request.firstBaselineY = block.baselineY.value_or(block.bounds.minY());
    request.linePitch = block.linePitch.value_or(1.2 * block.fontSize);
    request.keepOwnFont = true;
    return request;
}

constexpr double kPageHeight = 842; // every producer page here is A4
constexpr double kMargin = 2;

struct JudgedEdit {
    QByteArray before, after;
    Rect box; // what may change, page space
};

// Outside tools: the text above and below the box and every pixel outside it are as they were,
// and the document lists the same fonts, embedded as before.
void expectOnlyTheBoxChanged(const JudgedEdit &edit, const char *name)
{
    SCOPED_TRACE(name);
    const Rect grown = edit.box.insetBy(-kMargin, -kMargin);
    const Rect above(0, grown.maxY(), 595, kPageHeight - grown.maxY());
    const Rect below(0, 0, 595, grown.minY());
    EXPECT_EQ(outsideTextIn(edit.after, 0, above, kPageHeight), outsideTextIn(edit.before, 0, above, kPageHeight));
    EXPECT_EQ(outsideTextIn(edit.after, 0, below, kPageHeight), outsideTextIn(edit.before, 0, below, kPageHeight));
    EXPECT_EQ(changedPixelsOutside(outsideRender(edit.before, 0), outsideRender(edit.after, 0), {grown}), 0);
    EXPECT_EQ(outsideFonts(edit.after), outsideFonts(edit.before));
}

struct ProducerEdit {
    const char *file;
    const char *word;
    const char *replacement;
};

// Each producer writes text its own way: groff + Ghostscript (Tw/Tc justified lines, Type 1C
// subsets with ligatures, no ToUnicode), pdfTeX (TJ kerning, ligatures everywhere, no space
// glyph), LibreOffice (TrueType subsets).
const ProducerEdit kProducerEdits[] = {
    {"bulletin-groff-ghostscript.pdf", "crane on berth 3", "hoist on berth 3"},
    {"notice-pdftex.pdf", "swapped", "replaced"},
    {"letter-libreoffice.pdf", "figures", "numbers"},
};

// One line of a block, its text objects and its text: a one-line block, or the object of a
// paragraph that holds the word (these producers write each paragraph line as one object).
struct LineEdit {
    QList<PDFiumTextRef> refs;
    QString text;
    EditableComponent block;
};

std::optional<LineEdit> lineWith(const QByteArray &pdf, const QString &word)
{
    const std::optional<EditableComponent> block = blockWith(pdf, word);
    if (!block)
        return std::nullopt;
    if (block->lines.size() == 1)
        return LineEdit{block->pdfiumRefs, block->text, *block};
    for (const PDFiumTextRef &ref : block->pdfiumRefs) {
        if (ref.text.contains(word))
            return LineEdit{{ref}, ref.text, *block};
    }
    return std::nullopt;
}

TEST(ContentWriter, EditedLineChangesOnlyItsOwnBoxAndKeepsItsFont)
{
    for (const ProducerEdit &edit : kProducerEdits) {
        SCOPED_TRACE(edit.file);
        const QString word = QString::fromUtf8(edit.word), replacement = QString::fromUtf8(edit.replacement);
        const QByteArray before = producerFile(edit.file);
        const std::optional<LineEdit> line = lineWith(before, word);
        ASSERT_TRUE(line);
        PDFiumEditRequest request = requestFor(line->block, {QString(line->text).replace(word, replacement)});
        request.refs = line->refs;
        Rect bounds = line->refs.front().bounds;
        for (const PDFiumTextRef &ref : line->refs)
            bounds = bounds.unionWith(ref.bounds);
        const std::optional<QByteArray> after = PDFiumTextEngine::apply(before, request);
        ASSERT_TRUE(after);

        // The new words may run a little longer than the old.
        const Rect box(bounds.minX(), bounds.minY() - 1, bounds.width() + 15, bounds.height() + 2);
        expectOnlyTheBoxChanged({before, *after, box}, edit.file);

        // The row reads as before with the word replaced, ligatures included.
        const Rect row(0, box.minY(), 595, box.height());
        EXPECT_EQ(wordsOf(outsideTextIn(*after, 0, row, kPageHeight)),
                  wordsOf(outsideTextIn(before, 0, row, kPageHeight).replace(word, replacement)));

        // The new words are set in the line's own font, at its size.
        const auto holding = [](const QByteArray &pdf, const QString &text) -> std::optional<PDFiumTextEngine::Run> {
            const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
            for (const PDFiumTextEngine::Run &run : PDFiumTextEngine::runs(*document, 0)) {
                if (run.text.contains(text))
                    return run;
            }
            return std::nullopt;
        };
        const std::optional<PDFiumTextEngine::Run> oldRun = holding(before, word);
        const std::optional<PDFiumTextEngine::Run> newRun = holding(*after, replacement);
        ASSERT_TRUE(oldRun && newRun);
        EXPECT_EQ(newRun->fontName, oldRun->fontName);
        EXPECT_NEAR(newRun->fontSize, oldRun->fontSize, 0.01);
        EXPECT_EQ(newRun->bold, oldRun->bold);
        EXPECT_EQ(newRun->color, oldRun->color);
    }
}

TEST(ContentWriter, DeletedBlockLeavesEveryOtherLineAndPixel)
{
    for (const ProducerEdit &edit : kProducerEdits) {
        SCOPED_TRACE(edit.file);
        const QByteArray before = producerFile(edit.file);
        const std::optional<EditableComponent> block = blockWith(before, QString::fromUtf8(edit.word));
        ASSERT_TRUE(block);
        const std::optional<QByteArray> after = PDFiumTextEngine::apply(before, requestFor(*block, {}));
        ASSERT_TRUE(after);
        expectOnlyTheBoxChanged({before, *after, block->bounds}, edit.file);
        EXPECT_TRUE(outsideTextIn(*after, 0, block->bounds.insetBy(1, 1), kPageHeight).trimmed().isEmpty());
    }
}

TEST(ContentWriter, MovedBlockKeepsItsLookAndLeavesTheRest)
{
    for (const ProducerEdit &edit : kProducerEdits) {
        SCOPED_TRACE(edit.file);
        const QByteArray before = producerFile(edit.file);
        const std::optional<EditableComponent> block = blockWith(before, QString::fromUtf8(edit.word));
        ASSERT_TRUE(block);
        const double dy = -std::floor(block->bounds.minY() - 20); // whole points down to the foot of the page
        const std::optional<QByteArray> after = PDFiumTextEngine::resizeText(block->pdfiumRefs, 0, before, 1, 0, dy);
        ASSERT_TRUE(after);
        const Rect moved = block->bounds.offsetBy(0, dy);
        // Only the old and the new place change: compare the text between them and outside.
        const Rect between(0, moved.maxY() + kMargin, 595, block->bounds.minY() - moved.maxY() - 2 * kMargin);
        EXPECT_EQ(outsideTextIn(*after, 0, between, kPageHeight), outsideTextIn(before, 0, between, kPageHeight));
        const QImage oldRender = outsideRender(before, 0), newRender = outsideRender(*after, 0);
        EXPECT_EQ(changedPixelsOutside(oldRender, newRender,
                                       {block->bounds.insetBy(-kMargin, -kMargin), moved.insetBy(-kMargin, -kMargin)}),
                  0);
        // The moved words look exactly as before: the same pixels, shifted.
        const Rect from = block->bounds.insetBy(-kMargin, -kMargin);
        const QImage oldBlock =
            oldRender.copy(int(from.minX()), int(kPageHeight - from.maxY()), int(from.width()), int(from.height()));
        const QImage newBlock = newRender.copy(int(from.minX()), int(kPageHeight - from.maxY() - dy),
                                               int(from.width()), int(from.height()));
        EXPECT_EQ(oldBlock, newBlock);
        EXPECT_EQ(outsideFonts(*after), outsideFonts(before));
    }
}

// A justified groff line (word and character spacing) moved to the memo's second page: the
// same pixels there, in its own embedded font, and the second page's own lines stay as they were.
TEST(ContentWriter, LineMovedToAnotherPageKeepsItsLook)
{
    const QByteArray before = producerFile("bulletin-groff-ghostscript.pdf");
    const std::optional<EditableComponent> block = blockWith(before, QStringLiteral("Item 3."));
    ASSERT_TRUE(block);
    const double dy = -std::floor(block->bounds.minY() - 40); // to the foot of page 2, where nothing is
    const std::optional<QByteArray> after = PDFiumTextEngine::moveText(block->pdfiumRefs, 0, 1, before, 0, dy);
    ASSERT_TRUE(after);

    const QImage oldFirst = outsideRender(before, 0), oldSecond = outsideRender(before, 1);
    const QImage newFirst = outsideRender(*after, 0), newSecond = outsideRender(*after, 1);
    const Rect from = block->bounds.insetBy(-kMargin, -kMargin), to = from.offsetBy(0, dy);
    EXPECT_EQ(changedPixelsOutside(oldFirst, newFirst, {from}), 0);
    EXPECT_EQ(changedPixelsOutside(oldSecond, newSecond, {to}), 0);
    EXPECT_EQ(oldFirst.copy(int(from.minX()), int(kPageHeight - from.maxY()), int(from.width()), int(from.height())),
              newSecond.copy(int(to.minX()), int(kPageHeight - to.maxY()), int(to.width()), int(to.height())));
    EXPECT_EQ(wordsOf(outsideTextIn(*after, 1, to, kPageHeight)), wordsOf(block->text));
    EXPECT_EQ(outsideFonts(*after), outsideFonts(before));
}

// Two lines in one text object inside optional content that begins within it: rewriting the
// second may not cut the marked content, or readers hide the first line too.
TEST(ContentWriter, RewriteInsideMarkedContentOfATextObjectKeepsTheOtherLine)
{
    const QByteArray before = sharedFile("realworld", "issue11144_reduced.pdf");
    ASSERT_FALSE(before.isEmpty());
    const std::optional<EditableComponent> block = blockWith(before, QStringLiteral("Arrow = 2 weight"));
    ASSERT_TRUE(block);
    const std::optional<QByteArray> after =
        PDFiumTextEngine::apply(before, requestFor(*block, {QStringLiteral("Arrow = 3 weight")}));
    ASSERT_TRUE(after);
    constexpr double height = 792;
    const Rect row(0, block->bounds.minY() - kMargin, 612, block->bounds.height() + 2 * kMargin);
    EXPECT_EQ(changedPixelsOutside(outsideRender(before, 0), outsideRender(*after, 0), {row}), 0);
    EXPECT_EQ(wordsOf(outsideTextIn(*after, 0, row, height)), wordsOf(QStringLiteral("Arrow = 3 weight")));
    const Rect rest(0, 0, 612, row.minY());
    EXPECT_EQ(outsideTextIn(*after, 0, rest, height), outsideTextIn(before, 0, rest, height));
}

// A path drawn inside a text object, out of the format: some readers draw the text after it
// from the path's point. A block of that text moved right is refused, or else leaves every
// other word where each reader drew it.
TEST(ContentWriter, TextAfterAPathInsideItsTextObjectKeepsWhereReadersDrawIt)
{
    const QByteArray before = sharedFile("realworld", "issue10542_reduced.pdf");
    ASSERT_FALSE(before.isEmpty());
    const std::optional<EditableComponent> block = blockWith(before, QStringLiteral("google"));
    ASSERT_TRUE(block);
    constexpr double dx = 24;
    const std::optional<QByteArray> after = PDFiumTextEngine::resizeText(block->pdfiumRefs, 0, before, 1, dx, 0);
    if (after) {
        const Rect from = block->bounds.insetBy(-kMargin, -kMargin);
        EXPECT_EQ(changedPixelsOutside(outsideRender(before, 0), outsideRender(*after, 0), {from, from.offsetBy(dx, 0)}),
                  0);
    }
}

// One line of hand-written content changed through the writer, and where pdftotext puts the
// words afterwards: what the change must leave in place stays there to a tenth of a point.
TEST(ContentWriter, ChangedRunsLeaveTheirLineWhereItBelongs)
{
    QMD_REQUIRE_ENGINE();
    using Edit = std::function<bool(ContentWriter &)>;
    const auto edited = [](const char *text, Qt::Alignment alignment) -> Edit {
        return [=](ContentWriter &w) { return w.editShownText(0, QString::fromUtf8(text), alignment); };
    };
    // The move of a block: each run drawn again through the move, its old glyphs an equal move.
    const auto moved = [](double dx, double dy) -> Edit {
        return [=](ContentWriter &w) {
            for (int i = 0; i < w.page().drawings.size(); ++i) {
                const std::optional<QByteArray> replay = w.replayText(i, ContentMatrix{1, 0, 0, 1, dx, dy});
                if (!replay || !w.removeText(i))
                    return false;
                w.insertAfter(i, *replay, ContentMatrix());
            }
            return true;
        };
    };
    enum class Edge { none, left, centre, right };
    struct Case {
        const char *name;
        QByteArray content;
        Edit edit;
        QStringList words;     // the page's words afterwards
        QStringList kept;      // words at their old place moved by `offset` (page space)
        QPointF offset;
        Edge edge;             // the edge of the line that stays where it was
    };
    const QByteArray total = "BT /F1 12 Tf 300 700 Td (Total 15) Tj ET";
    const QByteArray runs = "BT /F1 12 Tf 72 700 Td (Keep ) Tj (gone ) Tj (stays) Tj ET";
    const Case cases[] = {
        {"right-aligned, longer", total, edited("Total 1500", Qt::AlignRight), {"Total", "1500"}, {}, {}, Edge::right},
        {"right-aligned, shorter", total, edited("Total 1", Qt::AlignRight), {"Total", "1"}, {}, {}, Edge::right},
        {"centred, longer", total, edited("Total 1500", Qt::AlignHCenter), {"Total", "1500"}, {}, {}, Edge::centre},
        {"centred, shorter", total, edited("Total 1", Qt::AlignHCenter), {"Total", "1"}, {}, {}, Edge::centre},
        {"left-aligned, longer", total, edited("Total 1500", Qt::AlignLeft), {"Total", "1500"}, {"Total"}, {}, Edge::left},
        // The room a shorter word left after itself is taken back by a longer one, so words
        // retyped shorter and longer again don't drift apart.
        {"left-aligned, longer where a shorter word left room", "BT /F1 12 Tf 72 700 Td [(Re: Delivery ) -4000 (of order)] TJ ET",
         edited("Re: Revised delivery of order", Qt::AlignLeft), {"Re:", "Revised", "delivery", "of", "order"},
         {"Re:", "of", "order"}, {}, Edge::none},
        {"run deleted from the middle", runs, [](ContentWriter &w) { return w.removeText(1); }, {"Keep", "stays"},
         {"Keep", "stays"}, {}, Edge::none},
        {"run deleted from the start", runs, [](ContentWriter &w) { return w.removeText(0); }, {"gone", "stays"},
         {"gone", "stays"}, {}, Edge::none},
        // "\0611" is "1" and "1": its advance is that of two digits.
        {"run written with escapes deleted", "BT /F1 12 Tf 72 700 Td (\\0611\\040) Tj (next) Tj ET",
         [](ContentWriter &w) { return w.removeText(0); }, {"next"}, {"next"}, {}, Edge::none},
        // The size is in the text matrix: a run's advance is scaled by it.
        {"two runs of a scaled text matrix moved", "BT /F1 1 Tf 12 0 0 12 72 700 Tm (Two ) Tj (runs) Tj ET",
         moved(30, -100), {"Two", "runs"}, {"Two", "runs"}, {30, -100}, Edge::none},
        {"two runs moved, the second placed by Td", "BT /F1 12 Tf 72 700 Td (Two ) Tj 40 0 Td (runs) Tj ET",
         moved(30, -100), {"Two", "runs"}, {"Two", "runs"}, {30, -100}, Edge::none},
    };
    constexpr double tolerance = 0.1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = test::enginePdf({c.content});
        const std::unique_ptr<ContentWriter> writer = ContentWriter::open(before, 0);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(c.edit(*writer));
        const std::optional<QByteArray> after = writer->write();
        ASSERT_TRUE(after);
        const OutsidePage old = readOutside(writeTemp(before, QStringLiteral("line-before.pdf")), 0);
        const OutsidePage now = readOutside(writeTemp(*after, QStringLiteral("line-after.pdf")), 0);
        ASSERT_TRUE(old.read && now.read);
        QStringList words;
        QRectF oldLine, newLine;
        for (const OutsideWord &word : old.words)
            oldLine |= word.box;
        for (const OutsideWord &word : now.words) {
            words << word.text;
            newLine |= word.box;
        }
        EXPECT_EQ(words, c.words);
        const auto box = [](const OutsidePage &page, const QString &text) {
            for (const OutsideWord &word : page.words)
                if (word.text == text)
                    return word.box;
            return QRectF();
        };
        for (const QString &word : c.kept) {
            SCOPED_TRACE(word.toStdString());
            // Page space y goes up, the shown page's down.
            const QRectF was = box(old, word).translated(c.offset.x(), -c.offset.y()), is = box(now, word);
            ASSERT_FALSE(was.isNull() || is.isNull());
            EXPECT_NEAR(is.left(), was.left(), tolerance);
            EXPECT_NEAR(is.right(), was.right(), tolerance);
            EXPECT_NEAR(is.top(), was.top(), tolerance);
        }
        switch (c.edge) {
        case Edge::none: break;
        case Edge::left: EXPECT_NEAR(newLine.left(), oldLine.left(), tolerance); break;
        case Edge::centre: EXPECT_NEAR(newLine.center().x(), oldLine.center().x(), tolerance); break;
        case Edge::right: EXPECT_NEAR(newLine.right(), oldLine.right(), tolerance); break;
        }
        if (c.edge != Edge::none)
            EXPECT_GT(std::abs(newLine.width() - oldLine.width()), 5) << "the line's width changed";
    }
}

TEST(ContentWriter, OperationsKeepTheirByteRanges)
{
    struct Case {
        QByteArray stream;
        QList<QByteArray> ops;
        QByteArray lastOperand; // decoded text of the last operation's last string operand
    };
    const Case cases[] = {
        {"BT /F1 12 Tf (a\\(b\\)c) Tj ET", {"BT", "Tf", "Tj", "ET"}, "a(b)c"},
        {"[(fl) -250 <00660069>] TJ", {"TJ"}, ""},
        {"% note (not a string\nq 1 0 0 1 0 0 cm Q", {"q", "cm", "Q"}, ""},
        {"BI /W 2 /H 1 ID \x01" "EI\x02 EI Q", {"BI", "Q"}, ""},
        {"(nested (paren) \\101) '", {"'"}, "nested (paren) A"},
        // An octal escape takes at most three digits: the fourth is a character of its own.
        {"(\\0611\\62) Tj", {"Tj"}, "112"},
        {"<< /MCID 0 >> BDC EMC", {"BDC", "EMC"}, ""},
        // A point or a sign alone is a number readers take as 0, so a colour keeps it.
        {". .59 .84 rg - 0 Td", {"rg", "Td"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stream.toStdString());
        const std::optional<QList<ContentOperation>> ops = contentOperations(c.stream, 0);
        ASSERT_TRUE(ops);
        QList<QByteArray> names;
        for (const ContentOperation &op : *ops)
            names << op.op;
        EXPECT_EQ(names, c.ops);
        // The ranges cover the stream: nothing but white space and comments between them.
        qsizetype at = 0;
        QByteArray outside;
        for (const ContentOperation &op : *ops) {
            outside += c.stream.mid(at, op.begin - at);
            at = op.end;
        }
        outside += c.stream.mid(at);
        EXPECT_TRUE(outside.trimmed().isEmpty() || outside.trimmed().startsWith('%'));
        if (!c.lastOperand.isEmpty()) {
            const ContentOperation &last = *std::find_if(ops->rbegin(), ops->rend(), [](const ContentOperation &op) {
                return !op.operands.isEmpty();
            });
            EXPECT_EQ(last.operands.back().text, c.lastOperand);
        }
    }
    const std::optional<QList<ContentOperation>> colour = contentOperations(". .59 .84 rg", 0);
    ASSERT_TRUE(colour && colour->size() == 1);
    EXPECT_EQ(colour->front().operands.size(), 3);
    EXPECT_EQ(colour->front().begin, 0);
    EXPECT_FALSE(contentOperations("(open", 0));
    EXPECT_FALSE(contentOperations("BI /W 1 ID xx", 0));
}

} // namespace
} // namespace qmd
