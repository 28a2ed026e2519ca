// Ink and shapes drawn with the mouse: the annotation each tool adds at the mouse-up, with its
// geometry in page space, the drawing settings and one named undo step.
#include "ToolsWindow.h"

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// The drags run in different directions, so the bounds must be normalised: the rectangle goes from
// (100, 100) to (40, 160) and yields x 40, y 100, 60 by 60. The straight line is level and has
// bounds of no height, which must not get it dropped.
TEST(Drawing, EachShapeToolAddsItsAnnotationFromTheDragRectangle)
{
    const struct {
        AnnotationTool tool;
        Point from, to;
        PdfAnnotationKind kind;
        QString action;
        PdfLineEnding end;
    } cases[] = {
        {AnnotationTool::rectangle, {100, 100}, {40, 160}, PdfAnnotationKind::square, "Add Rectangle", PdfLineEnding::none},
        {AnnotationTool::circle, {200, 300}, {260, 380}, PdfAnnotationKind::circle, "Add Circle", PdfLineEnding::none},
        {AnnotationTool::arrow, {300, 500}, {200, 420}, PdfAnnotationKind::line, "Add Arrow", PdfLineEnding::openArrow},
        {AnnotationTool::straightLine, {10, 50}, {110, 50}, PdfAnnotationKind::line, "Add Line", PdfLineEnding::none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        ToolsWindow w;
        w.state->setDrawColor(QColor(200, 30, 40));
        w.state->setDrawLineWidth(4);
        w.state->setDrawOpacity(0.5);
        w.use(c.tool);
        const QPoint from = w.at(0, c.from), to = w.at(0, c.to);
        w.drag(from, to);
        // Expected values come from the pixels actually pressed, since at() has rounded the
        // table's points.
        const Point start = w.pagePoint(0, from), end = w.pagePoint(0, to);

        const auto added = w.added(0);
        ASSERT_EQ(added.size(), 1u);
        const auto &shape = added[0];
        EXPECT_EQ(shape->kind(), c.kind);
        const Rect expected = Rect::fromCorners(start, end);
        expectBounds(shape->bounds(), expected);
        // rgb() ignores the alpha, so the opacity is checked separately below.
        EXPECT_EQ(shape->color().rgb(), QColor(200, 30, 40).rgb());
        EXPECT_NEAR(shape->color().alphaF(), 0.5, 0.01);
        ASSERT_TRUE(shape->border());
        EXPECT_DOUBLE_EQ(shape->border()->lineWidth, 4);
        // An invalid colour means the shape has no fill.
        EXPECT_FALSE(shape->interiorColor().isValid());
        // For the arrow from (300, 500) to (200, 420) the bounds start at (200, 420), so the start
        // point is about (100, 80) and the end point (0, 0). Swapping them would turn the arrow
        // round.
        if (c.kind == PdfAnnotationKind::line) {
            // The points are relative to the bounds; the arrow head sits where the drag ended.
            EXPECT_NEAR(shape->startPoint().x, start.x - expected.minX(), 1e-6);
            EXPECT_NEAR(shape->startPoint().y, start.y - expected.minY(), 1e-6);
            EXPECT_NEAR(shape->endPoint().x, end.x - expected.minX(), 1e-6);
            EXPECT_NEAR(shape->endPoint().y, end.y - expected.minY(), 1e-6);
            EXPECT_EQ(shape->startLineStyle(), PdfLineEnding::none);
            EXPECT_EQ(shape->endLineStyle(), c.end);
        }
        EXPECT_EQ(w.history().undoActionName(), c.action);
        EXPECT_TRUE(w.tab->isDirty());
        EXPECT_FALSE(w.canvas().overlay().shapePreview);
    }
}

TEST(Drawing, TinyShapeDragsAreDroppedButAnInkClickDraws)
{
    ToolsWindow w;
    w.use(AnnotationTool::rectangle);
    const QPoint p = w.at(0, {300, 300});
    // Both sides are exactly 2 long, which is still too small. View y grows downwards, so -2 moves
    // up the page.
    w.drag(p, p + QPoint(2, -2));
    EXPECT_TRUE(w.added(0).empty());
    // A dropped shape must leave no empty undo step and no unsaved change.
    EXPECT_FALSE(w.history().canUndo());
    EXPECT_FALSE(w.tab->isDirty());

    // A line needs only one side longer than 2.
    w.use(AnnotationTool::straightLine);
    w.drag(p, p + QPoint(40, 0));
    EXPECT_EQ(w.added(0).size(), 1u);

    w.use(AnnotationTool::draw);
    w.click(w.at(0, {100, 600}));
    const auto added = w.added(0);
    // The straight line from before and the new ink; page order puts the ink second.
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1]->kind(), PdfAnnotationKind::ink);
    EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Draw"));
}

