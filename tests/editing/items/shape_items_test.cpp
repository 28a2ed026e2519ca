// Drawn paths and picture objects of the page content through the real canvas and engine:
// the drag geometry, the handles, moves within and across pages, restyling and deleting,
// and the refusals that must leave the page as it was.
#include "ItemsWindow.h"

#include "canvas/MarkupPDFView.h"
#include "editing/ComponentEditingController.h"
#include "platform/pdf/PdfPage.h"

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

using Change = ComponentEditingController::ShapeChange;

// Inside the filled box, away from its handles.
QPoint boxGrip(const ItemsWindow &w)
{
    return w.at(kBoxRect.center());
}

void selectBox(ItemsWindow &w)
{
    w.click(boxGrip(w));
}

} // namespace

TEST(ShapeDragGeometry, EdgesFollowTheirHandleAndNeverCross)
{
    const Rect r(100, 100, 50, 40); // x 100…150, y 100…140
    const struct {
        int handle;
        double dx, dy;
        Rect expected;
    } cases[] = {
        {0, -10, 5, Rect(90, 100, 60, 45)},    // top-left: minX and maxY
        {1, 30, 5, Rect(100, 100, 50, 45)},    // top: only maxY
        {2, 10, -5, Rect(100, 100, 60, 35)},   // top-right
        {3, 10, 99, Rect(100, 100, 60, 40)},   // right: only maxX
        {4, 10, -5, Rect(100, 95, 60, 45)},    // bottom-right: maxX and minY
        {5, 7, 10, Rect(100, 110, 50, 30)},    // bottom: only minY
        {6, -10, -5, Rect(90, 95, 60, 45)},    // bottom-left
        {7, 20, 0, Rect(120, 100, 30, 40)},    // left: only minX
        {7, 80, 0, Rect(149, 100, 1, 40)},     // left dragged past the right edge stops 1 short
        {3, -80, 0, Rect(100, 100, 1, 40)},    // right past the left edge
        {1, 0, -90, Rect(100, 100, 50, 1)},    // top past the bottom
        {5, 0, 90, Rect(100, 139, 50, 1)},     // bottom past the top
    };
    for (const auto &c : cases) {
        const Rect got = ComponentEditingController::draggedShapeRect({true, c.handle}, r, c.dx, c.dy);
        EXPECT_EQ(got, c.expected) << "handle " << c.handle << " by " << c.dx << ", " << c.dy;
    }
    EXPECT_EQ(ComponentEditingController::draggedShapeRect({}, r, -3, 4), Rect(97, 104, 50, 40));
}

TEST(ShapeEditing, PressSelectsAndHandlesWorkOutsideTheBounds)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w;
    selectBox(w);
    ASSERT_TRUE(w.editor().selectedShape());
    const PDFiumShapeInfo box = w.editor().selectedShape()->shape;
    EXPECT_EQ(w.state->selectedElementID(), box.id);
    ASSERT_TRUE(w.state->pageShape());
    EXPECT_EQ(w.state->pageShape()->bounds, box.bounds);
    EXPECT_FALSE(w.state->pageShape()->isImage);
    EXPECT_EQ(w.canvas().overlay().pageShapeHandles.size(), 8u);

    // Handles in view space: 5 view points out from a corner still grabs it; 9 does not.
    const std::shared_ptr<PdfPage> page = w.page();
    const QPointF corner = w.canvas().convertPointFromPage(Point{box.bounds.maxX(), box.bounds.maxY()}, *page);
    EXPECT_EQ(w.editor().handleIndex(page, corner + QPointF(5, 0), box.bounds), 2);
    EXPECT_FALSE(w.editor().handleIndex(page, corner + QPointF(9, 0), box.bounds));
    // On a rectangle so small that every handle is in reach, the first in order wins.
    const Rect tiny(box.bounds.minX(), box.bounds.minY(), 2, 2);
    EXPECT_EQ(w.editor().handleIndex(page, w.canvas().convertPointFromPage(tiny.center(), *page), tiny), 0);

    // A press on the handle outside the bounds starts a resize with that handle.
    QTest::mousePress(w.viewport(), Qt::LeftButton, {}, (corner + QPointF(4, -4)).toPoint());
    ASSERT_TRUE(w.editor().shapeDrag());
    EXPECT_TRUE(w.editor().shapeDrag()->mode.isResize);
    EXPECT_EQ(w.editor().shapeDrag()->mode.handle, 2);
    QTest::mouseRelease(w.viewport(), Qt::LeftButton, {}, (corner + QPointF(4, -4)).toPoint());
    drainMainQueue();
    EXPECT_FALSE(w.undo().canUndo());

    // A press on nothing ends the selection.
    w.click(w.at(Point{500, 300}));
    EXPECT_FALSE(w.editor().selectedShape());
    EXPECT_FALSE(w.state->pageShape());
}

