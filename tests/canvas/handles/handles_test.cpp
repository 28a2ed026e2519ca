// Handle geometry of selected annotations: which handles show, which one a point finds, and
// the rectangles that resize and crop drags produce, as tables of the cases that matter.
#include "canvas/ImageHandles.h"

#include <gtest/gtest.h>

using namespace qmd;

namespace {

void expectRect(const Rect &actual, const Rect &expected)
{
    EXPECT_NEAR(actual.minX(), expected.minX(), 1e-9);
    EXPECT_NEAR(actual.minY(), expected.minY(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

ImageEdits rotatedBy(double degrees)
{
    ImageEdits edits;
    edits.rotation = degrees;
    return edits;
}

TEST(Handles, RotationCountsBeyondAHundredthOfADegreeAfterNormalising)
{
    const struct {
        double degrees;
        bool rotated;
    } cases[] = {{370, true}, {360, false}, {-0.005, false}, {0.02, true}, {-180, true}, {720, false}};
    for (const auto &c : cases)
        EXPECT_EQ(isRotated(rotatedBy(c.degrees)), c.rotated) << c.degrees;
}

TEST(Handles, RotatedPicturesOfferFourCornersOutsideCropMode)
{
    const std::vector<ImageHandle> corners{ImageHandle::topLeft, ImageHandle::topRight, ImageHandle::bottomRight,
                                           ImageHandle::bottomLeft};
    const std::vector<ImageHandle> all(allImageHandles.begin(), allImageHandles.end());
    EXPECT_EQ(imageHandles(rotatedBy(10), false), corners);
    EXPECT_EQ(imageHandles(rotatedBy(10), true), all);
    EXPECT_EQ(imageHandles(ImageEdits{}, false), all);
}

TEST(Handles, TextBoxHandlesDependOnTheSizeOnScreen)
{
    using H = ImageHandle;
    const struct {
        Rect rect;
        double scale;
        std::vector<H> handles;
    } cases[] = {
        {Rect(0, 0, 20, 100), 1, {H::bottomRight, H::top, H::bottom}},
        {Rect(0, 0, 100, 100), 1, {H::topLeft, H::topRight, H::bottomLeft, H::bottomRight, H::top, H::bottom, H::left, H::right}},
        {Rect(0, 0, 100, 30), 1, {H::topLeft, H::topRight, H::bottomLeft, H::bottomRight, H::left, H::right}},
        // The same box at half the zoom is 10 × 50 view points.
        {Rect(0, 0, 20, 100), 0.5, {H::bottomRight, H::top, H::bottom}},
        {Rect(0, 0, 30, 30), 2, {H::topLeft, H::topRight, H::bottomLeft, H::bottomRight, H::top, H::bottom, H::left, H::right}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(annotationHandles(c.rect, c.scale), c.handles) << c.rect.width() << "×" << c.rect.height() << " @" << c.scale;
}

TEST(Handles, NearestHandleWithinToleranceEarlierWinsATie)
{
    const Rect rect(0, 0, 10, 10);
    const std::vector<ImageHandle> all(allImageHandles.begin(), allImageHandles.end());
    // (5, 10) is the top handle itself; (0, 5) is equally far (5) from topLeft and bottomLeft
    // but is the left handle; (2.5, 10) lies between topLeft and top: topLeft comes first.
    EXPECT_EQ(handleNear(all, rect, Point{5, 10}, 7), ImageHandle::top);
    EXPECT_EQ(handleNear(all, rect, Point{2.5, 10}, 7), ImageHandle::topLeft);
    EXPECT_EQ(handleNear({ImageHandle::topLeft, ImageHandle::bottomLeft}, rect, Point{0, 5}, 7), ImageHandle::topLeft);
    EXPECT_EQ(handleNear(all, rect, Point{30, 30}, 7), std::nullopt);
    EXPECT_EQ(handleNear({}, rect, Point{0, 0}, 7), std::nullopt);
}

TEST(Handles, FreeResizeMovesTheHandlesEdgesDownTo24)
{
    using H = ImageHandle;
    const Rect r(100, 100, 80, 60);
    const struct {
        H handle;
        Point pointer;
        Rect expected;
    } cases[] = {
        {H::left, {300, 0}, Rect(156, 100, 24, 60)},      // dragged past the right edge
        {H::right, {200, 500}, Rect(100, 100, 100, 60)},  // the y of an edge handle is ignored
        {H::top, {0, 190}, Rect(100, 100, 80, 90)},
        {H::bottom, {0, 500}, Rect(100, 136, 80, 24)},
        {H::bottomLeft, {90, 80}, Rect(90, 80, 90, 80)},
        {H::topRight, {150, 120}, Rect(100, 100, 50, 24)},
    };
    for (const auto &c : cases)
        expectRect(freeResizeRect(c.handle, r, c.pointer), c.expected);
}

TEST(Handles, ProportionalResizeKeepsTheAspectAnchoredAtTheOppositeCorner)
{
    using H = ImageHandle;
    const Rect r(100, 100, 80, 40); // aspect 0.5
    const struct {
        H handle;
        Point pointer;
        Rect expected;
    } cases[] = {
        {H::topRight, {260, 0}, Rect(100, 100, 160, 80)},
        // y wins when it asks for more: 100 up is 200 wide at aspect 0.5.
        {H::topRight, {120, 240}, Rect(100, 100, 280, 140)},
        {H::bottomLeft, {20, 200}, Rect(20, 60, 160, 80)},
        {H::topLeft, {300, 0}, Rect(156, 100, 24, 12)}, // never under 24 wide
    };
    for (const auto &c : cases)
        expectRect(proportionalResizeRect(c.handle, r, c.pointer), c.expected);
}

TEST(Handles, CropDragStopsAtThePicturesFullExtentAnd20)
{
    using H = ImageHandle;
    ImageEdits cropped;
    cropped.cropLeft = 0.2;
    ImageEdits flipped = cropped;
    flipped.flipH = true;
    const Rect r(100, 100, 80, 50);
    const struct {
        const char *name;
        ImageEdits edits;
        H handle;
        Point pointer;
        Rect expected;
    } cases[] = {
        // Full width 100: at most 20 more on the left, nothing on the right.
        {"outward left", cropped, H::left, {0, 0}, Rect(80, 100, 100, 50)},
        {"outward right", cropped, H::right, {400, 0}, Rect(100, 100, 80, 50)},
        {"flipped: the left crop shows on the right", flipped, H::right, {400, 0}, Rect(100, 100, 100, 50)},
        {"inward past the edge", ImageEdits{}, H::left, {300, 0}, Rect(160, 100, 20, 50)},
        {"inward from the top", ImageEdits{}, H::top, {0, 0}, Rect(100, 100, 80, 20)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(cropRect(c.edits, c.handle, r, c.pointer), c.expected);
    }
}

TEST(Handles, FinishedCropWritesFractionsOfTheFullPictureClampedAt95Percent)
{
    ImageEdits edits;
    edits.cropLeft = 0.2;
    const Rect before(100, 100, 80, 50); // full width 100, full height 50
    // 10 more cut on the left, 5 cut from the top.
    const ImageEdits more = cropEditsForDrag(edits, before, Rect(110, 100, 70, 45));
    EXPECT_NEAR(more.cropLeft, 0.3, 1e-9);
    EXPECT_NEAR(more.cropTop, 0.1, 1e-9);
    EXPECT_NEAR(more.cropRight, 0, 1e-9);
    // Flipped horizontally, a cut at the right edge is the picture's left side.
    ImageEdits flipped = edits;
    flipped.flipH = true;
    EXPECT_NEAR(cropEditsForDrag(flipped, before, Rect(100, 100, 70, 50)).cropLeft, 0.3, 1e-9);
    // A cut of nearly everything is clamped.
    EXPECT_NEAR(cropEditsForDrag(ImageEdits{}, Rect(0, 0, 100, 100), Rect(99, 0, 1, 100)).cropLeft, 0.95, 1e-9);
    EXPECT_EQ(cropEditsForDrag(edits, before, before), edits);
}

} // namespace