// The gesture is played by hand because drag() can only follow a straight path, and the preview
// has to be checked while the button is still down.
TEST(Drawing, InkIsThePolylineOfTheDragInBoundsGrownBySix)
{
    ToolsWindow w;
    w.state->setDrawLineWidth(2);
    w.use(AnnotationTool::draw);
    const QList<QPoint> path{w.at(0, {100, 400}), w.at(0, {150, 450}), w.at(0, {200, 400}), w.at(0, {250, 450})};
    QTest::mousePress(w.viewport(), Qt::LeftButton, {}, path[0]);
    for (int i = 1; i < path.size(); ++i) {
        QTest::mouseMove(w.viewport(), path[i]);
        ASSERT_TRUE(w.canvas().overlay().strokePreview);
    }
    QTest::mouseRelease(w.viewport(), Qt::LeftButton, {}, path.last());
    drainMainQueue();
    EXPECT_FALSE(w.canvas().overlay().strokePreview);

    const auto added = w.added(0);
    ASSERT_EQ(added.size(), 1u);
    const Point first = w.pagePoint(0, path[0]), last = w.pagePoint(0, path[3]);
    const Rect bounds = added[0]->bounds();
    // The path's first and last points happen to be opposite corners of its box, so they alone
    // give the extent: 100 to 250 across and 400 to 450 up. Grown by 6 on each side that is about
    // (94, 394), 162 by 62.
    expectBounds(bounds, Rect::fromCorners(first, last).insetBy(-6, -6));
    const auto paths = added[0]->inkPaths();
    ASSERT_EQ(paths.size(), 1u);
    // One point for the press and one for each of the three moves; the release on the last point
    // adds no duplicate.
    ASSERT_EQ(paths[0].size(), 4u);
    // Ink points are relative to the bounds, so the first lies at about (6, 6) because of the
    // margin.
    EXPECT_NEAR(paths[0][0].x + bounds.minX(), first.x, 1e-6);
    EXPECT_NEAR(paths[0][3].y + bounds.minY(), last.y, 1e-6);
}

// The colour is changed halfway through the drag. The preview takes it up with the next move, and
// the finished circle must match what the preview last showed rather than the colour at the press.
TEST(Drawing, TheColourAtMouseUpIsTheAnnotationsColour)
{
    ToolsWindow w;
    w.state->setDrawColor(Qt::blue);
    w.use(AnnotationTool::circle);
    const QPoint from = w.at(0, {100, 300}), to = w.at(0, {200, 400});
    QTest::mousePress(w.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(w.viewport(), (from + to) / 2);
    EXPECT_EQ(w.canvas().overlay().shapePreview->color, QColor(Qt::blue));
    w.state->setDrawColor(Qt::green);
    QTest::mouseMove(w.viewport(), to);
    EXPECT_EQ(w.canvas().overlay().shapePreview->color, QColor(Qt::green));
    QTest::mouseRelease(w.viewport(), Qt::LeftButton, {}, to);
    ASSERT_EQ(w.added(0).size(), 1u);
    EXPECT_EQ(w.added(0)[0]->color().rgb(), QColor(Qt::green).rgb());
}

// Redo must return the same object, not an equal one, because isOn() compares pointers. The dirty
// flag follows the history: undoing the only change makes the tab clean again, and redoing it
// makes the tab dirty.
TEST(Drawing, UndoRemovesTheShapeAndRedoPutsTheSameObjectBack)
{
    ToolsWindow w;
    w.use(AnnotationTool::circle);
    w.drag(w.at(0, {100, 300}), w.at(0, {200, 400}));
    const auto circle = w.added(0).at(0);
    w.state->undo();
    EXPECT_FALSE(w.isOn(0, circle));
    EXPECT_FALSE(w.tab->isDirty());
    w.state->redo();
    EXPECT_TRUE(w.isOn(0, circle));
    EXPECT_TRUE(w.tab->isDirty());
}

} // namespace
