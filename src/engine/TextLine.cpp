#include "engine/TextLine.h"

#include "engine/CommonEnds.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace qmd {

namespace {

// Glyphs further apart than this (× the size shown) stand in different words, whatever
// parted them: kerning and tracking stay well below it, the narrowest word space above.
constexpr double kWordParting = 0.15;

// The narrowest word gap a changed line is given (× the size), where its own are wider.
constexpr double kLeastGap = 0.15;

// A glyph may start this far (× the size) before the end of the one before it (kerning);
// one set further back is printed over it, which no line of words does.
constexpr double kSetBack = 0.3;

// Line ends within this of the block's edge (page space) meet it.
constexpr double kEdgeSlack = 1.0;

// A line may pass its column's edge by no more than this (page space).
constexpr double kColumnSlack = 0.5;

double shownTextSize(const ContentDrawing &d)
{
    const ContentMatrix m = d.textMatrix * d.ctm;
    return std::abs(d.text.size) * std::hypot(m.c, m.d);
}

bool isBlank(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

QStringList wordsOf(const QString &text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return text.split(spaces, Qt::SkipEmptyParts);
}

// Where each word's letters start and end among the line's letters (spaces left out).
QList<std::pair<qsizetype, qsizetype>> letterSpans(const QStringList &words)
{
    QList<std::pair<qsizetype, qsizetype>> spans;
    qsizetype at = 0;
    for (const QString &word : words) {
        spans.append({at, at + word.size()});
        at += word.size();
    }
    return spans;
}

// The start of the word holding letter `at` (or `at` itself between words).
qsizetype wordStartAt(const QList<std::pair<qsizetype, qsizetype>> &spans, qsizetype at)
{
    for (const auto &[from, to] : spans) {
        if (from <= at && at < to)
            return from;
    }
    return at;
}

qsizetype wordEndAt(const QList<std::pair<qsizetype, qsizetype>> &spans, qsizetype at)
{
    for (const auto &[from, to] : spans) {
        if (from <= at && at < to)
            return to;
    }
    return at + 1;
}

// The spacing between every two letters of a word, where it is one amount; 0 otherwise.
double trackingOf(const LineWord &word)
{
    if (word.glyphs.size() < 3)
        return 0;
    QList<double> extras;
    for (qsizetype i = 1; i < word.glyphs.size(); ++i) {
        const ContentWriter::Glyph &a = word.glyphs[i - 1].glyph, &b = word.glyphs[i].glyph;
        extras.append(b.x - (a.x + a.advance));
    }
    const auto [low, high] = std::minmax_element(extras.begin(), extras.end());
    return *high - *low < 0.05 ? (*low + *high) / 2 : 0;
}

QList<double> gapsOf(const TextLine &line)
{
    QList<double> gaps;
    for (qsizetype i = 1; i < line.words.size(); ++i)
        gaps.append(line.words[i].start() - line.words[i - 1].end());
    return gaps;
}

} // namespace

QString LineWord::text() const
{
    QString out;
    for (const LineGlyph &g : glyphs)
        out += g.glyph.text;
    return out;
}

void LineWord::moveTo(double x)
{
    const double by = x - start();
    for (LineGlyph &g : glyphs)
        g.glyph.x += by;
}

QString TextLine::text() const
{
    QStringList texts;
    for (const LineWord &word : words)
        texts.append(word.text());
    return texts.join(QLatin1Char(' '));
}

QString TextLine::withoutSpaces() const
{
    QString out;
    for (const LineWord &word : words)
        out += word.text();
    out.remove(QRegularExpression(QStringLiteral("\\s")));
    return out;
}

std::optional<TextLine> TextLine::read(const ContentWriter &writer, const QList<int> &drawings)
{
    if (drawings.isEmpty())
        return std::nullopt;
    TextLine line;
    line.drawings = drawings;
    const std::optional<std::pair<double, double>> origin = writer.textOrigin(drawings.front());
    if (!origin)
        return std::nullopt;
    line.baseline = origin->second;
    line.size = shownTextSize(writer.page().drawings[drawings.front()]);
    if (line.size <= 0)
        return std::nullopt;
    const LineGlyph *previous = nullptr;
    QList<LineGlyph> all;
    for (const int drawing : drawings) {
        const std::optional<QList<ContentWriter::Glyph>> glyphs = writer.shownGlyphs(drawing);
        if (!glyphs)
            return std::nullopt;
        const std::optional<std::pair<double, double>> at = writer.textOrigin(drawing);
        if (!at)
            return std::nullopt;
        for (const ContentWriter::Glyph &glyph : *glyphs)
            all.append(LineGlyph{drawing, glyph, at->second - line.baseline});
    }
    bool parted = true;
    for (const LineGlyph &g : all) {
        if (isBlank(g.glyph.text)) {
            parted = true;
            continue;
        }
        if (previous) {
            const double size = std::max(line.size, shownTextSize(writer.page().drawings[g.drawing]));
            // A glyph drawn back over half the one before (a mark, a dot set over a letter)
            // is the producer's own overprint, which moving words apart would undo.
            if (g.glyph.x < previous->glyph.x + previous->glyph.advance - kSetBack * size
                || g.glyph.x < previous->glyph.x + 0.5 * previous->glyph.advance)
                return std::nullopt;
            if (g.glyph.x - (previous->glyph.x + previous->glyph.advance) > kWordParting * size)
                parted = true;
        }
        if (parted || line.words.isEmpty())
            line.words.append(LineWord());
        parted = false;
        line.words.back().glyphs.append(g);
        previous = &line.words.back().glyphs.back();
    }
    if (line.words.isEmpty())
        return std::nullopt;
    const std::optional<QList<ContentWriter::Glyph>> space = writer.glyphsInOwnFont(drawings.front(), QStringLiteral(" "));
    // A font without a space glyph (its producer parts words by spacing alone): the space of
    // the usual text faces, a quarter of the size.
    line.space = space && !space->isEmpty() && space->front().advance > 0 ? space->front().advance : line.size / 4.0;
    return line;
}

LineAlignment alignmentOfLines(const QList<Rect> &lines, LineAlignment single)
{
    if (lines.size() < 2)
        return single;
    double left = lines.front().minX(), right = lines.front().maxX();
    for (const Rect &line : lines) {
        left = std::min(left, line.minX());
        right = std::max(right, line.maxX());
    }
    // A block may hold several paragraphs, each ending in a short line: it is justified when
    // most lines but its last, and at least two of them, meet both its edges (the first line
    // of a paragraph may be indented).
    qsizetype meeting = 0;
    bool rightEnds = true, centres = true;
    const double middle = (left + right) / 2;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const bool meetsRight = std::abs(lines[k].maxX() - right) <= kEdgeSlack;
        if (k + 1 < lines.size() && meetsRight)
            ++meeting;
        rightEnds = rightEnds && meetsRight;
        centres = centres && std::abs(lines[k].midX() - middle) <= kEdgeSlack;
    }
    const qsizetype others = lines.size() - 1;
    bool lefts = true;
    for (qsizetype k = 1; k < lines.size(); ++k)
        lefts = lefts && std::abs(lines[k].minX() - left) <= kEdgeSlack;
    // Of two lines the longer always meets the edge they share: they are justified only as a
    // paragraph's indented first line over its last.
    const bool pair = lines.size() == 2;
    const bool justified = meeting >= std::min<qsizetype>(2, others) && 2 * meeting >= others
        && (!rightEnds || lefts || pair) && (!pair || lines[0].minX() > lines[1].minX() + kEdgeSlack);
    // Lines of different lengths about one middle are centred (the longest, meeting both
    // edges, doesn't make them justified).
    if (centres && !lefts)
        return LineAlignment::centred;
    // Lines meeting both edges, each one, keep both.
    if (justified || (rightEnds && lefts && std::abs(lines[0].minX() - left) <= kEdgeSlack))
        return LineAlignment::justified;
    if (rightEnds)
        return LineAlignment::right;
    if (centres)
        return LineAlignment::centred;
    return LineAlignment::left;
}

