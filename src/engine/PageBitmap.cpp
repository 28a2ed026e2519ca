/*
 * Turns the crop box of a PDF page into a bitmap and answers colour questions about it in page
 * coordinates. Rendering ends in the same factory that wraps a ready image, so every bitmap holds
 * premultiplied RGBA with its bottom row at the lower edge of the box. One pixel lookup does the
 * mapping and undoes the premultiplication; both colour estimates are built on it. The paper
 * colour comes from samples around a rectangle, and the ink colour from the samples inside it that
 * differ most from a given paper colour.
 */
#include "engine/PageBitmap.h"

#include "platform/dispatch/MainThreadDeleter.h"
#include "platform/pdf/PdfPage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qmd {

namespace {

constexpr double kMaxScale = 3;

bool isFinite(const Rect &r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width)
        && std::isfinite(r.size.height);
}

// The element at count / 2 of the sorted values: the upper middle for an even count.
double median(std::vector<double> values)
{
    // Sorts its own copy. The list must not be empty, or the index below runs past the end;
    // backgroundColor returns before calling with no samples.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

// The size is read from image_, since the parameter has been moved from by then; image_ must
// therefore stay declared before width_ and height_ in the class.
PageBitmap::PageBitmap(QImage image, const Rect &box, double scale)
    : image_(std::move(image)), width_(image_.width()), height_(image_.height()), scale_(scale), box_(box)
{
}

std::shared_ptr<PageBitmap> PageBitmap::fromImage(const QImage &image, const Rect &box, double scale)
{
    // Written as !(scale > 0) so that NaN is refused too.
    if (image.isNull() || !(scale > 0) || !std::isfinite(scale))
        return nullptr;
    // pixel() reads four bytes per pixel in the order red, green, blue, alpha and depends on this
    // format.
    QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixels.isNull())
        return nullptr;
    return std::shared_ptr<PageBitmap>(new PageBitmap(std::move(pixels), box, scale),
                                       MainThreadDeleter<PageBitmap>{});
}

std::shared_ptr<PageBitmap> PageBitmap::make(const PdfPage &page, double maxSide)
{
    const Rect box = page.bounds(PdfDisplayBox::Crop);
    if (box.isNull() || !isFinite(box) || !(box.width() > 1) || !(box.height() > 1))
        return nullptr;
    // The longer side is fitted to maxSide: 612 × 792 with maxSide 1584 gives scale 2. A small
    // page stops at kMaxScale.
    const double scale = std::min(maxSide / std::max(box.width(), box.height()), kMaxScale);
    if (!(scale > 0) || !std::isfinite(scale))
        return nullptr;
    const double columns = std::max(1.0, std::ceil(box.width() * scale));
    const double rows = std::max(1.0, std::ceil(box.height() * scale));
    // Compared as doubles, before the casts to int below.
    if (columns > kPdfMaxRenderSide || rows > kPdfMaxRenderSide)
        return nullptr;

    // The page as stored (no rotation applied), so that pixel rows map straight to page y.
    PdfRenderOptions options = PdfRenderOptions::atScale(scale);
    options.applyRotation = false;
    options.withAnnotations = true;
    const QImage rendered = page.render(options);
    if (rendered.isNull())
        return nullptr;
    QImage pixels(int(columns), int(rows), QImage::Format_RGBA8888_Premultiplied);
    if (pixels.isNull())
        return nullptr;
    pixels.fill(Qt::white);
    {
        // The renderer may round the size a hair down; the page sits on the bottom edge as
        // the pixel mapping expects.
        QPainter painter(&pixels);
        // Source mode copies alpha instead of blending over the white fill, so transparent pixels
        // stay transparent and pixel() reads them as white.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, pixels.height() - rendered.height(), rendered);
    }
    return fromImage(pixels, box, scale);
}

std::optional<PageBitmap::Color> PageBitmap::pixel(Point point) const
{
    if (image_.isNull() || !std::isfinite(point.x) || !std::isfinite(point.y))
        return std::nullopt;
    // Both scaled offsets are truncated toward zero before the row is flipped.
    const double column = std::trunc((point.x - box_.minX()) * scale_);
    // Page y grows upward, rows downward: with 100 rows at scale 2, a point 0.6 above the lower
    // edge gives 100 − 1 − 1 = row 98. A point on the upper edge of a 50 point box gives row −1,
    // hence nothing.
    const double row = double(height_) - std::trunc((point.y - box_.minY()) * scale_) - 1;
    if (column < 0 || column >= width_ || row < 0 || row >= height_)
        return std::nullopt;
    const uchar *bytes = image_.constScanLine(int(row)) + int(column) * 4;
    const double alpha = bytes[3] / 255.0;
    if (!(alpha > 0))
        return Color{1, 1, 1};
    // Undoes the premultiplication: byte 64 at alpha 128 gives 0.5.
    auto channel = [alpha](uchar value) { return std::min(value / 255.0 / alpha, 1.0); };
    return Color{channel(bytes[0]), channel(bytes[1]), channel(bytes[2])};
}

