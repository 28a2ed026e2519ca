#pragma once
// The in-place editor of what is already printed on the pages: one per page canvas. The
// canvas offers it every mouse press, drag and release before its own tools, routes
// Escape, Delete and Select All to it, resets it on every document swap and syncs it with
// the tool on every update. Its state is a set of optional records, each alive only while
// its interaction lasts; workspace writes are queued on a later main-queue turn.
//
// Files: state and lifecycle here; hit testing, hover and the routing of presses, drags and
// releases in PointerRouting.cpp; the overlay it writes in EditingOverlay.cpp; the one road
// of every content change to the page in GuardedRewrite.cpp; text drags in TextDrag.cpp; the
// in-place text edit session in TextEditSession.cpp; resizing and deleting text in
// TextResize.cpp; shapes and picture objects in ShapeEditing.cpp and their engine edits in
// ShapeChanges.cpp; the picture menu in PictureActions.cpp; the page's element list in
// PageElements.cpp; groups, the marquee and alignment in GroupSelection.cpp and their engine
// rewrites in GroupChanges.cpp; copy, paste and duplicate in ClipboardItems.cpp. Main thread
// only.

#include "canvas/ComponentEditing.h"
#include "canvas/MarkupPDFView.h"
#include "engine/EditableComponentStore.h"
#include "engine/PDFiumClip.h"
#include "engine/PDFiumObjectGroups.h"
#include "engine/PDFiumShapeInfo.h"
#include "platform/geometry/Geometry.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMenu>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>



