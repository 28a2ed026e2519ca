#pragma once
// The transparent layer over the page canvas on which all transient feedback is painted:
// outlines and hover labels of editable items, the selection outline and handles, drag
// ghosts, live picture previews, the ink stroke and shape being drawn, group frames, the
// rubber band, alignment guides and the screen-protection watermark.
//
// A passive painter: writers set the fields and call update(); every paint draws all set
// fields in one fixed order of layers. It never takes mouse events and is never opaque.
// Coordinates are the canvas's view coordinates (the overlay covers the canvas's viewport
// exactly; y grows downward as everywhere in the toolkit). Main thread only.

#include "workspace/AnnotationTool.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace qmd {

class DrawingOverlayView : public QWidget {
    Q_OBJECT
public:
    struct ComponentHover {
        QRectF rect;
        QString label;
        bool isImage = false;
    };
    struct SelectionPreview {
        QRectF rect;
    };
    struct ResizeHandlePreview {
        QPointF point;
    };
    struct AlignmentGuidePreview {
        bool isVertical = false;
        double viewPosition = 0; // x of a vertical guide, y of a horizontal one
    };
    struct LiveImagePreview {
        QImage image;
        QRectF rect;
        double alpha = 1;
    };
    struct ShapePreview {
        QPointF start;
        QPointF current;
        AnnotationTool tool = AnnotationTool::rectangle;
        QColor color;
        double lineWidth = 1;
        double opacity = 1;
    };
    struct StrokePreview {
        QPainterPath viewPath;
        QColor color;
        double lineWidth = 1;
        double opacity = 1;
    };

    explicit DrawingOverlayView(QWidget *parent = nullptr);

    // Written by the in-place editor.
    std::vector<QRectF> componentOutlines;
    std::optional<ComponentHover> componentHover;
    bool hostIsFlipped = false;
    std::vector<QRectF> dragCoverRects;
    std::optional<QColor> dragCoverColor;
    std::optional<QImage> dragGhostImage;
    std::optional<QRectF> dragGhostRect;
    std::optional<QRectF> dragOriginRect;
    std::optional<QString> protectionText;
    std::vector<QRectF> protectionRects;
    std::vector<QRectF> shapeOutlines;
    std::optional<QRectF> pageShapeRect;
    std::vector<QPointF> pageShapeHandles;
    std::vector<QRectF> groupRects;
    std::optional<QRectF> marqueeRect;
    // Written by the canvas and its tools.
    std::optional<StrokePreview> strokePreview;
    std::optional<ShapePreview> shapePreview;
    std::optional<LiveImagePreview> livePreview;
    std::vector<QPointF> extraHandles;
    bool selectionIsCrop = false;
    std::optional<SelectionPreview> selectionPreview;
    std::optional<ResizeHandlePreview> resizeHandlePreview;
    std::vector<AlignmentGuidePreview> alignmentGuides;

    // Paints every layer onto `painter`, whose device covers `bounds`.
    void paintLayers(QPainter &painter, const QRectF &bounds) const;

    // Geometry of the layers, shared with the painting.
    // The watermark's font size for a protection rectangle this wide: 4.5 % of it, at least 10.
    static double protectionFontSize(double rectWidth);
    // Whether a protection rectangle is large enough to carry the watermark.
    static bool takesProtection(const QRectF &rect);
    // The label box of a hover: `labelSize` is the measured text plus padding.
    static QRectF hoverLabelRect(const QRectF &hoverRect, QSizeF labelSize, const QRectF &bounds, bool hostIsFlipped);
    // The hover label's text.
    static QString hoverLabelText(const ComponentHover &hover);
    // The outline of a shape being dragged out.
    static QPainterPath shapePreviewPath(const ShapePreview &preview);

    // The colours of the layers, from the overlay's palette where the desktop has them.
    QColor accentColor() const;
    static QColor orangeColor();
    static QColor purpleColor();
    static QColor pinkColor();
    QColor secondaryLabelColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace qmd
