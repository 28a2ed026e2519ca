// Grouping text lines into paragraphs: the tolerances below decide what a user sees as one
// editable block.

#include "engine/PDFContentAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace qmd::PDFContentAnalyzer {

namespace {

constexpr qsizetype kMaxParagraphs = 4000;
constexpr double kMaxGap = 0.75;          // × size: the next line starts within this below
constexpr double kMaxOverlap = 0.35;      // × size: or overlaps by less than this
constexpr double kSizeTolerance = 0.12;   // × size
constexpr double kEdgeTolerance = 0.6;    // × size, for shared edges and centres
constexpr double kSoftWrapShare = 0.88;   // of the widest line

bool sameEdgeOrCentre(const Rect &a, const Rect &b, double tolerance)
{
    return std::abs(a.minX() - b.minX()) <= tolerance || std::abs(a.midX() - b.midX()) <= tolerance
        || std::abs(a.maxX() - b.maxX()) <= tolerance;
}

Qt::Alignment alignmentOf(const QList<TextLine> &lines, const Rect &bounds)
{
    if (lines.size() < 2)
        return Qt::AlignLeft;
    const double tolerance = kEdgeTolerance * lines.first().fontSize;
    auto all = [&](auto edge, double target) {
        return std::all_of(lines.begin(), lines.end(),
                           [&](const TextLine &line) { return std::abs(edge(line.rect) - target) <= tolerance; });
    };
    if (all([](const Rect &r) { return r.minX(); }, bounds.minX()))
        return Qt::AlignLeft;
    if (all([](const Rect &r) { return r.midX(); }, bounds.midX()))
        return Qt::AlignHCenter;
    if (all([](const Rect &r) { return r.maxX(); }, bounds.maxX()))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

} // namespace

bool continuesParagraph(const TextLine &previous, const TextLine &next)
{
    const double size = previous.fontSize;
    // Page space grows upward: a following line lies below, so the gap is positive.
    const double gap = previous.rect.minY() - next.rect.maxY();
    if (!(gap > -kMaxOverlap * size && gap < kMaxGap * size))
        return false;
    if (!(std::abs(size - next.fontSize) <= kSizeTolerance * size))
        return false;
    // Italic is not compared: an emphasised line stays in its paragraph.
    if (previous.family != next.family || previous.bold != next.bold)
        return false;
    if (previous.color && next.color && hexColorString(*previous.color) != hexColorString(*next.color))
        return false;
    if (!(std::min(previous.rect.maxX(), next.rect.maxX()) > std::max(previous.rect.minX(), next.rect.minX())))
        return false;
    return sameEdgeOrCentre(previous.rect, next.rect, kEdgeTolerance * size);
}

EditableComponent makeComponent(const QList<TextLine> &lines, EditableComponentSource source)
{
    EditableComponent component(EditableComponentKind::text, source);
    if (lines.isEmpty())
        return component;
    const TextLine &first = lines.first();
    Rect bounds = first.rect;
    double widest = 0;
    for (const TextLine &line : lines) {
        bounds = bounds.unionWith(line.rect);
        widest = std::max(widest, line.rect.width());
    }
    // With three lines or more, a line that runs to the paragraph's right edge is a soft wrap
    // and joins the next with a space; short paragraphs keep every break.
    const double wrapLimit = kSoftWrapShare * widest;
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        text += lines[i].text;
        if (i + 1 < lines.size())
            text += lines.size() >= 3 && lines[i].rect.width() >= wrapLimit ? QStringLiteral(" ") : QStringLiteral("\n");
    }

    component.bounds = bounds;
    component.text = text;
    for (const TextLine &line : lines) {
        component.lines.append(line.rect);
        component.pdfiumRefs.append(line.refs);
    }
    component.family = first.family;
    component.fontSize = first.fontSize;
    component.isBold = first.bold;
    component.isItalic = first.italic;
    component.color = first.color;
    component.originalFontName = first.fontName;
    component.alignment = alignmentOf(lines, bounds);
    component.baselineY = first.baselineY;
    component.originX = first.originX;
    if (lines.size() >= 2 && first.baselineY && lines[1].baselineY)
        component.linePitch = std::abs(*first.baselineY - *lines[1].baselineY);
    component.zOrder = 0;
    return component;
}

QList<EditableComponent> components(const QList<TextLine> &lines, EditableComponentSource source)
{
    QList<QList<TextLine>> paragraphs;
    for (const TextLine &line : lines) {
        if (!paragraphs.isEmpty() && continuesParagraph(paragraphs.last().last(), line))
            paragraphs.last().append(line);
        else
            paragraphs.append({line});
    }
    QList<EditableComponent> result;
    const qsizetype count = std::min(paragraphs.size(), kMaxParagraphs);
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        result.append(makeComponent(paragraphs[i], source));
    return result;
}

} // namespace qmd::PDFContentAnalyzer
