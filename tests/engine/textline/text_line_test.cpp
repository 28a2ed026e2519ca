// A word of another length in a line of a real producer's paragraph: the line's own gaps take
// the change, so a justified line keeps both its ends, its other words their order and their
// font, and no gap closes up or opens past the limits; outside readers judge the saved page.

#include "engine/EditableComponent.h"
#include "engine/PDFiumDocument.h"
#include "engine/PDFiumTextBlocks.h"
#include "engine/PDFiumTextRewrite.h"
#include "engine/TextLine.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/EngineFixtures.h"
#include "support/OutsideJudge.h"
#include "support/SharedFixtures.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qmd {
namespace {

using namespace qmd::test;

// A file that won't open is recorded as a failure, but the function still returns: gtest's ASSERT
// macros can't be used in a function that returns a value. The caller then works with whatever
// readAll gives for an unopened file, which is an empty array.
QByteArray fixture(const QString &name)
{
    QFile file(sharedFixturesDir() + QLatin1Char('/') + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// The first block of three lines or more on the page.
std::optional<EditableComponent> paragraph(const QByteArray &pdf, int pageIndex)
{
    // The document lives just as long as this call. The block goes back as a copy, and the test
    // later pairs it with the same original bytes it was read from.
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    if (!document)
        return std::nullopt;
    for (const EditableComponent &block : PDFiumTextEngine::components(*document, pageIndex)) {
        if (block.kind() == EditableComponentKind::text && block.lines.size() >= 3)
            return block;
    }
    return std::nullopt;
}

// Position, size and alignment are taken from the block itself, so the caller needs to supply just
// the page and the new lines.
PDFiumEditRequest requestFor(const EditableComponent &block, int pageIndex, const QStringList &lines)
{
    PDFiumEditRequest request;
    request.pageIndex = pageIndex;
    request.refs = block.pdfiumRefs;
    request.lines = lines;
    request.family = block.family;
    request.fontSize = block.fontSize;
    request.alignment = block.alignment;
    request.leftX = block.bounds.minX();
    request.centerX = block.bounds.midX();
    request.rightX = block.bounds.maxX();
    // A block without a known baseline starts from the bottom of its box. Without a known pitch
    // the lines stand 1.2 sizes apart, so 12 points at size 10.
    request.firstBaselineY = block.baselineY.value_or(block.bounds.minY());
    request.linePitch = block.linePitch.value_or(1.2 * block.fontSize);
    request.keepOwnFont = true;
    return request;
}

// The words outside readers read on the line whose middle is `middle` (shown space).
QList<OutsideWord> wordsOnLine(const OutsidePage &page, double middle, double height)
{
    QList<OutsideWord> words;
    for (const OutsideWord &word : page.words) {
        if (std::abs(word.box.center().y() - middle) < 0.4 * height)
            words.append(word);
    }
    // The test compares these words by index with the words of the original line, which it sorts
    // in the same way.
    std::sort(words.begin(), words.end(), [](const OutsideWord &a, const OutsideWord &b) { return a.box.left() < b.box.left(); });
    return words;
}

QStringList textsOf(const QList<OutsideWord> &words)
{
    QStringList texts;
    for (const OutsideWord &word : words)
        texts.append(word.text);
    return texts;
}

struct Case {
    const char *file;
    int page;
};

// groff with Ghostscript (pieces placed by Td, gaps by Tw and by Tc), pdfTeX in two columns
// (TJ kerning, gaps by spacing numbers alone), LibreOffice (TrueType subsets, space glyphs).
const Case kFiles[] = {
    {"producers/minutes-groff-ghostscript.pdf", 0},
    {"producers/notice-pdftex.pdf", 0},
    {"producers/letter-libreoffice.pdf", 0},
    {"realworld/tracemonkey_a11y.pdf", 0},
};

// For each file the test picks a line and a word in it, retypes that word at four lengths, and
// measures the saved page with outside readers against the page before the edit.
TEST(TextLine, AJustifiedLineTakesAWordOfAnotherLengthInItsOwnGaps)
{
    if (engineIsAbsentInThisRun())
        GTEST_SKIP() << "edits of page content need the engine";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case &c : kFiles) {
        SCOPED_TRACE(c.file);
        const QByteArray original = fixture(QString::fromLatin1(c.file));
        const std::optional<EditableComponent> block = paragraph(original, c.page);
        ASSERT_TRUE(block);
        const QString path = folder.filePath(QStringLiteral("before.pdf"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(original);
        // The file is closed first so that its buffered bytes are on disk when the outside reader
        // opens it by path.
        out.close();
        const OutsidePage before = readOutside(path, c.page);
        ASSERT_TRUE(before.read);
        const std::shared_ptr<PdfDocument> document = PdfDocument::fromData(original).document;
        ASSERT_TRUE(document);
        // Of the block's lines but its last (a justified one), the one of most words.
        const Rect crop = document->page(c.page)->bounds(PdfDisplayBox::Crop);
        // Both the line and its words are kept in shown space, the space the outside words are
        // measured in. Page space, where the block's lines are given, has to be converted through
        // the crop box.
        QRectF wordLine;
        QList<OutsideWord> was;
        // Stopping one short leaves out the paragraph's last line, which justification doesn't
        // stretch and whose end would therefore be free to move.
        for (qsizetype k = 0; k + 1 < block->lines.size(); ++k) {
            const QRectF line = shownRect(block->lines[k], crop);
            QList<OutsideWord> words;
            for (const OutsideWord &w : before.words) {
                if (line.contains(w.box.center()))
                    words.append(w);
            }
            // The strict comparison keeps the upper of two lines with equally many words.
            if (words.size() > was.size()) {
                was = words;
                wordLine = line;
            }
        }
        std::sort(was.begin(), was.end(), [](const OutsideWord &a, const OutsideWord &b) { return a.box.left() < b.box.left(); });
        ASSERT_GE(was.size(), 3);
        QString word;
        // The line's last word is not a candidate, so the word whose right edge marks the line's
        // end stays the same in every retyping.
        for (qsizetype i = 0; i + 1 < was.size(); ++i) {
            const QString &candidate = was[i].text;
            // The word must be plain lower-case letters and occur once in the whole block.
            // Otherwise the search in the block's text further down could hit the same word on
            // another line. Among the words that qualify, the first of the longest wins.
            if (candidate.size() > word.size() && candidate.contains(QRegularExpression(QStringLiteral("^[a-z]+$")))
                && block->text.count(QRegularExpression(QStringLiteral("\\b") + candidate + QStringLiteral("\\b"))) == 1)
                word = candidate;
        }
        // Four letters are the least that still leave a word of two after two are chopped.
        ASSERT_GE(word.size(), 4);
        const auto at = std::find_if(was.begin(), was.end(), [&](const OutsideWord &w) { return w.text == word; });
        // A quarter of the word's height stands for a normal space: 3 for a box 12 high. The gap
        // limits below are multiples of it.
        const double space = 0.25 * at->box.height();
        // "valve" would become "valvee", "valveve", "valv" and "val". The added letters repeat the
        // word's own ending, so no letter is asked for that the word didn't already use.
        const struct {
            const char *name;
            QString typed;
        } retypings[] = {
            {"one letter longer", word + word.right(1)},
            {"two letters longer", word + word.right(2)},
            {"one letter shorter", word.chopped(1)},
            {"two letters shorter", word.chopped(2)},
        };
        // Each retyping starts again from the original bytes and the block's original text, so the
        // edits don't build on one another.
        for (const auto &retyping : retypings) {
            SCOPED_TRACE(retyping.name);
            // The paragraph's words as the editor gives them, one word retyped.
            QString now = block->text;
            now.replace(now.indexOf(QRegularExpression(QStringLiteral("\\b") + word + QStringLiteral("\\b"))), word.size(), retyping.typed);
            PDFiumEditRefusal why = PDFiumEditRefusal::none;
            const std::optional<QByteArray> edited =
                PDFiumTextEngine::apply(original, requestFor(*block, c.page, now.split(QLatin1Char('\n'))), &why);
            ASSERT_TRUE(edited) << "refused: " << int(why);
            const QString saved = folder.filePath(QStringLiteral("after.pdf"));
            QFile file(saved);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*edited);
            file.close();
            const OutsidePage after = readOutside(saved, c.page);
            ASSERT_TRUE(after.read);
            QList<OutsideWord> is;
            // The line's box, widened by 3 at both sides, keeps out words at the same height in a
            // neighbouring column while still admitting a word that moved slightly past an end.
            for (const OutsideWord &w : wordsOnLine(after, at->box.center().y(), at->box.height())) {
                if (wordLine.adjusted(-3, 0, 3, 0).contains(w.box.center()))
                    is.append(w);
            }
            QStringList expected = textsOf(was);
            expected.replace(expected.indexOf(word), retyping.typed);
            EXPECT_EQ(textsOf(is), expected);
            // The loop below reads both lists by the same index, so a different count has to stop
            // the test here.
            ASSERT_EQ(is.size(), was.size());
            EXPECT_NEAR(is.front().box.left(), was.front().box.left(), 0.5) << "the line's start";
            EXPECT_NEAR(is.back().box.right(), was.back().box.right(), 0.5) << "the line's end";
            for (qsizetype i = 1; i < is.size(); ++i) {
                // With a space of 3, each gap must be at least 1.5 and at most 7.5 more than the
                // same gap was before. The upper limit grows with the old gap because a justified
                // line may already have been set wide.
                const double gap = is[i].box.left() - is[i - 1].box.right();
                EXPECT_GE(gap, 0.5 * space) << "words touch: " << is[i - 1].text.toStdString() << " " << is[i].text.toStdString();
                EXPECT_LE(gap, 2.5 * space + (was[i].box.left() - was[i - 1].box.right()))
                    << "a hole: " << is[i - 1].text.toStdString() << " " << is[i].text.toStdString();
            }
            // The band reaches across the full page width and one unit above and below the word's
            // box. Words in another column at this height are therefore not compared here.
            EXPECT_EQ(wordsChangedOutside(before, after, {QRectF(0, at->box.top() - 1, 10000, at->box.height() + 2)}),
                      QStringList())
                << "words changed off the line";
            EXPECT_EQ(fontsLost(outsideFonts(path), outsideFonts(saved)), QStringList());
            EXPECT_EQ(unembeddedFontsAdded(outsideFonts(path), outsideFonts(saved)), QStringList());
        }
    }
}

// Line alignment as a block's line boxes show it.
TEST(TextLine, AlignmentIsReadFromTheBlocksLines)
{
    // Rect takes left, bottom, width and height. In the justified case the right edges are 82 +
    // 418 = 500 and 72 + 428 = 500, and just the last line ends early, at 272. The ragged lines
    // share the left edge 72 but end at 472, 500 and 372. The right-aligned ones all end at 500,
    // and the centred ones all have their middle at 300.
    const struct {
        const char *name;
        QList<Rect> lines;
        LineAlignment expected;
    } cases[] = {
        {"justified, indented first line, short last", {Rect(82, 700, 418, 10), Rect(72, 688, 428, 10), Rect(72, 676, 200, 10)},
         LineAlignment::justified},
        {"ragged right", {Rect(72, 700, 400, 10), Rect(72, 688, 428, 10), Rect(72, 676, 300, 10)}, LineAlignment::left},
        {"right aligned", {Rect(300, 700, 200, 10), Rect(350, 688, 150, 10), Rect(320, 676, 180, 10)},
         LineAlignment::right},
        {"centred", {Rect(200, 700, 200, 10), Rect(250, 688, 100, 10), Rect(225, 676, 150, 10)}, LineAlignment::centred},
        {"one line keeps the block's own", {Rect(300, 700, 200, 10)}, LineAlignment::right},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The block's own alignment counts only for a block of one line.
        EXPECT_EQ(alignmentOfLines(c.lines, LineAlignment::right), c.expected);
    }
    const QList<Rect> justified = cases[0].lines;
    EXPECT_EQ(alignmentOfLine(justified, 1, LineAlignment::justified), LineAlignment::justified);
    EXPECT_EQ(alignmentOfLine(justified, 2, LineAlignment::justified), LineAlignment::left) << "a paragraph's last line";
}

} // namespace
} // namespace qmd
