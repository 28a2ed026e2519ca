#pragma once
// The scrolling page view: shows a PdfDocument's pages in one of four display modes, zooms,
// goes to pages, destinations and selections, converts between view and page coordinates,
// selects text with the mouse and draws highlighted selections.
//
// Coordinates: "view" points are those of the viewport widget (logical pixels, origin
// top-left, y down); the document view is everything that can be scrolled, in the same
// units, and the clip bounds are the part of it on screen. Page space is as everywhere in
// this layer (unrotated, y up, points); conversions apply the page's display box, rotation
// and the scale (view pixels per point).
//
// Pages are laid out from their sizes alone. Pictures are rendered off the main thread from
// page snapshots at the current scale and cached up to a byte limit; until a page's picture
// arrives it shows as a plain white page (or, after a zoom or an edit, as its previous
// picture stretched). Main thread only.
//
// Subclasses get every mouse, wheel and key event first through the view...Event hooks and
// draw over each page with drawPageOverlay.
//
// Where the subclass allows it (followsLinksAndFields), a click follows a link and fills in a
// form field (PdfViewLinks.cpp, PdfViewFormFilling.cpp); Alt and Shift clicks still select text.

#include "platform/pdf/PdfDestination.h"
#include "platform/pdf/PdfFormFields.h"
#include "platform/pdf/PdfSelection.h"
#include "platform/pdf/PdfTypes.h"
#include "platform/pdf/PdfViewLayout.h"
#include "platform/pdf/PdfViewRenderCache.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QTimer;

namespace qmd {

class PdfDocument;
class PdfPage;
class PdfRenderCancel;
class PdfViewRenderer;

class PdfView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double kDefaultMinScale = 0.25;
    static constexpr double kDefaultMaxScale = 4.0;
    // Finished page pictures kept by a view unless told otherwise: a few screenfuls of the
    // primary screen, within the program's share for pages (MuPDF's store takes the rest).
    static qint64 defaultRenderCacheBytes();

    explicit PdfView(QWidget *parent = nullptr);
    ~PdfView() override;

    // Document. Setting another one keeps nothing of the old one (selection, highlights,
    // pictures, position); display settings and scale stay.
    std::shared_ptr<PdfDocument> document() const { return document_; }
    virtual void setDocument(const std::shared_ptr<PdfDocument> &document);

