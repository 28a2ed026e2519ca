/*
 * Turns decoration settings into the text items to stamp on one page, and parses the page range
 * typed for them. The centre is textRuns: from the page box it works out positions and builds each
 * item through helveticaItem, with numberText supplying page numbers, substituteTokens the header
 * and footer texts, and tiledCentres the places of a repeated watermark. Page coordinates grow
 * upwards, so positions at the top are measured down from maxY. The functions at the end convert
 * the option enums to and from strings.
 */
#include "tools/DecorationOptions.h"

#include "canvas/StampPreset.h"
#include "engine/StandardFontFamily.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace qmd {

namespace {

// A whole number of digits with an optional plus sign, fitting 64 bits.
std::optional<std::int64_t> pageNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern has already turned away a minus sign, which toLongLong would accept. Digits too
    // many for 64 bits pass the pattern and are caught by ok.
    const qlonglong value = text.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

} // namespace

PDFiumStampItem helveticaItem(const QString &text, double fontSize, bool bold, const QColor &color, double alpha,
                              const PDFiumStampItem::Placement &placement)
{
    PDFiumStampItem item;
    item.text = text;
    item.fontSize = fontSize;
    item.family = StandardFontFamily::helvetica;
    item.bold = bold;
    item.italic = false;
    item.color = color;
    item.alpha = alpha;
    item.placement = placement;
    return item;
}

