/*
 * Turns a symbol name into a tinted picture. paintSymbol works out size and position and asks
 * symbolPixmap, which looks the name up in the table, then in the shared pixmap cache, and only on
 * a miss has renderSymbol read the embedded SVG and draw it at device resolution. Tinting is done
 * on the SVG text before it is parsed. A failure at any stage comes back as a null image or
 * pixmap, or as false from the paint functions.
 */
#include "theme/SymbolImage.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>

// The icons are compiled into this static library; a static library's resource
// initialiser is only linked in when something refers to it, so it is called by hand.
// It has to live outside any namespace for the resource's symbol name to match.
static void initSymbolResources()
{
    // The static makes the registration run once, however many of the functions below ask for it.
    static const bool done = [] {
        Q_INIT_RESOURCE(qmd_symbols);
        return true;
    }();
    (void)done;
}

namespace qmd {

namespace {

// Each QMD_SYMBOL line of the included file becomes one entry, and the array takes its length from
// them. The icon an entry names must also be among the embedded resources, or it renders as null.
constexpr std::array table{
#define QMD_SYMBOL(name, file, fill) SymbolEntry{name, file, SymbolFill::fill},
#include "theme/SymbolTable.def"
#undef QMD_SYMBOL
};

QByteArray readSvg(const SymbolEntry &entry)
{
    initSymbolResources();
    QFile file(symbolResourcePath(entry));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool renderSvg(QPainter &painter, const QString &svg, const QColor &color, const QRectF &target)
{
    QString text = svg;
    // HexRgb leaves out the alpha, so shapes are drawn opaque here; renderSymbol applies the
    // transparency afterwards.
    text.replace(QStringLiteral("currentColor"), color.name(QColor::HexRgb));
    QSvgRenderer renderer(text.toUtf8());
    if (!renderer.isValid())
        return false;
    renderer.render(&painter, target);
    return true;
}

// A filled variant: the icon's first shape filled and stroked, the rest of its strokes
// cut out of that shape. Returns false when the SVG does not have that structure.
bool renderFilled(QPainter &painter, const QString &svg, const QColor &color, const QRectF &target)
{
    const qsizetype svgStart = svg.indexOf(QLatin1String("<svg"));
    const qsizetype rootEnd = svgStart < 0 ? -1 : svg.indexOf(QLatin1Char('>'), svgStart);
    if (rootEnd < 0)
        return false;
    // The opening tag is reused for both partial documents below, so they share its view box and
    // stroke attributes and line up with each other.
    const QString root = svg.mid(svgStart, rootEnd - svgStart + 1);

    // Matches self-closing elements only; a shape written with a separate closing tag is not
    // picked up.
    static const QRegularExpression element(
        QStringLiteral("<(path|circle|rect|line|polyline|polygon|ellipse)\\b[^>]*/>"));
    QStringList shapes;
    for (auto it = element.globalMatch(svg, rootEnd); it.hasNext();)
        shapes << it.next().captured(0);
    if (shapes.isEmpty())
        return false;

    QString shell = shapes.takeFirst();
    // The attribute goes right after the element name: <path d="…"/> becomes <path
    // fill="currentColor" d="…"/>. With no space in the tag, as in <path/>, it goes before the
    // closing two characters.
    const qsizetype nameEnd = shell.indexOf(QLatin1Char(' '));
    shell.insert(nameEnd < 0 ? shell.size() - 2 : nameEnd, QStringLiteral(" fill=\"currentColor\""));
    const QString closing = QStringLiteral("</svg>");

    if (!renderSvg(painter, root + shell + closing, color, target))
        return false;
    if (shapes.isEmpty())
        return true;
    // DestinationOut erases whatever the strokes cover, so only the opacity of black matters, not
    // its hue. It would erase earlier content too, so the painter's target should hold nothing but
    // the shell.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    const bool cut = renderSvg(painter, root + shapes.join(QString()) + closing, Qt::black, target);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    return cut;
}

QImage renderSymbol(const SymbolEntry &entry, int devicePixels, const QColor &color)
{
    const QByteArray bytes = readSvg(entry);
    if (bytes.isEmpty())
        return {};
    QImage image(devicePixels, devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF target(0, 0, devicePixels, devicePixels);
    const QString svg = QString::fromUtf8(bytes);
    const bool ok = entry.fill == SymbolFill::filled ? renderFilled(painter, svg, color, target)
                                                     : renderSvg(painter, svg, color, target);
    if (!ok)
        return {};
    // Scales the finished picture's opacity once, so overlapping strokes do not show darker where
    // they meet. An alpha of 128 keeps about half.
    if (color.alpha() < 255) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(target, QColor(0, 0, 0, color.alpha()));
    }
    return image;
}

} // namespace

std::span<const SymbolEntry> symbolTable()
{
    return table;
}

std::optional<SymbolEntry> findSymbol(QStringView name)
{
    const auto it = std::find_if(table.begin(), table.end(), [name](const SymbolEntry &entry) {
        return name == QLatin1String(entry.name);
    });
    if (it == table.end())
        return std::nullopt;
    return *it;
}

QString symbolResourcePath(const SymbolEntry &entry)
{
    initSymbolResources();
    return QStringLiteral(":/qmd/symbols/%1.svg").arg(QLatin1String(entry.iconFile));
}

QString symbolLicensePath()
{
    initSymbolResources();
    return QStringLiteral(":/qmd/symbols/LICENSE");
}

// Rounds to the nearest whole pixel: 13 gives 16.25 and so 16, 14 gives 17.5 and so 18.
int symbolPixelSize(int pointSize)
{
    // The icons leave a 2-unit margin in their 24-unit box; this makes the drawn glyph
    // about as tall as the text beside it.
    return int(std::lround(pointSize * 1.25));
}

QPixmap symbolPixmap(QStringView name, int pixelSize, const QColor &color, qreal devicePixelRatio)
{
    const std::optional<SymbolEntry> entry = findSymbol(name);
    if (!entry || pixelSize <= 0 || !color.isValid())
        return {};
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // 16 logical pixels at a ratio of 1.5 make 24 device pixels; the lower bound keeps a tiny
    // ratio from asking for an empty image.
    const int devicePixels = std::max(1, int(std::lround(pixelSize * ratio)));
    // The key holds device pixels, not the ratio, so 16 at ratio 2 and 32 at ratio 1 share one
    // entry. That is why the ratio is set again on each pixmap handed out. The colour part
    // includes alpha.
    const QString key = QStringLiteral("qmd-symbol:%1:%2:%3")
                            .arg(name.toString())
                            .arg(devicePixels)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        pixmap.setDevicePixelRatio(ratio);
        return pixmap;
    }
    const QImage image = renderSymbol(*entry, devicePixels, color);
    // Failures are not cached, so the next request tries to render again.
    if (image.isNull())
        return {};
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

bool paintSymbol(QPainter &painter, const QRectF &rect, QStringView name, const QColor &color)
{
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return false;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A side below half a pixel rounds to 0, for which symbolPixmap returns null and nothing is
    // drawn.
    const QPixmap pixmap = symbolPixmap(name, int(std::lround(side)), color, ratio);
    if (pixmap.isNull())
        return false;
    const QSizeF logical = pixmap.deviceIndependentSize();
    // Whole logical pixels, so the glyph is not resampled between pixels.
    const QPointF topLeft(std::round(rect.center().x() - logical.width() / 2),
                          std::round(rect.center().y() - logical.height() / 2));
    painter.drawPixmap(topLeft, pixmap);
    return true;
}

} // namespace qmd
