/*
 * Turns signature input into pictures: drawn strokes or a typed name go in, a transparent image in
 * black ink comes out, and signaturePNGData encodes such an image. The live widget and the stroke
 * renderer share drawSignatureStrokes, so a line looks the same on the pad and in the picture.
 * Both renderers first work out a size in points, then take their bitmap from transparentCanvas
 * and draw on it in points. A null image means there was nothing to draw or no bitmap to be had,
 * so callers test for it.
 */
#include "sheets/SignatureImages.h"

#include "theme/Theme.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// Must stay above half the ink width (2.4 / 2 = 1.2), or the round caps of the outermost points
// would be cut off.
constexpr double kStrokeMargin = 6;
constexpr double kTypedMargin = 8;
constexpr double kTypedPixelSize = 54;

// A transparent bitmap of `width` × `height` points at three pixels a point; null when too
// small or when it cannot be allocated.
QImage transparentCanvas(double width, double height)
{
    // Rounds up so that a fraction of a pixel is not lost at the edge: 10.1 points give 30.3, so
    // 31 pixels.
    const int pixelWidth = int(std::ceil(kSignaturePixelsPerPoint * width));
    const int pixelHeight = int(std::ceil(kSignaturePixelsPerPoint * height));
    if (pixelWidth < 1 || pixelHeight < 1)
        return {};
    QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // A new QImage holds uninitialised memory, so the fill has to come before any drawing.
    image.fill(Qt::transparent);
    // Set before a painter is opened on the image; from then on drawing coordinates are points,
    // not pixels.
    image.setDevicePixelRatio(kSignaturePixelsPerPoint);
    return image;
}

} // namespace

QString trimSignatureName(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    // For blank text the first loop has already moved `begin` to `end`, so this one does not run
    // and the result is empty. "  Ann " gives begin 2 and end 5, hence "Ann".
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

void drawSignatureStrokes(QPainter &painter, const SignatureStrokeList &strokes, const QColor &ink)
{
    QPen pen(ink, kSignatureInkWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    // With a brush set, drawPath would also fill the area an open stroke encloses.
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const SignatureStroke &stroke : strokes) {
        // Calling front() on an empty vector is undefined, so this test must precede the path.
        if (stroke.empty())
            continue;
        QPainterPath path(stroke.front());
        // A lone point becomes a short line so the round caps show it as a dot.
        if (stroke.size() == 1)
            path.lineTo(stroke.front() + QPointF(0.1, 0));
        for (size_t i = 1; i < stroke.size(); ++i)
            path.lineTo(stroke[i]);
        painter.drawPath(path);
    }
}

SignatureStrokes::SignatureStrokes(QColor color, QWidget *parent) : QWidget(parent), color_(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SignatureStrokes::setStrokes(const SignatureStrokeList &strokes)
{
    strokes_ = strokes;
    update();
}

void SignatureStrokes::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawSignatureStrokes(painter, strokes_, color_);
}

QImage renderSignatureStrokes(const SignatureStrokeList &strokes)
{
    bool any = false;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const SignatureStroke &stroke : strokes)
        for (const QPointF &point : stroke) {
            // The box is seeded from the first point; starting from 0 would stretch it to the
            // pad's origin.
            if (!any) {
                minX = maxX = point.x();
                minY = maxY = point.y();
                any = true;
            }
            minX = std::min(minX, point.x());
            maxX = std::max(maxX, point.x());
            minY = std::min(minY, point.y());
            maxY = std::max(maxY, point.y());
        }
    if (!any)
        return {};
    // A dot or a straight horizontal or vertical line has no extent in one direction, so at least
    // 1 point is assumed: a dot gives 1 + 12 = 13 points, or 39 pixels.
    const double width = std::max(maxX - minX, 1.0) + 2 * kStrokeMargin;
    const double height = std::max(maxY - minY, 1.0) + 2 * kStrokeMargin;
    QImage image = transparentCanvas(width, height);
    if (image.isNull())
        return {};
    // The picture keeps the pad's downward y, so a flip is not needed: only the origin moves.
    SignatureStrokeList moved = strokes;
    // Works on a copy, so the caller's strokes keep their pad coordinates. With minX at 50, a
    // point at x = 50 lands at 6.
    for (SignatureStroke &stroke : moved)
        for (QPointF &point : stroke)
            point = QPointF(point.x() - minX + kStrokeMargin, point.y() - minY + kStrokeMargin);
    QPainter painter(&image);
    drawSignatureStrokes(painter, moved, Qt::black);
    painter.end();
    return image;
}

QFont signatureScriptFont(double pixelSize)
{
    static const QString family = QStringLiteral("Dancing Script");
    QFont font = QFontDatabase::hasFamily(family) ? QFont(family) : Theme::systemFont(12, QFont::Normal);
    font.setPixelSize(int(std::lround(pixelSize)));
    return font;
}

QImage renderTypedSignature(const QString &name)
{
    const QString trimmed = trimSignatureName(name);
    if (trimmed.isEmpty())
        return {};
    const QFont font = signatureScriptFont(kTypedPixelSize);
    const QSizeF measured = QFontMetricsF(font).size(0, trimmed);
    const double width = std::ceil(measured.width()) + 2 * kTypedMargin;
    const double height = std::ceil(measured.height()) + 2 * kTypedMargin;
    // Too long a name is drawn smaller rather than asking for a picture of any size.
    const double shrink =
        std::min(1.0, (kMaxTypedSignatureSide - 0.5) / (kSignaturePixelsPerPoint * std::max(width, height)));
    // The half pixel taken off above keeps the rounding up within the limit: 4000 points would
    // need 12000 pixels, shrink becomes 8191.5 / 12000, and the canvas comes to 8192 pixels.
    QImage image = transparentCanvas(width * shrink, height * shrink);
    if (image.isNull())
        return {};
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Matches the shrunken canvas, so the text is still laid out with the unshrunk sizes.
    painter.scale(shrink, shrink);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // 8 pt in from the lower-left corner; the rounding up leaves the spare room above.
    painter.drawText(QRectF(kTypedMargin, height - kTypedMargin - measured.height(), measured.width(),
                            measured.height()),
                     Qt::AlignLeft | Qt::AlignTop, trimmed);
    painter.end();
    return image;
}

std::optional<QByteArray> signaturePNGData(const QImage &picture)
{
    if (picture.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace qmd