LineAlignment alignmentOfLine(const QList<Rect> &lines, qsizetype k, LineAlignment block)
{
    if (block != LineAlignment::justified)
        return block;
    double right = -std::numeric_limits<double>::infinity();
    for (const Rect &line : lines)
        right = std::max(right, line.maxX());
    const bool meetsRight = k >= 0 && k < lines.size() && std::abs(lines[k].maxX() - right) <= kEdgeSlack;
    return meetsRight && k + 1 < lines.size() ? LineAlignment::justified : LineAlignment::left;
}

bool placeWords(TextLine &line, const QList<double> &gaps, double oldStart, double oldEnd, const LineSetting &setting,
                LineAlignment alignment, double narrowest, double widest)
{
    if (line.words.isEmpty() || gaps.size() != line.words.size() - 1)
        return false;
    double natural = std::accumulate(gaps.begin(), gaps.end(), 0.0);
    for (const LineWord &word : line.words)
        natural += word.width();
    const double count = double(gaps.size());
    double extra = 0, start = oldStart;
    switch (alignment) {
    case LineAlignment::justified:
        if (gaps.isEmpty())
            return placeWords(line, gaps, oldStart, oldEnd, setting, LineAlignment::left, narrowest, widest);
        extra = (oldEnd - oldStart) - natural;
        break;
    case LineAlignment::left:
        if (start + natural > setting.right + kColumnSlack)
            extra = setting.right - start - natural;
        break;
    case LineAlignment::right:
        start = oldEnd - natural;
        if (start < setting.left - kColumnSlack) {
            extra = oldEnd - setting.left - natural;
            start = setting.left;
        }
        break;
    case LineAlignment::centred:
        start = (oldStart + oldEnd) / 2 - natural / 2;
        if (start < setting.left - kColumnSlack || start + natural > setting.right + kColumnSlack)
            return false;
        break;
    }
    if (std::abs(extra) > 1e-9 && gaps.isEmpty())
        return false;
    double x = start;
    for (qsizetype i = 0; i < line.words.size(); ++i) {
        if (i > 0) {
            const double gap = gaps[i - 1] + extra / count;
            if (gap < narrowest - 1e-6 || gap > widest + 1e-6)
                return false;
            x += gap;
        }
        line.words[i].moveTo(x);
        x = line.words[i].end();
    }
    return true;
}