TEST(ShapeEditing, MovesWithinThePageAreClampedAndTinyOnesWriteNothing)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w;
    const double scale = w.canvas().scaleFactor();
    selectBox(w);
    ASSERT_TRUE(w.editor().selectedShape());
    const Rect box = w.editor().selectedShape()->shape.bounds;
    const QPoint grip = boxGrip(w);

    // Less than 0.4 points: snaps back.
    w.drag(grip, grip + QPoint(0, 0));
    EXPECT_FALSE(w.undo().canUndo());

    // Far past the right edge of the page: ends flush with the crop box.
    w.drag(grip, grip + QPoint(int(400 * scale), 0));
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Move Shape"));
    ASSERT_TRUE(w.editor().selectedShape());
    const Rect moved = w.editor().selectedShape()->shape.bounds;
    EXPECT_NEAR(moved.maxX(), 612, 2.5); // the border's half width may reach past the edge
    EXPECT_NEAR(moved.minY(), box.minY(), 1);
    EXPECT_NEAR(moved.width(), box.width(), 0.5);
    EXPECT_TRUE(w.alerts.empty());
}

TEST(ShapeEditing, VectorShapeMovesToAnotherPageButAPictureStaysOnItsOwn)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w;
    // Both pages in view.
    w.canvas().setScaleFactor(0.5);
    drainMainQueue();
    selectBox(w);
    ASSERT_TRUE(w.editor().selectedShape());
    const QPoint grip = boxGrip(w);
    const QPoint onSecond = w.at(Point{300, 600}, 1);
    ASSERT_GT(onSecond.y(), 0);
    ASSERT_LT(onSecond.y(), w.viewport()->height()) << "the second page must be in view";
    w.drag(grip, onSecond);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Move Shape to Another Page"));
    EXPECT_FALSE(w.shapeNear(kBoxRect, 0, 12));
    ASSERT_TRUE(w.editor().selectedShape());
    EXPECT_EQ(w.editor().selectedShape()->page, w.page(1));
    EXPECT_EQ(w.editor().store().shapes(w.page(1)).size(), 1);

    // The picture object, dragged the same way, is clamped into its own page.
    const QPoint onPicture = w.at(kPictureRect.center());
    w.click(onPicture);
    ASSERT_TRUE(w.editor().selectedShape());
    ASSERT_TRUE(w.editor().selectedShape()->shape.isImage);
    w.drag(onPicture, w.at(Point{160, 600}, 1));
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Move Shape"));
    ASSERT_TRUE(w.editor().selectedShape());
    EXPECT_EQ(w.editor().selectedShape()->page, w.page(0));
    EXPECT_NEAR(w.editor().selectedShape()->shape.bounds.minY(), 0, 1);
}

