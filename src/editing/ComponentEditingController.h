#pragma once
// The in-place editor of what is already printed on the pages: one per page canvas. The
// canvas offers it every mouse press, drag and release before its own tools, routes
// Escape, Delete and Select All to it, resets it on every document swap and syncs it with
// the tool on every update. Its state is a set of optional records, each alive only while
// its interaction lasts; workspace writes are queued on a later main-queue turn.
//
// This is the controller's state and lifecycle. Hit testing, dragging, rewriting, text
// editing, groups and copy/paste come with their own code later; until then nothing on a
// page can be hovered or selected through it and it declines every event.
// Main thread only.

#include "canvas/ComponentEditing.h"
#include "canvas/MarkupPDFView.h"
#include "engine/EditableComponentStore.h"
#include "engine/PDFiumShapeInfo.h"
#include "platform/geometry/Geometry.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace qmd {

class MarkupPDFView;
class PdfPage;
enum class AnnotationTool;

// The eight handles of a rectangle in page space, in the order top-left, top, top-right,
// right, bottom-right, bottom, bottom-left, left (top is the larger y).
std::array<Point, 8> handlePoints(const Rect &rect);

class ComponentEditingController : public QObject, public ComponentEditing {
    Q_OBJECT
public:
    struct Hover {
        std::shared_ptr<PdfPage> page;
        Rect rect; // page space
        QString label;
        bool isImage = false;
    };
    struct ShapeSelection {
        PDFiumShapeInfo shape;
        std::shared_ptr<PdfPage> page;
    };
    struct ShapeDragMode {
        bool isResize = false;
        int handle = 0; // index into handlePoints when resizing
    };
    struct ShapeDrag {
        ShapeDragMode mode;
        std::shared_ptr<PdfPage> page;
        Point startPoint;
        Rect originalRect;
        Rect currentRect;
        std::optional<QImage> ghost;
        std::vector<Rect> coverRects;
        QColor coverColor;
    };
    struct Marquee {
        std::shared_ptr<PdfPage> page;
        QPointF start;   // view points
        QPointF current; // view points, following the pointer
        bool additive = false;
    };
    // The document bytes the engine returned from the last rewrite, with the history's
    // content revision right after that rewrite was recorded.
    struct EngineBytes {
        QByteArray data;
        qint64 revision = 0;
    };

    explicit ComponentEditingController(MarkupPDFView &host);
    ~ComponentEditingController() override;

    // Makes every canvas create its editor as one of these.
    static void install();

    MarkupPDFView *host() const { return host_; }

    // The tool gate.
    AnnotationTool activeTool() const;
    bool hoverAllowed() const;
    bool selectionAllowed() const;
    // Whether, with the select tool, a click at the view point belongs to an annotation
    // rather than to the page content underneath.
    bool annotationWins(QPointF viewPoint) const;

    // ComponentEditing.
    void reset(const std::shared_ptr<PdfDocument> &previousDocument) override;
    void clearGroup(bool redraw) override;
    bool hasGroup() const override { return false; }
    void installObservers() override;
    void updateHover(QPointF viewPoint) override;
    void clearHover() override { hover_.reset(); }
    void refreshOverlay() override;
    bool mouseDown(QMouseEvent *event, int clickCount) override;
    bool mouseDragged(QMouseEvent *event) override;
    bool mouseUp(QMouseEvent *event) override;
    bool swallowMouseUp() const override { return swallowMouseUp_; }
    void setSwallowMouseUp(bool value) override { swallowMouseUp_ = value; }
    bool deleteSelection() override;
    bool selectAll() override;
    void endEditing(bool commit) override;
    void syncWithTool() override;
    EditableComponentStore &store() override { return store_; }

    // Drops the group and every single selection with its drag; tells the workspace that no
    // page shape or element is selected (deferred) when something was selected.
    void clearSelection();

    // State.
    const std::optional<Hover> &hover() const { return hover_; }
    void setHover(std::optional<Hover> hover) { hover_ = std::move(hover); }
    const std::optional<ShapeSelection> &selectedShape() const { return selectedShape_; }
    void setSelectedShape(std::optional<ShapeSelection> selection) { selectedShape_ = std::move(selection); }
    const std::optional<ShapeDrag> &shapeDrag() const { return shapeDrag_; }
    void setShapeDrag(std::optional<ShapeDrag> drag) { shapeDrag_ = std::move(drag); }
    const std::optional<Marquee> &marquee() const { return marquee_; }
    void setMarquee(std::optional<Marquee> marquee) { marquee_ = std::move(marquee); }
    const std::optional<EngineBytes> &pdfiumBytes() const { return pdfiumBytes_; }
    void setPdfiumBytes(std::optional<EngineBytes> bytes) { pdfiumBytes_ = std::move(bytes); }
    bool rewriteBlockedByGuard() const { return rewriteBlockedByGuard_; }
    bool isEditing() const { return false; }
    // Registrations of the page view's scale, visible-pages and page notices.
    int observerCount() const { return int(observers_.size()); }
    QObject *observedClipView() const { return observedClipView_; }

private:
    void viewportChanged();
    // Writes the workspace's page shape and element selection back to none, each on a
    // later main-queue turn.
    void publishNoPageSelection();
    void publishGroupCount();

    QPointer<MarkupPDFView> host_;
    EditableComponentStore store_;
    std::optional<Hover> hover_;
    bool swallowMouseUp_ = false;
    QPointer<QObject> observedClipView_;
    QMetaObject::Connection clipObserver_;
    std::vector<QMetaObject::Connection> observers_;
    bool rewriteBlockedByGuard_ = false;
    std::optional<EngineBytes> pdfiumBytes_;
    std::optional<ShapeSelection> selectedShape_;
    std::optional<ShapeDrag> shapeDrag_;
    std::optional<Marquee> marquee_;
};

} // namespace qmd
