// Object groups: text blocks, paths and pictures of a page moved by their offsets or deleted
// together; a member that is gone fails the whole group before anything changes.

#include "support/EngineFixtures.h"

#include "engine/PDFiumObjectGroups.h"
#include "engine/PDFiumTextRuns.h"
#include "support/FixturePdfs.h"

namespace qmd {
namespace {

// Builds a one-page PDF, reads back the text runs and shapes the engine finds in it, and hands
// those references to the group write, whose output is read again and compared with the input. A
// reference names its object by what was read (text and raw bounds, or a shape record), so it has
// to come from the same bytes that are edited. Tests that need the engine build a Fixture of their
// own, so no edit carries over into another test. A group that can't be resolved shows as an empty
// optional.
const Rect kPage(0, 0, 612, 792);

// Block A: "Group heading" (bold 14 at 72, 700) and "second line" (12 at 72, 684). Block B:
// "Other block" at 300, 700. "Untouched text" at 72, 400. A blue rectangle (72, 500)-(272, 600),
// a red stroke drawn under a matrix that doubles it, and the picture at (350, 450)-(450, 530).
QByteArray groupPage()
{
    // Paint order matters: the tests index the shapes as rectangle 0, stroke 1, picture 2. The q
    // and Q pairs keep colours and matrices from leaking into the next object. The stroke's path
    // runs from (100, 75) to (125, 100) in its own units, which the doubling matrix puts at (200,
    // 150) to (250, 200) on the page.
    QByteArray content = test::showText("F2", 14, 72, 700, QStringLiteral("Group heading")) +
        test::showText("F1", 12, 72, 684, QStringLiteral("second line")) +
        test::showText("F1", 12, 300, 700, QStringLiteral("Other block")) +
        test::showText("F1", 12, 72, 400, QStringLiteral("Untouched text")) +
        "q 0.2 0.4 0.8 rg 72 500 200 100 re f Q\n"
        "q 2 0 0 2 0 0 cm 1 0 0 RG 3 w 100 75 m 125 100 l S Q\n"
        "q 100 0 0 80 350 450 cm /Im1 Do Q\n";
    return test::enginePdf({content});
}

// What the in-place editor does: bytes in, new bytes or nothing.
std::optional<QByteArray> editGroup(const QByteArray &bytes, const QList<PDFiumGroupItem> &items, bool deleteMembers)
{
    return writeGroup(bytes, 0, items, deleteMembers);
}

// References come back in the order of the page's runs, not in the order of the texts asked for.
QList<PDFiumTextRef> refsOf(const QByteArray &pdf, const QStringList &texts)
{
    QList<PDFiumTextRef> refs;
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    // A document that won't open returns before the count check, so the caller gets an empty list
    // and no failure is recorded here.
    if (!document)
        return refs;
    for (const PDFiumTextEngine::Run &run : PDFiumTextEngine::runs(*document, 0)) {
        // Outer white space is ignored in the comparison, but the reference keeps the run's text
        // as read, because a member whose text differs doesn't resolve.
        if (texts.contains(run.text.trimmed()))
            refs.append({run.text, run.rawBounds});
    }
    // Catches a text that is missing as well as one found twice.
    EXPECT_EQ(refs.size(), texts.size());
    return refs;
}

// Gives an empty list when the document doesn't open, so callers check the size before they index.
QList<PDFiumShapeInfo> shapesOf(const QByteArray &pdf)
{
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    return document ? document->shapes(0, kPage) : QList<PDFiumShapeInfo>();
}

// Text object boxes by trimmed text.
std::map<QString, Rect> textBoxes(const QByteArray &pdf)
{
    std::map<QString, Rect> boxes;
    // Of two objects with the same trimmed text the later one would win, so the page's texts have
    // to stay distinct.
    for (const test::EngineTextObject &o : test::engineTextObjects(pdf, 0))
        boxes[o.text.trimmed()] = Rect(o.left, o.bottom, double(o.right) - o.left, double(o.top) - o.bottom);
    return boxes;
}

// Checks the size along with the position, so a member that was scaled on its way fails too. With
// dx 10, a box starting at 72 must start at 82.
void expectShiftedBy(const Rect &after, const Rect &before, double dx, double dy)
{
    EXPECT_NEAR(after.minX(), before.minX() + dx, 0.01);
    EXPECT_NEAR(after.minY(), before.minY() + dy, 0.01);
    EXPECT_NEAR(after.width(), before.width(), 0.01);
    EXPECT_NEAR(after.height(), before.height(), 0.01);
}

// Members are initialised in the order they are declared, so the page has to stay first: the
// others are read from it.
struct Fixture {
    QByteArray pdf = groupPage();
    QList<PDFiumShapeInfo> shapes = shapesOf(pdf); // rectangle, stroke, picture
    QList<PDFiumTextRef> blockA = refsOf(pdf, {QStringLiteral("Group heading"), QStringLiteral("second line")});
    QList<PDFiumTextRef> blockB = refsOf(pdf, {QStringLiteral("Other block")});
};

TEST(ObjectGroup, MembersMoveByTheirOwnOffsetsWhateverTheirMatrices)
{
    QMD_REQUIRE_ENGINE();
    const Fixture f;
    // Stops here if a shape is missing, since the lines below index up to 2.
    ASSERT_EQ(f.shapes.size(), 3);
    ASSERT_TRUE(f.shapes[2].isImage);
    const std::map<QString, Rect> before = textBoxes(f.pdf);

    // Every item carries its own offsets, in page points. The stroke tests that hardest: an offset
    // applied inside its doubling matrix would move it by (20, -10) instead of (10, -5). Block B
    // is a member with no offset and must stay where it is.
    const std::optional<QByteArray> out = editGroup(
        f.pdf, {{f.blockA, 10, -5}, {f.shapes[0], 10, -5}, {f.shapes[1], 10, -5}, {f.shapes[2], -30, 40}, {f.blockB, 0, 0}},
        false);
    ASSERT_TRUE(out);
    const std::map<QString, Rect> after = textBoxes(*out);
    ASSERT_EQ(after.size(), before.size());
    expectShiftedBy(after.at(QStringLiteral("Group heading")), before.at(QStringLiteral("Group heading")), 10, -5);
    expectShiftedBy(after.at(QStringLiteral("second line")), before.at(QStringLiteral("second line")), 10, -5);
    expectShiftedBy(after.at(QStringLiteral("Other block")), before.at(QStringLiteral("Other block")), 0, 0);
    expectShiftedBy(after.at(QStringLiteral("Untouched text")), before.at(QStringLiteral("Untouched text")), 0, 0);

    const QList<PDFiumShapeInfo> moved = shapesOf(*out);
    ASSERT_EQ(moved.size(), 3);
    expectShiftedBy(moved[0].bounds, f.shapes[0].bounds, 10, -5);
    expectShiftedBy(moved[1].bounds, f.shapes[1].bounds, 10, -5);
    expectShiftedBy(moved[2].bounds, f.shapes[2].bounds, -30, 40);
    // Colours and the scaled stroke survive the regeneration.
    EXPECT_EQ(moved[0].fill, f.shapes[0].fill);
    EXPECT_EQ(moved[1].stroke, f.shapes[1].stroke);
    // Three units wide under a matrix that doubles gives 6 points on the page.
    EXPECT_DOUBLE_EQ(moved[1].strokeWidth, 6);
    EXPECT_EQ(test::textLines(test::popplerPageText(*out, 0)), test::textLines(test::popplerPageText(f.pdf, 0)));
}

TEST(ObjectGroup, MovingByNothingChangesNoObject)
{
    QMD_REQUIRE_ENGINE();
    const Fixture f;
    // Offsets of zero still give a document, not an empty result, which would mean that the edit
    // failed.
    const std::optional<QByteArray> out = editGroup(f.pdf, {{f.blockA, 0, 0}, {f.shapes[0], 0, 0}}, false);
    ASSERT_TRUE(out);
    const QList<PDFiumShapeInfo> after = shapesOf(*out);
    ASSERT_EQ(after.size(), 3);
    expectShiftedBy(after[0].bounds, f.shapes[0].bounds, 0, 0);
    const std::map<QString, Rect> boxes = textBoxes(*out);
    expectShiftedBy(boxes.at(QStringLiteral("Group heading")), textBoxes(f.pdf).at(QStringLiteral("Group heading")), 0, 0);
}

TEST(ObjectGroup, DeletingRemovesEveryObjectOfEveryMember)
{
    QMD_REQUIRE_ENGINE();
    const Fixture f;
    const std::optional<QByteArray> out = editGroup(f.pdf, {{f.blockA}, {f.blockB}, {f.shapes[2]}}, true);
    ASSERT_TRUE(out);
    EXPECT_EQ(test::textLines(test::platformPageText(*out, 0)), QStringList{QStringLiteral("Untouched text")});
    EXPECT_EQ(test::textLines(test::popplerPageText(*out, 0)), QStringList{QStringLiteral("Untouched text")});
    // Seven objects less three texts and the picture leave one text and the two paths, in their
    // old order.
    EXPECT_EQ(test::engineObjectTypes(*out, 0),
              (QList<int>{kEngineObjectText, kEngineObjectPath, kEngineObjectPath}));
}

TEST(ObjectGroup, AGroupThatCannotBeResolvedChangesNothing)
{
    QMD_REQUIRE_ENGINE();
    const Fixture f;
    PDFiumShapeInfo deletedRectangle = f.shapes[0];
    deletedRectangle.bounds = deletedRectangle.bounds.offsetBy(0, -200); // no such object any more
    QList<PDFiumTextRef> editedBlock = f.blockA;
    // The bounds stay right and only the text differs, so this reference must fail on its text.
    editedBlock[1].text = QStringLiteral("second line, edited");
    PDFiumShapeInfo secondRectangle = f.shapes[0];
    // Occurrences count from 0 among objects with the same bounds. The page has one such
    // rectangle, so 1 finds nothing.
    secondRectangle.occurrence = 1;
    struct Case {
        const char *name;
        QList<PDFiumGroupItem> items;
    };
    // Where a group mixes members, one that resolves stands before the one that doesn't, so a
    // write that carried on with what it had found would return a document and fail the test.
    const Case cases[] = {
        {"no members", {}},
        {"a text block without references", {{QList<PDFiumTextRef>{}, 10, 10}}},
        {"the shape was deleted by another edit", {{f.blockA, 10, 10}, {deletedRectangle, 10, 10}}},
        {"no second object with the rectangle's bounds", {{f.blockB, 10, 10}, {secondRectangle, 10, 10}}},
        {"a block's text changed", {{f.shapes[1], 10, 10}, {editedBlock, 10, 10}}},
        {"the same block twice cannot be deleted twice", {{f.blockB}, {f.blockB}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool deleteMembers : {false, true}) {
            if (std::string_view(c.name).starts_with("the same block twice") && !deleteMembers)
                continue; // moving the same block twice is allowed: it moves twice
            EXPECT_FALSE(editGroup(f.pdf, c.items, deleteMembers));
        }
    }
}

TEST(ObjectGroup, WithoutTheEngineNoGroupEditHappens)
{
    const QByteArray pdf = groupPage();
    // Without the engine no runs can be read, so this reference is made by hand; with it, the real
    // one replaces it, and the same call must then succeed.
    QList<PDFiumTextRef> heading = {{QStringLiteral("Group heading"), Rect(72, 700, 100, 10)}};
    if (!test::engineIsAbsentInThisRun())
        heading = refsOf(pdf, {QStringLiteral("Group heading")});
    EXPECT_EQ(editGroup(pdf, {{heading, 10, 10}}, false).has_value(), !test::engineIsAbsentInThisRun());
}

QMD_ENGINE_ABSENT_PASS(ObjectGroups)

} // namespace
} // namespace qmd