namespace qmd {

class ComponentTextEditor;
class MarkupPDFView;
class PdfAnnotation;
class PdfPage;
enum class AnnotationTool;

// The eight handles of a rectangle in page space, in the order top-left, top, top-right,
// right, bottom-right, bottom, bottom-left, left (top is the larger y).
std::array<Point, 8> handlePoints(const Rect &rect);

// The rectangle moved, size unchanged, into the box: one at least as wide as the box sits on
// its left edge, one at least as tall on its top edge (y up).
Rect clampRectToBox(const Rect &rect, const Rect &box);

// |ΔminX| + |ΔminY| + |ΔmaxX| + |ΔmaxY|: how far an item found after a rewrite lies from where
// it was expected.
double edgeDistance(const Rect &a, const Rect &b);

// Of the shapes, the one nearest to `expected` by edge distance (ties to the earlier), when
// nearer than `limit`.
std::optional<PDFiumShapeInfo> nearestShape(const QList<PDFiumShapeInfo> &shapes, const Rect &expected, double limit);

class ComponentEditingController : public QObject, public ComponentEditing {
    Q_OBJECT
public:
    struct Hover {
        std::shared_ptr<PdfPage> page;
        Rect rect; // page space
        QString label;
        bool isImage = false;
        // A hovered text box or picture annotation: the outline follows it when it moves.
        std::shared_ptr<PdfAnnotation> annotation;
    };
    // What a view point hits: a text block or picture of the page, or a text box or stamp.
    struct Target {
        std::optional<EditableComponent> component;
        std::shared_ptr<PdfAnnotation> annotation;
        std::shared_ptr<PdfPage> page;
    };
    struct TextSelection {
        EditableComponent component;
        std::shared_ptr<PdfPage> page;
    };
    struct TextDrag {
        EditableComponent component;
        std::shared_ptr<PdfPage> page;
        Point start;  // page space
        Point offset; // page space; zero until the drag counts as moved
        bool moved = false;
        std::optional<QImage> ghost;
        std::vector<Rect> coverRects;
        QColor coverColor;
    };
    struct TextResize {
        EditableComponent component;
        std::shared_ptr<PdfPage> page;
        Point anchor;  // page space, the corner that stays
        Point grabbed; // page space, the corner under the pointer at the press
        double factor = 1;
        std::optional<QImage> ghost;
        std::vector<Rect> coverRects;
        QColor coverColor;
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
    // What applyShapeChange does to the selected shape or picture object.
    struct ShapeChange {
        enum class Kind { move, resize, style, remove };
        Kind kind = Kind::move;
        double dx = 0, dy = 0; // move
        Rect rect;             // resize: where the object goes
        // style: a fill or border left alone (nullopt), taken away (an invalid colour) or set;
        // the border width in points, or left alone.
        std::optional<QColor> fill, stroke;
        std::optional<double> width;
        static ShapeChange move(double dx, double dy) { return {Kind::move, dx, dy, {}, {}, {}, {}}; }
        static ShapeChange resize(const Rect &rect) { return {Kind::resize, 0, 0, rect, {}, {}, {}}; }
        static ShapeChange style(std::optional<QColor> fill, std::optional<QColor> stroke, std::optional<double> width)
        {
            return {Kind::style, 0, 0, {}, std::move(fill), std::move(stroke), width};
        }
        static ShapeChange remove() { return {Kind::remove, 0, 0, {}, {}, {}, {}}; }
    };
    // A row of the page's element list: a snapshot of one shape, picture or text block.
    struct PageElement {
        std::variant<PDFiumShapeInfo, EditableComponent> payload;
        std::shared_ptr<PdfPage> page;
        QString title;
        QString detail;
        QString symbol;
        std::optional<QColor> swatch;
        Rect bounds; // page space
        QUuid id() const;
        bool isShape() const { return payload.index() == 0; }
    };
    // The picture the picture menu was opened for.
    struct PendingImage {
        EditableComponent component;
        std::shared_ptr<PdfPage> page;
    };
    // One item of a group: a text block the engine can find again, or a drawn path or picture.
    using GroupMember = std::variant<EditableComponent, PDFiumShapeInfo>;
    static Rect memberBounds(const GroupMember &member);
    static bool isText(const GroupMember &member) { return member.index() == 0; }
    // Same kind and every edge within a point; shapes also the same occurrence.
    static bool sameMember(const GroupMember &a, const GroupMember &b);
    struct GroupSelection {
        std::shared_ptr<PdfPage> page;
        QList<GroupMember> members; // two or more, in the order they were added
    };
    struct GroupDrag {
        Point start;  // page space
        Point offset; // pointer minus start
        bool moved = false;
    };
    struct GroupMove {
        GroupMember member;
        double dx = 0, dy = 0;
    };
    enum class GroupAlignment { left, center, right, top, middle, bottom, distributeHorizontally, distributeVertically };
    // What copy and duplicate work on.
    struct ClipboardSelection {
        std::shared_ptr<PdfPage> page;
        QList<EditableComponent> texts;
        QList<PDFiumShapeInfo> shapes;
    };
    // The private pasteboard type of copied page items.
    static const QString kPdfItemsType;
    struct Marquee {
        std::shared_ptr<PdfPage> page;
        QPointF start;   // view points
        QPointF current; // view points, following the pointer
        bool additive = false;
    };
    // The open text edit: a page text block or a text box.
    struct Session {
        std::shared_ptr<PdfPage> page;
        std::optional<EditableComponent> component;
        std::shared_ptr<PdfAnnotation> annotation;
        Rect coverBounds;      // what a cover box must hide
        QList<Rect> otherLines; // the page's other text lines, which a cover box leaves alone
        QColor background;     // the page around the block, or the box's colour as stored
        QColor annotationFill; // the fill a cover box gets
        bool isEditedText = false; // the edit ends in a cover box that keeps the marker
        QString initialText;
        QString initialStyle; // the style signature when the editor opened
    };
    // The user name of a box that hides page text underneath it.
    static const QString kCoverMarker;

    // The document bytes the engine returned from the last rewrite, with the history's
    // content revision right after that rewrite was recorded.
    struct EngineBytes {
        QByteArray data;
        qint64 revision = 0;
    };

    // A change of fraction of the rendered page outside the edited area above this shows
    // the rewrite notice.
    static constexpr double kRewriteNoticeFraction = 0.012;
    // The engine operation of a rewrite: the document's bytes and the page index (indices)
    // to new bytes, or nothing.
    using PageOperation = std::function<std::optional<QByteArray>(const QByteArray &, int)>;
    using PagesOperation = std::function<std::optional<QByteArray>(const QByteArray &, const QList<int> &)>;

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
    bool hasGroup() const override { return group_.has_value(); }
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

