#pragma once
// A picture placed on a page: a "Stamp" annotation that shows a shared source picture
// through non-destructive edits. It never changes after construction; every edit makes a
// new annotation (the copies below) that the caller swaps in as one undo step. Its
// appearance is the rendered variant drawn into its bounds at the edits' opacity, so the
// view, printing and every other reader of a saved file show the same picture.

#include "canvas/ImageAsset.h"
#include "platform/pdf/PdfAnnotation.h"
#include "workspace/ImageEdits.h"

#include <QUuid>

#include <memory>

namespace qmd {

class ImageStampAnnotation : public PdfAnnotation {
public:
    // The only way to make one. The result is released on the main thread whoever drops it
    // last. The variant is rendered at once so the first drawing finds it cached.
    // `filePicture`: the file's own appearance the picture was made from; it is what gets
    // written to the file until the picture itself is edited, so moving or resizing a
    // file's stamp never re-encodes its pixels.
    static std::shared_ptr<ImageStampAnnotation> create(const QUuid &id, std::shared_ptr<ImageAsset> asset,
                                                        const ImageEdits &edits, double scaleX, double scaleY,
                                                        const Rect &bounds,
                                                        std::shared_ptr<const PdfFileAppearance> filePicture = nullptr);

    const QUuid &id() const { return id_; }
    const std::shared_ptr<ImageAsset> &asset() const { return asset_; }
    const ImageEdits &edits() const { return edits_; }
    // Points per source pixel of the cropped, unrotated picture.
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    // The file's own appearance written in place of the rendered variant; null once edited.
    const std::shared_ptr<const PdfFileAppearance> &filePicture() const { return filePicture_; }

    // Same picture and scales with new edits, in a frame of the new size centred where the old
    // one was.
    std::shared_ptr<ImageStampAnnotation> withEdits(const ImageEdits &edits) const;
    // Same picture and edits in a new frame; the scales follow the change of size.
    std::shared_ptr<ImageStampAnnotation> withFrame(const Rect &frame) const;
    // Same picture and scales with new edits and frame (a crop).
    std::shared_ptr<ImageStampAnnotation> withEditsAndFrame(const ImageEdits &edits, const Rect &frame) const;
    // Another placed picture (new id) moved by the offset.
    std::shared_ptr<ImageStampAnnotation> duplicate(double dx, double dy) const;

private:
    ImageStampAnnotation(const QUuid &id, std::shared_ptr<ImageAsset> asset, const ImageEdits &edits, double scaleX,
                         double scaleY, const Rect &bounds, std::shared_ptr<const PdfFileAppearance> filePicture);
    // The file's picture carried over to a copy with these edits: only while they are unchanged.
    std::shared_ptr<const PdfFileAppearance> filePictureFor(const ImageEdits &edits) const;

    const QUuid id_;
    const std::shared_ptr<ImageAsset> asset_;
    const ImageEdits edits_;
    const double scaleX_;
    const double scaleY_;
    const std::shared_ptr<const PdfFileAppearance> filePicture_;
};

} // namespace qmd
