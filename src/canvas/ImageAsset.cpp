/*
 * Turns one source picture into drawable variants. The constructor reduces the source and probes
 * it once for transparency; rendered then answers from the cache or calls render, which crops,
 * resamples where needed and sends opaque results through JPEG when the quality asks for it. Cache
 * and key queue change together under the lock, while the two source members are constant and need
 * none. rotatedFrameSize uses the same crop rounding as render.
 */
#include "canvas/ImageAsset.h"

#include "platform/images/ImageDecoding.h"

#include <QBuffer>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qmd {

namespace {

double roundHalfAway(double value)
{
    return std::round(value); // std::round takes halves away from zero
}

QImage downscaled(const QImage &image)
{
    const int longer = std::max(image.width(), image.height());
    if (longer <= ImageAsset::maxSourceSide)
        return image;
    // The longer side lands on the limit and the other follows: 8192 by 100 becomes 4096 by 50.
    // The floor of 1 keeps a very thin picture from vanishing.
    const double k = double(ImageAsset::maxSourceSide) / double(longer);
    const QSize size(std::max(1, int(k * image.width())), std::max(1, int(k * image.height())));
    QImage scaled = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.isNull() ? image : scaled;
}

// Visible transparency: some pixel of a 64 × 64 reduction is less than nearly opaque.
bool probeTransparency(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return false;
    // If the probe cannot be allocated the answer is true, so the picture keeps its alpha and is
    // not sent through JPEG.
    QImage probe(64, 64, QImage::Format_RGBA8888_Premultiplied);
    if (probe.isNull())
        return true;
    probe.fill(Qt::transparent);
    {
        QPainter painter(&probe);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, 64, 64), image);
    }
    for (int y = 0; y < 64; ++y) {
        const uchar *row = probe.constScanLine(y);
        for (int x = 0; x < 64; ++x)
            if (row[x * 4 + 3] <= 249)
                return true;
    }
    return false;
}

struct ClampedCrop {
    double l, t, r, b;
};

ClampedCrop clampedCrop(const ImageEdits &edits)
{
    // NaN is caught first because std::clamp would hand it through. Each side is limited on its
    // own, so two opposite sides may still add up to more than 1.
    auto clamp = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 0.95); };
    return {clamp(edits.cropLeft), clamp(edits.cropTop), clamp(edits.cropRight), clamp(edits.cropBottom)};
}

double croppedWidth(const ClampedCrop &c, int width)
{
    // Opposite crops of 0.6 each would give a negative width; the floor makes it 1 pixel.
    return std::max(roundHalfAway((1 - c.l - c.r) * width), 1.0);
}

double croppedHeight(const ClampedCrop &c, int height)
{
    return std::max(roundHalfAway((1 - c.t - c.b) * height), 1.0);
}

} // namespace

// cgImage_ is declared before hasTransparency_ and so is initialised first; the probe reads the
// reduced picture and depends on that order.
ImageAsset::ImageAsset(const QImage &image)
    : cgImage_(downscaled(image)), hasTransparency_(probeTransparency(cgImage_))
{
}

std::shared_ptr<ImageAsset> ImageAsset::fromFile(const QString &path, QString *failure)
{
    const ImageDecodeResult decoded = decodeImageFile(path, maxSourceSide);
    if (!decoded.ok()) {
        if (failure)
            *failure = decoded.message;
        return nullptr;
    }
    return std::make_shared<ImageAsset>(decoded.image);
}

std::shared_ptr<ImageAsset> ImageAsset::placeholder()
{
    static const std::shared_ptr<ImageAsset> shared = [] {
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        pixel.fill(Qt::transparent);
        return std::make_shared<ImageAsset>(pixel);
    }();
    return shared;
}

std::optional<ImageAsset::Rendered> ImageAsset::rendered(const ImageEdits &edits, double scaleX, double scaleY) const
{
    const QString key = edits.variantCacheKey(scaleX, scaleY);
    // The lock is held through the rendering, so a second thread asking for the same variant waits
    // and then finds it in the cache.
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = cache_.constFind(key);
    if (found != cache_.constEnd())
        return *found;
    std::optional<Rendered> variant = render(edits, scaleX, scaleY);
    if (!variant)
        return std::nullopt;
    // Only a miss gets here, so the key is not yet in order_ and the two containers stay in step.
    // With six kept, the seventh evicts the one added first; a hit does not renew an entry's
    // place.
    cache_.insert(key, *variant);
    if (order_.size() >= size_t(cacheCapacity)) {
        cache_.remove(order_.front());
        order_.pop_front();
    }
    order_.push_back(key);
    return variant;
}