    // The text edit session (TextEditSession.cpp). Opening applies any open edit first.
    void beginEditing(const EditableComponent &component, const std::shared_ptr<PdfPage> &page);
    void beginEditing(const std::shared_ptr<PdfAnnotation> &annotation, const std::shared_ptr<PdfPage> &page);
    void attachEditor(std::unique_ptr<ComponentTextEditor> editor);
    // Writes the edited words into the page as "Edit Text"; false when the engine is missing,
    // the page is not in the document or the rewrite fails (the caller then covers the old
    // words without a word), and false, too, when the words can't be written for a reason the
    // user must hear: the damage guard refused them (`rewriteBlockedByGuard`) or `refusal()`
    // says why (e.g. they would land on other content). Nothing is alerted here: the session
    // keeps the editor open and asks the user.
    bool commitEditedText(const ComponentTextEditor &editor, const EditableComponent &component,
                          const std::shared_ptr<PdfPage> &page, const QString &text);
    // What new lines of `component` must not be drawn over: the page's other items, shapes
    // and annotations that show (links and pop-ups don't).
    QList<Rect> otherContent(const std::shared_ptr<PdfPage> &page, const EditableComponent &component);
    // The box that shows the edited words over the old ones.
    static std::shared_ptr<PdfAnnotation> makeCoverAnnotation(const ComponentTextEditor &editor,
                                                              const Session &session, const QString &text);
    // Why the last try to write edited words into the page gave nothing, in words for the
    // user; none when it failed in a way a cover box simply takes over.
    const std::optional<QString> &refusal() const { return refusal_; }
    // Whether a box with the edited words, as makeCoverAnnotation makes it, holds them all
    // (in no more lines than the editor shows) and hides nothing of the page's other content
    // (otherContent) besides the block's own words.
    bool coverHoldsWordsAlone(const QString &text);
    ComponentTextEditor *textEditor() const { return editor_.get(); }
    const std::optional<Session> &session() const { return session_; }

    // Drops the group and every single selection with its drag; tells the workspace that no
    // page shape or element is selected (deferred) when something was selected.
    void clearSelection();

    // Hit testing and hover (PointerRouting.cpp).
    std::optional<Target> hitTarget(QPointF viewPoint);
    static double targetArea(const Target &target);
    // Of the items whose bounds, grown by 2 points, hold the page point: the clearly smaller
    // one, text before a picture of about the same size, else the one stacked higher.
    static std::optional<EditableComponent> componentAt(const QList<EditableComponent> &components, Point point);
    // The drawn path or picture object under the point, smallest first.
    std::optional<std::pair<PDFiumShapeInfo, std::shared_ptr<PdfPage>>> hitShape(QPointF viewPoint);
    void refreshHoverAtMouse();
    // Where a rectangle dragged on `source` lands when the pointer is released over another
    // page (the nearest): converted into that page and moved into its crop box.
    struct PageDrop {
        std::shared_ptr<PdfPage> page;
        Rect rect;
    };
    std::optional<PageDrop> dropOnAnotherPage(const std::shared_ptr<PdfPage> &source, const Rect &rect,
                                              QPointF viewPoint) const;
    // A press offered to the page's shapes and pictures: drops a selected text block, grabs
    // a handle of the selected shape, or selects the shape under the point and starts its
    // drag; drops the whole selection when no shape lies under the point.
    bool shapeMouseDown(const std::optional<Target> &target, int clickCount, QPointF viewPoint);

    // Text drags (TextDrag.cpp).
    void beginTextDrag(const EditableComponent &component, const std::shared_ptr<PdfPage> &page, QPointF viewPoint);
    bool updateTextDrag(QPointF viewPoint);
    bool endTextDrag(QPointF viewPoint);
    // Moves the block by (dx, dy) on its page, as "Move Text"; false when refused (alerted).
    bool moveText(const EditableComponent &component, const std::shared_ptr<PdfPage> &page, double dx, double dy);
    // Moves the block to `rect` on another page, as "Move Text to Another Page".
    bool moveTextToPage(const EditableComponent &component, const std::shared_ptr<PdfPage> &source,
                        const std::shared_ptr<PdfPage> &target, const Rect &rect);

    // Text resizing and deleting (TextResize.cpp).
    // Starts a resize when the view point lies on a corner handle of the selected block.
    bool beginTextResize(QPointF viewPoint);
    bool updateTextResize(QPointF viewPoint);
    bool endTextResize();
    // Scales the block about `anchor` by `factor`, as "Resize Text"; false when refused (alerted).
    bool commitTextResize(const EditableComponent &component, const std::shared_ptr<PdfPage> &page, double factor,
                          Point anchor);
    // Removes the block's words from the page as "Delete Text"; the selection ends either way.
    void deleteSelectedText(const EditableComponent &component, const std::shared_ptr<PdfPage> &page);

