/*
 * Paints the canvas's transient feedback from the widget's public fields, which are read afresh at
 * every paint and not changed here. paintEvent hands a painter and the widget's rectangle to
 * paintLayers, which goes through numbered layers from the watermark up to the alignment guides,
 * so a later layer covers an earlier one. An unset optional or an empty list skips its part. Pen
 * and brush carry over from layer to layer, so a new layer must set what it needs. The static
 * helpers compute sizes and paths without a painter.
 */
#include "canvas/DrawingOverlayView.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qmd {

namespace {

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// A font of the desktop's family whose em is `pixels` view points on `device`.
QFont fontOfViewSize(const QFont &base, double pixels, QFont::Weight weight, const QPaintDevice *device)
{
    // The view size is converted through the device's resolution: 10 view points at 96 dpi become
    // 10 * 72 / 96 = 7.5 pt. Without a usable resolution 96 is assumed.
    QFont font = base;
    const double dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96.0;
    font.setPointSizeF(pixels * 72.0 / dpi);
    font.setWeight(weight);
    return font;
}

// `on` and `off` are view lengths: 3 on and 2 off at width 0.75 become a pattern of 4 and about
// 2.67 pen widths. The width is a divisor and must not be zero.
QPen dashedPen(const QColor &color, double width, double on, double off)
{
    QPen pen(color, width);
    // Qt measures dashes in pen widths.
    pen.setDashPattern({on / width, off / width});
    pen.setDashOffset(0);
    return pen;
}

// Leaves its own brush and pen on the painter, so whatever is drawn next has to set both. The
// stroke is centred on the square's edge: size 9 with a stroke of 1 covers 10 points across.
void paintHandle(QPainter &painter, QPointF center, double size, const QColor &fill, const QColor &stroke,
                 double strokeWidth)
{
    const QRectF rect(center.x() - size / 2, center.y() - size / 2, size, size);
    painter.setBrush(fill);
    painter.setPen(QPen(stroke, strokeWidth));
    painter.drawRoundedRect(rect, 2, 2);
}

QRectF grown(const QRectF &rect, double by)
{
    return rect.adjusted(-by, -by, by, by);
}

QRectF spanned(QPointF a, QPointF b)
{
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

} // namespace

DrawingOverlayView::DrawingOverlayView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

QColor DrawingOverlayView::accentColor() const
{
    // Reads the active colour group whatever the window's state, so the outlines keep their colour
    // when the window loses focus.
    return palette().color(QPalette::Active, QPalette::Highlight);
}

QColor DrawingOverlayView::orangeColor()
{
    return QColor(255, 149, 0);
}

QColor DrawingOverlayView::purpleColor()
{
    return QColor(175, 82, 222);
}

QColor DrawingOverlayView::pinkColor()
{
    return QColor(255, 45, 85);
}

QColor DrawingOverlayView::secondaryLabelColor() const
{
    return palette().color(QPalette::Active, QPalette::WindowText);
}

double DrawingOverlayView::protectionFontSize(double rectWidth)
{
    // The floor takes over below about 222 points of width: 600 wide gives 27, while 200 wide
    // would give 9 and gets 10.
    return std::max(0.045 * rectWidth, 10.0);
}

bool DrawingOverlayView::takesProtection(const QRectF &rect)
{
    return rect.width() > 30 && rect.height() > 30;
}

// Tries the preferred side first and takes the opposite one when the label would leave the bounds
// vertically. With bounds from 0, a flipped host, an item top of 10 and a label 18 high, y is 10 -
// 18 - 3 = -11, so the label goes below the item.
QRectF DrawingOverlayView::hoverLabelRect(const QRectF &hoverRect, QSizeF labelSize, const QRectF &bounds,
                                          bool hostIsFlipped)
{
    const double bw = labelSize.width();
    const double bh = labelSize.height();
    // Above the item as seen: in a flipped (y-down) host that is towards smaller y.
    double y = hostIsFlipped ? hoverRect.top() - bh - 3 : hoverRect.bottom() + 3;
    if (y < bounds.top() || y + bh > bounds.bottom())
        y = hostIsFlipped ? hoverRect.bottom() + 3 : hoverRect.top() - bh - 3;
    // Keeps the label 2 points inside the bounds: with bounds 0 to 200, a label 80 wide and an
    // item at 150, x is 118. A label wider than the bounds starts at the left margin.
    const double x = std::min(std::max(hoverRect.left(), bounds.left() + 2),
                              std::max(bounds.right() - bw - 2, bounds.left() + 2));
    return QRectF(x, y, bw, bh);
}

QString DrawingOverlayView::hoverLabelText(const ComponentHover &hover)
{
    return hover.label + (hover.isImage ? QStringLiteral(" \u2014 double-click for options")
                                        : QStringLiteral(" \u2014 double-click to edit"));
}

QPainterPath DrawingOverlayView::shapePreviewPath(const ShapePreview &preview)
{
    QPainterPath path;
    const QPointF s = preview.start;
    const QPointF c = preview.current;
    switch (preview.tool) {
    case AnnotationTool::circle:
        path.addEllipse(spanned(s, c));
        break;
    case AnnotationTool::straightLine:
        path.moveTo(s);
        path.lineTo(c);
        break;
    case AnnotationTool::arrow: {
        path.moveTo(s);
        path.lineTo(c);
        // atan2(0, 0) is 0: a zero-length shaft points along +x.
        const double theta = std::atan2(c.y() - s.y(), c.x() - s.x());
        // Two barbs of 12 points run back from the tip, about 25.7 degrees to either side of the
        // shaft. For a shaft from (0, 0) to (100, 0) they end near (89.2, -5.2) and (89.2, 5.2).
        const double spread = std::numbers::pi / 7;
        for (double side : {-spread, spread}) {
            path.moveTo(c);
            path.lineTo(c - 12 * QPointF(std::cos(theta + side), std::sin(theta + side)));
        }
        break;
    }
    default:
        path.addRect(spanned(s, c));
        break;
    }
    return path;
}

void DrawingOverlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintLayers(painter, QRectF(rect()));
}

