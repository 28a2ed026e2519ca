/*
 * Draws rubber-stamp pictures and turns a page's plain stamp annotations into picture stamps. A
 * preset supplies its title, colour and, for `reviewed`, a date to makeImage, which hands them to
 * makeStampImage for the drawing. The conversion runs the other way: renderAnnotationAppearance
 * draws an existing annotation into a picture, and convertStampAnnotation wraps that in an asset
 * and swaps the annotation on the page. convertStampForEditing adds the undo entry to the same
 * swap, while convertStampAnnotations swaps without recording anything.
 */
#include "canvas/StampPreset.h"

#include "canvas/ImageAsset.h"
#include "canvas/ImageStampAnnotation.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/PDFHistoryController.h"

#include <QDate>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace qmd {

// Edits the locale's own long pattern, so the order of day, month and year stays the locale's. For
// "dddd, MMMM d, yyyy" the first step leaves "MMMM d, yyyy" and the second "MMM d, yyyy".
QString mediumDate(const QDate &date)
{
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Matches only a run of four d's, the full weekday name, with the comma or full stop and the
    // spaces after it; a "d" or "dd" for the day number stays.
    format.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
}

QString displayName(StampPreset preset)
{
    switch (preset) {
    case StampPreset::approved: return QStringLiteral("Approved");
    case StampPreset::rejected: return QStringLiteral("Rejected");
    case StampPreset::draft: return QStringLiteral("Draft");
    case StampPreset::confidential: return QStringLiteral("Confidential");
    case StampPreset::final: return QStringLiteral("Final");
    case StampPreset::forComment: return QStringLiteral("For Comment");
    case StampPreset::reviewed: return QStringLiteral("Reviewed");
    case StampPreset::paid: return QStringLiteral("Paid");
    case StampPreset::void_: return QStringLiteral("Void");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new preset lacks its case.
    return {};
}

namespace {

// Longest side of the picture made of an annotation's appearance; the picture becomes an
// asset, which keeps no more than this anyway, and a huge rectangle must not cost gigabytes.
constexpr double kMaxAppearanceSide = ImageAsset::maxSourceSide;

// Sizes are in pixels, not points, so the stamp's layout doesn't depend on the screen's
// resolution. A spacing of 0 leaves the font's own letter spacing alone.
QFont stampFont(int size, QFont::Weight weight, double letterSpacing)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(size);
    font.setWeight(weight);
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

} // namespace

// The texts that stand for presets in data, kept apart from displayName so that a label can be
// reworded without changing them.
QString rawValue(StampPreset preset)
{
    switch (preset) {
    case StampPreset::approved: return QStringLiteral("approved");
    case StampPreset::rejected: return QStringLiteral("rejected");
    case StampPreset::draft: return QStringLiteral("draft");
    case StampPreset::confidential: return QStringLiteral("confidential");
    case StampPreset::final: return QStringLiteral("final");
    case StampPreset::forComment: return QStringLiteral("forComment");
    case StampPreset::reviewed: return QStringLiteral("reviewed");
    case StampPreset::paid: return QStringLiteral("paid");
    case StampPreset::void_: return QStringLiteral("void");
    }
    return {};
}

template <>
std::optional<StampPreset> fromRawValue<StampPreset>(const QString &raw)
{
    // The search is given allStampPresets, so a new preset needs an entry there besides its cases
    // in the switches.
    return findRawValue<StampPreset>(allStampPresets, raw);
}

QString title(StampPreset preset)
{
    return displayName(preset).toUpper();
}

QColor stampColor(StampPreset preset)
{
    const QColor green = QColor::fromRgbF(0.05f, 0.5f, 0.2f);
    const QColor red = QColor::fromRgbF(0.78f, 0.1f, 0.1f);
    const QColor orange = QColor::fromRgbF(0.9f, 0.45f, 0.05f);
    const QColor blue = QColor::fromRgbF(0.1f, 0.3f, 0.8f);
    switch (preset) {
    case StampPreset::approved:
    case StampPreset::reviewed:
    case StampPreset::paid: return green;
    case StampPreset::rejected:
    case StampPreset::confidential:
    case StampPreset::void_: return red;
    case StampPreset::draft: return orange;
    case StampPreset::final:
    case StampPreset::forComment: return blue;
    }
    return red;
}

QImage makeImage(StampPreset preset)
{
    std::optional<QString> dateLine;
    // The date is read when the picture is made and becomes part of its pixels; a stamp made
    // earlier keeps its day.
    if (preset == StampPreset::reviewed)
        dateLine = mediumDate(QDate::currentDate());
    return makeStampImage(title(preset), dateLine, stampColor(preset));
}

QImage makeStampImage(const QString &title, const std::optional<QString> &subtitle, const QColor &color)
{
    const QFont titleFont = stampFont(34, QFont::ExtraBold, 2);
    const QFont subtitleFont = stampFont(15, QFont::DemiBold, 0);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const double tw = titleMetrics.horizontalAdvance(title);
    const double th = titleMetrics.height();
    const double sw = subtitle ? subtitleMetrics.horizontalAdvance(*subtitle) : 0;
    const double sh = subtitle ? subtitleMetrics.height() : 0;

    const double contentWidth = std::max(tw, sw);
    const double contentHeight = th + (subtitle ? sh + 2 : 0);
    // Adds 18 points on each side of the text. A title 200 wide and 40 high without a subtitle
    // gives 236 by 76 points, so a picture of 708 by 228 pixels.
    const int W = int(std::ceil(contentWidth + 36));
    const int H = int(std::ceil(contentHeight + 36));

    // Three times the size in points. The picture is null when it can't be allocated, and painting
    // on it would then fail, so it goes back to the caller as it is.
    QImage image(3 * W, 3 * H, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // From here on coordinates are in points.
    painter.scale(3, 3);
    painter.setPen(QPen(color, 4));
    painter.setBrush(Qt::NoBrush);
    // The pen is 4 wide and centred on a rectangle inset by 2, so the stroke's outer side just
    // touches the picture's edge and isn't cut off.
    painter.drawRoundedRect(QRectF(2, 2, W - 4, H - 4), 10, 10);

    // Laid out with y growing upward from the bottom edge, then drawn in Qt's downward y.
    const double s = subtitle ? sh + 2 : 0;
    // y is the lower edge of the next line, counted from the bottom. With a title 40 high and a
    // subtitle 18 high, H is 96 and y starts at 18: the subtitle's top lies at 96 - 18 - 18 = 60.
    // Then y becomes 38 and the title's top lies at 96 - 38 - 40 = 18, leaving the 2-point gap
    // between the lines.
    double y = (H - (th + s)) / 2;
    auto drawLine = [&](const QString &text, const QFont &font, const QFontMetricsF &metrics, double width,
                        double height) {
        const double top = H - y - height;
        painter.setFont(font);
        // drawText takes the baseline, so the ascent is added to the line's top.
        painter.drawText(QPointF((W - width) / 2, top + metrics.ascent()), text);
    };
    if (subtitle) {
        drawLine(*subtitle, subtitleFont, subtitleMetrics, sw, sh);
        y += sh + 2;
    }
    drawLine(title, titleFont, titleMetrics, tw, th);
    return image;
}

std::optional<QImage> renderAnnotationAppearance(const PdfAnnotation &annotation)
{
    const Rect b = annotation.bounds().standardized();
    // Written as a negated comparison so that a NaN size is turned away too.
    if (!(b.width() > 1) || !(b.height() > 1))
        return std::nullopt;
    const double longer = std::max(b.width(), b.height());
    double scale = std::clamp(2400.0 / longer, 1.0, 4.0);
    // Comes after the clamp and may take the scale below 1. A longer side of 300 points gets scale
    // 4 and 1200 pixels; one of 8192 points gets 1 from the clamp and 0.5 here, so 4096 pixels.
    scale = std::min(scale, kMaxAppearanceSide / longer);
    const QImage picture = annotation.render(scale);
    if (picture.isNull())
        return std::nullopt;

    const int w = picture.width();
    const int h = picture.height();
    // Steps of the sampling grid. A picture of 1200 by 400 pixels is looked at in every 30th
    // column and 10th row, 1600 pixels in all; a side under 40 pixels is looked at pixel by pixel.
    const int m = h >= 40 ? h / 40 : 1;
    const int k = w >= 40 ? w / 40 : 1;
    // This format fixes the byte order as red, green, blue, alpha on every machine, so the alpha
    // is always the fourth byte. One sampled pixel that isn't fully transparent is enough to
    // accept the picture.
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; y += m) {
        const uchar *row = rgba.constScanLine(y);
        for (int x = 0; x < w; x += k)
            if (row[x * 4 + 3] != 0)
                return rgba;
    }
    return std::nullopt;
}

std::shared_ptr<ImageStampAnnotation> convertStampAnnotation(const std::shared_ptr<PdfPage> &page,
                                                             const std::shared_ptr<PdfAnnotation> &annotation)
{
    // A picture stamp may report the type "Stamp" as well, so the class is checked too; otherwise
    // it could be converted again.
    if (!page || !annotation || annotation->type() != QStringLiteral("Stamp")
        || dynamic_cast<ImageStampAnnotation *>(annotation.get()))
        return nullptr;
    const std::optional<QImage> picture = renderAnnotationAppearance(*annotation);
    if (!picture)
        return nullptr;
    const std::shared_ptr<ImageAsset> asset =
        picture->isNull() ? ImageAsset::placeholder() : std::make_shared<ImageAsset>(*picture);
    ImageEdits edits;
    edits.quality = ImageQuality::sharp;
    const Rect b = annotation->bounds().standardized();
    // Points per asset pixel, measured on the asset's image rather than on the rendered picture:
    // bounds 150 points wide over an image 600 pixels wide give 0.25. The lower limit of 1 avoids
    // a division by zero.
    const double scaleX = b.width() / std::max(1, asset->cgImage().width());
    const double scaleY = b.height() / std::max(1, asset->cgImage().height());
    // Construction renders the variant once, so the cache holds it before the first draw. The
    // file's own appearance goes with it: that, not the rendering, is what gets saved.
    const std::shared_ptr<ImageStampAnnotation> stamp =
        ImageStampAnnotation::create(QUuid::createUuid(), asset, edits, scaleX, scaleY, b, annotation->fileAppearance());
    // The page changes only here, after the checks that return null, so a refused conversion
    // leaves it as it was.
    page->removeAnnotation(annotation);
    page->addAnnotation(stamp);
    return stamp;
}

void convertStampAnnotations(const std::shared_ptr<PdfPage> &page)
{
    if (!page)
        return;
    for (const std::shared_ptr<PdfAnnotation> &annotation : page->annotations())
        convertStampAnnotation(page, annotation);
}

std::shared_ptr<ImageStampAnnotation> convertStampForEditing(const std::shared_ptr<PdfPage> &page,
                                                             const std::shared_ptr<PdfAnnotation> &annotation,
                                                             PDFHistoryController &history,
                                                             const QString &actionName)
{
    std::shared_ptr<ImageStampAnnotation> stamp = convertStampAnnotation(page, annotation);
    // Nothing was converted, so no history entry is made.
    if (!stamp)
        return nullptr;
    // The original annotation object keeps its dictionary, so undo puts back the file's own
    // stamp with its contents, author and appearance.
    const std::shared_ptr<PdfAnnotation> picture = stamp;
    // The swap has already happened; this only records how to reverse and repeat it. Both closures
    // hold the page and the two annotation objects, which keeps them alive, and redo brings back
    // the very same picture object instead of converting again, so later entries that refer to it
    // still fit.
    history.registerChange(
        actionName,
        [page, annotation, picture] {
            PDFHistoryController::removeAnnotation(page, picture);
            PDFHistoryController::addAnnotation(page, annotation);
        },
        [page, annotation, picture] {
            PDFHistoryController::removeAnnotation(page, annotation);
            PDFHistoryController::addAnnotation(page, picture);
        });
    return stamp;
}

} // namespace qmd
