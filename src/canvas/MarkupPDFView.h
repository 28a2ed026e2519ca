#pragma once
// The page canvas of a document window: a page view that shows the window's document and
// routes every mouse and key event on its pages, in a fixed order, to the in-place editor
// of page content first and then to the current tool, falling back to the page view's own
// behaviour. It follows the document (every swap resets the editor and fits the pages
// again), reports the zoom and the most visible page to its delegate on later turns of the
// main queue (page reports coalesced to one per turn), and draws all transient feedback on
// its overlay. One per window; main thread only.
//
// Tools whose behaviour is not built yet (selecting and moving annotations, ink and shapes,
// click-to-place items, pictures, inline text boxes) are not offered here: events under
// those tools get the page view's own behaviour.

#include "canvas/ComponentEditing.h"
#include "canvas/DrawingOverlayView.h"
#include "canvas/MarkupPDFViewDelegate.h"
#include "platform/pdf/PdfView.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <unordered_set>

namespace qmd {

class PdfAnnotation;
class PdfPage;

class MarkupPDFView : public PdfView {
    Q_OBJECT
public:
    // Snapping distance in view points.
    static constexpr double kSnapThresholdView = 6;
    // Ctrl + scroll zoom limits.
    static constexpr double kScrollZoomMinScale = 0.25;
    static constexpr double kScrollZoomMaxScale = 4.0;

    explicit MarkupPDFView(QWidget *parent = nullptr);
    ~MarkupPDFView() override;

    MarkupPDFViewDelegate *toolDelegate() const { return toolDelegate_; }
    void setToolDelegate(MarkupPDFViewDelegate *delegate) { toolDelegate_ = delegate; }
    DrawingOverlayView &overlay() const { return *overlay_; }

    // Takes the new document, resets the in-place editor with the old one and schedules
    // the initial fit.
    void setDocument(const std::shared_ptr<PdfDocument> &document) override;

    // The in-place editor, made on first use from the installed factory and kept for the
    // canvas's lifetime; null when the application installed none.
    ComponentEditing *componentEditing();

    // Annotations added to pages in this window; the select tool can pick any of them.
    std::unordered_set<std::shared_ptr<PdfAnnotation>> &addedAnnotations() { return addedAnnotations_; }

    // The annotation selected with the select tool, and its page.
    const std::shared_ptr<PdfAnnotation> &selectedAnnotation() const { return selectedAnnotation_; }
    const std::shared_ptr<PdfPage> &selectedAnnotationPage() const { return selectedAnnotationPage_; }
    void setSelectedAnnotation(std::shared_ptr<PdfAnnotation> annotation, std::shared_ptr<PdfPage> page);
    // Drops the annotation selection with its drag state and tells the delegate (deferred).
    void clearAnnotationSelection();
    // Removes the selected annotation from its page as the undo step "Delete Annotation".
    void deleteSelectedAnnotation();

    // Called by the editor's observers whenever scale, visible pages, current page or the
    // clip bounds change.
    void refreshEditingOverlays();
    // Redraws one page by taking it out and putting it back at its index, keeping the
    // scale and position.
    void reloadPage(const std::shared_ptr<PdfPage> &page);
    // Index of the visible page showing the largest area; ties keep the earlier page.
    std::optional<int> mostVisiblePageIndex() const;

    // Initial fit of a newly set document, retried on size changes until the view is
    // larger than 100 × 100.
    void scheduleInitialFit();
    void performInitialFit();
    bool didInitialFit() const { return didInitialFit_; }

    // Reporting: the scale when it moved by more than 0.001 (or when forced), the most
    // visible page when it changed; both reach the delegate on a later main-queue turn.
    void reportScaleIfChanged(bool force);
    void schedulePageReport(bool reset);
    void reportCurrentPage();
    bool pageReportScheduled() const { return pageReportScheduled_; }
    void setPageReportScheduled(bool value) { pageReportScheduled_ = value; }
    double lastReportedScale() const { return lastReportedScale_; }
    int lastReportedPageIndex() const { return lastReportedPageIndex_; }

    // Whether Cut, Copy, Paste and Duplicate should go to the in-place editor.
    bool routesEditCommandsToComponents() const;
    // Select All: the in-place editor's with the select tool and no selected annotation,
    // else the page view's text selection of everything.
    void selectAll();

    // The zoom factor of one Ctrl + scroll step with vertical delta `deltaY` (view points
    // for touchpads, an eighth of a degree's notch for wheels): 1 + deltaY / 100, clamped
    // to 0.5…2.
    static double scrollZoomFactor(double deltaY);

protected:
    bool viewMousePressEvent(QMouseEvent *event, int clickCount) override;
    bool viewMouseMoveEvent(QMouseEvent *event) override;
    bool viewMouseReleaseEvent(QMouseEvent *event) override;
    bool viewWheelEvent(QWheelEvent *event) override;
    bool viewKeyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool zoomForScroll(QWheelEvent *event);

    QPointer<MarkupPDFViewDelegate> toolDelegate_;
    DrawingOverlayView *overlay_ = nullptr; // child of the viewport
    std::unordered_set<std::shared_ptr<PdfAnnotation>> addedAnnotations_;
    std::shared_ptr<PdfAnnotation> selectedAnnotation_;
    std::shared_ptr<PdfPage> selectedAnnotationPage_;
    std::unique_ptr<ComponentEditing> componentEditing_;
    bool componentEditingMade_ = false;
    bool didInitialFit_ = false;
    double lastReportedScale_ = 0;
    int lastReportedPageIndex_ = -1;
    bool pageReportScheduled_ = false;
};

} // namespace qmd
