#pragma once
// The page canvas of a document window: a page view that shows the window's document and
// routes every mouse and key event on its pages, in a fixed order, to the in-place editor
// of page content first and then to the current tool, falling back to the page view's own
// behaviour. It follows the document (every swap resets the editor and fits the pages
// again), reports the zoom and the most visible page to its delegate on later turns of the
// main queue (page reports coalesced to one per turn), and draws all transient feedback on
// its overlay. One per window; main thread only.
//
// The annotation tools act here too: the select tool picks, moves, resizes and duplicates
// annotations (MarkupSelection.cpp), ink and shapes are drawn (MarkupDrawing.cpp), stamps
// and sticky notes are placed by a click (MarkupPlacement.cpp), and every change to an
// annotation on a page is one named undo step (MarkupAnnotationChanges.cpp). Moves snap to
// guides (MarkupSnapping.cpp); handles follow ImageHandles.h (MarkupHandles.cpp). Pictures
// are added from files and edited live (MarkupPictures.cpp), and new text boxes are typed in
// place (InlineTextBoxEditor.h, MarkupInlineText.cpp).

#include "canvas/ComponentEditing.h"
#include "canvas/DrawingOverlayView.h"
#include "canvas/ImageHandles.h"
#include "canvas/InlineTextBoxEditor.h"
#include "canvas/MarkupPDFViewDelegate.h"
#include "canvas/NoteEditorPopover.h"
#include "platform/pdf/PdfView.h"
#include "workspace/ImageEdits.h"

#include <QPainterPath>
#include <QStringList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qmd {