std::optional<TextLine> retypedLine(const ContentWriter &writer, const TextLine &line, const QString &now,
                                    const LineSetting &setting, bool *lacking)
{
    if (lacking)
        *lacking = false;
    QStringList oldWords;
    for (const LineWord &word : line.words)
        oldWords.append(word.text().normalized(QString::NormalizationForm_KC));
    const QStringList newWords = wordsOf(now.normalized(QString::NormalizationForm_KC));
    const QString was = oldWords.join(QString()), is = newWords.join(QString());
    if (was == is)
        return line;
    const auto [same, sameEnd] = commonEnds(was, is);
    const qsizetype growth = is.size() - was.size();
    const QList<std::pair<qsizetype, qsizetype>> oldSpans = letterSpans(oldWords), newSpans = letterSpans(newWords);
    // The change grown to whole words of both readings, until they agree.
    qsizetype from = same, oldTo = was.size() - sameEnd;
    for (bool grew = true; grew;) {
        grew = false;
        const qsizetype start = std::min(wordStartAt(oldSpans, from), wordStartAt(newSpans, from));
        qsizetype end = oldTo;
        if (oldTo > start)
            end = std::max(end, wordEndAt(oldSpans, oldTo - 1));
        if (oldTo + growth > start)
            end = std::max(end, wordEndAt(newSpans, oldTo + growth - 1) - growth);
        end = std::min(end, was.size());
        if (start != from || end != oldTo) {
            from = start;
            oldTo = end;
            grew = true;
        }
    }
    TextLine set = line;
    set.words.clear();
    QList<double> gaps;
    const QList<double> oldGaps = gapsOf(line);
    const double usualGap = oldGaps.isEmpty() ? line.space
                                              : std::accumulate(oldGaps.begin(), oldGaps.end(), 0.0) / double(oldGaps.size());
    // The old words before the change, the new ones in it, the old ones after it.
    qsizetype firstChanged = oldWords.size(), afterChanged = oldWords.size();
    for (qsizetype i = 0; i < oldWords.size(); ++i) {
        if (oldSpans[i].second <= from || (oldSpans[i].first >= oldTo && oldSpans[i].first >= from))
            continue;
        firstChanged = std::min(firstChanged, i);
        afterChanged = i + 1;
    }
    if (firstChanged == oldWords.size()) {
        firstChanged = afterChanged = std::count_if(oldSpans.begin(), oldSpans.end(), [&](const auto &span) {
            return span.second <= from;
        });
    }
    for (qsizetype i = 0; i < firstChanged; ++i) {
        if (i > 0)
            gaps.append(oldGaps[i - 1]);
        set.words.append(line.words[i]);
    }
    QList<LineWord> replaced = line.words.mid(firstChanged, afterChanged - firstChanged);
    const qsizetype newCount = std::count_if(newSpans.begin(), newSpans.end(), [&](const auto &span) {
        return span.second > from && span.first < oldTo + growth;
    });
    // A changed word is set in the font of the word it takes the place of: the one at its
    // place among those replaced when as many come as go, else the word before it.
    const auto fontFor = [&](qsizetype nth) {
        if (replaced.size() == newCount && nth < replaced.size())
            return line.words[firstChanged + nth].glyphs.front().drawing;
        if (!set.words.isEmpty())
            return set.words.back().glyphs.back().drawing;
        return firstChanged < line.words.size() ? line.words[firstChanged].glyphs.front().drawing
                                                : line.words.back().glyphs.back().drawing;
    };
    qsizetype nth = 0;
    bool firstNew = true;
    for (qsizetype i = 0; i < newWords.size(); ++i) {
        if (newSpans[i].second <= from || newSpans[i].first >= oldTo + growth)
            continue;
        const QString &text = newWords[i];
        LineWord word;
        const auto kept = std::find_if(replaced.begin(), replaced.end(), [&](const LineWord &w) {
            return w.text().normalized(QString::NormalizationForm_KC) == text;
        });
        if (kept != replaced.end()) {
            word = *kept;
            replaced.erase(replaced.begin(), kept + 1);
        } else {
            const int font = fontFor(nth);
            const std::optional<QList<ContentWriter::Glyph>> glyphs = writer.glyphsInOwnFont(font, text);
            if (!glyphs || glyphs->isEmpty()) {
                if (lacking)
                    *lacking = true;
                return std::nullopt;
            }
            double lift = 0;
            for (const LineWord &w : line.words) {
                for (const LineGlyph &g : w.glyphs) {
                    if (g.drawing == font)
                        lift = g.lift;
                }
            }
            // Letters the producer spaced by one amount (tracking) keep it in the new word.
            const double track = nth < replaced.size() ? trackingOf(replaced[nth]) : 0;
            double shift = 0;
            for (const ContentWriter::Glyph &glyph : *glyphs) {
                ContentWriter::Glyph placed = glyph;
                placed.x += shift;
                shift += track;
                word.glyphs.append(LineGlyph{font, placed, lift});
            }
        }
        ++nth;
        if (!set.words.isEmpty())
            gaps.append(firstNew && firstChanged > 0 && firstChanged - 1 < oldGaps.size() ? oldGaps[firstChanged - 1]
                                                                                          : usualGap);
        firstNew = false;
        set.words.append(word);
    }
    for (qsizetype i = afterChanged; i < line.words.size(); ++i) {
        if (!set.words.isEmpty())
            gaps.append(i > 0 && i - 1 < oldGaps.size() ? oldGaps[i - 1] : usualGap);
        set.words.append(line.words[i]);
    }
    if (set.words.isEmpty())
        return std::nullopt;
    // However narrow its font's space, a gap stays wide enough for readers to part the words.
    double narrowest = std::max(kNarrowestGap * line.space, kLeastGap * line.size), widest = kWidestGap * line.space;
    for (const double gap : oldGaps) {
        narrowest = std::min(narrowest, gap);
        widest = std::max(widest, gap);
    }
    if (!placeWords(set, gaps, line.start(), line.end(), setting, setting.alignment, narrowest, widest))
        return std::nullopt;
    return set;
}

