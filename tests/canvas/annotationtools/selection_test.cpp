// The select tool on the real canvas: what a click picks, moving (with snapping and onto
// another page), the grip resize, the inspector's exact bounds, duplicating and fitting a
// text box, each as one named undo step.
#include "ToolsWindow.h"

#include "canvas/ImageStampAnnotation.h"
#include "platform/ui/Beep.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <cmath>

using namespace qmd;
using namespace qmd::test;

namespace {

// Puts a shape on the page as if the user had drawn it, but without an undo step, so a test's
// history starts empty. The colour is set before the shape is added.
std::shared_ptr<PdfAnnotation> addShape(ToolsWindow &w, int pageIndex, PdfAnnotationKind kind, const Rect &bounds)
{
    auto shape = std::make_shared<PdfAnnotation>(kind, bounds);
    shape->setColor(Qt::red);
    w.page(pageIndex)->addAnnotation(shape);
    // This registration is what separates the user's shapes from the file's own. Without it a
    // square on the page can neither be picked with a click nor attract other shapes when
    // snapping.
    w.canvas().addedAnnotations().insert(shape);
    return shape;
}

TEST(Selection, ClicksPickTheTopmostCandidateNeverAFilesOwnShape)
{
    ToolsWindow w(annotatedPdf());
    const auto filesSquare = w.firstOfType(0, QStringLiteral("Square"));
    ASSERT_TRUE(filesSquare);
    const auto lower = addShape(w, 0, PdfAnnotationKind::circle, Rect(100, 100, 100, 100));
    const auto upper = addShape(w, 0, PdfAnnotationKind::square, Rect(150, 150, 100, 100));
    const struct {
        const char *name;
        // Picking goes by the bounding rectangle and not by the drawn outline. The point (110,
        // 110) is about 57 from the circle's centre, beyond its radius of 50, and still picks it.
        // (175, 175) lies in both rectangles, and the shape added later wins.
        Point point;
        std::shared_ptr<PdfAnnotation> picked;
    } cases[] = {
        {"overlap: the later one", {175, 175}, upper},
        {"only the lower one", {110, 110}, lower},
        {"within 3 points outside", {98, 98}, lower},
        {"the file's own square", {420, 450}, nullptr},
        {"the file's own note", {410, 690}, w.firstOfType(0, QStringLiteral("Text"))},
        {"the file's own text box", {100, 580}, w.firstOfType(0, QStringLiteral("FreeText"))},
        {"empty page space", {500, 150}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(w.canvas().hitTestAnnotation(w.page(0), c.point), c.picked);
        // The direct hit test and a real click have to agree. The rounds share one window, so a
        // round that expects nothing after one that picked something also shows that such a click
        // clears the selection.
        w.click(w.at(0, c.point));
        EXPECT_EQ(w.canvas().selectedAnnotation(), c.picked);
        EXPECT_EQ(w.state->hasSelectedAnnotation(), c.picked != nullptr);
    }
    // Selecting and deselecting are not steps, so seven clicks leave the history empty.
    EXPECT_FALSE(w.history().canUndo());
}

TEST(Selection, GripResizeKeepsTheBottomLeftCornerAndAtLeast30)
{
    const struct {
        QPoint viewDelta; // y down on screen
        // The view's y points down, so a negative y makes the shape taller. From 100 × 60, (-90,
        // -10) asks for 10 × 70 and gives 30 × 70, (50, 20) gives 150 × 40, and (-200, 200) falls
        // below the minimum both ways and gives 30 × 30.
        Size expected;
    } cases[] = {
        {{-90, -10}, {30, 70}},
        {{50, 20}, {150, 40}},
        {{-200, 200}, {30, 30}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.width);
        ToolsWindow w;
        const auto square = addShape(w, 0, PdfAnnotationKind::square, Rect(200, 300, 100, 60));
        w.click(w.at(0, {250, 330}));
        ASSERT_EQ(w.canvas().selectedAnnotation(), square);
        // The grip is the top right corner: 200 + 100 and 300 + 60. The corner opposite, at (200,
        // 300), has to stay where it is through the whole drag.
        const QPoint grip = w.at(0, {300, 360});
        w.drag(grip, grip + c.viewDelta);
        expectBounds(square->bounds(), Rect(200, 300, c.expected.width, c.expected.height), 1e-6);
        EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Resize"));
        w.state->undo();
        expectBounds(square->bounds(), Rect(200, 300, 100, 60));
        EXPECT_FALSE(w.tab->isDirty());
    }
}

TEST(Selection, GripResizeOfInkStretchesItsStrokes)
{
    ToolsWindow w;
    auto ink = addShape(w, 0, PdfAnnotationKind::ink, Rect(100, 100, 100, 50));
    // Stroke points are relative to the lower left corner of the bounds, so this stroke runs from
    // one corner to the other, whatever the place on the page.
    ink->setInkPaths({{{0, 0}, {100, 50}}});
    w.click(w.at(0, {150, 125}));
    const QPoint grip = w.at(0, {200, 150});
    w.drag(grip, grip + QPoint(100, -50));
    expectBounds(ink->bounds(), Rect(100, 100, 200, 100));
    ASSERT_EQ(ink->inkPaths().size(), 1u);
    // The bounds grow from 100 × 50 to 200 × 100, a factor of 2 both ways, and the far end of the
    // stroke goes with them from (100, 50) to (200, 100).
    EXPECT_NEAR(ink->inkPaths()[0][1].x, 200, 1e-6);
    EXPECT_NEAR(ink->inkPaths()[0][1].y, 100, 1e-6);
    w.state->undo();
    // Undo has to bring back the strokes as well as the bounds, or the ink would stay stretched
    // inside its old frame.
    EXPECT_NEAR(ink->inkPaths()[0][1].x, 100, 1e-6);
}

TEST(Selection, MovesAreOneStepAndAClickOrAReturnRecordsNothing)
{
    ToolsWindow w;
    auto line = addShape(w, 0, PdfAnnotationKind::line, Rect(100, 200, 100, 40));
    // The end points are relative to the bounds, like ink strokes. A move changes only the bounds,
    // which is why the checks below expect the same end points as here.
    line->setStartPoint({0, 0});
    line->setEndPoint({100, 40});
    const QPoint body = w.at(0, {150, 220});
    w.click(body);
    EXPECT_FALSE(w.history().canUndo());
    // There and back again in one gesture.
    QTest::mousePress(w.viewport(), Qt::LeftButton, {}, body);
    // The line really moves here and then comes back. What counts is whether the bounds at release
    // differ from those at the press, not whether the mouse moved in between.
    QTest::mouseMove(w.viewport(), body + QPoint(40, 0));
    QTest::mouseMove(w.viewport(), body);
    QTest::mouseRelease(w.viewport(), Qt::LeftButton, {}, body);
    drainMainQueue();
    EXPECT_FALSE(w.history().canUndo());

    w.drag(body, body + QPoint(37, -23));
    // 23 up on the screen is 23 more in page coordinates, so (100, 200) becomes (137, 223). None
    // of its edges or middles is then near an edge or middle of the page, so snapping does not
    // alter the numbers.
    expectBounds(line->bounds(), Rect(137, 223, 100, 40));
    EXPECT_NEAR(line->startPoint().x, 0, 1e-6);
    EXPECT_NEAR(line->endPoint().x, 100, 1e-6);
    EXPECT_NEAR(line->endPoint().y, 40, 1e-6);
    EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Move Annotation"));
    w.state->undo();
    expectBounds(line->bounds(), Rect(100, 200, 100, 40));
    EXPECT_NEAR(line->endPoint().y, 40, 1e-6);
    w.state->redo();
    expectBounds(line->bounds(), Rect(137, 223, 100, 40));
}

TEST(Selection, GuidesShowOnlyOverTheOwnPage)
{
    ToolsWindow w;
    const auto square = addShape(w, 0, PdfAnnotationKind::square, Rect(200, 300, 100, 60));
    const QPoint body = w.at(0, {250, 330});
    w.click(body);
    // Left edge 2 points from the page's centre line (306): snapped there, with its guide.
    QTest::mousePress(w.viewport(), Qt::LeftButton, {}, body);
    // The left edge would land on 200 + 104 = 304, which is 2 short of the centre line. The checks
    // are made before the release because the guides belong to the drag in progress.
    QTest::mouseMove(w.viewport(), body + QPoint(104, 0));
    EXPECT_NEAR(square->bounds().minX(), 306, 1e-6);
    // Fatal because the next line reads the first guide.
    ASSERT_FALSE(w.canvas().overlay().alignmentGuides.empty());
    EXPECT_TRUE(w.canvas().overlay().alignmentGuides[0].isVertical);
    // Off the page (in the margin left of it): no guides, no snapping.
    const QPoint outside(w.at(0, {0, 330}).x() - 20, body.y());
    // Makes sure that the chosen point really is off every page. Otherwise the missing guides
    // below would prove nothing.
    ASSERT_FALSE(w.canvas().pageForPoint(outside, false));
    QTest::mouseMove(w.viewport(), outside);
    EXPECT_TRUE(w.canvas().overlay().alignmentGuides.empty());
    // The pointer is still converted with the first page's coordinates although it lies outside
    // that page. The square follows this distance exactly, as nothing is snapped here.
    const Point pointer = w.pagePoint(0, outside);
    EXPECT_NEAR(square->bounds().minX(), 200 + pointer.x - w.pagePoint(0, body).x, 1e-6);
    QTest::mouseRelease(w.viewport(), Qt::LeftButton, {}, outside);
    drainMainQueue();
    EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Move Annotation"));
    // Released where there is no page, the square stays on the page it came from, and the drag
    // counts as an ordinary move.
    EXPECT_TRUE(w.isOn(0, square));
}

TEST(Selection, SnappingTable)
{
    ToolsWindow w;
    const auto other = addShape(w, 0, PdfAnnotationKind::square, Rect(400, 400, 100, 100));
    // The moving shape stands exactly where the first two cases ask for it. If it attracted
    // itself, that match at distance 0 would beat the page edge 5 away.
    const auto moving = addShape(w, 0, PdfAnnotationKind::square, Rect(5, 200, 50, 50));
    using G = MarkupPDFView::AlignmentGuide;
    const struct {
        const char *name;
        double scale;
        Rect rect;
        // On each axis the left or lower edge, the middle and the far edge are tried, and the
        // nearest target wins. At x 5 with width 598 the middle is 304, 2 from 306, and the edge
        // is 5 from 0, so the rectangle moves by 2 to 7. Equal distances go to the edge tried
        // first.
        double expectedX, expectedY;
        // One guide for each axis that snapped: whether it is vertical, and its position on the
        // page. When nothing is near, the list is empty and the rectangle comes back unchanged.
        std::vector<G> guides;
    } cases[] = {
        {"left edge 5 from the page edge at 100 %", 1, Rect(5, 200, 50, 50), 0, 200, {G{true, 0}}},
        {"the same at 200 %: threshold 3", 2, Rect(5, 200, 50, 50), 5, 200, {}},
        {"closer target wins: mid 2 from 306 beats min 5 from 0", 1, Rect(5, 200, 598, 50), 7, 200, {G{true, 306}}},
        {"tie: min 3 from 0 before max 3 from 400", 1, Rect(3, 200, 394, 50), 0, 200, {G{true, 0}}},
        {"both axes, vertical first", 1, Rect(396, 503, 50, 50), 400, 500, {G{true, 400}, G{false, 500}}},
        {"nothing near", 1, Rect(150, 150, 50, 50), 150, 150, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The reach is measured on screen, so in page points it shrinks as the zoom grows. The
        // same gap of 5 points snaps at scale 1 and no longer does at scale 2.
        w.canvas().setScaleFactor(c.scale);
        const auto [rect, guides] = w.canvas().snapRect(w.page(0), moving, c.rect);
        EXPECT_NEAR(rect.minX(), c.expectedX, 1e-9);
        EXPECT_NEAR(rect.minY(), c.expectedY, 1e-9);
        EXPECT_EQ(guides, c.guides);
    }
    // Neither the moving annotation itself nor the file's own annotations attract.
    w.canvas().setScaleFactor(1);
    // The shape passed as the moving one is left out of the targets. Its own left edge at 400 is
    // only 2 from the 398 asked for and still does not attract.
    EXPECT_TRUE(w.canvas().snapRect(w.page(0), other, Rect(398, 600, 50, 50)).second.empty());
    auto filesOwn = std::make_shared<PdfAnnotation>(PdfAnnotationKind::square, Rect(100, 100, 30, 30));
    // Put on the page without being registered as the user's shape. Its right edge is at 130, 2
    // from the 132 asked for, so a registered shape in this place would have attracted.
    w.page(0)->addAnnotation(filesOwn);
    EXPECT_TRUE(w.canvas().snapRect(w.page(0), moving, Rect(132, 600, 50, 50)).second.empty());
}

TEST(Selection, DroppedOverTheNextPageTheAnnotationMovesThere)
{
    ToolsWindow w;
    const auto square = addShape(w, 0, PdfAnnotationKind::square, Rect(200, 60, 60, 40));
    // The foot of the first page and the head of the second in view.
    w.canvas().scrollClipTo(QPointF(0, 400));
    const QPoint body = w.at(0, {230, 80});
    w.click(body);
    const QPoint onNext = w.at(1, {230, 700});
    // Confirms that the drop point is over the second page, so the drag tests a change of page and
    // not a drop into the margin.
    ASSERT_EQ(w.canvas().pageForPoint(onNext, false), w.page(1));
    w.drag(body, onNext);
    EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Move to Another Page"));
    EXPECT_FALSE(w.isOn(0, square));
    EXPECT_TRUE(w.isOn(1, square));
    // The selection has to name the new page too, since later edits work on the selected
    // annotation together with its page.
    EXPECT_EQ(w.canvas().selectedAnnotationPage(), w.page(1));
    EXPECT_NEAR(square->bounds().width(), 60, 1e-6);
    // The square was grabbed at its centre, (230, 80), so that centre has to end up under the
    // pointer. One point of tolerance allows for whole pixels.
    EXPECT_NEAR(square->bounds().midY(), w.pagePoint(1, onNext).y, 1.0);
    // One step covers both the change of page and the new bounds, so a single undo restores the
    // two together.
    w.state->undo();
    EXPECT_TRUE(w.isOn(0, square));
    EXPECT_FALSE(w.isOn(1, square));
    expectBounds(square->bounds(), Rect(200, 60, 60, 40));
}

TEST(Selection, MovedToAnotherPageAnOversizedRectangleIsPinnedToItsCropBox)
{
    ToolsWindow w(textPdf({PageSpec{612, 792, 0, 0, 0, 0, 0, {}}, PageSpec{300, 200, 0, 0, 0, 0, 0, {}}}));
    const struct {
        Rect bounds;
        // The shape is centred on (150, 100), the middle of the 300 × 200 page. At 400 wide it
        // would start at -50 and is moved to 0, with y at 100 - 25 = 75. At 300 high its top is
        // put at 200, which leaves the lower edge at 200 - 300 = -100.
        Point origin; // on the small page
    } cases[] = {
        {Rect(100, 300, 400, 50), {0, 75}},   // wider: at the left edge, y kept
        {Rect(100, 100, 50, 300), {125, -100}}, // taller: aligned with the top
    };
    for (const auto &c : cases) {
        const auto shape = addShape(w, 0, PdfAnnotationKind::square, c.bounds);
        w.canvas().setSelectedAnnotation(shape, w.page(0));
        // Over the small page at the same view place as a rectangle centred on it.
        const QRectF target = w.canvas().convertRectFromPage(Rect(150 - c.bounds.width() / 2, 100 - c.bounds.height() / 2,
                                                                 c.bounds.width(), c.bounds.height()),
                                                            *w.page(1));
        // Puts the shape where a drag would have left it: still on the first page and in that
        // page's coordinates, but lying over the second page in the view.
        shape->setBounds(w.canvas().convertRectToPage(target, *w.page(0)));
        // The shape's current bounds are already the dragged ones, so the bounds from before the
        // drag are passed along separately.
        w.canvas().moveAnnotationToPage(shape, w.page(0), w.page(1), c.bounds);
        EXPECT_TRUE(w.isOn(1, shape));
        EXPECT_NEAR(shape->bounds().minX(), c.origin.x, 1e-6);
        EXPECT_NEAR(shape->bounds().minY(), c.origin.y, 1e-6);
        EXPECT_NEAR(shape->bounds().width(), c.bounds.width(), 1e-6);
    }
}

TEST(Selection, ExactBoundsByKind)
{
    const struct {
        PdfAnnotationKind kind;
        Rect asked;
        // A square or circle is held to at least 8 on each side, so 3 becomes 8. Ink takes only
        // the position asked for and keeps its 100 × 40, which is why its step is called Move. A
        // line is refused and stays where it was.
        Rect result;
        QString action; // empty: refused with a beep
    } cases[] = {
        {PdfAnnotationKind::square, Rect(50, 60, 3, 200), Rect(50, 60, 8, 200), "Resize"},
        {PdfAnnotationKind::circle, Rect(10, 20, 30, 2), Rect(10, 20, 30, 8), "Resize"},
        {PdfAnnotationKind::ink, Rect(50, 60, 3, 3), Rect(50, 60, 100, 40), "Move"},
        {PdfAnnotationKind::line, Rect(50, 60, 30, 30), Rect(100, 100, 100, 40), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        ToolsWindow w;
        BeepRecorder beeps;
        const auto shape = addShape(w, 0, c.kind, Rect(100, 100, 100, 40));
        w.canvas().setSelectedAnnotation(shape, w.page(0));
        w.canvas().setAnnotationBounds(c.asked);
        drainMainQueue();
        expectBounds(shape->bounds(), c.result);
        EXPECT_EQ(beeps.count(), c.action.isEmpty() ? 1 : 0);
        EXPECT_EQ(w.history().canUndo(), !c.action.isEmpty());
        if (!c.action.isEmpty()) {
            EXPECT_EQ(w.history().undoActionName(), c.action);
            w.state->undo();
            expectBounds(shape->bounds(), Rect(100, 100, 100, 40));
        }
    }
    ToolsWindow w;
    const auto shape = addShape(w, 0, PdfAnnotationKind::square, Rect(100, 100, 100, 40));
    w.canvas().setSelectedAnnotation(shape, w.page(0));
    // Differences of 0.005 are too small to count as a change, so typing the same values again
    // does not add a step.
    w.canvas().setAnnotationBounds(Rect(100.005, 100, 100.005, 40));
    EXPECT_FALSE(w.history().canUndo());
}

TEST(Selection, DuplicatesChainAndKeepWhatMakesTheSource)
{
    ToolsWindow w;
    auto arrow = addShape(w, 0, PdfAnnotationKind::line, Rect(100, 400, 80, 30));
    arrow->setEndLineStyle(PdfLineEnding::openArrow);
    arrow->setEndPoint({80, 30});
    auto ink = addShape(w, 0, PdfAnnotationKind::ink, Rect(300, 400, 50, 50));
    ink->setInkPaths({{{0, 0}, {50, 50}}});

    w.canvas().setSelectedAnnotation(arrow, w.page(0));
    w.canvas().duplicateSelectedAnnotation();
    drainMainQueue();
    const auto first = w.canvas().selectedAnnotation();
    // The copy becomes the selection, so the second call duplicates the first copy and not the
    // arrow.
    w.canvas().duplicateSelectedAnnotation();
    drainMainQueue();
    const auto second = w.canvas().selectedAnnotation();
    ASSERT_NE(first, arrow);
    ASSERT_NE(second, first);
    // Each copy lies 18 to the right of its source and 18 below it. From (100, 400) that gives
    // (118, 382) and then (136, 364).
    expectBounds(first->bounds(), Rect(118, 382, 80, 30));
    expectBounds(second->bounds(), Rect(136, 364, 80, 30));
    EXPECT_EQ(second->endLineStyle(), PdfLineEnding::openArrow);
    // The end point is relative to the bounds, so it is copied unchanged while the bounds shift.
    EXPECT_NEAR(second->endPoint().x, 80, 1e-6);
    EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Duplicate Object"));

    w.canvas().setSelectedAnnotation(ink, w.page(0));
    w.canvas().duplicateSelectedAnnotation();
    const auto inkCopy = w.canvas().selectedAnnotation();
    EXPECT_EQ(inkCopy->kind(), PdfAnnotationKind::ink);
    EXPECT_EQ(inkCopy->inkPaths().size(), 1u);
    drainMainQueue();
    w.state->undo();
    EXPECT_FALSE(w.isOn(0, inkCopy));
}

TEST(Selection, FitTextBoxToTextShrinksToTheWordAndKeepsTheTop)
{
    ToolsWindow w;
    auto box = std::make_shared<PdfAnnotation>(PdfAnnotationKind::freeText, Rect(100, 500, 300, 100));
    box->setFont(QStringLiteral("Helvetica"), 12);
    box->setContents(QStringLiteral("Wordsmith"));
    box->setUserName(QStringLiteral("cover-marker"));
    // Added without being registered as the user's shape; the box is then selected directly and
    // not with a click.
    w.page(0)->addAnnotation(box);
    w.canvas().setSelectedAnnotation(box, w.page(0));
    w.canvas().fitTextBoxToText();
    drainMainQueue();
    const auto fitted = w.canvas().selectedAnnotation();
    // Fitting replaces the box with a newly built one. The old box stays untouched, and undo puts
    // it back.
    ASSERT_NE(fitted, box);
    EXPECT_FALSE(w.isOn(0, box));
    const Rect bounds = fitted->bounds();
    // The exact size depends on the fonts installed, so the test gives ranges: clearly narrower
    // than the original 300, yet wide enough for the word.
    EXPECT_LT(bounds.width(), 100);
    EXPECT_GE(bounds.width(), 40);
    // 8 is the margin included in the width. What remains is the text width, which has to come out
    // without a fraction.
    EXPECT_EQ(std::fmod(bounds.width() - 8, 1.0), 0.0); // a whole number of points plus the margin
    EXPECT_GE(bounds.height(), 18);
    EXPECT_LT(bounds.height(), 40);
    // The top edge was at 500 + 100 = 600 and stays there, so the height is taken away from below.
    EXPECT_NEAR(bounds.maxY(), 600, 1e-6);
    // Rebuilt boxes keep the user name (the cover-mode marker) and draw no border.
    EXPECT_EQ(fitted->userName(), QStringLiteral("cover-marker"));
    EXPECT_EQ(fitted->contents(), QStringLiteral("Wordsmith"));
    ASSERT_TRUE(fitted->border());
    EXPECT_EQ(fitted->border()->lineWidth, 0);
    EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Fit Box to Text"));
    // A second fit changes nothing.
    w.canvas().fitTextBoxToText();
    // The same object is still selected, so a box that already fits is not rebuilt. The single
    // undo below leads straight to the original box, which shows that no second step was recorded.
    EXPECT_EQ(w.canvas().selectedAnnotation(), fitted);
    w.state->undo();
    EXPECT_TRUE(w.isOn(0, box));
    EXPECT_EQ(w.canvas().selectedAnnotation(), box);

    BeepRecorder beeps;
    // A square has no text to fit, so the command answers with a beep.
    w.canvas().setSelectedAnnotation(addShape(w, 0, PdfAnnotationKind::square, Rect(1, 1, 50, 50)), w.page(0));
    w.canvas().fitTextBoxToText();
    EXPECT_EQ(beeps.count(), 1);
}

TEST(Selection, EditingAFilesOwnStampIsUndoneWithOneStep)
{
    enum class Edit { remove, move, resize };
    const struct {
        Edit edit;
        QString action;
        std::optional<Rect> result; // none: gone from the page
    } cases[] = {
        {Edit::remove, "Delete Annotation", std::nullopt},
        {Edit::move, "Move Annotation", Rect(140, 80, 120, 40)},
        {Edit::resize, "Resize", Rect(100, 100, 150, 70)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        ToolsWindow w(annotatedPdf());
        auto stamp = std::make_shared<PdfAnnotation>(PdfAnnotationKind::stamp, Rect(100, 100, 120, 40));
        stamp->setStampName(QStringLiteral("Approved"));
        // Added to the page only, so it counts as one of the file's own annotations. Unlike the
        // file's own square, such a stamp can be picked with a click.
        w.page(0)->addAnnotation(stamp);
        const size_t before = w.page(0)->annotations().size();
        const QPoint body = w.at(0, {150, 120});
        w.click(body);
        ASSERT_EQ(w.canvas().selectedAnnotation(), stamp);
        if (c.edit == Edit::remove) {
            QTest::keyClick(&w.canvas(), Qt::Key_Delete);
            drainMainQueue();
        } else if (c.edit == Edit::move) {
            // 20 down on the screen is 20 less in page coordinates, so the stamp goes from (100,
            // 100) to (140, 80).
            w.drag(body, body + QPoint(40, 20));
        } else {
            // The top right corner of the stamp: 100 + 120 and 100 + 40. Dragged by (30, -30), it
            // makes the stamp 150 × 70.
            const QPoint grip = w.at(0, {220, 140});
            w.drag(grip, grip + QPoint(30, -30));
        }
        // True for the move and the resize as well as for the removal, because the original stamp
        // is taken off the page and another object carries the edit.
        EXPECT_FALSE(w.isOn(0, stamp));
        EXPECT_EQ(w.history().undoActionName(), c.action);
        if (c.result) {
            // The stamp became a picture of itself, edited as the user asked.
            const auto picture = std::dynamic_pointer_cast<ImageStampAnnotation>(w.canvas().selectedAnnotation());
            ASSERT_TRUE(picture);
            EXPECT_TRUE(w.isOn(0, picture));
            expectBounds(picture->bounds(), *c.result);
        } else {
            EXPECT_EQ(w.page(0)->annotations().size(), before - 1);
        }
        w.state->undo();
        EXPECT_TRUE(w.isOn(0, stamp));
        // The old count also shows that the picture is gone again and that the stamp did not come
        // back next to it.
        EXPECT_EQ(w.page(0)->annotations().size(), before);
        expectBounds(stamp->bounds(), Rect(100, 100, 120, 40));
        // Turning the stamp into a picture and editing it form one step. Had the change to a
        // picture been recorded separately, there would still be something to undo here.
        EXPECT_FALSE(w.history().canUndo());
        EXPECT_FALSE(w.tab->isDirty());
    }
}

TEST(Selection, DoubleClickOnANoteOpensItsEditor)
{
    ToolsWindow w(annotatedPdf());
    const auto note = w.firstOfType(0, QStringLiteral("Text"));
    // The point lies on the file's own note, the same place the click table uses for it.
    QTest::mouseDClick(w.viewport(), Qt::LeftButton, {}, w.at(0, {410, 690}));
    drainMainQueue();
    ASSERT_TRUE(w.canvas().noteEditor());
    EXPECT_EQ(w.canvas().noteEditor()->note(), note);
    // The double click opens the editor in place of a selection, so no annotation is selected
    // while the editor is up.
    EXPECT_FALSE(w.canvas().selectedAnnotation());
    w.canvas().noteEditor()->doneClicked();
    drainMainQueue();
    EXPECT_FALSE(w.canvas().noteEditor());
}

} // namespace
