// Moving, resizing and copying text blocks: the block's objects scaled and shifted on their
// page, its runs re-created on another page, its runs copied into clipboard records; every
// failure gives nothing and leaves both pages alone.

#include "support/EngineFixtures.h"

#include "engine/PDFiumTextMove.h"
#include "engine/PDFiumTextRewrite.h"
#include "support/FixturePdfs.h"
#include "support/OutsideJudge.h"

#include <QRegularExpression>

namespace qmd {
namespace {

using PDFiumTextEngine::clipTexts;
using PDFiumTextEngine::moveText;
using PDFiumTextEngine::resizeText;

// Page 0: a two-run block ("Block first" bold 14 at 72, 700; "Block second" red 12 at 72, 680)
// and "Stays here" at 72, 600. Page 1: "Destination page" at 72, 700.
QByteArray twoPages()
{
    // Each list element is one page. The red is set between q and Q, so it doesn't reach "Stays
    // here", which is drawn after it.
    return test::enginePdf({test::showText("F2", 14, 72, 700, QStringLiteral("Block first")) +
                                "q 1 0 0 rg " + test::showText("F1", 12, 72, 680, QStringLiteral("Block second")) +
                                "Q\n" + test::showText("F1", 12, 72, 600, QStringLiteral("Stays here")),
                            test::showText("F1", 12, 72, 700, QStringLiteral("Destination page"))});
}

// Takes the first run whose trimmed text matches and returns its text untrimmed, with its raw
// bounds. Without the engine it returns an invented reference, so the failure tests can still make
// their calls.
PDFiumTextRef refOf(const QByteArray &pdf, const QString &text, int pageIndex = 0)
{
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    if (!document)
        return {text, Rect(72, 700, 60, 10)}; // the engine is missing; any reference will do
    for (const PDFiumTextEngine::Run &run : PDFiumTextEngine::runs(*document, pageIndex)) {
        if (run.text.trimmed() == text)
            return {run.text, run.rawBounds};
    }
    // Records a failure and carries on, because the fatal assertions can't be used in a function
    // that returns a value.
    ADD_FAILURE() << "no run " << qPrintable(text);
    return {};
}

// The order counts: a block moved to another page lands there in the order of its references.
QList<PDFiumTextRef> block(const QByteArray &pdf)
{
    return {refOf(pdf, QStringLiteral("Block first")), refOf(pdf, QStringLiteral("Block second"))};
}

// Reads the page with two readers and returns our own lines. A difference between them is a
// failure of its own, but the caller's comparison still runs.
QStringList pageLines(const QByteArray &pdf, int pageIndex)
{
    const QStringList ours = test::textLines(test::platformPageText(pdf, pageIndex));
    EXPECT_EQ(ours, test::textLines(test::popplerPageText(pdf, pageIndex))) << "our reader and pdftotext differ";
    return ours;
}

// The pointer leads into the caller's list, which has to outlive it and stay unchanged; null means
// that no object has the text. This is why the tests keep their lists in named variables.
const test::EngineTextObject *objectWithText(const QList<test::EngineTextObject> &objects, const QString &text)
{
    for (const test::EngineTextObject &o : objects) {
        if (o.text.trimmed() == text)
            return &o;
    }
    return nullptr;
}

TEST(ResizeText, BlockIsScaledAboutTheAnchorOrShiftedAndOtherTextStays)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray pdf = twoPages();
    const QList<test::EngineTextObject> before = test::engineTextObjects(pdf, 0);
    const test::EngineTextObject *first = objectWithText(before, QStringLiteral("Block first"));
    ASSERT_TRUE(first);
    struct Case {
        const char *name;
        double scale, tx, ty;
        EngineMatrix firstMatrix;
    };
    // The page sets its text at a scale of 1, with the size in the font, so the expected matrix
    // shows the edit directly: 72 + 10 = 82 and 700 - 5 = 695 for the shift.
    const Case cases[] = {
        {"dragged 10 right and 5 down", 1, 10, -5, {1, 0, 0, 1, 82, 695}},
        // Anchor (72, 700), the first run's origin: tx = 72 × (1 − 2), ty = 700 × (1 − 2).
        {"doubled about its origin", 2, -72, -700, {2, 0, 0, 2, 72, 700}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A point goes to scale × point + offset, in page points, so the anchor stays in place
        // only if the offset makes up for the scale.
        const std::optional<QByteArray> out = resizeText(block(pdf), 0, pdf, c.scale, c.tx, c.ty);
        ASSERT_TRUE(out);
        EXPECT_EQ(pageLines(*out, 1), pageLines(pdf, 1));
        const QList<test::EngineTextObject> after = test::engineTextObjects(*out, 0);
        ASSERT_EQ(after.size(), 3);
        const test::EngineTextObject *moved = objectWithText(after, QStringLiteral("Block first"));
        ASSERT_TRUE(moved);
        EXPECT_FLOAT_EQ(moved->matrix.a, c.firstMatrix.a);
        EXPECT_FLOAT_EQ(moved->matrix.d, c.firstMatrix.d);
        EXPECT_NEAR(moved->matrix.e, c.firstMatrix.e, 1e-3);
        EXPECT_NEAR(moved->matrix.f, c.firstMatrix.f, 1e-3);
        EXPECT_NEAR(moved->right - moved->left, c.scale * (first->right - first->left), 0.05);
        EXPECT_NEAR(moved->left, c.scale * first->left + c.tx, 0.05);
        // The second run of the block went along; the line outside it did not move.
        const test::EngineTextObject *second = objectWithText(after, QStringLiteral("Block second"));
        ASSERT_TRUE(second);
        // The baseline at 680 goes to 675 when shifted and to 2 × 680 - 700 = 660 when doubled: 20
        // points below the first line become 40.
        EXPECT_NEAR(second->matrix.f, c.scale * 680 + c.ty, 1e-3);
        EXPECT_EQ((std::array{second->r, second->g, second->b}), (std::array{255u, 0u, 0u}));
        const test::EngineTextObject *stays = objectWithText(after, QStringLiteral("Stays here"));
        ASSERT_TRUE(stays);
        EXPECT_FLOAT_EQ(stays->matrix.f, 600);
        EXPECT_FLOAT_EQ(stays->matrix.a, 1);
    }
}

TEST(ResizeText, FailuresGiveNothing)
{
    const QByteArray pdf = twoPages();
    const QList<PDFiumTextRef> refs = block(pdf);
    // The working call comes first, and the calls below differ from it in one argument each, so a
    // failure there is down to that argument. Without the engine this one gives nothing either.
    const std::optional<QByteArray> works = resizeText(refs, 0, pdf, 1, 10, 0);
    EXPECT_EQ(works.has_value(), !test::engineIsAbsentInThisRun());
    EXPECT_FALSE(resizeText({}, 0, pdf, 1, 10, 0)) << "no references";
    EXPECT_FALSE(resizeText(refs, 1, pdf, 1, 10, 0)) << "the block is not on page 1";
    EXPECT_FALSE(resizeText(refs, 2, pdf, 1, 10, 0)) << "page past the end";
    EXPECT_FALSE(resizeText(refs, -1, pdf, 1, 10, 0)) << "page -1";
    EXPECT_FALSE(resizeText(refs, 0, test::notAPdf(), 1, 10, 0)) << "not a PDF";
    // Without the engine there are no moved bytes to try.
    if (works) {
        // The block has moved: its old references no longer find it.
        EXPECT_FALSE(resizeText(refs, 0, *works, 1, 10, 0));
    }
}

// Producers that draw in tiny units put the size of a line in a factor far below 1 (a
// matrix's scale, a font size). Moved 24 points, the line must look exactly as before, shifted,
// as an outside reader draws it, and the line beside it must stay.
TEST(ResizeText, TextDrawnInTinyUnitsKeepsItsSizeWhenMoved)
{
    QMD_REQUIRE_ENGINE();
    struct Case {
        const char *name;
        QByteArray content; // "Tiny units" about 16 points tall at (72, 700)
    };
    // All three come to the same line on the page: 56234 × 0.000283465 and 0.00283465 × 5623.4 are
    // both about 15.94 points, and 254000 and 2469440 scaled by 0.000283465 are about 72 and 700.
    const Case cases[] = {
        {"page space scaled down to 1/3528 point",
         "q 0.000283465 0 0 0.000283465 0 0 cm BT /F1 56234 Tf 1 0 0 1 254000 2469440 Tm (Tiny units) Tj ET Q\n"},
        {"a text matrix of tiny scale", "BT /F1 56234 Tf 0.000283465 0 0 0.000283465 72 700 Tm (Tiny units) Tj ET\n"},
        {"a tiny font size in a large text matrix",
         "BT /F1 0.00283465 Tf 5623.4 0 0 5623.4 72 700 Tm (Tiny units) Tj ET\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray pdf = test::enginePdf({c.content + test::showText("F1", 12, 72, 600, QStringLiteral("Stays here"))});
        const PDFiumTextRef ref = refOf(pdf, QStringLiteral("Tiny units"));
        // Checks the reading before the move: if the tiny factor were already lost here, the
        // comparisons below would measure against wrong bounds.
        ASSERT_GT(ref.bounds.height(), 10);
        const std::optional<QByteArray> out = resizeText({ref}, 0, pdf, 1, 24, 0);
        ASSERT_TRUE(out);
        const QList<test::EngineTextObject> objects = test::engineTextObjects(*out, 0);
        const test::EngineTextObject *moved = objectWithText(objects, QStringLiteral("Tiny units"));
        ASSERT_TRUE(moved);
        EXPECT_NEAR(moved->left, ref.bounds.minX() + 24, 0.02);
        EXPECT_NEAR(moved->right, ref.bounds.maxX() + 24, 0.02);
        EXPECT_NEAR(moved->top, ref.bounds.maxY(), 0.02);

        // 24 points are 24 pixels at 72 dpi: the old place's pixels, shifted, are the new ones.
        const QImage before = test::outsideRender(pdf, 0), after = test::outsideRender(*out, 0);
        ASSERT_FALSE(before.isNull());
        // A negative inset grows the box by 4 points on each side, to take in edge pixels that
        // reach past the text's bounds. Changes are allowed in the old box and the new one, and
        // nowhere else on the page, which covers "Stays here" as well.
        const Rect from = ref.bounds.insetBy(-4, -4), to = from.offsetBy(24, 0);
        EXPECT_EQ(test::changedPixelsOutside(before, after, {from, to}), 0);
        // Page coordinates go up from the bottom and pixel rows down from the top, so a box whose
        // top is at 716 starts at row 792 - 716 = 76.
        const int top = int(792 - from.maxY());
        // Both crops are cut to the same whole-pixel size, and the second starts exactly 24 pixels
        // further right. Rounding the two left edges separately could put them a pixel apart. With
        // no boxes left out, the whole crop has to match.
        EXPECT_EQ(test::changedPixelsOutside(before.copy(int(from.minX()), top, int(from.width()), int(from.height())),
                                             after.copy(int(from.minX()) + 24, top, int(from.width()), int(from.height())),
                                             {}),
                  0);
    }
}

TEST(MoveText, BlockLeavesItsPageAndLandsOnTopOfTheOtherShifted)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray pdf = twoPages();
    // Goes from page 0 to page 1, shifted 20 right and 100 down.
    const std::optional<QByteArray> out = moveText(block(pdf), 0, 1, pdf, 20, -100);
    ASSERT_TRUE(out);
    // The block is gone from its old page, so this is a move and not a copy.
    EXPECT_EQ(pageLines(*out, 0), QStringList{QStringLiteral("Stays here")});
    EXPECT_EQ(pageLines(*out, 1), (QStringList{QStringLiteral("Destination page"), QStringLiteral("Block first"),
                                               QStringLiteral("Block second")}));

    // Above everything already there, in reference order, upright at origin + offset, each in
    // its run's face, size and colour.
    const QList<test::EngineTextObject> objects = test::engineTextObjects(*out, 1);
    ASSERT_EQ(objects.size(), 3);
    EXPECT_EQ(objects[0].text.trimmed(), QStringLiteral("Destination page"));
    EXPECT_EQ(objects[1].text.trimmed(), QStringLiteral("Block first"));
    EXPECT_EQ(objects[2].text.trimmed(), QStringLiteral("Block second"));
    // The origin (72, 700) plus (20, -100) is (92, 600), and the second run's baseline goes from
    // 680 to 580.
    EXPECT_FLOAT_EQ(objects[1].matrix.e, 92);
    EXPECT_FLOAT_EQ(objects[1].matrix.f, 600);
    EXPECT_FLOAT_EQ(objects[2].matrix.f, 580);
    EXPECT_EQ(objects[1].fontName, QStringLiteral("Helvetica-Bold"));
    // "Block first" has no descenders, so its box is about as tall as a capital, 0.72 of the font
    // size: 10.08 points at size 14. Set at 12 it would be 8.64, well outside the tolerance.
    EXPECT_NEAR(objects[1].top - objects[1].bottom, 14 * 0.72, 0.3); // set at 14 points
    EXPECT_EQ(objects[2].fontName, QStringLiteral("Helvetica"));
    EXPECT_EQ((std::array{objects[2].r, objects[2].g, objects[2].b, objects[2].a}), (std::array{255u, 0u, 0u, 255u}));
}

TEST(MoveText, BoldHelveticaInCyrillicEmbedsTheBoldTrueTypeFile)
{
    QMD_REQUIRE_ENGINE();
    // The check at the end expects one particular font, so the test runs only where no installed
    // Arial can take its place.
    if (test::machineHasFontFamily(QStringLiteral("Arial")))
        GTEST_SKIP() << "this machine has Arial of its own";
    // Make the Cyrillic line with the rewrite, then move it.
    const QByteArray pdf = twoPages();
    // Replaces "Stays here" with a bold Cyrillic line at the same origin, (72, 600).
    PDFiumEditRequest request;
    request.refs = {refOf(pdf, QStringLiteral("Stays here"))};
    request.lines = {QStringLiteral("Жирный текст")};
    request.bold = true;
    request.originX = 72;
    request.firstBaselineY = 600;
    const std::optional<QByteArray> cyrillic = PDFiumTextEngine::apply(pdf, request);
    ASSERT_TRUE(cyrillic);
    // Read from the rewritten bytes, since the first document has no such run.
    const PDFiumTextRef ref = refOf(*cyrillic, QStringLiteral("Жирный текст"));

    // The baseline goes from 600 to 300, under the destination's own line at 700, so the moved
    // line is read second.
    const std::optional<QByteArray> out = moveText({ref}, 0, 1, *cyrillic, 0, -300);
    ASSERT_TRUE(out);
    EXPECT_EQ(pageLines(*out, 1), (QStringList{QStringLiteral("Destination page"), QStringLiteral("Жирный текст")}));
    EXPECT_EQ(pageLines(*out, 0), (QStringList{QStringLiteral("Block first"), QStringLiteral("Block second")}));
    const QString fonts = test::fontReport(*out);
    // The columns are matched with any amount of space between them, as their widths may vary.
    EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral("Arial-BoldMT\\s+CID TrueType\\s+Identity-H\\s+yes"))))
        << qPrintable(fonts);
}

