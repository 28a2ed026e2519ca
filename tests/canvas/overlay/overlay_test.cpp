// The drawing overlay: which fields make which drawn geometry, in which layer order, and
// that it never takes clicks. Painted into transparent pictures and read back by pixel.
#include "canvas/DrawingOverlayView.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace qmd;

namespace {

QImage paint(const DrawingOverlayView &overlay, QSize size = QSize(200, 200))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    overlay.paintLayers(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}

int paintedPixels(const QImage &image, const QRect &area = QRect())
{
    const QRect r = area.isNull() ? image.rect() : area.intersected(image.rect());
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

TEST(Overlay, NeverTakesClicksAndPaintsNothingByDefault)
{
    QWidget host;
    host.resize(200, 200);
    auto *overlay = new DrawingOverlayView(&host);
    overlay->setGeometry(host.rect());
    EXPECT_EQ(host.childAt(QPoint(100, 100)), nullptr);
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(paintedPixels(paint(*overlay)), 0);
}

TEST(Overlay, ProtectionWatermarkNeedsMoreThanThirtyPointsEachWay)
{
    EXPECT_DOUBLE_EQ(DrawingOverlayView::protectionFontSize(612), 27.54);
    EXPECT_DOUBLE_EQ(DrawingOverlayView::protectionFontSize(200), 10);
    const struct {
        QRectF rect;
        bool painted;
    } cases[] = {
        {QRectF(10, 10, 30, 180), false},
        {QRectF(10, 10, 180, 30), false},
        {QRectF(10, 10, 31, 31), true},
        {QRectF(10, 10, 180, 180), true},
    };
    for (const auto &c : cases) {
        DrawingOverlayView overlay;
        overlay.protectionText = QStringLiteral("CONFIDENTIAL");
        overlay.protectionRects = {c.rect};
        EXPECT_EQ(DrawingOverlayView::takesProtection(c.rect), c.painted);
        const QImage image = paint(overlay);
        EXPECT_EQ(paintedPixels(image) > 0, c.painted) << c.rect.width() << " x " << c.rect.height();
        // Clipped to its rectangle.
        EXPECT_EQ(paintedPixels(image) - paintedPixels(image, c.rect.toAlignedRect()), 0);
    }
    // Without a text nothing is painted over the rectangles.
    DrawingOverlayView overlay;
    overlay.protectionRects = {QRectF(0, 0, 150, 150)};
    EXPECT_EQ(paintedPixels(paint(overlay)), 0);
}

TEST(Overlay, DragCoversAndOriginNeedBothGhostImageAndRect)
{
    QImage ghost(20, 20, QImage::Format_ARGB32_Premultiplied);
    ghost.fill(Qt::red);
    DrawingOverlayView overlay;
    overlay.dragGhostImage = ghost;
    overlay.dragCoverRects = {QRectF(10, 10, 40, 40)};
    overlay.dragCoverColor = QColor(Qt::white);
    overlay.dragOriginRect = QRectF(10, 10, 40, 40);
    EXPECT_EQ(paintedPixels(paint(overlay)), 0);

    overlay.dragGhostRect = QRectF(120, 120, 40, 40);
    const QImage image = paint(overlay);
    EXPECT_EQ(QColor(image.pixel(30, 30)), QColor(Qt::white));
    const QColor inGhost(image.pixel(140, 140));
    EXPECT_GT(inGhost.red(), 200);
    EXPECT_LT(inGhost.green(), 40);
}

TEST(Overlay, ComponentOutlinesOffTheOverlayAreSkipped)
{
    DrawingOverlayView overlay;
    // Grown by one point its outline would reach x = 0.5, but the item itself is off screen.
    overlay.componentOutlines = {QRectF(-20, 50, 19.5, 50)};
    EXPECT_EQ(paintedPixels(paint(overlay)), 0);
    overlay.componentOutlines = {QRectF(-20, 50, 20.5, 50)};
    EXPECT_GT(paintedPixels(paint(overlay)), 0);
}

TEST(Overlay, HoverLabelStaysInsideTheOverlay)
{
    const QRectF bounds(0, 0, 400, 300);
    const QSizeF label(120, 16);
    struct Case {
        const char *name;
        QRectF hover;
        bool flipped;
        QRectF expected;
    };
    const Case cases[] = {
        // In a y-down host "above" is towards smaller y.
        {"room above, flipped", QRectF(100, 100, 50, 20), true, QRectF(100, 81, 120, 16)},
        {"touching the top, flipped: below", QRectF(100, 0, 50, 20), true, QRectF(100, 23, 120, 16)},
        {"room above, y-up host", QRectF(100, 100, 50, 20), false, QRectF(100, 123, 120, 16)},
        {"touching the top, y-up host: below", QRectF(100, 270, 50, 30), false, QRectF(100, 251, 120, 16)},
        {"at the left edge", QRectF(-5, 100, 50, 20), true, QRectF(2, 81, 120, 16)},
        {"at the right edge", QRectF(380, 100, 50, 20), true, QRectF(278, 81, 120, 16)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DrawingOverlayView::hoverLabelRect(c.hover, label, bounds, c.flipped), c.expected) << c.name;
    // Too wide to fit: the left margin wins.
    EXPECT_EQ(DrawingOverlayView::hoverLabelRect(QRectF(100, 100, 10, 10), QSizeF(500, 16), bounds, true).left(), 2);
}

TEST(Overlay, HoverOfAPictureUsesItsOwnColourAndHint)
{
    using Hover = DrawingOverlayView::ComponentHover;
    EXPECT_EQ(DrawingOverlayView::hoverLabelText(Hover{QRectF(), QStringLiteral("Picture"), true}),
              QStringLiteral("Picture \u2014 double-click for options"));
    EXPECT_EQ(DrawingOverlayView::hoverLabelText(Hover{QRectF(), QStringLiteral("Text"), false}),
              QStringLiteral("Text \u2014 double-click to edit"));

    DrawingOverlayView overlay;
    overlay.hostIsFlipped = true;
    overlay.componentHover = Hover{QRectF(60, 100, 80, 40), QStringLiteral("Picture"), true};
    const QImage image = paint(overlay);
    // The outline's stroke two points outside the hover rectangle, on its left side.
    const QColor outline(image.pixel(58, 120));
    EXPECT_GT(outline.blue(), 150);
    EXPECT_GT(outline.red(), 120);
    EXPECT_LT(outline.green(), 120);
}

TEST(Overlay, ArrowHeadOfAZeroLengthShaftPointsAlongX)
{
    DrawingOverlayView::ShapePreview preview;
    preview.tool = AnnotationTool::arrow;
    preview.start = preview.current = QPointF(50, 50);
    const QPainterPath path = DrawingOverlayView::shapePreviewPath(preview);
    // The empty shaft leaves only the two strokes of the head.
    const int n = path.elementCount();
    ASSERT_GE(n, 4);
    const double spread = std::numbers::pi / 7;
    const QPointF upper = QPointF(50, 50) - 12 * QPointF(std::cos(-spread), std::sin(-spread));
    const QPointF lower = QPointF(50, 50) - 12 * QPointF(std::cos(spread), std::sin(spread));
    EXPECT_NEAR(path.elementAt(n - 3).x, upper.x(), 1e-9);
    EXPECT_NEAR(path.elementAt(n - 3).y, upper.y(), 1e-9);
    EXPECT_NEAR(path.elementAt(n - 1).x, lower.x(), 1e-9);
    EXPECT_NEAR(path.elementAt(n - 1).y, lower.y(), 1e-9);

    // The other tools: an oval and a rectangle spanned by the two points, a plain segment.
    preview.start = QPointF(80, 60);
    preview.current = QPointF(20, 10);
    preview.tool = AnnotationTool::circle;
    EXPECT_EQ(DrawingOverlayView::shapePreviewPath(preview).boundingRect(), QRectF(20, 10, 60, 50));
    preview.tool = AnnotationTool::rectangle;
    EXPECT_EQ(DrawingOverlayView::shapePreviewPath(preview).boundingRect(), QRectF(20, 10, 60, 50));
    preview.tool = AnnotationTool::straightLine;
    EXPECT_EQ(DrawingOverlayView::shapePreviewPath(preview).elementCount(), 2);
}

TEST(Overlay, GroupOfOneStillGetsTheDashedFrameFivePointsOut)
{
    DrawingOverlayView overlay;
    overlay.groupRects = {QRectF(60, 60, 80, 80)};
    const QImage image = paint(overlay);
    // First dash of the top edge of the union frame, from its top-left corner.
    EXPECT_GT(qAlpha(image.pixel(57, 55)), 0);
    // Between the member's frame and the union frame nothing is painted.
    EXPECT_EQ(qAlpha(image.pixel(100, 57)), 0);
    // The member is filled lightly.
    EXPECT_GT(qAlpha(image.pixel(100, 100)), 0);
}

TEST(Overlay, LayersPaintGhostFirstAndGuidesLast)
{
    QImage ghost(10, 10, QImage::Format_ARGB32_Premultiplied);
    ghost.fill(Qt::red);
    DrawingOverlayView overlay;
    overlay.dragGhostImage = ghost;
    overlay.dragGhostRect = QRectF(20, 20, 100, 100);
    overlay.selectionPreview = DrawingOverlayView::SelectionPreview{QRectF(20.5, 20.5, 100, 100)};
    overlay.alignmentGuides = {{true, 70.5}};
    const QImage image = paint(overlay);
    EXPECT_EQ(QColor(image.pixel(70, 60)).rgb(), DrawingOverlayView::pinkColor().rgb());
    // Guides span the whole overlay, far from the ghost too.
    EXPECT_EQ(QColor(image.pixel(70, 190)).rgb(), DrawingOverlayView::pinkColor().rgb());
    // Horizontal guide at a y.
    overlay.alignmentGuides = {{false, 150.5}};
    EXPECT_EQ(QColor(paint(overlay).pixel(5, 150)).rgb(), DrawingOverlayView::pinkColor().rgb());
}

} // namespace