class ImageAsset;
class ImageStampAnnotation;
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
    // The generic resize grip's half side in view points, and the smallest size it gives.
    static constexpr double kGripToleranceView = 12;
    static constexpr double kGripMinimumSize = 30;
    // Where a duplicate lies from its source.
    static constexpr double kDuplicateOffset = 18;

    // The armed click-to-place item: a stamp picture or a sticky note.
    struct PendingPlacement {
        enum class Kind { stamp, note };
        Kind kind = Kind::note;
        std::shared_ptr<ImageAsset> asset; // the stamp's picture
        static PendingPlacement stamp(std::shared_ptr<ImageAsset> asset) { return {Kind::stamp, std::move(asset)}; }
        static PendingPlacement note() { return {Kind::note, nullptr}; }
    };
    // A picture edited live (pictures on the canvas): the edits shown and the rectangle
    // they take on its page.
    struct LiveImageSession {
        std::shared_ptr<ImageStampAnnotation> image;
        std::shared_ptr<PdfPage> page;
        ImageEdits edits;
        Rect rect;
    };
    struct AlignmentGuide {
        bool isVertical = false;
        double position = 0; // page space: x of a vertical guide, y of a horizontal one
        friend bool operator==(const AlignmentGuide &, const AlignmentGuide &) = default;
    };
    struct LinePoints {
        Point start;
        Point end;
    };

    explicit MarkupPDFView(QWidget *parent = nullptr);
    ~MarkupPDFView() override;

    MarkupPDFViewDelegate *toolDelegate() const { return toolDelegate_; }
    void setToolDelegate(MarkupPDFViewDelegate *delegate) { toolDelegate_ = delegate; }
    DrawingOverlayView &overlay() const { return *overlay_; }

    // Takes the new document, resets the in-place editor with the old one and schedules
    // the initial fit. Edits under way end first, on the document they were made on.
    void setDocument(const std::shared_ptr<PdfDocument> &document) override;

    // Ends every edit under way here: the in-place text editor, the inline text box, the
    // note editor and the form field being filled apply what was typed; a picture shown with the edits of a held slider takes
    // them as its step. The workspace runs it before anything reads the document.
    void endLiveEdits();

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
    // Drops a selection whose annotation is no longer on its page (an undone "Add", a page
    // removed, another document shown), so that nothing is outlined or deleted that is not there.
    void dropSelectionGoneFromPage();

    // The select tool (MarkupSelection.cpp). Positions in the page's space.
    // The topmost annotation the select tool may pick at the point: text boxes, notes,
    // pictures and whatever this canvas added; the bounds count 3 points larger.
    std::shared_ptr<PdfAnnotation> hitTestAnnotation(const std::shared_ptr<PdfPage> &page, Point point) const;
    // Tells the delegate the selection's bounds and draws its outline and handles.
    void refreshSelectionOverlay();
    // The inspector's position and size fields: at least 8 × 8; lines refuse with a beep,
    // kinds other than boxes, shapes and pictures only move.
    void setAnnotationBounds(const Rect &rect);
    // A copy 18 points right and 18 lower, selected, as "Duplicate Object".
    void duplicateSelectedAnnotation();
    // Shrinks a text box to its text, keeping its top edge, as "Fit Box to Text".
    void fitTextBoxToText();

    // Undoable annotation changes (MarkupAnnotationChanges.cpp).
    // Swaps `oldAnnotation` for `newAnnotation` on `page`, or on the selected annotation's page
    // when none is given; the selection moves along only when it was the old annotation.
    void replaceAnnotationWithUndo(const std::shared_ptr<PdfAnnotation> &oldAnnotation,
                                   const std::shared_ptr<PdfAnnotation> &newAnnotation, const QString &actionName,
                                   const std::shared_ptr<PdfPage> &page = nullptr);
    // Replaces a text box by a new one with the new bounds and the same text and style.
    void rebuildFreeText(const std::shared_ptr<PdfAnnotation> &oldTextBox, const std::shared_ptr<PdfPage> &page,
                         const QString &actionName, const Rect &bounds);
    // After a drag that ended over another page: the annotation goes there, kept inside its
    // crop box, as "Move to Another Page".
    void moveAnnotationToPage(const std::shared_ptr<PdfAnnotation> &annotation,
                              const std::shared_ptr<PdfPage> &sourcePage, const std::shared_ptr<PdfPage> &targetPage,
                              const Rect &boundsBeforeDrag);
    // Moves the selected annotation up (step > 0) or down the page's stacking order.
    void moveSelectedAnnotationInZOrder(int step);
    // Steps registered as undo and redo callbacks; each holds the canvas weakly.
    static void applyAnnotationBounds(const std::shared_ptr<PdfAnnotation> &annotation,
                                      const QPointer<MarkupPDFView> &canvas, const Rect &bounds);
    static void applyAnnotationGeometry(const std::shared_ptr<PdfAnnotation> &annotation,
                                        const std::optional<LinePoints> &linePoints, bool reload,
                                        const QPointer<MarkupPDFView> &canvas, const std::shared_ptr<PdfPage> &page,
                                        const Rect &bounds);
    static void swapAnnotation(const std::shared_ptr<PdfPage> &page, const std::shared_ptr<PdfAnnotation> &remove,
                               const std::shared_ptr<PdfAnnotation> &add, const QPointer<MarkupPDFView> &canvas);
    static void replaceAnnotationOnPage(const std::shared_ptr<PdfPage> &page,
                                        const std::shared_ptr<PdfAnnotation> &remove,
                                        const std::shared_ptr<PdfAnnotation> &add);

    // Snapping while moving (MarkupSnapping.cpp): the rectangle pulled onto the nearest edge
    // or centre of the page and of the other annotations this canvas added, within 6 view
    // points, with a guide per axis snapped (vertical first).
    std::pair<Rect, std::vector<AlignmentGuide>> snapRect(const std::shared_ptr<PdfPage> &page,
                                                          const std::shared_ptr<PdfAnnotation> &moving,
                                                          const Rect &rect) const;
    void showAlignmentGuides(const std::vector<AlignmentGuide> &guides, const std::shared_ptr<PdfPage> &page);

    // Handles (MarkupHandles.cpp).
    // Crop mode shows for a picture when the workspace crops and the picture is unrotated.
    bool isCropModeActive(const ImageStampAnnotation &picture) const;
    // Redraws the selection when the workspace's crop mode changed since last shown.
    void syncCropMode();
    std::vector<ImageHandle> annotationHandles(const Rect &rect) const;
    std::optional<ImageHandle> imageHandleAt(const ImageStampAnnotation &picture, Point point) const;
    std::optional<ImageHandle> annotationHandleAt(const PdfAnnotation &annotation, Point point) const;
    // The live step and the end of a picture handle drag (resize, or crop in crop mode).
    void updateImageHandleDrag(const ImageStampAnnotation &picture, ImageHandle handle,
                               const std::shared_ptr<PdfPage> &page, Point pointer, bool shift);
    void commitImageHandleDrag(const std::shared_ptr<ImageStampAnnotation> &picture, const Rect &before,
                               const Rect &after);
    QPainterPath convertPathToView(const QPainterPath &pagePath, const PdfPage &page) const;

    // Click-to-place (MarkupPlacement.cpp). Whoever sets or clears the pending placement
    // calls pendingPlacementDidChange, which publishes the hint.
    const std::optional<PendingPlacement> &pendingPlacement() const { return pendingPlacement_; }
    void setPendingPlacement(std::optional<PendingPlacement> placement) { pendingPlacement_ = std::move(placement); }
    void pendingPlacementDidChange();
    static std::optional<QString> placementHint(const std::optional<PendingPlacement> &placement);
    // A sticky note centred on the point (kept on the page), opened in the note editor.
    void placeNote(const std::shared_ptr<PdfPage> &page, Point point);
    // A picture stamp centred on the point, at most `widthLimit` wide, kept on the page,
    // selected, recorded under the action name.
    void placeStamp(const std::shared_ptr<ImageAsset> &asset, const QString &actionName,
                    const std::shared_ptr<PdfPage> &page, double widthLimit, Point point);

    // Pictures (MarkupPictures.cpp).
    // The picture file types "Add Image" offers, as file name extensions.
    static const QStringList &pictureFileTypes();
    // "Add Image": one picture file chosen in the Open panel, placed at most 220 points wide
    // in the middle of the view; a file that cannot be decoded is named in an alert.
    void addImageFromFile();
    // A picture stamp centred on the middle of the visible area, on the page under it (the
    // nearest, else the first); nothing without a document.
    void placeImageAtVisibleCenter(const std::shared_ptr<ImageAsset> &asset, const QString &actionName,
                                   double widthLimit);
    // Live opacity and rotation edits of the selected picture: it leaves its page and the
    // overlay shows it with the edits in progress. Refused (false) while one runs, without a
    // selected picture, or on a rotated page.
    bool beginLiveImageEdit();
    // Opacity is kept within 0.05...1, rotation within (-180, 180].
    void updateLiveImageOpacity(double value);
    void updateLiveImageRotation(double degrees);
    // Puts the picture back, replaced by its edited copy as one step under the action name
    // when the edits changed.
    void commitLiveImageEdit(const QString &actionName);
    // Puts the picture back unchanged; the live edits are dropped.
    void endLiveImageEdit(bool reload);
    // Commits the live edits as their step (opacity or rotation, whichever they changed).
    void commitLiveImageEditInProgress();
    const std::optional<LiveImageSession> &liveImage() const { return liveImage_; }

    // Inline text boxes (MarkupInlineText.cpp).
    // "Add Text": opens an empty box 160 points wide over the middle of the view; nothing while
    // one is open, without a delegate or without a page.
    void beginInlineTextBox();
    // Closes the open box; with commit its text (when not only whitespace) becomes a text box.
    void finishInlineTextBox(bool commit);
    // Turns a finished box into a "FreeText" annotation, as the step "Add Text Box".
    void commitInlineTextBox(const InlineTextBoxEditor &editor, const QString &text);
    InlineTextBoxEditor *inlineTextEditor() const { return inlineTextEditor_.get(); }

    // The sticky-note editor (NoteEditorPopover.h).
    void openNoteEditor(const std::shared_ptr<PdfAnnotation> &note, const std::shared_ptr<PdfPage> &page, bool isNew);
    NoteEditorPopover *noteEditor() const { return noteEditor_; }
    void setNoteEditor(NoteEditorPopover *editor) { noteEditor_ = editor; }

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
    // The Edit menu's Copy, Cut, Paste and Duplicate on page items, when the commands go to the
    // in-place editor and it takes them. False leaves Copy, Cut and Paste to the focused
    // widget's own; Duplicate then duplicates the selected annotation.
    bool copyItems();
    bool cutItems();
    bool pasteItems();
    bool duplicateItems();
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
    // Links are followed and fields filled with the select tool; a link's place in the
    // document is reached as Go to Page reaches a page.
    bool followsLinksAndFields() const override;
    void followDestination(const PdfDestination &destination) override;

