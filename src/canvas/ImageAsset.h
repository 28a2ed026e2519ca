#pragma once
// One decoded source picture, shared by every picture stamp that shows it, with a small
// cache of the variants rendered from it through edits at a scale. The source never
// changes after construction; `rendered` may be called from any thread (pages are drawn
// on background threads too), the cache being guarded by the asset's lock.

#include "platform/geometry/Geometry.h"
#include "workspace/ImageEdits.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <QHash>

namespace qmd {

class ImageAsset {
public:
    struct Rendered {
        QImage image;
        // What the picture takes when stored: the JPEG length when re-encoded, else 2 bytes a
        // pixel.
        qint64 bytes = 0;
        // The JPEG encoding `image` was decoded from; empty when it kept its pixels.
        QByteArray jpegData;
    };

    // Sources longer than this on a side are reduced at construction.
    static constexpr int maxSourceSide = 4096;
    // Variants are never larger than this on a side.
    static constexpr int maxVariantSide = 8192;
    // Variants kept per asset; the oldest added goes first.
    static constexpr int cacheCapacity = 6;

    explicit ImageAsset(const QImage &image);
    ImageAsset(const ImageAsset &) = delete;
    ImageAsset &operator=(const ImageAsset &) = delete;

    // The first picture of the file with its stored orientation applied; null when the file
    // cannot be read as a picture, with the reason for the user in `failure` when given.
    static std::shared_ptr<ImageAsset> fromFile(const QString &path, QString *failure = nullptr);
    // One shared asset of a single transparent pixel.
    static std::shared_ptr<ImageAsset> placeholder();

    // The variant for these edits at these scales (points per source pixel), from the cache or
    // rendered now. None when it cannot be made.
    std::optional<Rendered> rendered(const ImageEdits &edits, double scaleX, double scaleY) const;
    // The page rectangle size that holds the picture with these edits at these scales.
    Size rotatedFrameSize(const ImageEdits &edits, double scaleX, double scaleY) const;

    const QImage &cgImage() const { return cgImage_; }
    bool hasTransparency() const { return hasTransparency_; }

private:
    std::optional<Rendered> render(const ImageEdits &edits, double scaleX, double scaleY) const;

    const QImage cgImage_;
    const bool hasTransparency_;
    mutable std::mutex lock_;
    mutable QHash<QString, Rendered> cache_;
    mutable std::deque<QString> order_;
};

} // namespace qmd