TEST(MoveText, FailuresGiveNothing)
{
    const QByteArray pdf = twoPages();
    const QList<PDFiumTextRef> refs = block(pdf);
    // Even a move by nothing is real work here, because the page changes. It shows that the
    // references are good before the cases below spoil one thing each.
    EXPECT_EQ(moveText(refs, 0, 1, pdf, 0, 0).has_value(), !test::engineIsAbsentInThisRun());

    // In both spoiled lists the first reference still resolves, so a move that took the runs it
    // could find would return a document and be caught.
    QList<PDFiumTextRef> changed = refs;
    changed[1].text = QStringLiteral("Block 2nd");
    QList<PDFiumTextRef> shifted = refs;
    // One point is already too far for a reference to find its run.
    shifted[1].bounds = shifted[1].bounds.offsetBy(0, 1);
    struct Case {
        const char *name;
        QList<PDFiumTextRef> refs;
        int from, to;
        QByteArray bytes;
    };
    // The same page is refused although the references are good; a shift within a page is what
    // resizeText does.
    const Case cases[] = {
        {"same page", refs, 0, 0, pdf},
        {"second run changed since it was read", changed, 0, 1, pdf},
        {"second run moved by a point", shifted, 0, 1, pdf},
        {"no references", {}, 0, 1, pdf},
        {"destination past the end", refs, 0, 2, pdf},
        {"destination -1", refs, 0, -1, pdf},
        {"source past the end", refs, 2, 1, pdf},
        {"not a PDF", refs, 0, 1, test::notAPdf()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(moveText(c.refs, c.from, c.to, c.bytes, 10, 10));
    }
}

TEST(MoveText, ClipTextsCopyTheBlocksRunsInReferenceOrder)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray pdf = twoPages();
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    ASSERT_TRUE(document);
    const PDFiumTextRef first = refOf(pdf, QStringLiteral("Block first"));
    const PDFiumTextRef second = refOf(pdf, QStringLiteral("Block second"));
    // Has the bounds of a real run but a text that isn't there, so a search by bounds alone would
    // wrongly find "Block first".
    const PDFiumTextRef gone{QStringLiteral("Not on the page"), first.bounds};

    // Four references give three records: the second run, then the first one twice. The records
    // follow the references, not the page.
    const QList<PDFiumClipText> records = clipTexts({second, gone, first, first}, 0, *document);
    ASSERT_EQ(records.size(), 3) << "the reference without a run is left out; equal ones find the same run";
    EXPECT_EQ(records[0].text.trimmed(), QStringLiteral("Block second"));
    EXPECT_EQ(records[0].family, QStringLiteral("Helvetica"));
    EXPECT_FALSE(records[0].bold);
    EXPECT_DOUBLE_EQ(records[0].fontSize, 12);
    EXPECT_EQ(records[0].color, PDFiumClipColor(255, 0, 0, 255));
    // Origin and baseline are the page coordinates at which the run was drawn, not the edges of
    // its box.
    EXPECT_DOUBLE_EQ(records[0].originX, 72);
    EXPECT_DOUBLE_EQ(records[0].baselineY, 680);
    EXPECT_EQ(records[1].text.trimmed(), QStringLiteral("Block first"));
    EXPECT_TRUE(records[1].bold);
    EXPECT_DOUBLE_EQ(records[1].fontSize, 14);
    EXPECT_EQ(records[1], records[2]);

    EXPECT_TRUE(clipTexts({first}, 1, *document).isEmpty()) << "another page";
    // A page past the end gives an empty list, just like a page without the run.
    EXPECT_TRUE(clipTexts({first}, 5, *document).isEmpty()) << "no such page";
}

QMD_ENGINE_ABSENT_PASS(MoveText)

} // namespace
} // namespace qmd