private:
    bool zoomForScroll(QWheelEvent *event);
    // The middle of the visible area on the page under it (the nearest, else the first), in
    // that page's space.
    std::optional<std::pair<std::shared_ptr<PdfPage>, Point>> visibleCenterOnPage() const;
    void showLiveImageEdits(double opacity, double rotation);
    void refreshLiveImagePreview();
    void showLiveImageOutline();
    // Ends the live edit with its picture back on its page; the session it was, if any.
    std::optional<LiveImageSession> putLiveImageBack();
    // A form field filled in: the step "Fill In Form Field".
    void recordFormChange(const std::shared_ptr<PdfPage> &page, const PdfFormChange &change);
    // Records a named step when the delegate shows a tab.
    void registerChange(const QString &actionName, std::function<void()> undo, std::function<void()> redo);
    // Adds a new annotation to its page as one named step (ink, shapes, stamps, copies).
    void addAnnotationWithUndo(const std::shared_ptr<PdfAnnotation> &annotation, const std::shared_ptr<PdfPage> &page,
                               const QString &actionName);
    void didReplaceAnnotation(const std::shared_ptr<PdfAnnotation> &added,
                              const std::shared_ptr<PdfAnnotation> &removed, const std::shared_ptr<PdfPage> &page);
    // A new text box in the bounds with the source's text, font, colours and alignment.
    static std::shared_ptr<PdfAnnotation> makeTextBoxLike(const PdfAnnotation &source, const Rect &bounds);
    void queueSelectionReport(const std::shared_ptr<PdfAnnotation> &annotation);
    void clearAlignmentGuides();
    // A file's own stamp becomes a picture inside the user's edit of it (same undo step).
    std::shared_ptr<PdfAnnotation> convertSelectedStampForEditing(const QString &actionName);
    double pageUnitsPerViewPoint() const;

    // The select tool.
    // False when the click is left to the page view (empty page space, no page).
    bool selectToolMouseDown(QMouseEvent *event, int clickCount);
    void startResize(std::optional<ImageHandle> handle, Point point);
    void moveDragged(QMouseEvent *event);
    void finishMove(QMouseEvent *event);
    void resizeDragged(QMouseEvent *event);
    void finishResize();
    void applyBoundsChange(const Rect &before, const Rect &after, const QString &actionName);
    void drawSelection(const Rect &bounds, const PdfPage &page);

    // Ink and shapes.
    void beginInkStroke(QMouseEvent *event);
    void finishInkStroke();
    void updateStrokePreview();
    void beginShapeDrag(QMouseEvent *event);
    void updateShapePreview();
    void finishShape();
    void endShapeDrag();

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

    // Drawing: the ink stroke (page space) or shape being dragged out, and its page.
    std::optional<QPainterPath> currentPath_;
    std::shared_ptr<PdfPage> activePage_;
    std::optional<Point> dragStartPoint_;
    std::optional<Point> shapeCurrentPoint_;
    // Owned through the canvas as its parent; it deletes itself when it closed.
    QPointer<NoteEditorPopover> noteEditor_;
    std::optional<PendingPlacement> pendingPlacement_;
    // Moving and resizing with the select tool.
    std::optional<Rect> moveDragOriginalBounds_;
    std::optional<LinePoints> moveDragOriginalLinePoints_;
    std::optional<Point> moveDragStartPoint_;
    std::optional<LiveImageSession> liveImage_;
    std::optional<ImageHandle> activeImageHandle_;
    bool lastCropModeShown_ = false;
    std::optional<Rect> resizeDragOriginalBounds_;
    std::optional<Point> resizeDragStartPoint_;
    std::optional<Rect> resizeDragCurrentBounds_;
    std::unique_ptr<InlineTextBoxEditor> inlineTextEditor_;
};

} // namespace qmd