void DrawingOverlayView::paintLayers(QPainter &painter, const QRectF &bounds) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColor();

    // 1. Protection watermark.
    if (protectionText && !protectionRects.empty()) {
        for (const QRectF &r : protectionRects) {
            if (!takesProtection(r))
                continue;
            const double f = protectionFontSize(r.width());
            const QFont font = fontOfViewSize(this->font(), f, QFont::Black, painter.device());
            const QFontMetricsF metrics(font);
            const double tw = metrics.horizontalAdvance(*protectionText);
            const double th = metrics.height();
            const double cs = 3 * f + tw;
            const double rs = 3.5 * f + th;
            // The grid is turned about the rectangle's centre, so it must reach half the diagonal
            // to fill the corners. The extra column covers the start of odd rows, which are
            // shifted to the right.
            const double reach = std::hypot(r.width(), r.height()) / 2 + cs;
            painter.save();
            painter.setClipRect(r);
            painter.translate(r.center());
            // Counter-clockwise as seen, in y-down coordinates.
            painter.rotate(-30);
            painter.setFont(font);
            painter.setPen(QColor::fromRgbF(0.25f, 0.25f, 0.25f, 0.17f));
            // y is computed from the row number instead of being summed up, and row is already
            // advanced when the body runs, so its parity matches the line being drawn.
            int row = 0;
            for (double y = -reach; y <= reach; y = -reach + (++row) * rs) {
                const double offset = row % 2 == 1 ? cs / 2 : 0;
                for (double x = -reach; x <= reach; x += cs)
                    painter.drawText(QPointF(x + offset, y), *protectionText);
            }
            painter.restore();
        }
    }

    // 2. Drag ghost, with its covers and origin outline.
    if (dragGhostImage && dragGhostRect) {
        // Covers and origin outline are drawn first so that the ghost lies on top of them; they
        // appear only while ghost image and rectangle are both set.
        if (dragCoverColor) {
            for (const QRectF &r : dragCoverRects)
                painter.fillRect(r, *dragCoverColor);
        }
        if (dragOriginRect) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(dashedPen(withAlpha(secondaryLabelColor(), 0.7), 1, 4, 3));
            painter.drawRect(*dragOriginRect);
        }
        painter.save();
        // A soft shadow 3 points below the ghost: layered translucent rectangles stand in
        // for a blur of radius 8.
        painter.setPen(Qt::NoPen);
        const QRectF shadow = dragGhostRect->translated(0, 3);
        // The four layers grow the shadow by 8, 6, 4 and 2 points and overlap towards the middle:
        // alpha is 0.056 at the rim and builds up to about 0.21 where all four lie on one another.
        for (int i = 4; i >= 1; --i)
            painter.fillRect(grown(shadow, i * 2.0), QColor::fromRgbF(0, 0, 0, 0.28f / 5));
        painter.setOpacity(0.92);
        painter.drawImage(*dragGhostRect, *dragGhostImage);
        painter.restore();
    }

    // 3. Live picture preview.
    if (livePreview) {
        // Saved so that the preview's opacity does not fade the layers above it.
        painter.save();
        painter.setOpacity(livePreview->alpha);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(livePreview->rect, livePreview->image);
        painter.restore();
    }

    // The outlines up to the selection use whatever brush is current, so it has to be empty here
    // and again after the hover, or they would be filled.
    painter.setBrush(Qt::NoBrush);
    // 4. Page-shape outlines, all of them.
    if (!shapeOutlines.empty()) {
        painter.setPen(dashedPen(withAlpha(orangeColor(), 0.55), 0.75, 3, 2));
        for (const QRectF &r : shapeOutlines)
            painter.drawRect(r);
    }

    // 5. Component outlines on screen.
    if (!componentOutlines.empty()) {
        painter.setPen(dashedPen(withAlpha(accent, 0.4), 0.75, 3, 2));
        for (const QRectF &r : componentOutlines) {
            // Skips outlines out of view, and also a rectangle without width or height, which
            // intersects nothing.
            if (r.intersects(bounds))
                painter.drawRect(grown(r, 1));
        }
    }

    // 6. Hover with its label.
    if (componentHover) {
        const QRectF h = grown(componentHover->rect, 2);
        const QColor c = componentHover->isImage ? purpleColor() : accent;
        painter.setBrush(withAlpha(c, 0.14));
        painter.setPen(QPen(c, 1.5));
        painter.drawRoundedRect(h, 2, 2);
        const QString text = hoverLabelText(*componentHover);
        const QFont font = fontOfViewSize(this->font(), 10, QFont::Medium, painter.device());
        const QFontMetricsF metrics(font);
        // The text origin below splits this padding evenly, 6 points at each side and 2 above and
        // below; drawText takes the baseline, hence the ascent there.
        const QSizeF box(metrics.horizontalAdvance(text) + 12, metrics.height() + 4);
        const QRectF labelRect = hoverLabelRect(h, box, bounds, hostIsFlipped);
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        painter.drawRoundedRect(labelRect, 4, 4);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(labelRect.left() + 6, labelRect.top() + 2 + metrics.ascent()), text);
        painter.setBrush(Qt::NoBrush);
    }

    // 7. Ink stroke.
    if (strokePreview) {
        QPen pen(withAlpha(strokePreview->color, strokePreview->opacity), strokePreview->lineWidth);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPath(strokePreview->viewPath);
    }

    // 8. Shape being dragged out.
    if (shapePreview) {
        painter.setPen(QPen(withAlpha(shapePreview->color, shapePreview->opacity), shapePreview->lineWidth));
        painter.drawPath(shapePreviewPath(*shapePreview));
    }

    const QColor selectionColor = selectionIsCrop ? orangeColor() : accent;
    // 9. Selection outline.
    if (selectionPreview) {
        painter.setPen(dashedPen(selectionColor, 1.5, 4, 3));
        painter.drawRect(selectionPreview->rect);
    }
    // 10. Handles of the selected annotation.
    for (const QPointF &p : extraHandles)
        paintHandle(painter, p, 9, selectionColor, Qt::white, 1);

    // 11. Selected page shape and its handles.
    if (pageShapeRect) {
        // The handles of layer 10 may have left a filled brush, which would paint over the
        // selected shape.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(accent, 1.5));
        painter.drawRect(*pageShapeRect);
        for (const QPointF &p : pageShapeHandles)
            paintHandle(painter, p, 8, Qt::white, accent, 1.5);
    }

    // 12. Group members and the frame around them all.
    if (!groupRects.empty()) {
        // The frame is the union of the members grown by 5, while each member is grown by 1, so 4
        // points stay between them at the outermost edges.
        QRectF all = groupRects.front();
        for (const QRectF &r : groupRects) {
            painter.setBrush(withAlpha(accent, 0.12));
            painter.setPen(QPen(accent, 1.25));
            painter.drawRect(grown(r, 1));
            all = all.united(r);
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(dashedPen(accent, 1.5, 5, 3));
        painter.drawRect(grown(all, 5));
    }

    // 13. Marquee.
    if (marqueeRect) {
        painter.setBrush(withAlpha(accent, 0.1));
        painter.setPen(QPen(accent, 1));
        painter.drawRect(*marqueeRect);
    }

    // 14. Handle being dragged in a resize.
    if (resizeHandlePreview)
        paintHandle(painter, resizeHandlePreview->point, 8, accent, Qt::white, 1);

    // 15. Alignment guides.
    if (!alignmentGuides.empty()) {
        QPainterPath path;
        for (const AlignmentGuidePreview &guide : alignmentGuides) {
            if (guide.isVertical) {
                path.moveTo(guide.viewPosition, bounds.top());
                path.lineTo(guide.viewPosition, bounds.bottom());
            } else {
                path.moveTo(bounds.left(), guide.viewPosition);
                path.lineTo(bounds.right(), guide.viewPosition);
            }
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(pinkColor(), 1));
        painter.drawPath(path);
    }
}

} // namespace qmd