// Unlike QString::trimmed, this leaves line breaks and other white space in place. In an all-blank
// text start meets end, and the result is empty.
QString trimmedSpacesAndTabs(const QString &text)
{
    qsizetype start = 0, end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QStringList DecorationOptions::typedTexts(Kind kind) const
{
    switch (kind) {
    case Kind::watermark: return {watermarkText};
    case Kind::headerFooter: return {headerLeft, headerCenter, headerRight, footerLeft, footerCenter, footerRight};
    // Of the number formats only bates contains text from the options; the others add fixed words
    // or signs.
    case Kind::pageNumbers: return numberFormat == NumberFormat::bates ? QStringList{batesPrefix} : QStringList{};
    }
    return {};
}

// Returns 0-based page indexes, sorted and without duplicates, as the set takes care of both: with
// 10 pages, "3, 1-2, 2" gives 0, 1, 2. One bad entry rejects the whole text.
std::optional<QList<int>> DecorationOptions::parsePageRange(const QString &text, int pageCount)
{
    std::set<int> pages;
    for (const QString &rawEntry : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString entry = trimmedSpacesAndTabs(rawEntry);
        // Blank entries are skipped, like empty ones, so "1, ,2," means pages 1 and 2.
        if (entry.isEmpty())
            continue;
        QList<std::int64_t> numbers;
        // Keeping empty parts makes an open range such as "3-" fail on its missing bound; skipping
        // them would read it as page 3.
        for (const QString &bound : entry.split(QLatin1Char('-'), Qt::KeepEmptyParts)) {
            const std::optional<std::int64_t> number = pageNumber(trimmedSpacesAndTabs(bound));
            // Checked before the loop below, so that a range with a huge bound never starts
            // counting and the casts to int cannot overflow.
            if (!number || *number < 1 || *number > pageCount)
                return std::nullopt;
            numbers << *number;
        }
        if (numbers.size() == 1) {
            pages.insert(int(numbers[0] - 1));
        } else if (numbers.size() == 2 && numbers[0] <= numbers[1]) {
            for (std::int64_t n = numbers[0]; n <= numbers[1]; ++n)
                pages.insert(int(n - 1));
        } else {
            // Reached by a descending range such as "5-3" and by more than two numbers, as in
            // "1-2-3".
            return std::nullopt;
        }
    }
    // A text of nothing but commas and blanks is invalid, not an empty selection.
    if (pages.empty())
        return std::nullopt;
    return QList<int>(pages.begin(), pages.end());
}

QString DecorationOptions::numberText(std::int64_t number, int pageCount) const
{
    const QString n = QString::number(number);
    switch (numberFormat) {
    case NumberFormat::plain: return n;
    case NumberFormat::pageOfTotal: return QStringLiteral("Page %1 of %2").arg(n).arg(pageCount);
    case NumberFormat::dashed: return QStringLiteral("\u2013 %1 \u2013").arg(n);
    case NumberFormat::bates: {
        // A width below 1 pads nothing; the width is bounded so no count builds a huge string.
        const int width = int(std::clamp<std::int64_t>(batesDigits, 0, kMaxBatesDigits));
        // With width 6 and prefix "AB", 42 becomes "AB000042". A number longer than the width is
        // not cut, and a negative one counts as 0. The prefix is joined on after arg has run, so a
        // "%1" inside it stays as typed.
        return batesPrefix + QStringLiteral("%1").arg(std::max<std::int64_t>(number, 0), width, 10, QLatin1Char('0'));
    }
    }
    return n;
}

QString DecorationOptions::substituteTokens(const QString &text, int pageNumber, int pageCount,
                                            const QString &title)
{
    QString result = text;
    // The closing brace keeps this from matching inside "{pages}", so the order of these two
    // replacements does not matter.
    result.replace(QStringLiteral("{page}"), QString::number(pageNumber));
    result.replace(QStringLiteral("{pages}"), QString::number(pageCount));
    if (result.contains(QStringLiteral("{date}")))
        result.replace(QStringLiteral("{date}"), mediumDate(QDate::currentDate()));
    // Replaced last, so a title that itself contains "{page}" or "{date}" appears as it is.
    result.replace(QStringLiteral("{title}"), title);
    return result;
}

QList<PDFiumStampItem> DecorationOptions::textRuns(Kind kind, int pageIndex, int ordinal, int pageCount,
                                                   const QString &title, const Rect &box) const
{
    QList<PDFiumStampItem> items;
    // These are baselines. For a box from 0 to 800 with margin 36 and text size 10, the top line
    // sits at 754, leaving one text size of room above it, and the bottom line at 36.
    const double top = box.maxY() - margin - textSize;
    const double bottom = box.minY() + margin;
    const double left = box.minX() + margin;
    const double right = box.maxX() - margin;
    switch (kind) {
    case Kind::watermark: {
        if (!watermarkRepeats) {
            items << helveticaItem(watermarkText, watermarkSize, true, watermarkColor, watermarkOpacity,
                                   PDFiumStampItem::Centered{Point{box.midX(), box.midY()}, watermarkAngle});
            break;
        }
        // Blanks at the ends would widen the measured text and with it the spacing of the tiles,
        // so the trimmed text is both measured and drawn.
        const QString text = trimmedSpacesAndTabs(watermarkText);
        if (text.isEmpty())
            break;
        // Measured in bold because the items below are bold; otherwise the spacing would not fit
        // the drawn text.
        const double width = helveticaBoldWidth(text, watermarkSize);
        for (const Point &centre : tiledCentres(box, width, watermarkSize, watermarkAngle))
            items << helveticaItem(text, watermarkSize, true, watermarkColor, watermarkOpacity,
                                   PDFiumStampItem::Centered{centre, watermarkAngle});
        break;
    }
    case Kind::headerFooter: {
        struct Slot {
            const QString &text;
            double x, y;
            Qt::Alignment alignment;
        };
        const Slot slotList[] = {
            {headerLeft, left, top, Qt::AlignLeft},       {headerCenter, box.midX(), top, Qt::AlignHCenter},
            {headerRight, right, top, Qt::AlignRight},    {footerLeft, left, bottom, Qt::AlignLeft},
            {footerCenter, box.midX(), bottom, Qt::AlignHCenter}, {footerRight, right, bottom, Qt::AlignRight},
        };
        for (const Slot &slot : slotList) {
            // Tokens are replaced before the blank test, so a slot holding only "{title}" adds no
            // item when the title is empty. The item keeps any outer blanks.
            const QString text = substituteTokens(slot.text, pageIndex + 1, pageCount, title);
            if (!trimmedSpacesAndTabs(text).isEmpty())
                items << helveticaItem(text, textSize, bold, textColor, 1.0,
                                       PDFiumStampItem::Baseline{slot.x, slot.y, slot.alignment});
        }
        break;
    }
    case Kind::pageNumbers: {
        // Ordinal 0 prints startNumber itself. Numbering follows the ordinal, while the header
        // tokens follow pageIndex, so the two can differ on the same page. Widening before the
        // addition keeps a sum beyond the int range intact.
        const QString text = numberText(std::int64_t(ordinal) + startNumber, pageCount);
        // These defaults are the bottom centre; each case below changes only what differs from it.
        double x = box.midX(), y = bottom;
        Qt::Alignment alignment = Qt::AlignHCenter;
        switch (numberPosition) {
        case NumberPosition::bottomCenter: break;
        case NumberPosition::bottomRight: x = right, alignment = Qt::AlignRight; break;
        case NumberPosition::bottomLeft: x = left, alignment = Qt::AlignLeft; break;
        case NumberPosition::topCenter: y = top; break;
        case NumberPosition::topRight: x = right, y = top, alignment = Qt::AlignRight; break;
        case NumberPosition::topLeft: x = left, y = top, alignment = Qt::AlignLeft; break;
        }
        items << helveticaItem(text, textSize, bold, textColor, 1.0, PDFiumStampItem::Baseline{x, y, alignment});
        break;
    }
    }
    return items;
}

// Lays a grid of rows around the box centre, turns it by the angle, and keeps the centres whose
// text may touch the page.
QList<Point> tiledCentres(const Rect &box, double textWidth, double fontSize, double degrees)
{
    QList<Point> centres;
    // Leaves three font sizes between neighbours in a row and puts rows five apart: a text 200
    // wide at size 40 gives steps of 320 and 200.
    const double step = textWidth + 3 * fontSize;
    const double rowStep = 5 * fontSize;
    // A size of zero (or less) would never leave the grid.
    if (!(box.width() > 20 && box.height() > 20) || !(step > 0) || !(rowStep > 0))
        return centres;
    // Half the diagonal is the distance from the centre to a corner, so the grid covers the page
    // at any angle, with one step to spare. A 600 × 800 page with a step of 320 gives 500 + 320 =
    // 820.
    const double half = std::hypot(box.width(), box.height()) / 2 + step;
    const double theta = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    const double cx = box.midX(), cy = box.midY();
    // Wider than the box by half a text and one font size, so a text centred just outside that may
    // still reach onto the page is kept.
    const double minX = box.minX() - textWidth / 2, maxX = box.maxX() + textWidth / 2;
    const double minY = box.minY() - fontSize, maxY = box.maxY() + fontSize;
    for (int row = 0;; ++row) {
        // Computed from the row index rather than by adding up steps, so rounding errors do not
        // accumulate. With half 820 and a row step of 200, the rows run from -820 to 780.
        const double y = -half + row * rowStep;
        if (y > half)
            break;
        // Odd rows move by half a step, so the texts are staggered like bricks.
        const double offset = row % 2 ? step / 2 : 0;
        for (int column = 0;; ++column) {
            const double x = -half + column * step;
            if (x > half)
                break;
            const double u = x + offset;
            // Rotates the grid point about the box centre, counter-clockwise for positive degrees:
            // at 90, the point (10, 0) lands 10 above the centre.
            const Point point{cx + u * c - y * s, cy + u * s + y * c};
            if (point.x >= minX && point.x <= maxX && point.y >= minY && point.y <= maxY)
                centres << point;
        }
    }
    return centres;
}

double helveticaBoldWidth(const QString &text, double fontSize)
{
    return textWidth(text, font(StandardFontFamily::helvetica, true, false, fontSize));
}

QString rawValue(DecorationOptions::PageScope scope)
{
    switch (scope) {
    case DecorationOptions::PageScope::all: return QStringLiteral("all");
    case DecorationOptions::PageScope::current: return QStringLiteral("current");
    case DecorationOptions::PageScope::range: return QStringLiteral("range");
    }
    // A value that matches no case gives a null string.
    return {};
}

QString rawValue(DecorationOptions::NumberFormat format)
{
    switch (format) {
    case DecorationOptions::NumberFormat::plain: return QStringLiteral("plain");
    case DecorationOptions::NumberFormat::pageOfTotal: return QStringLiteral("pageOfTotal");
    case DecorationOptions::NumberFormat::dashed: return QStringLiteral("dashed");
    case DecorationOptions::NumberFormat::bates: return QStringLiteral("bates");
    }
    return {};
}

QString rawValue(DecorationOptions::NumberPosition position)
{
    switch (position) {
    case DecorationOptions::NumberPosition::bottomCenter: return QStringLiteral("bottomCenter");
    case DecorationOptions::NumberPosition::bottomRight: return QStringLiteral("bottomRight");
    case DecorationOptions::NumberPosition::bottomLeft: return QStringLiteral("bottomLeft");
    case DecorationOptions::NumberPosition::topCenter: return QStringLiteral("topCenter");
    case DecorationOptions::NumberPosition::topRight: return QStringLiteral("topRight");
    case DecorationOptions::NumberPosition::topLeft: return QStringLiteral("topLeft");
    }
    return {};
}

// The lookup works on allPageScopes, so a new scope needs an entry in that list as well as a case
// in rawValue.
template <>
std::optional<DecorationOptions::PageScope> fromRawValue<DecorationOptions::PageScope>(const QString &raw)
{
    return findRawValue<DecorationOptions::PageScope>(allPageScopes, raw);
}

template <>
std::optional<DecorationOptions::NumberFormat> fromRawValue<DecorationOptions::NumberFormat>(const QString &raw)
{
    return findRawValue<DecorationOptions::NumberFormat>(allNumberFormats, raw);
}

// The same holds for positions, and a new one also needs its case in textRuns, or it would be
// drawn at the bottom centre.
template <>
std::optional<DecorationOptions::NumberPosition> fromRawValue<DecorationOptions::NumberPosition>(const QString &raw)
{
    return findRawValue<DecorationOptions::NumberPosition>(allNumberPositions, raw);
}

} // namespace qmd