    // Display.
    PdfDisplayMode displayMode() const { return mode_; }
    void setDisplayMode(PdfDisplayMode mode);
    // Two-up modes: the first page alone, as a book's cover.
    bool displaysAsBook() const { return asBook_; }
    void setDisplaysAsBook(bool asBook);
    bool displaysPageBreaks() const { return pageBreaks_; }
    void setDisplaysPageBreaks(bool breaks);
    PdfDisplayBox displayBox() const { return box_; }
    void setDisplayBox(PdfDisplayBox box);
    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor &color);

    // Scale: view pixels per point.
    double scaleFactor() const { return scale_; }
    // Clamped to the limits; turns automatic scaling off. The point at the middle of the view
    // stays where it is.
    void setScaleFactor(double scale);
    double minScaleFactor() const { return minScale_; }
    void setMinScaleFactor(double scale);
    double maxScaleFactor() const { return maxScale_; }
    void setMaxScaleFactor(double scale);
    // While on, the scale follows the view's size: the widest page across in the continuous
    // modes, the whole page (or pair) in the others.
    bool autoScales() const { return autoScales_; }
    void setAutoScales(bool autoScales);
    // Automatic scaling that shows the current page whole, also in the continuous modes (plain
    // automatic scaling fits their width), with the page's top at the top of the view.
    void fitWholePage();
    double scaleFactorForSizeToFit() const;
    bool canZoomIn() const;
    bool canZoomOut() const;
    void zoomIn();
    void zoomOut();
    // Sets the scale (clamped to the limits) keeping the document point under `viewPoint`
    // under it; does nothing when the scale would move by 0.0001 or less and automatic scaling
    // is off, otherwise turns automatic scaling off.
    void zoomAboutPoint(double scale, QPointF viewPoint);

    // The document view and its clip bounds.
    QSizeF documentViewSize() const { return layout_.documentSize(); }
    QRectF clipBounds() const { return QRectF(origin_, viewportSize_); }
    // Scrolls so that the clip bounds start at `origin` (kept within the document view).
    void scrollClipTo(QPointF origin);
    // Places the pages again now (after page sizes, the view size or settings changed).
    void layoutDocumentView();

    // Navigation. A page, destination or selection outside the document is ignored.
    void goToPage(const std::shared_ptr<PdfPage> &page);
    // Puts the destination's point at the top-left corner of the view; an unspecified
    // coordinate takes the page's top or left edge. The zoom is not applied.
    void goToDestination(const PdfDestination &destination);
    // Scrolls as little as needed to show the rect (page space).
    void goToRect(const Rect &rect, const std::shared_ptr<PdfPage> &page);
    // Shows the selection's first page span; out of view, it comes to the middle of the view.
    void goToSelection(const PdfSelection &selection);
    // The page taking the largest area of the view (the earlier one on a tie).
    std::shared_ptr<PdfPage> currentPage() const;
    // The current page and the page point at the view's top-left corner.
    std::optional<PdfDestination> currentDestination() const;
    // Pages with a part on screen, in display order.
    std::vector<std::shared_ptr<PdfPage>> visiblePages() const;

    // Geometry. A page that is not shown converts to (0, 0) / Rect::null().
    std::shared_ptr<PdfPage> pageForPoint(QPointF viewPoint, bool nearest) const;
    Point convertPointToPage(QPointF viewPoint, const PdfPage &page) const;
    Rect convertRectToPage(const QRectF &viewRect, const PdfPage &page) const;
    QPointF convertPointFromPage(Point pagePoint, const PdfPage &page) const;
    QRectF convertRectFromPage(const Rect &pageRect, const PdfPage &page) const;

    // Text selection.
    PdfSelection currentSelection() const { return selection_; }
    void setCurrentSelection(const PdfSelection &selection);
    void clearSelection();
    void selectAll();
    // Puts the selected text on the clipboard (nothing when the document forbids copying).
    void copy();
    // Drawn in their own colours (yellow when they have none), under the current selection.
    std::vector<PdfSelection> highlightedSelections() const { return highlights_; }
    void setHighlightedSelections(std::vector<PdfSelection> selections);

    // Drops queued and running renders of pages off screen. The view never defers a layout or
    // a scroll, so nothing queued can move it afterwards.
    void cancelPendingRequests();

    // Links. A click on a link shows its place in the document (followDestination) or opens
    // its address with the desktop's program, for web and mail addresses only; other
    // addresses, launch actions and links to other files open nothing. It is followed once
    // the time for a double-click has passed, so that a double-click on its words is left
    // to what double-clicks do.
    static bool isOpenableAddress(const QUrl &url);

    // Form fields. A click on a field that can be filled gives it the keyboard: text fields
    // and choices open an editor over it, check boxes and radio buttons change at once (and
    // with Space). Tab and Shift+Tab go to the page's next or previous field, Esc leaves.
    // Text and list choices are written when the field is left; every change is reported
    // with formFieldChanged. Read-only fields, push buttons and signatures do nothing.
    bool hasFormFieldFocus() const { return field_.widget.object != 0; }
    // The field that has the keyboard, as read when it got it; none when no field has it.
    std::optional<PdfFormWidget> focusedFormField() const;
    // The editor open over the focused field; null when none is.
    QWidget *formFieldEditor() const { return field_.editor; }
    // Leaves the focused field, writing what was typed or chosen first.
    void endFormFieldEditing();

    qint64 renderCacheLimit() const { return cache_.limit(); }
    void setRenderCacheLimit(qint64 bytes);
    // Renders asked for (or about to be) whose pictures have not arrived yet.
    int pendingRenderCount() const;

signals:
    void documentChanged();
    void pageChanged();
    void scaleChanged();
    void visiblePagesChanged();
    void selectionChanged();
    // The clip bounds moved or changed size.
    void clipBoundsChanged();
    // A form field's value was written into the document (with its appearance).
    void formFieldChanged(const std::shared_ptr<PdfPage> &page, const PdfFormChange &change);