Size ImageAsset::rotatedFrameSize(const ImageEdits &edits, double scaleX, double scaleY) const
{
    const ClampedCrop crop = clampedCrop(edits);
    const double w = scaleX * croppedWidth(crop, cgImage_.width());
    const double h = scaleY * croppedHeight(crop, cgImage_.height());
    // The frame is the bounding box of the turned picture: 100 by 50 points turned by 90 degrees
    // needs 50 by 100.
    const double theta = edits.normalizedRotation() * std::numbers::pi / 180.0;
    return Size{std::abs(w * std::cos(theta)) + std::abs(h * std::sin(theta)),
                std::abs(w * std::sin(theta)) + std::abs(h * std::cos(theta))};
}

std::optional<ImageAsset::Rendered> ImageAsset::render(const ImageEdits &edits, double scaleX, double scaleY) const
{
    if (!std::isfinite(scaleX) || !std::isfinite(scaleY) || scaleX <= 0 || scaleY <= 0 || cgImage_.isNull())
        return std::nullopt;
    const int W = cgImage_.width();
    const int H = cgImage_.height();

    // The crop, in the source's pixel grid with the origin at the top left.
    const ClampedCrop c = clampedCrop(edits);
    // Start and width are rounded separately and can overshoot: with W = 3 and a left crop of 0.5
    // both round to 2, and the intersection trims the width to 1.
    const QRect wanted(int(roundHalfAway(c.l * W)), int(roundHalfAway(c.t * H)), int(croppedWidth(c, W)), int(croppedHeight(c, H)));
    const QRect crop = wanted.intersected(QRect(0, 0, W, H));
    if (crop.isEmpty() || crop.width() < 1 || crop.height() < 1)
        return std::nullopt;
    const QImage cropped = cgImage_.copy(crop);
    if (cropped.isNull())
        return std::nullopt;
    const int cw0 = cropped.width();
    const int ch0 = cropped.height();

    const double cw = cw0 * scaleX;
    const double ch = ch0 * scaleY;
    const double rotation = edits.normalizedRotation();
    const double theta = rotation * std::numbers::pi / 180.0;
    // Pixels per point that keep the source's detail on its denser axis: scales of 0.5 and 1 give
    // 2. The quality may lower this, never raise it.
    double density = 1.0 / std::max(0.0001, std::min(scaleX, scaleY));
    if (const std::optional<double> limit = maxPixelsPerPoint(edits.quality))
        density = std::min(density, *limit);

    double wo = std::max(1.0, roundHalfAway((std::abs(ch * std::sin(theta)) + std::abs(cw * std::cos(theta))) * density));
    double ho = std::max(1.0, roundHalfAway((std::abs(cw * std::sin(theta)) + std::abs(ch * std::cos(theta))) * density));
    if (!std::isfinite(wo) || !std::isfinite(ho))
        return std::nullopt;
    const double larger = std::max(wo, ho);
    if (larger > maxVariantSide) {
        const double k = maxVariantSide / larger;
        wo = std::max(1.0, std::trunc(wo * k));
        ho = std::max(1.0, std::trunc(ho * k));
    }
    const int Wo = int(wo);
    const int Ho = int(ho);

    // A turn that is not a quarter turn leaves empty corners, which need alpha.
    const bool alpha = hasTransparency_ || !edits.isQuarterTurn();
    const bool redraw = std::abs(rotation) > 0.01 || edits.flipH || edits.flipV || Wo < cw0;
    QImage image = cropped;
    if (redraw) {
        image = QImage(Wo, Ho, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (image.isNull())
            return std::nullopt;
        image.fill(alpha ? QColor(Qt::transparent) : QColor(Qt::white));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        // Qt applies the last transform first: the picture, centred on the origin, is flipped
        // along its own axes, then turned, then moved to the middle of the image.
        painter.translate(Wo / 2.0, Ho / 2.0);
        // Qt's y axis points down, so a positive turn here is already clockwise as seen.
        painter.rotate(rotation);
        painter.scale(edits.flipH ? -1 : 1, edits.flipV ? -1 : 1);
        painter.drawImage(QRectF(-cw * density / 2, -ch * density / 2, cw * density, ch * density), cropped);
    }

    Rendered out;
    const qint64 pixels = qint64(image.width()) * image.height();
    const std::optional<double> jpegQuality = jpegCompressionQuality(edits.quality);
    if (alpha || !jpegQuality) {
        out.image = image;
        out.bytes = 2 * pixels;
        return out;
    }
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", int(std::lround(*jpegQuality * 100))))
            jpeg.clear();
    }
    // Decoding the JPEG again makes the displayed picture show the same losses as the data kept in
    // jpegData.
    QImage decoded = jpeg.isEmpty() ? QImage() : QImage::fromData(jpeg, "JPEG");
    if (decoded.isNull()) {
        // A failed round trip keeps the pixels as rendered.
        out.image = image;
        out.bytes = 2 * pixels;
        return out;
    }
    out.image = decoded;
    out.bytes = jpeg.size();
    out.jpegData = jpeg;
    return out;
}

} // namespace qmd