    // Shapes and picture objects (ShapeEditing.cpp).
    // The handle of `rect` (page space) within reach of the view point, first in handle order.
    std::optional<int> handleIndex(const std::shared_ptr<PdfPage> &page, QPointF viewPoint, const Rect &rect) const;
    void beginShapeDrag(ShapeDragMode mode, const ShapeSelection &selection, QPointF viewPoint);
    static Rect draggedShapeRect(ShapeDragMode mode, const Rect &start, double dx, double dy);
    bool updateShapeDrag(QPointF viewPoint);
    bool endShapeDrag(QPointF viewPoint);
    // Rewrites the selected shape's page with the change; re-finds the shape near `expected`
    // (else its old bounds) within 4 × tolerance and keeps it selected.
    bool applyShapeChange(const ShapeChange &change, const std::optional<Rect> &expected, const QString &actionName,
                          double tolerance);
    bool moveShapeToPage(const PDFiumShapeInfo &shape, const std::shared_ptr<PdfPage> &source,
                         const std::shared_ptr<PdfPage> &target, const Rect &rect);
    // The engine edits behind them (ShapeChanges.cpp): new bytes or nothing.
    static std::optional<QByteArray> changeShapeInBytes(const QByteArray &bytes, int pageIndex,
                                                        const PDFiumShapeInfo &shape, const ShapeChange &change);
    static std::optional<QByteArray> moveShapeInBytes(const QByteArray &bytes, int sourceIndex, int targetIndex,
                                                      const PDFiumShapeInfo &shape, double dx, double dy);

    // The picture menu (PictureActions.cpp).
    void showPictureMenu(const EditableComponent &component, const std::shared_ptr<PdfPage> &page, QPointF viewPoint);
    // The menu's actions, on the picture it was opened for.
    void makeMovableAction();
    void replaceImageAction();
    // What removing did: a picture the engine cannot reach is only covered, and stays in the
    // page content underneath.
    enum class PictureRemoval { notDone, removed, coveredOnly };
    PictureRemoval removeImageAction();
    // The page's picture object within 3 points (edge distance) of the picture's bounds.
    std::optional<PDFiumShapeInfo> findPictureObject(const EditableComponent &component,
                                                     const std::shared_ptr<PdfPage> &page);
    // Covers the picture with the page colour and, given a picture, puts it on top as a stamp.
    void placePictureStamp(const EditableComponent &component, const std::shared_ptr<PdfPage> &page,
                           const std::optional<QImage> &picture, bool makeMovable);
    void placeReplacementPicture(const QImage &picture, const std::shared_ptr<PdfPage> &page, const Rect &rect);
    void showItemsFailure(const QString &verb);
    const std::optional<PendingImage> &pendingImage() const { return pendingImage_; }
    // The menu while it is shown (tests close it).
    QMenu *pictureMenu() const { return pictureMenu_; }

    // The page's element list (PageElements.cpp): shapes and pictures, then text blocks,
    // each in reading order.
    QList<PageElement> pageElements(const std::shared_ptr<PdfPage> &page);
    void selectElement(const PageElement &element);
    void selectShape(const PDFiumShapeInfo &shape, const std::shared_ptr<PdfPage> &page);
    void editElement(const PageElement &element);

    // Groups, the marquee and alignment (GroupSelection.cpp, GroupChanges.cpp).
    bool groupMouseDown(QMouseEvent *event, QPointF viewPoint);
    bool updateGroupDrag(QMouseEvent *event);
    bool finishGroupDrag();
    bool finishMarquee(QMouseEvent *event);
    std::optional<std::pair<GroupMember, std::shared_ptr<PdfPage>>> groupMember(QPointF viewPoint);
    std::optional<GroupMember> selectionAsGroupMember(const std::shared_ptr<PdfPage> &page) const;
    // Two or more members make the group, one the single selection, none no selection.
    void setGroup(QList<GroupMember> members, const std::shared_ptr<PdfPage> &page);
    static Rect groupBounds(const QList<GroupMember> &members);
    void moveGroup(const QList<GroupMove> &moves, const QString &actionName);
    void reresolveGroup(const QList<GroupMove> &moves, const std::shared_ptr<PdfPage> &page);
    static std::optional<QByteArray> applyGroupToBytes(const QByteArray &bytes, int pageIndex,
                                                       const QList<PDFiumGroupItem> &items, bool deleteMembers);
    void align(GroupAlignment alignment);
    void deleteGroup(bool pictures = true) override;
    const std::optional<GroupSelection> &group() const { return group_; }
    const std::optional<GroupDrag> &groupDrag() const { return groupDrag_; }