bool showsSpaceGlyphs(const ContentWriter &writer, const QList<int> &drawings)
{
    return std::any_of(drawings.begin(), drawings.end(), [&](int drawing) {
        const std::optional<QList<ContentWriter::Glyph>> glyphs = writer.shownGlyphs(drawing);
        return glyphs && std::any_of(glyphs->begin(), glyphs->end(), [](const ContentWriter::Glyph &g) {
                   return g.text == QStringLiteral(" ");
               });
    });
}

bool insertLine(ContentWriter &writer, const TextLine &line, bool spaced, int anchor, const QList<int> &kept)
{
    QList<ContentWriter::Glyph> run;
    int runDrawing = -1;
    double lift = 0;
    const auto flush = [&]() {
        if (run.isEmpty())
            return true;
        const std::optional<QByteArray> content = writer.placedGlyphs(runDrawing, run, line.baseline + lift);
        if (!content)
            return false;
        writer.insertAfter(anchor, *content, ContentMatrix());
        run.clear();
        return true;
    };
    for (const LineWord &word : line.words) {
        for (qsizetype g = 0; g < word.glyphs.size(); ++g) {
            const LineGlyph &glyph = word.glyphs[g];
            if (kept.contains(glyph.drawing)) {
                if (!flush())
                    return false;
                runDrawing = -1;
                continue;
            }
            if (glyph.drawing != runDrawing || glyph.lift != lift) {
                if (!flush())
                    return false;
                runDrawing = glyph.drawing;
                lift = glyph.lift;
            } else if (g == 0 && spaced) {
                const std::optional<QList<ContentWriter::Glyph>> space =
                    writer.glyphsInOwnFont(runDrawing, QStringLiteral(" "));
                if (space && !space->isEmpty()) {
                    ContentWriter::Glyph s = space->front();
                    s.x = run.back().x + run.back().advance;
                    run.append(s);
                }
            }
            run.append(glyph.glyph);
        }
    }
    return flush();
}