TEST(ShapeEditing, StyleChangesAndTheirRefusals)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w;
    const struct {
        const char *name;
        Change change;
        bool accepted;
        std::optional<QColor> fill, stroke;
        double width;
    } cases[] = {
        {"border removed", Change::style(std::nullopt, QColor(), std::nullopt), true, QColor(Qt::blue), std::nullopt, 0},
        {"border back, green", Change::style(std::nullopt, QColor(Qt::green), std::nullopt), true, QColor(Qt::blue),
         QColor(Qt::green), 3},
        {"wider border", Change::style(std::nullopt, std::nullopt, 6.0), true, QColor(Qt::blue), QColor(Qt::green), 6},
        {"fill removed", Change::style(QColor(), std::nullopt, std::nullopt), true, std::nullopt, QColor(Qt::green), 6},
        {"border removed too: refused", Change::style(std::nullopt, QColor(), std::nullopt), false, {}, {}, 0},
    };
    for (const auto &c : cases) {
        if (!w.editor().selectedShape())
            selectBox(w);
        ASSERT_TRUE(w.editor().selectedShape()) << c.name;
        const QByteArray before = w.bytes();
        const int alerts = int(w.alerts.size());
        w.editor().applyShapeChange(c.change, std::nullopt, QStringLiteral("Change Shape Border"), 12);
        if (!c.accepted) {
            EXPECT_EQ(w.bytes(), before) << c.name;
            ASSERT_EQ(int(w.alerts.size()), alerts + 1) << c.name;
            EXPECT_EQ(w.alerts.back().messageText, QStringLiteral("This shape couldn't be changed")) << c.name;
            EXPECT_FALSE(w.editor().selectedShape()) << c.name;
            continue;
        }
        ASSERT_TRUE(w.editor().selectedShape()) << c.name;
        const PDFiumShapeInfo &shape = w.editor().selectedShape()->shape;
        EXPECT_EQ(shape.fill.has_value(), c.fill.has_value()) << c.name;
        if (c.fill && shape.fill) {
            EXPECT_EQ(shape.fill->rgb(), c.fill->rgb()) << c.name;
        }
        EXPECT_EQ(shape.stroke.has_value(), c.stroke.has_value()) << c.name;
        if (c.stroke && shape.stroke) {
            EXPECT_EQ(shape.stroke->rgb(), c.stroke->rgb()) << c.name;
        }
        EXPECT_NEAR(shape.strokeWidth, c.width, 0.05) << c.name;
        EXPECT_EQ(int(w.alerts.size()), alerts) << c.name;
    }

    // A picture object takes no fill or border.
    w.click(w.at(kPictureRect.center()));
    ASSERT_TRUE(w.editor().selectedShape());
    ASSERT_TRUE(w.editor().selectedShape()->shape.isImage);
    const QByteArray before = w.bytes();
    w.editor().applyShapeChange(Change::style(QColor(Qt::red), std::nullopt, std::nullopt), std::nullopt,
                                QStringLiteral("Change Shape Fill"), 12);
    EXPECT_EQ(w.bytes(), before);
    EXPECT_EQ(w.alerts.back().messageText, QStringLiteral("This shape couldn't be changed"));
    EXPECT_FALSE(w.editor().selectedShape());
}

TEST(ShapeEditing, DeleteDispatchFollowsWhatIsSelected)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w;
    EXPECT_FALSE(w.editor().deleteSelection());
    selectBox(w);
    ASSERT_TRUE(w.editor().selectedShape());
    QTest::keyClick(w.viewport(), Qt::Key_Backspace);
    drainMainQueue();
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Delete Shape"));
    EXPECT_FALSE(w.editor().selectedShape());
    EXPECT_FALSE(w.state->pageShape());
    EXPECT_FALSE(w.shapeNear(kBoxRect));
    EXPECT_TRUE(w.shapeNear(kPictureRect));
    w.state->undo();
    drainMainQueue();
    EXPECT_TRUE(w.shapeNear(kBoxRect));

    // With the in-place editor open the key belongs to the editor.
    w.editor().beginEditing(*w.block(kHeading), w.page());
    ASSERT_TRUE(w.editor().isEditing());
    EXPECT_FALSE(w.editor().deleteSelection());
    w.editor().endEditing(false);
}

