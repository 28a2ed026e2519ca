// The menu a double-click on a picture opens: make it movable, replace it, remove it. A
// picture the engine sees as a page image object is changed in the page content through the
// guarded rewrite; any other picture stays in the content, hidden under a cover of the page
// colour, with a placed picture on top for the first two actions.

#include "editing/ComponentEditingController.h"

#include "canvas/DispatchMainAsync.h"
#include "canvas/ImageStampAnnotation.h"
#include "canvas/MarkupPDFView.h"
#include "engine/PageBitmap.h"
#include "platform/images/ImageDecoding.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "platform/ui/OpenPanel.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/PageIdentity.h"

#include <QFileInfo>
#include <QMenu>

#include <cmath>

namespace qmd {

namespace {

// A picture object belongs to a picture when their edges lie this close (edge distance).
constexpr double kPictureMatch = 3;
// Longer side of the page renderings: cutting out a picture, and the colour of a cover.
constexpr double kCutOutSide = 3600;
constexpr double kColorSide = 2000;

// The picture's size fitted into the bounds, centred, aspect kept.
Rect fittedRect(const QImage &picture, const Rect &bounds)
{
    // The lower limits here and in the next division keep an image without height or width from
    // dividing by zero.
    const double aspect = double(picture.width()) / std::max(1, picture.height());
    double width = bounds.width();
    double height = width / std::max(aspect, 0.0001);
    // The width is tried first and the height decides if that is too tall. In bounds of 100 × 100,
    // a 400 × 200 picture becomes 100 × 50, while a 200 × 400 one would be 200 high and is cut
    // back to 50 × 100.
    if (height > bounds.height()) {
        height = bounds.height();
        width = aspect * height;
    }
    return Rect(bounds.midX() - width / 2, bounds.midY() - height / 2, width, height);
}

// The placed picture over `bounds`, its variant rendered ahead of the first draw.
std::shared_ptr<ImageStampAnnotation> pictureStamp(const QImage &picture, const Rect &bounds)
{
    const Rect frame = fittedRect(picture, bounds);
    // A null picture gets the placeholder asset, so the stamp has an image either way.
    const std::shared_ptr<ImageAsset> asset =
        picture.isNull() ? ImageAsset::placeholder() : std::make_shared<ImageAsset>(picture);
    // Points per pixel: a frame 100 points wide showing an image 400 pixels wide gives 0.25.
    const double scaleX = frame.width() / std::max(1, asset->cgImage().width());
    const double scaleY = frame.height() / std::max(1, asset->cgImage().height());
    return ImageStampAnnotation::create(QUuid::createUuid(), asset, ImageEdits{}, scaleX, scaleY, frame);
}

} // namespace

// Opens the menu without waiting for a choice. The actions take no arguments, so the picture and
// its page are left in pendingImage_ for them to read later.
void ComponentEditingController::showPictureMenu(const EditableComponent &component,
                                                 const std::shared_ptr<PdfPage> &page, QPointF viewPoint)
{
    if (!host_)
        return;
    pendingImage_ = PendingImage{component, page};
    // The same lookup runs again inside the chosen action, so this result decides the label and
    // nothing else.
    const bool onPage = findPictureObject(component, page).has_value();
    // A menu left from an earlier double-click is closed first, since its entries would now act on
    // the new pendingImage_.
    if (pictureMenu_)
        pictureMenu_->close();
    auto *menu = new QMenu(host_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(onPage ? QStringLiteral("Move or Resize Picture") : QStringLiteral("Make Movable & Resizable"),
                    this, &ComponentEditingController::makeMovableAction);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Replace Image…"), this, &ComponentEditingController::replaceImageAction);
    menu->addAction(QStringLiteral("Remove Image"), this, [this] { removeImageAction(); });
    pictureMenu_ = menu;
    // Opened beside the pointer, so no item lies under it.
    menu->popup(host_->viewport()->mapToGlobal(viewPoint.toPoint() + QPoint(1, 1)));
}

// Links a component to the page object it shows by comparing bounds, as the two carry no common
// reference here. Without a match the callers fall back to covering the picture.
std::optional<PDFiumShapeInfo> ComponentEditingController::findPictureObject(const EditableComponent &component,
                                                                           const std::shared_ptr<PdfPage> &page)
{
    if (!page)
        return std::nullopt;
    QList<PDFiumShapeInfo> pictures;
    // The page may have been held since the menu opened, so the shapes are read from its live
    // counterpart.
    for (const PDFiumShapeInfo &shape : store_.shapes(livePage(page))) {
        if (shape.isImage)
            pictures.append(shape);
    }
    return nearestShape(pictures, component.bounds, kPictureMatch);
}

// A picture with a page object is simply selected, and can then be dragged like any other shape.
// Otherwise its pixels are cut out of a page rendering and laid over the original as a stamp.
void ComponentEditingController::makeMovableAction()
{
    if (!host_ || !pendingImage_)
        return;
    // Worked on as a copy, because the calls below could lead to pendingImage_ being set anew.
    const PendingImage pending = *pendingImage_;
    const std::shared_ptr<PdfPage> page = livePage(pending.page);
    if (const std::optional<PDFiumShapeInfo> object = findPictureObject(pending.component, page)) {
        selectShape(*object, page);
        return;
    }
    const std::shared_ptr<PageBitmap> bitmap = PageBitmap::make(*page, kCutOutSide);
    if (!bitmap || bitmap->image().isNull())
        return;
    const Rect &b = pending.component.bounds;
    const double scale = bitmap->scale();
    // Turns page points into pixels and flips the vertical axis, as image rows count down from the
    // top. With the box at 0, 0, scale 4 and a bitmap 3600 pixels high, bounds from x 100 to 200
    // and y 600 to 700 give left 400 and top 3600 − 2800 = 800.
    const double left = (b.minX() - bitmap->box().minX()) * scale;
    const double top = bitmap->height() - (b.maxY() - bitmap->box().minY()) * scale;
    // Rounded outward so partly covered pixels are kept. QRect counts its second corner as inside,
    // hence the − 1: the example above runs from 400, 800 to 799, 1199, which is 400 × 400 pixels.
    const QRect cut(QPoint(int(std::floor(left)), int(std::floor(top))),
                    QPoint(int(std::ceil(left + b.width() * scale)) - 1, int(std::ceil(top + b.height() * scale)) - 1));
    // A picture reaching past the rendered page is left as it is, since QImage::copy would fill
    // the part outside with blank pixels.
    if (cut.isEmpty() || !bitmap->image().rect().contains(cut))
        return;
    const QImage picture = bitmap->image().copy(cut);
    if (picture.isNull())
        return;
    placePictureStamp(pending.component, page, picture, true);
}

// Hides the component under a cover and, when a picture is given, puts a stamp on top. Without a
// picture it is the removal; makeMovable sets the name of the undo step and whether the select
// tool is taken up afterwards.
void ComponentEditingController::placePictureStamp(const EditableComponent &component,
                                                   const std::shared_ptr<PdfPage> &page,
                                                   const std::optional<QImage> &picture, bool makeMovable)
{
    if (!host_ || !host_->toolDelegate())
        return;
    MarkupPDFView &canvas = *host_;
    MarkupPDFViewDelegate &delegate = *canvas.toolDelegate();
    const std::shared_ptr<PdfPage> live = livePage(page);
    const Rect &bounds = component.bounds;
    // White stands in when the page cannot be rendered.
    QColor background = Qt::white;
    if (const std::shared_ptr<PageBitmap> bitmap = PageBitmap::make(*live, kColorSide))
        background = bitmap->backgroundColor(bounds);

    // Half a point larger on each side than the picture, so no rim of it shows around the cover.
    auto cover = std::make_shared<PdfAnnotation>(QStringLiteral("Square"), bounds.insetBy(-0.5, -0.5));
    cover->setInteriorColor(background);
    cover->setColor(background);
    cover->setBorder(PdfBorder{0, PdfBorderStyle::solid, {}});
    const std::shared_ptr<ImageStampAnnotation> stamp = picture ? pictureStamp(*picture, bounds) : nullptr;

    // The component is recorded as hidden by its id and by its key. Both sets must change
    // together, here and in the two closures.
    const QUuid id = component.id();
    const QString key = EditableComponentStore::componentKey(component, *live);
    // The closures stay in the history and may outlive the controller; the weak pointer turns them
    // into no-ops then.
    const QPointer<ComponentEditingController> weak(this);
    // Redo. It captures the cover and stamp objects themselves, so undo and redo move the same
    // annotations in and out instead of making new ones.
    const auto show = [weak, live, cover, stamp, id, key] {
        if (!weak)
            return;
        // The cover goes in before the stamp, because later annotations lie on top; the other way
        // round it would hide the new picture.
        PDFHistoryController::addAnnotation(live, cover);
        if (stamp)
            PDFHistoryController::addAnnotation(live, stamp);
        weak->store_.hidden.insert(id);
        weak->store_.hiddenKeys.insert(key);
        if (weak->host_)
            weak->host_->reloadPage(live);
        weak->refreshOverlay();
    };
    // Undo, taking back the steps of the redo closure, stamp first.
    const auto unshow = [weak, live, cover, stamp, id, key] {
        if (!weak)
            return;
        if (stamp)
            PDFHistoryController::removeAnnotation(live, stamp);
        PDFHistoryController::removeAnnotation(live, cover);
        weak->store_.hidden.remove(id);
        weak->store_.hiddenKeys.remove(key);
        if (weak->host_)
            weak->host_->reloadPage(live);
        weak->refreshOverlay();
    };
    // The first placement is done directly; the closures are for later undo and redo. A change to
    // what is added or hidden has to be made in all three places.
    live->addAnnotation(cover);
    if (stamp) {
        live->addAnnotation(stamp);
        canvas.addedAnnotations().insert(stamp);
    }
    store_.hidden.insert(id);
    store_.hiddenKeys.insert(key);
    // Without a tab the change still takes place, but no undo step is recorded.
    if (const std::shared_ptr<PDFTabDocument> tab = delegate.tab()) {
        const QString name = !picture ? QStringLiteral("Remove Image")
                             : makeMovable ? QStringLiteral("Make Image Movable")
                                           : QStringLiteral("Replace Image");
        tab->history().registerChange(name, unshow, show);
    }
    delegate.markDocumentEdited();
    canvas.reloadPage(live);
    if (makeMovable) {
        // Put off until the current event is done. The delegate may be gone by then, so it is held
        // weakly.
        dispatchMainAsync([weakDelegate = QPointer<MarkupPDFViewDelegate>(&delegate)] {
            if (weakDelegate)
                weakDelegate->resetToolToSelect();
        });
    }
    // The hover may still describe the component that has just been hidden.
    hover_.reset();
    refreshOverlay();
}

void ComponentEditingController::replaceImageAction()
{
    if (!host_ || !host_->toolDelegate() || !pendingImage_)
        return;
    // Copied before the file panel runs, as the member could change while the panel is open.
    const PendingImage pending = *pendingImage_;
    OpenPanelRequest request;
    request.allowedExtensions = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                 QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("heic")};
    request.allowsMultipleSelection = false;
    const QStringList chosen = OpenPanel::run(request, host_);
    if (chosen.isEmpty())
        return;
    // Decoded before anything on the page is touched, so an unreadable file leaves the document
    // unchanged.
    const ImageDecodeResult decoded = decodeImageFile(chosen.first());
    if (!decoded.ok()) {
        // A file that cannot be read is named, so the choice does not just vanish.
        const QString name = QFileInfo(chosen.first()).fileName();
        Alert::showMessage(QStringLiteral("“%1” can't be used as a picture").arg(name), decoded.message,
                           AlertStyle::warning, host_);
        return;
    }
    // Looked up after the panel has closed, so the work starts from the page as it is now.
    const std::shared_ptr<PdfPage> page = livePage(pending.page);
    const std::optional<PDFiumShapeInfo> object = findPictureObject(pending.component, page);
    // Without a page object to remove, the new picture goes on top of a cover instead.
    if (!object) {
        placePictureStamp(pending.component, page, decoded.image, false);
        return;
    }
    // The old picture goes first. If that fails, the message is shown and the new one is not
    // placed, so the two do not end up on top of each other.
    const std::shared_ptr<PdfPage> rewritten = removePictureObject(page, *object, QStringLiteral("Replace Picture"));
    if (!rewritten) {
        showItemsFailure(QStringLiteral("replaced"));
        return;
    }
    // The new picture is a step of its own: the history would otherwise fold both
    // registrations of this one event into a single step.
    if (const std::shared_ptr<PDFTabDocument> tab = host_->toolDelegate()->tab()) {
        UndoManager &undo = tab->history().undoManager();
        // Just the outermost group is closed here; deeper nesting is left to whoever opened it.
        if (undo.groupingLevel() == 1)
            undo.endUndoGrouping();
    }
    // The new picture goes on the page that came out of the rewrite, fitted into the old picture's
    // bounds with its own aspect, so it may leave part of them empty.
    placeReplacementPicture(decoded.image, rewritten, pending.component.bounds);
}

// Adds a stamp without a cover, since the old picture has already left the page content by now.
void ComponentEditingController::placeReplacementPicture(const QImage &picture, const std::shared_ptr<PdfPage> &page,
                                                         const Rect &rect)
{
    if (!host_ || !host_->toolDelegate())
        return;
    MarkupPDFView &canvas = *host_;
    MarkupPDFViewDelegate &delegate = *canvas.toolDelegate();
    const std::shared_ptr<PdfPage> live = livePage(page);
    const std::shared_ptr<ImageStampAnnotation> stamp = pictureStamp(picture, rect);
    live->addAnnotation(stamp);
    canvas.addedAnnotations().insert(stamp);
    if (const std::shared_ptr<PDFTabDocument> tab = delegate.tab()) {
        // These closures need no controller: they own the page and the stamp, and merely skip the
        // reload when the canvas is gone.
        const QPointer<MarkupPDFView> weakCanvas(&canvas);
        tab->history().registerChange(
            QStringLiteral("Place Replacement Picture"),
            [live, stamp, weakCanvas] {
                PDFHistoryController::removeAnnotation(live, stamp);
                if (weakCanvas)
                    weakCanvas->reloadPage(live);
            },
            [live, stamp, weakCanvas] {
                PDFHistoryController::addAnnotation(live, stamp);
                if (weakCanvas)
                    weakCanvas->reloadPage(live);
            });
    }
    delegate.markDocumentEdited();
    canvas.reloadPage(live);
    refreshOverlay();
}

// The result tells the caller how far the removal went: the object has left the page content, it
// is just covered, or nothing was removed.
ComponentEditingController::PictureRemoval ComponentEditingController::removeImageAction()
{
    if (!host_ || !host_->toolDelegate() || !pendingImage_)
        return PictureRemoval::notDone;
    const PendingImage pending = *pendingImage_;
    const std::shared_ptr<PdfPage> page = livePage(pending.page);
    const std::optional<PDFiumShapeInfo> object = findPictureObject(pending.component, page);
    if (!object) {
        // The engine cannot reach it: it stays in the page content under a cover.
        placePictureStamp(pending.component, page, std::nullopt, false);
        // The picture's data is still in the page content in this case, which is why it is
        // reported apart from removed.
        return PictureRemoval::coveredOnly;
    }
    if (!removePictureObject(page, *object, QStringLiteral("Remove Picture"))) {
        showItemsFailure(QStringLiteral("removed"));
        return PictureRemoval::notDone;
    }
    return PictureRemoval::removed;
}

// Returns the rewritten page, or null when the rewrite failed; both callers test for null before
// going on.
std::shared_ptr<PdfPage> ComponentEditingController::removePictureObject(const std::shared_ptr<PdfPage> &page,
                                                                       const PDFiumShapeInfo &shape,
                                                                       const QString &actionName)
{
    // The region handed to the rewrite reaches 3 points past the picture on each side. The shape
    // is captured by value, so the change does not depend on the caller's object.
    return rewritePage(page, actionName, {shape.bounds.insetBy(-3, -3)}, [shape](const QByteArray &bytes, int index) {
        return changeShapeInBytes(bytes, index, shape, ShapeChange::remove());
    });
}

// The verb completes the sentence, so it has to be a participle: "removed" gives "These items
// couldn't be removed".
void ComponentEditingController::showItemsFailure(const QString &verb)
{
    refreshOverlay();
    showRewriteFailure(QStringLiteral("These items couldn't be ") + verb);
}

} // namespace qmd