protected:
    // Hooks offered every event before the view handles it; return true to take the event
    // (the view then does nothing with it). Positions are view points. `clickCount` is 1, 2
    // or 3 for single, double and triple clicks.
    virtual bool viewMousePressEvent(QMouseEvent *event, int clickCount);
    virtual bool viewMouseMoveEvent(QMouseEvent *event);
    virtual bool viewMouseReleaseEvent(QMouseEvent *event);
    virtual bool viewWheelEvent(QWheelEvent *event);
    virtual bool viewKeyPressEvent(QKeyEvent *event);
    // Called for each page painted, after its picture and selections, with the page's rect in
    // view points. The painter's state is restored afterwards.
    virtual void drawPageOverlay(QPainter &painter, const std::shared_ptr<PdfPage> &page, const QRectF &pageRect);
    // Whether left clicks may follow links and fill in fields now (always, here).
    virtual bool followsLinksAndFields() const;
    // Shows the place a link leads to (goToDestination, here).
    virtual void followDestination(const PdfDestination &destination);

    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct PageEntry {
        std::shared_ptr<PdfPage> page;   // made when first needed (see pageObject)
        bool exists = false;             // the document has a page object here
        Rect box;                        // display box, page space
        int rotation = 0;
        quint64 generation = 0;
        bool read = false;               // else box and rotation stand in until it is read
    };
    struct Anchor {
        const PdfPage *page = nullptr;
        Point point;
        QPointF viewPoint;
    };
    struct InFlight {
        quint64 ticket = 0;
        quint64 generation = 0;
        double scale = 0;
        std::shared_ptr<PdfRenderCancel> cancel;
    };

    // Pages.
    void loadPages();
    // The geometry of the document's page at `index`, without its page object.
    PageEntry readPage(int index) const;
    // Reads the page's geometry again, keeping its object; true when its displayed size changed.
    bool rereadPage(int index);
    static QSizeF displayedSize(const PageEntry &entry);
    // A long document is laid out at once with every page not yet read taking the first
    // page's size; a page's own geometry is read before it is shown (and, for a page to go to,
    // that of every page before it), and the rest in small slices once the first screen is
    // painted. When what is read changes sizes the page at the top of the view stays put.
    // Reading: true when a displayed size changed (the layout's sizes are updated).
    bool readGeometryThrough(int last);
    // The page at the view's top left and the point of it there (in points), kept through a
    // change of page sizes; or the end, for a view scrolled to the end.
    struct TopAnchor {
        int page = -1;
        QPointF offset;
        bool atEnd = false;
    };
    TopAnchor captureTop() const;
    void restoreTop(const TopAnchor &anchor);
    void settleGeometry(int last);
    void settleShownGeometry();
    void readMoreGeometry();
    // indexOf for a page whose place is asked: its geometry read first.
    int placedIndexOf(const PdfPage *page) const;
    void reindex();
    void reloadKeepingPosition();
    // The page object at `index`, made on first use: only pages painted, hit or asked for
    // get one. Null for a page the document cannot give and, during a change of the document's
    // pages, for one the view has not caught up with yet.
    const std::shared_ptr<PdfPage> &pageObject(int index) const;
    // The view has seen every insertion and removal notice of its document.
    bool inStep() const;
    int indexOf(const PdfPage *page) const;
    void onPageChanged(PdfPage *page);
    void onPageInserted(PdfPage *page, int index);
    void onPageRemoved(PdfPage *page, int index);

    // Layout and scrolling.
    double clampScale(double scale) const;
    QSize fullViewportSize() const;
    PdfViewLayoutParams layoutParams() const;
    // Lays out for the view's size, deciding the bars (returned: vertical, horizontal) and,
    // with `fit`, the scale that fits.
    std::pair<bool, bool> planLayout(PdfViewLayout &layout, PdfViewLayoutParams &params, bool fit) const;
    void performLayout();
    void relayoutKeeping(QPointF viewPoint);
    // Applies a change to how pages are grouped into rows, keeping the current page in view.
    void regroupKeepingCurrentPage(const std::function<void()> &change);
    Anchor captureAnchor(QPointF viewPoint) const;
    void restoreAnchor(const Anchor &anchor);
    void setOrigin(QPointF origin, bool notify = true);
    void syncScrollBars();
    void showRow(int row);
    void noteViewChanged();
    int currentPageIndex() const;

    // Page coordinates.
    QRectF viewRectOfPage(int index) const;
    QPointF viewPointFromPage(int index, Point point) const;
    Point pagePointFromView(int index, QPointF viewPoint) const;

    // Rendering.
    double renderScaleFor(int index) const;
    void scheduleRenders();
    void pumpRenders();
    void onRendered(quint64 ticket, const QImage &image);
    void cancelRender(const PdfPage *page);
    void cancelAllRenders();
    void paintPage(QPainter &painter, int index, const QRectF &rect);
    void paintPageFrame(QPainter &painter, const QRectF &page) const;
    void paintSelection(QPainter &painter, const PdfSelection &selection, int index, const QColor &color);

    // Mouse and keys.
    void pressForSelection(QMouseEvent *event, int clickCount);
    PdfSelection selectionBetween(int fromIndex, Point from, int toIndex, Point to) const;
    void updateCursor(QPointF viewPoint);

    // Links (PdfViewLinks.cpp).
    struct LinkHit {
        QUrl url;
        std::optional<PdfDestination> destination;
        bool followable = false;
    };
    std::optional<LinkHit> linkAt(QPointF viewPoint) const;
    void followLink(const LinkHit &link);
    void cancelPendingLink();

    // Form fields (PdfViewFormFilling.cpp).
    const std::vector<PdfFormWidget> &formWidgetsOf(const std::shared_ptr<PdfPage> &page) const;
    std::optional<PdfFormWidget> formWidgetAt(QPointF viewPoint, std::shared_ptr<PdfPage> *page) const;
    // A left press that a link or a field takes; false leaves it to text selection.
    bool pressOnLinkOrField(QMouseEvent *event, int clickCount);
    void focusFormField(const std::shared_ptr<PdfPage> &page, const PdfFormWidget &widget,
                        std::optional<QPointF> click);
    QWidget *makeFieldEditor(const PdfFormWidget &widget);
    // Stops watching the editor (and its parts) and lets it go; null does nothing.
    void releaseFieldEditor(QWidget *editor);
    void placeFieldEditor();
    void toggleFocusedField();
    void moveFieldFocus(bool next);
    bool fieldKeyPress(QKeyEvent *event);
    void noteFieldPageChanged(const PdfPage *page);
    void paintFieldFocus(QPainter &painter, int index);
    void reportFormChange(const std::shared_ptr<PdfPage> &page, const std::optional<PdfFormChange> &change);
    void scrollByKey(int dx, int dy, bool flipsRows);

    std::shared_ptr<PdfDocument> document_;
    // Page objects are filled in lazily by const queries too.
    mutable std::vector<PageEntry> pages_;
    mutable std::unordered_map<const PdfPage *, int> indexOf_;   // pages that have their object
    int readThrough_ = 0;        // every page before this one has its geometry read
    QTimer *geometryTimer_ = nullptr;
    quint64 seenPageListVersion_ = 0;

    PdfViewLayout layout_;
    PdfDisplayMode mode_ = PdfDisplayMode::SinglePageContinuous;
    bool asBook_ = false;
    bool pageBreaks_ = true;
    PdfDisplayBox box_ = PdfDisplayBox::Crop;
    QColor background_{128, 128, 128};
    double scale_ = 1;
    double minScale_ = kDefaultMinScale;
    double maxScale_ = kDefaultMaxScale;
    bool autoScales_ = false;
    int wholeRow_ = -1; // the row fitWholePage fits, while scaling automatically
    int currentRow_ = 0;
    QPoint origin_;
    QSizeF viewportSize_;
    QSize laidOutFullSize_;
    bool inLayout_ = false;
    bool syncingBars_ = false;

    // What the last notices reported.
    double noticedScale_ = 1;
    std::vector<const PdfPage *> noticedVisible_;
    const PdfPage *noticedCurrent_ = nullptr;
    QRectF noticedClip_;
    bool forcePageNotices_ = false;

    PdfSelection selection_;
    std::vector<PdfSelection> highlights_;
    struct SelectionDrag {
        bool active = false;
        bool moved = false;
        QPointF pressPos;
    } drag_;
    std::weak_ptr<PdfPage> anchorPage_;   // where the selection was started, for Shift
    Point anchorPoint_;
    QElapsedTimer lastDoubleClick_;
    QPointF lastDoubleClickPos_;

    // A press on a link, followed when released in place; then the link waiting out the
    // double-click time.
    struct LinkPress {
        bool active = false;
        QPointF pos;
        LinkHit link;
    } linkPress_;
    std::optional<LinkHit> pendingLink_;
    QTimer *linkTimer_ = nullptr;

    // The widgets of pages asked about, as read from the page (dropped when it changes).
    mutable std::unordered_map<const PdfPage *, std::vector<PdfFormWidget>> formWidgets_;
    struct FieldFocus {
        std::weak_ptr<PdfPage> page;
        PdfFormWidget widget; // object 0: no field has the keyboard
        QPointer<QWidget> editor;
    } field_;
    bool writingField_ = false;

    std::shared_ptr<PdfViewRenderer> renderer_;
    PdfViewRenderCache cache_{defaultRenderCacheBytes()};
    std::unordered_map<const PdfPage *, InFlight> inFlight_;
    std::unordered_map<quint64, const PdfPage *> tickets_;
    std::unordered_map<const PdfPage *, std::pair<quint64, double>> failed_;
    std::unordered_set<const PdfPage *> wanted_;
    quint64 nextTicket_ = 1;
    bool pumpScheduled_ = false;
};

} // namespace qmd
