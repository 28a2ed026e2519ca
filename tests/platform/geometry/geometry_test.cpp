/*
 * Pins down rectangle and affine transform arithmetic with small worked values. The rectangle
 * cases cover negative sizes, null, shared edges and rounding; the transform cases cover the order
 * of composition, inversion, rotation and conversion to Qt. Results that pass through an inverse
 * or a rotation are compared within 1e-12, the others exactly.
 */
#include "platform/geometry/Geometry.h"

#include <gtest/gtest.h>
#include <numbers>

using namespace qmd;

TEST(Rect, NegativeSizesStandardizeAndKeepEdges)
{
    // The negative size extends left and up from the origin: x runs from 10 - 4 = 6 to 10, and y
    // from 20 - 6 = 14 to 20.
    Rect r(10, 20, -4, -6);
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.minY(), 14);
    EXPECT_EQ(r.maxY(), 20);
    EXPECT_EQ(r.standardized(), Rect(6, 14, 4, 6));
}

TEST(Rect, SetOperationsHandleDisjointAndNull)
{
    struct Case { Rect a, b, expectedUnion, expectedIntersection; bool intersects; };
    // Null adds nothing to a union, while disjoint rectangles intersect in null. Touching ones
    // give a zero-width rectangle at x = 10 that is not null, although intersects() is false.
    const Case cases[] = {
        {Rect(0, 0, 10, 10), Rect(5, 5, 10, 10), Rect(0, 0, 15, 15), Rect(5, 5, 5, 5), true},
        {Rect(0, 0, 10, 10), Rect(20, 20, 1, 1), Rect(0, 0, 21, 21), Rect::null(), false},
        // Touching edges share no area.
        {Rect(0, 0, 10, 10), Rect(10, 0, 5, 10), Rect(0, 0, 15, 10), Rect(10, 0, 0, 10), false},
        {Rect::null(), Rect(1, 2, 3, 4), Rect(1, 2, 3, 4), Rect::null(), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.a.unionWith(c.b), c.expectedUnion);
        EXPECT_EQ(c.a.intersection(c.b), c.expectedIntersection);
        EXPECT_EQ(c.a.intersects(c.b), c.intersects);
    }
}

TEST(Rect, InsetPastZeroBecomesNullAndIntegralGrowsOutward)
{
    // The inset is taken from both sides: 10 - 2 * 2 = 6 wide and 10 - 2 * 3 = 4 high. An inset of
    // 6 would leave a width of -2, hence null.
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4));
    EXPECT_TRUE(Rect(0, 0, 10, 10).insetBy(6, 0).isNull());
    // x spans 0.5 to 1.7 and grows to 0 to 2; y spans -0.5 to 0.5 and grows to -1 to 1.
    EXPECT_EQ(Rect(0.5, -0.5, 1.2, 1.0).integral(), Rect(0, -1, 2, 2));
    EXPECT_TRUE(Rect(0, 0, 10, 10).contains(Point{0, 0}));
    // The lower edges belong to the rectangle and the upper ones do not, but a contained rectangle
    // may share the upper edges.
    EXPECT_FALSE(Rect(0, 0, 10, 10).contains(Point{10, 5}));
    EXPECT_TRUE(Rect(0, 0, 10, 10).contains(Rect(1, 1, 9, 9)));
}

TEST(AffineTransform, ConcatenationOrderAndInverse)
{
    // Scale then translate: the translation is not scaled.
    const AffineTransform t = AffineTransform::scale(2, 3).concatenating(AffineTransform::translation(5, 7));
    // (1, 1) scales to (2, 3) and then moves to (7, 10).
    EXPECT_EQ(t.apply(Point{1, 1}), (Point{7, 10}));
    // translatedBy applies the translation first, as in the desktop API.
    const AffineTransform u = AffineTransform::scale(2, 3).translatedBy(5, 7);
    // (1, 1) moves to (6, 8) and then scales to (12, 24).
    EXPECT_EQ(u.apply(Point{1, 1}), (Point{12, 24}));
    const Point back = t.inverted().apply(t.apply(Point{-3, 4}));
    EXPECT_NEAR(back.x, -3, 1e-12);
    EXPECT_NEAR(back.y, 4, 1e-12);
    // A singular transform has no inverse and must not produce infinities.
    EXPECT_EQ(AffineTransform::scale(0, 1).inverted(), AffineTransform::scale(0, 1));
}

TEST(AffineTransform, RotationIsCounterClockwiseAndBoundsRects)
{
    const Point p = AffineTransform::rotation(std::numbers::pi / 2).apply(Point{1, 0});
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
    // The quarter turn maps (x, y) to (-y, x), so the corner (4, 2) lands on (-2, 4) and the
    // bounding box covers x from -2 to 0.
    const Rect r = AffineTransform::rotation(std::numbers::pi / 2).apply(Rect(0, 0, 4, 2));
    EXPECT_NEAR(r.minX(), -2, 1e-12);
    EXPECT_NEAR(r.maxX(), 0, 1e-12);
    EXPECT_NEAR(r.maxY(), 4, 1e-12);
    // Qt round trip keeps the same mapping.
    const AffineTransform t{1, 2, 3, 4, 5, 6};
    // Six different coefficients, so two swapped in the conversion would show.
    EXPECT_EQ(AffineTransform::fromQt(t.toQt()), t);
    EXPECT_EQ(t.toQt().map(QPointF(1, 1)), t.apply(Point{1, 1}).toQt());
}
