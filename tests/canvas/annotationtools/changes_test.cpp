// Undoable annotation changes: swapping a picture for its edited copy, the stacking order,
// and steps replayed after their page was rewritten.
#include "ToolsWindow.h"

#include "canvas/ImageAsset.h"
#include "canvas/ImageStampAnnotation.h"
#include "workspace/PageReplacement.h"

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Puts a picture on page 0 without a tool, so no undo step is recorded. The image is 200 by 100
// pixels and the two scales are derived from that: bounds of 200 by 100 give 1 and 1.
std::shared_ptr<ImageStampAnnotation> placePicture(ToolsWindow &w, const Rect &bounds)
{
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    auto picture = ImageStampAnnotation::create(QUuid::createUuid(), std::make_shared<ImageAsset>(image), ImageEdits{},
                                                bounds.width() / 200, bounds.height() / 100, bounds);
    w.page(0)->addAnnotation(picture);
    // Without this the picture is on the page but added() would not report it.
    w.canvas().addedAnnotations().insert(picture);
    return picture;
}

// A crop swaps in an edited copy with the same id and leaves the old object untouched. Undo and
// redo therefore exchange two objects, and the selection has to follow whichever is on the page.
TEST(Changes, UndoOfACropBringsBackTheOldPictureSelected)
{
    ToolsWindow w;
    w.state->setIsCroppingImage(true);
    drainMainQueue();
    const auto picture = placePicture(w, Rect(100, 300, 200, 100));
    // The middle of the picture, which spans 100 to 300 across and 300 to 400 up.
    w.click(w.at(0, {200, 350}));
    ASSERT_EQ(w.canvas().selectedAnnotation(), picture);
    EXPECT_TRUE(w.canvas().overlay().selectionIsCrop);
    EXPECT_EQ(w.canvas().overlay().extraHandles.size(), 8u);
    // The left handle 50 points inwards: a quarter of the picture cut away.
    const QPoint left = w.at(0, {100, 350});
    w.drag(left, left + QPoint(50, 0));
    const auto cropped = std::dynamic_pointer_cast<ImageStampAnnotation>(w.canvas().selectedAnnotation());
    ASSERT_TRUE(cropped);
    ASSERT_NE(cropped, picture);
    EXPECT_EQ(cropped->id(), picture->id());
    EXPECT_NEAR(cropped->edits().cropLeft, 0.25, 1e-6);
    // Cropping cuts without scaling: the left edge moves from 100 to 150 and the width falls from
    // 200 to 150, while the height stays. The crop fraction is 50 / 200 = 0.25.
    expectBounds(cropped->bounds(), Rect(150, 300, 150, 100));
    EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Crop Image"));
    EXPECT_EQ(w.state->selectedImageEdits(), cropped->edits());

    w.state->undo();
    EXPECT_TRUE(w.isOn(0, picture));
    EXPECT_FALSE(w.isOn(0, cropped));
    EXPECT_EQ(w.canvas().selectedAnnotation(), picture);
    w.state->redo();
    EXPECT_EQ(w.canvas().selectedAnnotation(), cropped);
    EXPECT_TRUE(w.canvas().addedAnnotations().contains(cropped));
}

TEST(Changes, CornerDragOfAPictureKeepsItsAspectUnlessShiftIsHeld)
{
    for (const bool shift : {false, true}) {
        ToolsWindow w;
        const auto picture = placePicture(w, Rect(100, 300, 200, 100));
        w.click(w.at(0, {200, 350}));
        const QPoint corner = w.at(0, {300, 400});
        // The upper right corner goes 100 to the right and not up at all. The width grows from 200
        // to 300, a factor of 1.5, so keeping the aspect lifts the height from 100 to 150; with
        // Shift it stays 100. The lower left corner stays put in both cases.
        w.drag(corner, corner + QPoint(100, 0), shift ? Qt::ShiftModifier : Qt::NoModifier);
        const auto resized = w.canvas().selectedAnnotation();
        EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Resize"));
        expectBounds(resized->bounds(), shift ? Rect(100, 300, 300, 100) : Rect(100, 300, 300, 150));
    }
}

TEST(Changes, StackingMovesAtTheEndsRecordNothing)
{
    ToolsWindow w;
    std::vector<std::shared_ptr<PdfAnnotation>> shapes;
    for (int i = 0; i < 3; ++i) {
        shapes.push_back(std::make_shared<PdfAnnotation>(PdfAnnotationKind::square, Rect(100 + 10 * i, 100, 50, 50)));
        w.page(0)->addAnnotation(shapes.back());
    }
    // Orders list indexes into shapes from the bottom of the stack to the top. A step beyond the
    // end is clamped: -5 from place 2 lands on place 0, giving 2, 0, 1. The rows that change
    // nothing come first, while the tab is still clean, so the dirty check can tell them apart.
    const struct {
        int selected;
        int step;
        std::vector<int> order; // empty: nothing changes
        QString action;
    } cases[] = {
        {0, -1, {}, ""},
        {2, 1, {}, ""},
        {0, 1, {1, 0, 2}, "Bring Forward"},
        {2, -5, {2, 0, 1}, "Send Backward"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        w.canvas().setSelectedAnnotation(shapes[c.selected], w.page(0));
        w.canvas().moveSelectedAnnotationInZOrder(c.step);
        drainMainQueue();
        EXPECT_EQ(w.tab->isDirty(), !c.order.empty());
        if (c.order.empty()) {
            EXPECT_EQ(w.page(0)->annotations(), shapes);
            continue;
        }
        std::vector<std::shared_ptr<PdfAnnotation>> expected;
        for (int i : c.order)
            expected.push_back(shapes[i]);
        EXPECT_EQ(w.page(0)->annotations(), expected);
        EXPECT_EQ(w.history().undoActionName(), c.action);
        w.state->undo();
        // Also restores the order 0, 1, 2 that the next row starts from.
        EXPECT_EQ(w.page(0)->annotations(), shapes);
    }
}

// The undo step was recorded while the original page was in the document. If it held on to that
// page object, undo would change a page no longer shown and leave the square on the new one.
TEST(Changes, AStepReplayedAfterItsPageWasRewrittenActsOnTheNewPage)
{
    ToolsWindow w;
    w.use(AnnotationTool::rectangle);
    w.drag(w.at(0, {100, 300}), w.at(0, {200, 400}));
    const auto square = w.added(0).at(0);
    const auto original = w.page(0);
    // A rewrite swaps in a new page object carrying the annotations.
    const auto rewritten = PdfDocument::fromData(*original->dataRepresentation()).document->page(0);
    const auto replacement = replacePage(*w.tab->pdfDocument(), 0, rewritten, true);
    ASSERT_TRUE(replacement);
    ASSERT_NE(replacement, original);
    // The very same annotation object moved over, not the copy parsed from the bytes. isOn() asks
    // the document for page 0 again, so from here on it looks at the replacement.
    ASSERT_TRUE(w.isOn(0, square));
    w.state->undo();
    EXPECT_FALSE(w.isOn(0, square));
    w.state->redo();
    EXPECT_TRUE(w.isOn(0, square));
}

} // namespace