    // Copy, paste and duplicate (ClipboardItems.cpp).
    std::optional<ClipboardSelection> clipboardSelection() const;
    std::optional<PDFiumClip> makeClip() const;
    bool copy() override;
    bool paste() override;
    bool duplicate() override;
    void placeClip(const PDFiumClip &clip, const std::shared_ptr<PdfPage> &page, const QString &actionName, double dx,
                   double dy);

    // The guarded rewrite (GuardedRewrite.cpp): the page object now at the page's index, or
    // nothing with the document, the history and the caches exactly as they were.
    std::shared_ptr<PdfPage> rewritePage(const std::shared_ptr<PdfPage> &page, const QString &actionName,
                                         const QList<Rect> &changeRects, const PageOperation &operation);
    std::vector<std::shared_ptr<PdfPage>> rewritePages(const std::vector<std::shared_ptr<PdfPage>> &pages,
                                                       const QString &actionName,
                                                       const QList<QList<Rect>> &changeRects,
                                                       const PagesOperation &operation);
    // The bounds of the page's other engine text: what a rewrite must leave intact.
    QList<Rect> otherTextRects(const std::shared_ptr<PdfPage> &page, const QList<Rect> &changeRects);
    // The undo and redo bodies of a rewrite.
    void restorePage(const std::shared_ptr<PdfDocument> &document, int index, const std::shared_ptr<PdfPage> &page);
    void restorePages(const QList<int> &indices, const std::shared_ptr<PdfDocument> &document,
                      const std::vector<std::shared_ptr<PdfPage>> &pages);
    // Refusal alerts; both beep first.
    void showRewriteFailure(const QString &title) const;
    static bool showUnsafeChangeAlert(const QString &title, const QString &buttonTitle,
                                      const std::optional<QString> &text = std::nullopt);
    // Why the last rewrite of a page holding inline pictures was refused: the engine would
    // drop them when it writes the page again.
    bool rewriteBlockedByInlineImages() const { return rewriteBlockedByInlineImages_; }
    // Tests: while set, the damage guard refuses every rewrite, as one that would damage other
    // text of the page.
    static void setGuardRefusesForTesting(bool refuses);
    // The explanation of the unsafe-change alert after the last refusal; none for the
    // standard one.
    std::optional<QString> unsafeChangeText() const;