QColor PageBitmap::backgroundColor(const Rect &rect) const
{
    if (!isFinite(rect) || rect.isNull())
        return QColor::fromRgbF(1, 1, 1);
    // A 12 point high rectangle is sampled 4.2 points outside its edges.
    const double margin = std::clamp(0.35 * rect.height(), 2.5, 10.0);
    const Rect ring = rect.insetBy(-margin, -margin);
    std::vector<double> reds, greens, blues;
    auto sample = [&](double x, double y) {
        if (const std::optional<Color> c = pixel({x, y})) {
            reds.push_back(c->red);
            greens.push_back(c->green);
            blues.push_back(c->blue);
        }
    };
    for (int i = 0; i <= 5; ++i) {
        const double t = i / 5.0;
        sample(ring.minX() + ring.width() * t, ring.minY());
        sample(ring.minX() + ring.width() * t, ring.maxY());
        sample(ring.minX(), ring.minY() + ring.height() * t);
        sample(ring.maxX(), ring.minY() + ring.height() * t);
    }
    if (reds.empty())
        return QColor::fromRgbF(1, 1, 1);
    // The median keeps a few samples that hit nearby text or lines from tinting the result.
    return QColor::fromRgbF(float(median(reds)), float(median(greens)), float(median(blues)));
}

QColor PageBitmap::inkColor(const Rect &rect, const QColor &background) const
{
    const QColor black = QColor::fromRgbF(0, 0, 0);
    if (!background.isValid() || !isFinite(rect) || rect.isNull())
        return black;
    const QColor paper = background.toRgb();
    const double paperRed = paper.redF(), paperGreen = paper.greenF(), paperBlue = paper.blueF();
    const double step = std::max(1 / scale_, 0.5);

    struct Sample {
        double distance, red, green, blue;
    };
    std::vector<Sample> samples;
    // Only the grid points that can fall on the bitmap are visited, so a huge rectangle costs
    // no more than the page.
    const Rect reach = rect.intersection(box_.insetBy(-2 * step, -2 * step));
    if (!reach.isNull()) {
        // Whole steps are skipped from the rectangle's own corner, so the grid points stay the
        // same as in a full walk.
        const double firstRow = std::max(0.0, std::floor((reach.minY() - rect.minY()) / step));
        const double firstColumn = std::max(0.0, std::floor((reach.minX() - rect.minX()) / step));
        for (double i = firstRow;; ++i) {
            const double y = rect.minY() + i * step;
            if (y > rect.maxY() || y > reach.maxY())
                break;
            for (double j = firstColumn;; ++j) {
                const double x = rect.minX() + j * step;
                if (x > rect.maxX() || x > reach.maxX())
                    break;
                if (const std::optional<Color> c = pixel({x, y})) {
                    const double distance = std::abs(c->red - paperRed) + std::abs(c->green - paperGreen)
                        + std::abs(c->blue - paperBlue);
                    samples.push_back({distance, c->red, c->green, c->blue});
                }
            }
        }
    }
    if (samples.empty())
        return black;
    std::stable_sort(samples.begin(), samples.end(),
                     [](const Sample &a, const Sample &b) { return a.distance > b.distance; });
    // The distance sums three channels, so it runs from 0 to 3; grey 0.95 on white gives 0.15 and
    // counts as no ink.
    if (samples.front().distance < 0.25)
        return black;
    // Averages the farthest thirtieth, 30 of 900 samples, because smoothed glyph edges lie between
    // ink and paper and would pale the colour.
    const size_t kept = samples.size() >= 30 ? samples.size() / 30 : 1;
    double red = 0, green = 0, blue = 0;
    for (size_t i = 0; i < kept; ++i) {
        red += samples[i].red;
        green += samples[i].green;
        blue += samples[i].blue;
    }
    return QColor::fromRgbF(float(red / kept), float(green / kept), float(blue / kept));
}

} // namespace qmd
