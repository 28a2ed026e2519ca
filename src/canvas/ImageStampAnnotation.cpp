/*
 * Builds immutable picture stamps on a page and derives changed copies of them. Construction asks
 * the asset for a variant rendered with the edits and scales, then packs it with the opacity and
 * the file's own appearance into the custom appearance. The copy methods all go through create
 * with the same shared asset, so only placement, scales, edits or id differ between copies.
 */
#include "canvas/ImageStampAnnotation.h"

#include "platform/dispatch/MainThreadDeleter.h"

#include <algorithm>

namespace qmd {

ImageStampAnnotation::ImageStampAnnotation(const QUuid &id, std::shared_ptr<ImageAsset> asset, const ImageEdits &edits,
                                           double scaleX, double scaleY, const Rect &bounds,
                                           std::shared_ptr<const PdfFileAppearance> filePicture)
    : PdfAnnotation(PdfAnnotationKind::stamp, bounds),
      id_(id),
      asset_(asset ? std::move(asset) : ImageAsset::placeholder()),
      edits_(edits),
      scaleX_(scaleX),
      scaleY_(scaleY),
      filePicture_(std::move(filePicture))
{
    // Without a variant the appearance stays empty: nothing is drawn, no border, no name.
    auto appearance = std::make_shared<PdfCustomAppearance>();
    // Reads asset_, which is never null here: the parameter has been moved from, and a null one
    // became the placeholder.
    if (const std::optional<ImageAsset::Rendered> variant = asset_->rendered(edits_, scaleX_, scaleY_)) {
        appearance->image = variant->image;
        appearance->jpegData = variant->jpegData;
    }
    appearance->opacity = edits_.opacity;
    appearance->fileAppearance = filePicture_;
    setCustomAppearance(std::move(appearance));
}

std::shared_ptr<ImageStampAnnotation> ImageStampAnnotation::create(const QUuid &id, std::shared_ptr<ImageAsset> asset,
                                                                   const ImageEdits &edits, double scaleX, double scaleY,
                                                                   const Rect &bounds,
                                                                   std::shared_ptr<const PdfFileAppearance> filePicture)
{
    // The constructor is private and the deleter is custom, neither of which std::make_shared can
    // handle.
    return std::shared_ptr<ImageStampAnnotation>(
        new ImageStampAnnotation(id, std::move(asset), edits, scaleX, scaleY, bounds, std::move(filePicture)),
        MainThreadDeleter<ImageStampAnnotation>{});
}

// A copy that lost the file's picture cannot regain it: setting the edits back later compares them
// with the changed ones and again gives null.
std::shared_ptr<const PdfFileAppearance> ImageStampAnnotation::filePictureFor(const ImageEdits &edits) const
{
    return edits == edits_ ? filePicture_ : nullptr;
}

std::shared_ptr<ImageStampAnnotation> ImageStampAnnotation::withEdits(const ImageEdits &edits) const
{
    const Size size = asset_->rotatedFrameSize(edits, scaleX_, scaleY_);
    // Centring example: an old frame at (50, 50) of 100 by 40 has its middle at (100, 70), so a
    // new size of 40 by 100 starts at (80, 20).
    const Rect old = bounds().standardized();
    const Rect frame(old.midX() - size.width / 2, old.midY() - size.height / 2, size.width, size.height);
    return create(id_, asset_, edits, scaleX_, scaleY_, frame, filePictureFor(edits));
}

std::shared_ptr<ImageStampAnnotation> ImageStampAnnotation::withFrame(const Rect &frame) const
{
    const Rect old = bounds().standardized();
    const Rect next = frame.standardized();
    // A stamp 100 wide at scale 0.5 put in a frame 150 wide gets 0.75. The floor of 1 keeps an
    // empty old frame from dividing by zero.
    const double sx = scaleX_ * (next.width() / std::max(1.0, old.width()));
    const double sy = scaleY_ * (next.height() / std::max(1.0, old.height()));
    return create(id_, asset_, edits_, sx, sy, next, filePicture_);
}

std::shared_ptr<ImageStampAnnotation> ImageStampAnnotation::withEditsAndFrame(const ImageEdits &edits, const Rect &frame) const
{
    return create(id_, asset_, edits, scaleX_, scaleY_, frame, filePictureFor(edits));
}

std::shared_ptr<ImageStampAnnotation> ImageStampAnnotation::duplicate(double dx, double dy) const
{
    return create(QUuid::createUuid(), asset_, edits_, scaleX_, scaleY_, bounds().offsetBy(dx, dy), filePicture_);
}

} // namespace qmd
