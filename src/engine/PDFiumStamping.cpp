#include "engine/PDFiumDocument.h"
#include "engine/StandardFontFamily.h"

#include <QStringView>

#include <cmath>
#include <numbers>

namespace qmd {

namespace {

bool isTrimmedAway(QChar c)
{
    // Space separators and the tab; line breaks stay.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedStampText(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isTrimmedAway(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmedAway(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

std::uint32_t opacityComponent(double alpha)
{
    const long rounded = std::lround(alpha * 255.0);
    return static_cast<std::uint32_t>(std::clamp(rounded, 0L, 255L));
}

} // namespace

const std::set<std::uint32_t> &winAnsiExtraCodePointSet()
{
    static const std::set<std::uint32_t> set(kWinAnsiExtraCodePoints.begin(), kWinAnsiExtraCodePoints.end());
    return set;
}

bool isWinAnsiCodePoint(std::uint32_t codePoint, const std::set<std::uint32_t> &extras)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return true;
    return extras.contains(codePoint);
}

bool isWinAnsiText(const QString &text)
{
    const std::set<std::uint32_t> &extras = winAnsiExtraCodePointSet();
    for (char32_t codePoint : text.toUcs4()) {
        if (!isWinAnsiCodePoint(codePoint, extras))
            return false;
    }
    return true;
}

std::optional<QByteArray> PDFiumDocument::stampPages(const QByteArray &bytes,
                                                     const std::map<int, QList<PDFiumStampItem>> &itemsByPage)
{
    const std::unique_ptr<PDFiumDocument> document = open(bytes);
    if (!document)
        return std::nullopt;
    const PDFiumLibrary::Functions &fn = document->fn();
    const int pageCount = document->pageCount();
    // The map keeps its indices in ascending order.
    for (const auto &[index, items] : itemsByPage) {
        if (index < 0 || index >= pageCount)
            return std::nullopt;
        const EnginePageOwner page = document->loadPage(index);
        if (!page)
            return std::nullopt;
        for (const PDFiumStampItem &item : items) {
            if (!stampItem(item, page.get(), document->handle(), fn))
                return std::nullopt;
        }
        // Only new objects were added, so the engine writes them into a stream of their own
        // and keeps the page's existing streams byte for byte; touching an existing object's
        // colour here would make it write the whole page again.
        if (!fn.generateContent(page.get()))
            return std::nullopt;
    }
    return document->savedData();
}

bool PDFiumDocument::stampItem(const PDFiumStampItem &item, EnginePage page, EngineDocument document,
                               const PDFiumLibrary::Functions &fn)
{
    const QString text = trimmedStampText(item.text);
    if (text.isEmpty())
        return true;
    // The standard fonts would show other characters as something else; refuse them instead.
    if (!isWinAnsiText(text))
        return false;

    const QByteArray fontName = postScriptName(item.family, item.bold, item.italic).toLatin1();
    EnginePageObject object = fn.newTextObj(document, fontName.constData(), float(item.fontSize));
    if (!object)
        return false;
    if (!fn.textSetText(object, reinterpret_cast<const char16_t *>(text.utf16()))) {
        fn.objDestroy(object);
        return false;
    }
    const std::array<std::uint32_t, 4> rgba = rgbaComponents(item.color);
    fn.objSetFillColor(object, rgba[0], rgba[1], rgba[2], opacityComponent(item.alpha));

    const double width = textWidth(text, font(item.family, item.bold, item.italic, item.fontSize));
    // Anchor (ax, ay), angle and the point (sx, sy) of the text, from the start of its
    // baseline, that lands on the anchor.
    double ax = 0, ay = 0, degrees = 0, sx = 0, sy = 0;
    if (const auto *centered = std::get_if<PDFiumStampItem::Centered>(&item.placement)) {
        ax = centered->point.x;
        ay = centered->point.y;
        degrees = centered->degrees;
        sx = 0.5 * width;
        sy = 0.3 * item.fontSize;
    } else {
        const auto &baseline = std::get<PDFiumStampItem::Baseline>(item.placement);
        ax = baseline.x;
        ay = baseline.y;
        if (baseline.alignment & Qt::AlignRight)
            sx = width;
        else if (baseline.alignment & Qt::AlignHCenter)
            sx = 0.5 * width;
    }
    const double theta = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    fn.objTransform(object, c, s, -s, c, ax - (sx * c - sy * s), ay - (sx * s + sy * c));
    // The engine takes the object over, and frees it when it refuses the insertion.
    return fn.insertObject(page, object) != 0;
}

} // namespace qmd
