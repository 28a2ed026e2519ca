// Pictures on the canvas: added from a picture file (or by another part of the window) in the
// middle of what the user sees, and edited live while the inspector's opacity and rotation
// sliders are dragged. During a live edit the picture is off its page and the overlay draws
// it with the edits in progress; releasing the slider records one replacement, and any other
// end puts the picture back as it was.
#include "canvas/MarkupPDFView.h"

#include "canvas/ImageAsset.h"
#include "canvas/ImageStampAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/OpenPanel.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PageIdentity.h"
#include "workspace/ShowAlert.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// Degrees brought into (-180, 180], as the edits store them.
double wrappedRotation(double degrees)
{
    ImageEdits edits;
    edits.rotation = degrees;
    return edits.normalizedRotation();
}

double clampedOpacity(double value)
{
    return std::min(1.0, std::max(0.05, value));
}

} // namespace

const QStringList &MarkupPDFView::pictureFileTypes()
{
    static const QStringList types{QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                   QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("heic"),
                                   QStringLiteral("heif"), QStringLiteral("gif"),  QStringLiteral("bmp"),
                                   QStringLiteral("webp")};
    return types;
}

std::optional<std::pair<std::shared_ptr<PdfPage>, Point>> MarkupPDFView::visibleCenterOnPage() const
{
    const std::shared_ptr<PdfDocument> doc = document();
    if (!doc)
        return std::nullopt;
    const QPointF centre = QRectF(QPointF(0, 0), QSizeF(viewport()->size())).center();
    std::shared_ptr<PdfPage> page = pageForPoint(centre, true);
    if (!page)
        page = doc->page(0);
    if (!page)
        return std::nullopt;
    return std::pair{page, convertPointToPage(centre, *page)};
}

void MarkupPDFView::addImageFromFile()
{
    OpenPanelRequest request;
    request.allowedExtensions = pictureFileTypes();
    request.allowsMultipleSelection = false;
    const QStringList chosen = OpenPanel::run(request, this);
    if (chosen.isEmpty())
        return;
    // A file that does not decode is named with the reason, so the choice does not just vanish.
    QString failure;
    const std::shared_ptr<ImageAsset> asset = ImageAsset::fromFile(chosen.first(), &failure);
    if (!asset) {
        showAlert(QStringLiteral("“%1” Can’t Be Added").arg(QFileInfo(chosen.first()).fileName()), failure);
        return;
    }
    placeImageAtVisibleCenter(asset, QStringLiteral("Add Image"), 220);
}

void MarkupPDFView::placeImageAtVisibleCenter(const std::shared_ptr<ImageAsset> &asset, const QString &actionName,
                                              double widthLimit)
{
    if (const auto target = visibleCenterOnPage())
        placeStamp(asset, actionName, target->first, widthLimit, target->second);
}

bool MarkupPDFView::beginLiveImageEdit()
{
    if (liveImage_ || !selectedAnnotation_ || !selectedAnnotationPage_)
        return false;
    const auto picture = std::dynamic_pointer_cast<ImageStampAnnotation>(selectedAnnotation_);
    const std::shared_ptr<PdfPage> page = picture ? livePage(selectedAnnotationPage_) : nullptr;
    if (!page || page->rotation() != 0)
        return false;
    liveImage_ = LiveImageSession{picture, selectedAnnotationPage_, picture->edits(), picture->bounds()};
    page->removeAnnotation(picture);
    reloadPage(page);
    refreshLiveImagePreview();
    return true;
}

void MarkupPDFView::updateLiveImageOpacity(double value)
{
    if (liveImage_)
        showLiveImageEdits(clampedOpacity(value), liveImage_->edits.rotation);
}

void MarkupPDFView::updateLiveImageRotation(double degrees)
{
    if (liveImage_)
        showLiveImageEdits(clampedOpacity(liveImage_->edits.opacity), degrees);
}

void MarkupPDFView::showLiveImageEdits(double opacity, double rotation)
{
    ImageEdits edits = liveImage_->edits;
    edits.opacity = opacity;
    edits.rotation = wrappedRotation(rotation);
    const ImageStampAnnotation &picture = *liveImage_->image;
    const Size size = picture.asset()->rotatedFrameSize(edits, picture.scaleX(), picture.scaleY());
    const Point centre = picture.bounds().center();
    liveImage_->edits = edits;
    liveImage_->rect = Rect(centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height);
    refreshLiveImagePreview();
    overlay_->extraHandles.clear();
    showLiveImageOutline();
}

void MarkupPDFView::showLiveImageOutline()
{
    if (const std::shared_ptr<PdfPage> page = liveImage_ ? livePage(liveImage_->page) : nullptr) {
        overlay_->selectionPreview =
            DrawingOverlayView::SelectionPreview{convertRectFromPage(liveImage_->rect, *page).adjusted(-3, -3, 3, 3)};
    }
    overlay_->update();
}

void MarkupPDFView::refreshLiveImagePreview()
{
    if (!liveImage_)
        return;
    const ImageStampAnnotation &picture = *liveImage_->image;
    const std::optional<ImageAsset::Rendered> rendered =
        picture.asset()->rendered(liveImage_->edits, picture.scaleX(), picture.scaleY());
    const std::shared_ptr<PdfPage> page = livePage(liveImage_->page);
    // Without a new picture the overlay keeps the last one it drew.
    if (!rendered || rendered->image.isNull() || !page)
        return;
    overlay_->livePreview = DrawingOverlayView::LiveImagePreview{
        rendered->image, convertRectFromPage(liveImage_->rect, *page), liveImage_->edits.opacity};
    overlay_->update();
}

std::optional<MarkupPDFView::LiveImageSession> MarkupPDFView::putLiveImageBack()
{
    std::optional<LiveImageSession> session = std::move(liveImage_);
    liveImage_.reset();
    if (session) {
        overlay_->livePreview.reset();
        PDFHistoryController::addAnnotation(session->page, session->image);
    }
    return session;
}

void MarkupPDFView::commitLiveImageEdit(const QString &actionName)
{
    const std::optional<LiveImageSession> session = putLiveImageBack();
    if (!session)
        return;
    if (session->edits == session->image->edits()) {
        reloadPage(session->page);
        refreshSelectionOverlay();
        return;
    }
    replaceAnnotationWithUndo(session->image, session->image->withEdits(session->edits), actionName);
}

void MarkupPDFView::commitLiveImageEditInProgress()
{
    if (!liveImage_)
        return;
    const bool opacityChanged = liveImage_->edits.opacity != liveImage_->image->edits().opacity;
    commitLiveImageEdit(opacityChanged ? QStringLiteral("Image Opacity") : QStringLiteral("Rotate Image"));
}

void MarkupPDFView::endLiveImageEdit(bool reload)
{
    // The live edits are dropped; the picture goes back as it was.
    const std::optional<LiveImageSession> session = putLiveImageBack();
    if (!session)
        return;
    if (reload)
        reloadPage(session->page);
    overlay_->update();
}

} // namespace qmd