namespace {

// The glyphs the line shows in `drawing`, in order.
QList<LineGlyph> glyphsOf(const TextLine &line, int drawing)
{
    QList<LineGlyph> glyphs;
    for (const LineWord &word : line.words) {
        for (const LineGlyph &glyph : word.glyphs) {
            if (glyph.drawing == drawing)
                glyphs.append(glyph);
        }
    }
    return glyphs;
}

} // namespace

bool writeLine(ContentWriter &writer, const TextLine &was, const TextLine &now)
{
    const bool spaced = showsSpaceGlyphs(writer, was.drawings);
    // A drawing whose glyphs all stay as and where they were is left as written.
    QList<int> kept, changed;
    for (const int drawing : was.drawings) {
        const QList<LineGlyph> before = glyphsOf(was, drawing), after = glyphsOf(now, drawing);
        bool same = before.size() == after.size() && !before.isEmpty();
        for (qsizetype i = 0; same && i < before.size(); ++i)
            same = before[i].glyph.code == after[i].glyph.code && std::abs(before[i].glyph.x - after[i].glyph.x) < 1e-4
                && before[i].lift == after[i].lift;
        (same && now.baseline == was.baseline ? kept : changed).append(drawing);
    }
    if (changed.isEmpty())
        return true;
    // A word drawn partly by a drawing written again is written again whole: readers join the
    // letters of a word only where they come one after the other.
    for (bool grew = true; grew;) {
        grew = false;
        for (const TextLine *line : {&was, &now})
            for (const LineWord &word : line->words) {
                const bool touched = std::any_of(word.glyphs.begin(), word.glyphs.end(),
                                                 [&](const LineGlyph &g) { return changed.contains(g.drawing); });
                for (const LineGlyph &g : word.glyphs)
                    if (touched && kept.removeOne(g.drawing)) {
                        changed.append(g.drawing);
                        grew = true;
                    }
            }
    }
    for (const int drawing : changed) {
        if (!writer.removeText(drawing))
            return false;
    }
    // After the last drawing written again, so what the page draws next still follows it.
    return insertLine(writer, now, spaced, *std::max_element(changed.begin(), changed.end()), kept);
}

} // namespace qmd
