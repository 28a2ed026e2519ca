/*
 * Each picture function turns page sizes into output sizes, refuses those that are out of range
 * before allocating anything, and then paints. The text and shape pictures start from one
 * transparent double-density canvas and are painted in view points. The page snapshot and the
 * background sampler share one region renderer that works in raw pixels. Page space has y growing
 * upwards and images have it growing downwards, so positions taken from page rectangles are
 * flipped. Nothing is kept between calls.
 */
#include "editing/ComponentPreviews.h"

#include "engine/StandardFontFamily.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfTypes.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

#include <array>
#include <cmath>

namespace qmd {

namespace {

// Pixels per view point of the drawn previews.
constexpr double kPreviewDensity = 2;

QImage blankPicture(double width, double height)
{
    // Rounding up keeps a fractional edge inside the image: 10.3 view points become 20.6 and then
    // 21 pixels.
    QImage image(int(std::ceil(width * kPreviewDensity)), int(std::ceil(height * kPreviewDensity)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kPreviewDensity);
    // A new QImage holds uninitialised memory, so it must be cleared before anything is painted
    // over it.
    image.fill(Qt::transparent);
    return image;
}

// The page over `rect` (page space) at `density` pixels per point, `width` × `height`
// pixels, on white. Only the part of the rectangle on the page (its crop box) is rendered,
// so the cost follows the rectangle, not the page; what lies beyond the page stays white.
QImage renderRegion(const PdfPage &page, const Rect &rect, double density, int width, int height, bool annotations)
{
    QImage region(width, height, QImage::Format_ARGB32_Premultiplied);
    region.fill(Qt::white);
    const Rect shown = rect.intersection(page.bounds(PdfDisplayBox::Crop));
    if (shown.isEmpty())
        return region;
    PdfRenderOptions options = PdfRenderOptions::atScale(density);
    options.withAnnotations = annotations;
    // The offsets below are worked out in unrotated page space, so the part has to be rendered
    // without the page's rotation.
    options.applyRotation = false;
    options.region = shown;
    const QImage part = page.render(options);
    if (part.isNull())
        return region;
    QPainter painter(&region);
    // Offsets are measured from the top-left corner, hence maxY for the vertical one. If the
    // rectangle starts at x = -10 and the page at 0, density 2 puts the part 20 pixels in.
    painter.drawImage(QPointF((shown.minX() - rect.minX()) * density, (rect.maxY() - shown.maxY()) * density), part);
    return region;
}

} // namespace

std::optional<QImage> textBlockPreviewImage(const EditableComponent &component, double scale)
{
    const Rect &b = component.bounds;
    const double width = std::max(2.0, b.width() * scale);
    const double height = std::max(2.0, b.height() * scale);
    if (width >= 4000 || height >= 4000)
        return std::nullopt;
    const QFont font = qmd::font(component.family, component.isBold, component.isItalic,
                                 std::max(4.0, component.fontSize * scale));
    const QFontMetricsF metrics(font);
    // Empty pieces are kept, so blank lines still count when the texts are matched against the
    // line rectangles.
    QStringList texts = component.text.split(QRegularExpression(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}]")));
    const QList<Rect> &lines = component.lines;

    QImage image = blankPicture(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(component.color.value_or(QColor(Qt::black)));
    // Each line's bottom edge (descent included) sits at `bottom`, its left end at `left`.
    const auto drawLine = [&](const QString &text, double left, double bottom, double targetWidth) {
        // An empty line has no advance; leaving here avoids dividing by zero below.
        const double natural = metrics.horizontalAdvance(text);
        if (natural <= 0)
            return;
        painter.save();
        painter.translate(left, bottom - metrics.descent());
        // Scaling after the translation stretches the text from its left end. A natural width of
        // 80 with a target of 100 gives 1.25; a target of 20 gives 0.5 instead of 0.25, so that
        // text runs past its target.
        painter.scale(std::max(0.5, targetWidth / natural), 1);
        painter.drawText(QPointF(0, 0), text);
        painter.restore();
    };
    // The line rectangles are used only when they pair one to one with several texts. Otherwise
    // the block is cut into equal rows and each text is fitted to the full width.
    if (lines.size() > 1 && lines.size() == texts.size()) {
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const Rect &line = lines[i];
            // The distance from the block's bottom is flipped into one from the image's top: 30
            // points up in a block 100 high at scale 1 gives a bottom of 70.
            drawLine(texts[i], (line.minX() - b.minX()) * scale, height - (line.minY() - b.minY()) * scale,
                     line.width() * scale);
        }
    } else {
        const qsizetype count = std::max<qsizetype>(1, texts.size());
        const double row = height / double(count);
        for (qsizetype i = 0; i < texts.size(); ++i)
            drawLine(texts[i], 0, std::min(height, double(i + 1) * row), width);
    }
    return image;
}

std::optional<QImage> shapePreviewImage(const PDFiumShapeInfo &shape, double scale)
{
    const double width = std::max(2.0, shape.bounds.width() * scale);
    const double height = std::max(2.0, shape.bounds.height() * scale);
    if (width >= 6000 || height >= 6000)
        return std::nullopt;
    const double line = std::max(1.0, shape.strokeWidth * scale);
    QImage image = blankPicture(width, height);
    QPainter painter(&image);
    const QRectF all(0, 0, width, height);
    if (shape.fill)
        painter.fillRect(all, *shape.fill);
    if (shape.stroke) {
        // A border needs its width on both sides plus 2 points between: a line of 4 needs sides of
        // at least 10. Smaller shapes are painted wholly in the border colour, over any fill.
        if (width < 2 * line + 2 || height < 2 * line + 2) {
            painter.fillRect(all, *shape.stroke);
        } else {
            painter.setPen(QPen(*shape.stroke, line));
            painter.setBrush(Qt::NoBrush);
            // A pen is centred on its path, so the path moves in by half the line width to keep
            // the outer half from being clipped.
            painter.drawRect(all.adjusted(line / 2, line / 2, -line / 2, -line / 2));
        }
    }
    return image;
}

std::optional<QImage> pageRegionSnapshot(const PdfPage &page, const Rect &rect, double scale)
{
    // Scale 3 gives density 6 and a device ratio of 2; scale 0.5 keeps density 2 and gets a ratio
    // of 4, so zooming out does not lower the rendered detail.
    const double density = 2 * std::max(1.0, scale);
    const double pixelWidth = std::ceil(rect.width() * density);
    const double pixelHeight = std::ceil(rect.height() * density);
    // Asking for the range and negating it also rejects NaN, and it happens before the conversion
    // to int, which is undefined for values that do not fit.
    if (!(pixelWidth >= 2 && pixelWidth <= 4999 && pixelHeight >= 2 && pixelHeight <= 4999))
        return std::nullopt;
    QImage image = renderRegion(page, rect, density, int(pixelWidth), int(pixelHeight), true);
    // Shown at `scale` view points per page point.
    image.setDevicePixelRatio(density / std::max(scale, 1e-6));
    return image;
}

QColor sampledBackgroundColor(const PdfPage &page, const Rect &rect)
{
    const Rect grown = rect.insetBy(-3, -3);
    const double w = std::ceil(2 * grown.width());
    const double h = std::ceil(2 * grown.height());
    if (!(w >= 9 && w <= 2999 && h >= 9 && h <= 2999))
        return Qt::white;
    const int width = int(w);
    const int height = int(h);
    // This format fixes the bytes in memory as red, green, blue, alpha on every platform, which
    // the indexing below relies on. The white base keeps the pixels opaque, so premultiplied
    // values are the real colours.
    const QImage region =
        renderRegion(page, grown, 2, width, height, false).convertToFormat(QImage::Format_RGBA8888_Premultiplied);

    struct Bucket {
        qint64 count = 0, red = 0, green = 0, blue = 0, firstSeen = 0;
    };
    // The top four bits of each channel choose the bucket, 16 × 16 × 16 in all, so slightly
    // different shades are counted together.
    std::array<Bucket, 4096> buckets{};
    qint64 visited = 0;
    for (int row = 0; row < height; ++row) {
        const uchar *line = region.constScanLine(row);
        const bool edgeRow = row < 5 || row >= height - 5;
        for (int column = 0; column < width; ++column) {
            // Rows between the top and bottom bands contribute only their outer five columns. On a
            // side shorter than 10 pixels the bands overlap, but each pixel is still counted once.
            if (!edgeRow && column >= 5 && column < width - 5)
                continue;
            const uchar *p = line + column * 4;
            // Red 255, green 128, blue 0 gives 15 × 256 + 8 × 16 + 0 = 3968.
            Bucket &bucket = buckets[std::size_t((p[0] >> 4) * 256 + (p[1] >> 4) * 16 + (p[2] >> 4))];
            if (bucket.count == 0)
                bucket.firstSeen = visited;
            ++visited;
            ++bucket.count;
            bucket.red += p[0];
            bucket.green += p[1];
            bucket.blue += p[2];
        }
    }
    // Equal counts: the colour met first in the walk (rows from the top) wins.
    const Bucket *best = nullptr;
    for (const Bucket &bucket : buckets) {
        if (bucket.count > 0 && (!best || bucket.count > best->count
                                 || (bucket.count == best->count && bucket.firstSeen < best->firstSeen)))
            best = &bucket;
    }
    if (!best)
        return Qt::white;
    // The mean of the bucket's pixels is closer to the page than the bucket's own coarse colour:
    // equal numbers of reds 250 and 252 give 251. The count is above zero for a chosen bucket.
    return QColor(int(best->red / best->count), int(best->green / best->count), int(best->blue / best->count));
}

} // namespace qmd