    // State.
    const std::optional<Hover> &hover() const { return hover_; }
    void setHover(std::optional<Hover> hover) { hover_ = std::move(hover); }
    const std::optional<TextSelection> &selectedText() const { return selectedText_; }
    void setSelectedText(std::optional<TextSelection> selection) { selectedText_ = std::move(selection); }
    const std::optional<TextDrag> &textDrag() const { return textDrag_; }
    const std::optional<TextResize> &textResize() const { return textResize_; }
    void setTextResize(std::optional<TextResize> resize) { textResize_ = std::move(resize); }
    const std::optional<ShapeSelection> &selectedShape() const { return selectedShape_; }
    void setSelectedShape(std::optional<ShapeSelection> selection) { selectedShape_ = std::move(selection); }
    const std::optional<ShapeDrag> &shapeDrag() const { return shapeDrag_; }
    void setShapeDrag(std::optional<ShapeDrag> drag) { shapeDrag_ = std::move(drag); }
    const std::optional<Marquee> &marquee() const { return marquee_; }
    void setMarquee(std::optional<Marquee> marquee) { marquee_ = std::move(marquee); }
    const std::optional<EngineBytes> &pdfiumBytes() const { return pdfiumBytes_; }
    void setPdfiumBytes(std::optional<EngineBytes> bytes) { pdfiumBytes_ = std::move(bytes); }
    bool rewriteBlockedByGuard() const { return rewriteBlockedByGuard_; }
    bool isEditing() const { return editor_ != nullptr; }
    // Registrations of the page view's scale, visible-pages and page notices.
    int observerCount() const { return int(observers_.size()); }
    QObject *observedClipView() const { return observedClipView_; }

private:
    void viewportChanged();
    // Writes the workspace's page shape and element selection back to none, each on a
    // later main-queue turn.
    void publishNoPageSelection();
    void publishGroupCount();
    void publishSelectedElement(const std::optional<QUuid> &id);
    void publishEditTextPopoverOpen(bool open);
    // How an edit session ends.
    enum class Ending { discard, deleteBox, written, cover };
    // Tries to end the open session as the user asked; nothing when the editor stays open
    // (the words can't be written or held, and the user is asked on the next turn).
    std::optional<Ending> commitOpenEdit();
    // Closes the editor and does what the ending says with its words.
    void closeSession(Ending ending);
    // On the next turn: tells the user why the words can't be written and, where a box can
    // hold them without hiding anything else, offers it; the editor stays open otherwise.
    void askAboutUnwrittenWords(const QString &why, bool coverable);
    // Records a named step when the canvas shows a tab; the change stands either way.
    void registerStep(const QString &actionName, std::function<void()> undo, std::function<void()> redo);
    // The document's bytes for the engine: those of the last rewrite while nothing else
    // changed the document since, else serialised afresh.
    std::optional<QByteArray> engineBytes() const;
    // Renders of the damage guard for one page: false when other text would be damaged;
    // `notice` set when the page changed visibly beyond the edited area.
    bool passesDamageGuard(const std::shared_ptr<PdfPage> &oldPage, const std::shared_ptr<PdfPage> &newPage,
                           const QList<Rect> &changeRects, bool &notice);
    // Finds the block again on a rewritten page near `expected`; nothing beyond `limit`.
    std::optional<EditableComponent> findTextAgain(const std::shared_ptr<PdfPage> &page, const Rect &expected,
                                                   double limit);
    void selectTextAfterRewrite(const std::shared_ptr<PdfPage> &page, const Rect &expected, double limit);
    void publishPageShape(const std::optional<PDFiumShapeInfo> &shape);
    // After a one-page rewrite gave nothing: the damage alert when the guard refused it,
    // else the failure alert.
    void alertRefusedRewrite(const QString &unsafeTitle, const QString &failureTitle);
    // Rewrites the page without the picture object, under the undo name.
    std::shared_ptr<PdfPage> removePictureObject(const std::shared_ptr<PdfPage> &page, const PDFiumShapeInfo &shape,
                                                 const QString &actionName);
    // A failed shape change: the caches, selection and hover start over.
    void shapeChangeFailed(bool alerted);

    QPointer<MarkupPDFView> host_;
    EditableComponentStore store_;
    std::optional<Hover> hover_;
    bool swallowMouseUp_ = false;
    QPointer<QObject> observedClipView_;
    QMetaObject::Connection clipObserver_;
    std::vector<QMetaObject::Connection> observers_;
    bool rewriteBlockedByGuard_ = false;
    bool rewriteBlockedByInlineImages_ = false;
    // Set by commitEditedText where the words can't be written for a reason the user must
    // hear (the reason, in their words); cleared before each try.
    std::optional<QString> refusal_;
    // A question about the open session's words is waiting or shown: another ending that
    // isn't a discard leaves the editor open and asks nothing more.
    bool asking_ = false;
    bool swappingPages_ = false; // a rewrite is putting its pages in place
    std::optional<TextSelection> selectedText_;
    std::optional<TextDrag> textDrag_;
    std::optional<TextResize> textResize_;
    std::optional<EngineBytes> pdfiumBytes_;
    std::optional<ShapeSelection> selectedShape_;
    std::optional<ShapeDrag> shapeDrag_;
    std::optional<Marquee> marquee_;
    std::optional<GroupSelection> group_;
    std::optional<GroupDrag> groupDrag_;
    std::optional<PendingImage> pendingImage_;
    QPointer<QMenu> pictureMenu_;
    std::unique_ptr<ComponentTextEditor> editor_;
    std::optional<Session> session_;
};

} // namespace qmd
