// Flattening the outline: depth-first order, depths, titles, and where a huge outline stops.
#include "panels/OutlineRow.h"
#include "platform/pdf/PdfOutline.h"

#include <gtest/gtest.h>

using namespace qmd;

namespace {

// Inserting at the current child count appends, so entries stay in the order the test adds them.
// The child is returned so that deeper levels can be hung under it; the default label serves the
// cases that check only row counts.
std::shared_ptr<PdfOutline> addChild(const std::shared_ptr<PdfOutline> &parent, const QString &label = QStringLiteral("x"))
{
    auto child = PdfOutline::create(label);
    parent->insertChild(child, parent->numberOfChildren());
    return child;
}

// The root gets no row of its own: the walk starts at depth 0 with its children.
std::vector<OutlineRow> flattened(const PdfOutline &root)
{
    std::vector<OutlineRow> rows;
    OutlineRow::flatten(root, 0, rows);
    return rows;
}

} // namespace

TEST(OutlineRows, EntriesComeDepthFirstWithTheirDepthAndUntitledForAMissingTitle)
{
    auto root = PdfOutline::create();
    auto chapter = addChild(root, QStringLiteral("Chapter"));
    auto section = addChild(chapter, QStringLiteral("Section"));
    addChild(section, QStringLiteral("Paragraph"));
    // Qt tells a null QString from an empty one, and only the null one is expected to become
    // "Untitled".
    addChild(root, QString());              // no title at all
    addChild(root, QStringLiteral(""));     // an empty title stays empty

    const std::vector<OutlineRow> rows = flattened(*root);
    // Must be fatal, because the loop below indexes expected by the row number.
    ASSERT_EQ(rows.size(), 5u);
    const std::vector<std::pair<QString, qint64>> expected = {
        {"Chapter", 0}, {"Section", 1}, {"Paragraph", 2}, {"Untitled", 0}, {"", 0}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].label, expected[i].first) << i;
        EXPECT_EQ(rows[i].depth, expected[i].second) << i;
        EXPECT_FALSE(rows[i].destination) << i;
    }
    EXPECT_NE(rows[0].id, rows[1].id);
    EXPECT_NE(flattened(*root)[0].id, rows[0].id) << "every walk makes new identifiers";
}

TEST(OutlineRows, AHugeOutlineStopsJustPastTheLimit)
{
    struct Case {
        const char *name;
        std::function<std::shared_ptr<PdfOutline>()> build;
        size_t rows;
    };
    const std::vector<Case> cases = {
        {"3000 entries are all listed",
         [] {
             auto root = PdfOutline::create();
             for (int i = 0; i < 3000; ++i)
                 addChild(root);
             return root;
         },
         3000},
        {"5000 top-level entries stop at 3001",
         [] {
             auto root = PdfOutline::create();
             for (int i = 0; i < 5000; ++i)
                 addChild(root);
             return root;
         },
         3001},
        {"the 3001st row at depth 2, parent and grandparent with later siblings: 3003",
         [] {
             // These fill rows 1 to 2998.
             auto root = PdfOutline::create();
             for (int i = 0; i < 2998; ++i)
                 addChild(root);
             auto grandparent = addChild(root); // row 2999
             auto parent = addChild(grandparent); // row 3000
             addChild(parent); // row 3001, depth 2
             // Not listed, as this level stops at row 3001. Each level above still adds one later
             // sibling before stopping: the grandparent's next child is row 3002 and the root's
             // next is row 3003, so the last root entry is left out too.
             addChild(parent);
             addChild(grandparent);
             addChild(root);
             addChild(root);
             return root;
         },
         3003},
    };
    for (const Case &c : cases)
        EXPECT_EQ(flattened(*c.build()).size(), c.rows) << c.name;
}
