#pragma once
// Hosts the window's page canvas: creates the one canvas, puts the active document into it
// and keeps it in step with the workspace on every update (the workspace and the document
// announce their changes; updates are coalesced to one per main-queue turn). Its
// Coordinator is the canvas's delegate: it answers the canvas's questions from the
// workspace and turns the canvas's reports into workspace writes. Main thread only.

#include "canvas/MarkupPDFViewDelegate.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace qmd {

class AppState;
class MarkupPDFView;
class PDFTabDocument;

class PDFKitRepresentedView : public QWidget {
    Q_OBJECT
public:
    class Coordinator : public MarkupPDFViewDelegate {
    public:
        Coordinator(std::shared_ptr<AppState> appState, std::shared_ptr<PDFTabDocument> tab);
        ~Coordinator() override;

        AnnotationTool currentTool() const override;
        QColor drawColor() const override;
        double drawLineWidth() const override;
        double drawOpacity() const override;
        std::shared_ptr<AppState> appState() const override { return appState_; }
        std::shared_ptr<PDFTabDocument> tab() const override { return tab_; }
        void setTab(std::shared_ptr<PDFTabDocument> tab) { tab_ = std::move(tab); }
        void markDocumentEdited() override;
        void setSelectedElementID(std::optional<QUuid> id) override;
        void setPageShape(const std::optional<PDFiumShapeInfo> &shape) override;
        void selectionBoundsDidChange(std::optional<Rect> bounds) override;
        void selectionDidChange(const std::shared_ptr<PdfAnnotation> &annotation) override;
        void setPlacementHint(const std::optional<QString> &text) override;
        void commentsDidChange() override;
        void setMultiSelectionCount(int count) override;
        void currentPageDidChange(int index) override;
        bool showComponentOutlines() const override;
        std::optional<QString> protectionOverlayText() const override;
        bool isCroppingImage() const override;
        void showCoverModeNotice() override;
        void showRewriteNotice() override;
        void setEditTextPopoverOpen(bool open) override;
        void setHasSelectedAnnotation(bool selected) override;
        void resetToolToSelect() override;
        void zoomDidChange(double scale) override;

        MarkupPDFView *pdfView() const;
        void setPdfView(MarkupPDFView *view);
        AnnotationTool lastTool() const { return lastTool_; }
        void setLastTool(AnnotationTool tool) { lastTool_ = tool; }
        // Replaces the page-change and scale-change observers with ones on `view`.
        void installObservers(MarkupPDFView *view);
        // Mirrors the selected annotation into the workspace's inspector fields.
        void publishSelection(const std::shared_ptr<PdfAnnotation> &annotation);

    private:
        std::shared_ptr<AppState> appState_;
        std::shared_ptr<PDFTabDocument> tab_;
        QPointer<MarkupPDFView> pdfView_;
        AnnotationTool lastTool_ = AnnotationTool::select;
        std::vector<QMetaObject::Connection> viewportObservers_;
    };

    PDFKitRepresentedView(std::shared_ptr<PDFTabDocument> tab, std::shared_ptr<AppState> appState,
                          QWidget *parent = nullptr);
    ~PDFKitRepresentedView() override;

    MarkupPDFView *canvas() const { return canvas_; }
    Coordinator &coordinator() const { return *coordinator_; }
    const std::shared_ptr<PDFTabDocument> &tab() const { return tab_; }
    // The document to show from now on; the canvas keeps its identity.
    void setTab(std::shared_ptr<PDFTabDocument> tab);

    // Brings the canvas in step with the workspace now.
    void updateCanvas();
    // Asks for one update on the next main-queue turn, however often it is called before.
    void scheduleUpdate();

    // The canvas background of each appearance.
    static QColor canvasBackground(bool dark);

protected:
    void changeEvent(QEvent *event) override;
    // A strip above that appears or hides moves the view's top edge while its bottom stays:
    // the pages scroll by as much, so they stay where they were on screen.
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    MarkupPDFView *makeCanvas();
    void observeTab();

    std::shared_ptr<PDFTabDocument> tab_;
    std::shared_ptr<AppState> appState_;
    std::unique_ptr<Coordinator> coordinator_;
    MarkupPDFView *canvas_ = nullptr;
    bool updateScheduled_ = false;
    QMetaObject::Connection tabConnection_;
    // How far the top edge moved down in the move that comes before its resize.
    int topShift_ = 0;
};

} // namespace qmd
