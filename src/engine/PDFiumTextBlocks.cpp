#include "engine/PDFiumTextBlocks.h"

#include "engine/PDFiumDocument.h"

#include <algorithm>
#include <cmath>

namespace qmd::PDFiumTextEngine {

namespace {

constexpr double kTwinDistance = 1.5;      // points, strictly less: the same run drawn again
constexpr double kOverlapShare = 0.2;      // of the smaller box: more is text over text
constexpr double kRowTolerance = 0.35;     // × the row's first size
constexpr double kSizeDifference = 0.6;    // points
constexpr double kWordGap = 0.9;           // × the larger size: a wider gap starts a new line
constexpr double kFaceGap = 0.2;           // × the larger size: runs of another face join only closer
constexpr double kSpaceGap = 0.1;          // × size: a wider gap between runs is a space
constexpr double kSameBaseline = 0.1;      // × the smaller size: baselines this close are one

bool isTwin(const Run &a, const Run &b)
{
    return a.text == b.text && std::abs(a.rawBounds.minX() - b.rawBounds.minX()) < kTwinDistance
        && std::abs(a.rawBounds.minY() - b.rawBounds.minY()) < kTwinDistance;
}

double area(const Rect &r) { return r.width() * r.height(); }

// Whether two runs on one baseline follow each other, each past the other's middle: letters a
// producer placed one by one, set tightly, whose boxes reach into their neighbours'.
bool inSequence(const Run &a, const Run &b)
{
    const Run &left = a.rawBounds.minX() <= b.rawBounds.minX() ? a : b;
    const Run &right = &left == &a ? b : a;
    return std::abs(a.baselineY - b.baselineY) <= kSameBaseline * std::min(a.fontSize, b.fontSize)
        && right.rawBounds.minX() > left.rawBounds.midX() && left.rawBounds.maxX() < right.rawBounds.midX();
}

bool conflicts(const Run &member, const Run &run)
{
    // The overlap is tested first: it is cheap and rules out almost every pair.
    const Rect overlap = member.rawBounds.intersection(run.rawBounds);
    if (overlap.isNull() || !(overlap.width() > 0) || !(overlap.height() > 0))
        return false;
    if (!(area(overlap) > kOverlapShare * std::min(area(member.rawBounds), area(run.rawBounds))))
        return false;
    return !isTwin(member, run) && !inSequence(member, run);
}

bool repeatsPrevious(const Run &run, const Run &previous)
{
    return run.text == previous.text && std::abs(run.bounds.minX() - previous.bounds.minX()) < kTwinDistance
        && std::abs(run.bounds.minY() - previous.bounds.minY()) < kTwinDistance;
}

bool isLineBreakOrSpace(QChar c) { return c.isSpace(); }

// Whether `cur` goes on with the word `prev` stopped in: letters or digits of one colour meet on
// one baseline with no space between them (a gap flushLine would not turn into a space, nor a
// run drawn back over the last one). Producers start new text objects inside words (for
// kerning, letter spacing, or a glyph taken from another encoding of the font), and the engine
// may report such an object at another size; the word stays whole all the same.
bool continuesWord(const Run &prev, const Run &cur)
{
    if (prev.text.isEmpty() || cur.text.isEmpty() || !prev.text.back().isLetterOrNumber()
        || !cur.text.front().isLetterOrNumber() || hexColorString(prev.color) != hexColorString(cur.color))
        return false;
    const double smaller = std::min(prev.fontSize, cur.fontSize);
    const double gap = cur.bounds.minX() - prev.bounds.maxX();
    const double larger = std::max(prev.fontSize, cur.fontSize);
    return std::abs(cur.baselineY - prev.baselineY) <= kSameBaseline * smaller && std::abs(gap) <= kSpaceGap * larger;
}

} // namespace

QList<QList<Run>> layers(const QList<Run> &runs)
{
    QList<QList<Run>> result;
    for (const Run &run : runs) {
        bool placed = false;
        for (QList<Run> &layer : result) {
            if (std::none_of(layer.begin(), layer.end(), [&](const Run &member) { return conflicts(member, run); })) {
                layer.append(run);
                placed = true;
                break;
            }
        }
        if (!placed)
            result.append(QList<Run>{run});
    }
    return result;
}

void flushLine(QList<Run> &segment, QList<PDFContentAnalyzer::TextLine> &lines)
{
    if (segment.isEmpty())
        return;
    // The longest text gives the line its look; the first one on ties.
    const Run *dominant = &segment.first();
    for (const Run &run : segment) {
        if (run.text.size() > dominant->text.size())
            dominant = &run;
    }
    QString text;
    Rect rect = segment.first().bounds;
    QList<PDFiumTextRef> refs;
    for (qsizetype i = 0; i < segment.size(); ++i) {
        const Run &run = segment[i];
        refs.append(PDFiumTextRef{run.text, run.rawBounds});
        rect = rect.unionWith(run.bounds);
        if (i == 0) {
            text += run.text;
            continue;
        }
        const Run &previous = segment[i - 1];
        if (repeatsPrevious(run, previous))
            continue;
        // Measured against the larger size: a run reported smaller than the one before it
        // does not make a space of a gap narrower than the line's own letter fit.
        if (run.bounds.minX() - previous.bounds.maxX() > kSpaceGap * std::max(run.fontSize, previous.fontSize)
            && !text.endsWith(QLatin1Char(' '))
            && !run.text.startsWith(QLatin1Char(' ')))
            text += QLatin1Char(' ');
        text += run.text;
    }
    PDFContentAnalyzer::TextLine line;
    // Trimmed of white space and line breaks at both ends.
    qsizetype from = 0, to = text.size();
    while (from < to && isLineBreakOrSpace(text.at(from)))
        ++from;
    while (to > from && isLineBreakOrSpace(text.at(to - 1)))
        --to;
    line.text = text.mid(from, to - from);
    line.rect = rect;
    line.fontSize = dominant->fontSize;
    line.family = dominant->family;
    line.bold = dominant->bold;
    line.italic = dominant->italic;
    line.color = dominant->color;
    line.fontName = dominant->fontName;
    line.refs = refs;
    line.baselineY = segment.first().baselineY;
    line.originX = segment.first().originX;
    lines.append(line);
    segment.clear();
}

QList<PDFContentAnalyzer::TextLine> buildLines(const QList<Run> &runs)
{
    QList<Run> sorted = runs;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Run &a, const Run &b) { return a.baselineY > b.baselineY; });

    QList<QList<Run>> rows;
    for (const Run &run : sorted) {
        if (!rows.isEmpty()) {
            const Run &first = rows.last().first();
            if (std::abs(run.baselineY - first.baselineY) <= kRowTolerance * first.fontSize) {
                rows.last().append(run);
                continue;
            }
        }
        rows.append(QList<Run>{run});
    }

    QList<PDFContentAnalyzer::TextLine> lines;
    for (QList<Run> &row : rows) {
        std::stable_sort(row.begin(), row.end(),
                         [](const Run &a, const Run &b) { return a.bounds.minX() < b.bounds.minX(); });
        QList<Run> segment;
        for (const Run &cur : row) {
            if (!segment.isEmpty()) {
                const Run &prev = segment.last();
                const double gap = cur.bounds.minX() - prev.bounds.maxX();
                const double m = std::max(cur.fontSize, prev.fontSize);
                const bool differInLook = std::abs(cur.fontSize - prev.fontSize) > kSizeDifference
                    || hexColorString(cur.color) != hexColorString(prev.color);
                const bool sameFace = cur.family == prev.family && cur.bold == prev.bold && cur.italic == prev.italic;
                const bool newLine = !continuesWord(prev, cur)
                    && (sameFace ? differInLook || gap > kWordGap * m
                                 : differInLook || gap > kWordGap * m || gap >= kFaceGap * m);
                if (newLine)
                    flushLine(segment, lines);
            }
            segment.append(cur);
        }
        flushLine(segment, lines);
    }
    return lines;
}

QList<EditableComponent> components(const PDFiumDocument &document, int pageIndex)
{
    const QList<Run> pageRuns = runs(document, pageIndex);
    if (pageRuns.isEmpty())
        return {};
    QList<EditableComponent> result;
    const QList<QList<Run>> pageLayers = layers(pageRuns);
    for (qsizetype i = 0; i < pageLayers.size(); ++i) {
        QList<EditableComponent> blocks =
            PDFContentAnalyzer::components(buildLines(pageLayers[i]), EditableComponentSource::textLayer);
        for (EditableComponent &block : blocks) {
            block.zOrder = int(i);
            result.append(std::move(block));
        }
    }
    return result;
}

} // namespace qmd::PDFiumTextEngine
