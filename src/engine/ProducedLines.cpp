#include "engine/ProducedLines.h"

#include "engine/CommonEnds.h"
#include "engine/ParagraphSetting.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace qmd::ProducedLines {

QList<Rect> boxesOf(const QList<TextObjectBox> &objects)
{
    QList<Rect> boxes;
    for (const TextObjectBox &object : objects)
        boxes.append(object.box);
    return boxes;
}

QString withoutSpace(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (!c.isSpace())
            out += c;
    }
    return out;
}

QList<QList<int>> referenceLines(const QList<PDFiumTextRef> &refs)
{
    QList<QList<int>> lines;
    for (int i = 0; i < refs.size(); ++i) {
        if (lines.isEmpty() || refs[i].bounds.midY() < refs[lines.back().back()].bounds.minY())
            lines.append(QList<int>());
        lines.back().append(i);
    }
    return lines;
}

namespace {

// The block's lines as the request gives them, or as its references make them.
QList<Rect> blockLinesOf(const PDFiumEditRequest &request, const QList<QList<int>> &lines)
{
    if (!request.blockLines.isEmpty())
        return request.blockLines;
    QList<Rect> boxes;
    for (const QList<int> &line : lines) {
        Rect box = request.refs[line.front()].bounds;
        for (const int r : line)
            box = box.unionWith(request.refs[r].bounds);
        boxes.append(box);
    }
    return boxes;
}

} // namespace

LineAlignment singleLineAlignment(Qt::Alignment alignment)
{
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (horizontal == Qt::AlignRight)
        return LineAlignment::right;
    if (horizontal == Qt::AlignHCenter)
        return LineAlignment::centred;
    return LineAlignment::left;
}

namespace {

// The index among `boxes` of the line whose middle lies nearest `box`'s.
qsizetype nearestLine(const QList<Rect> &boxes, const Rect &box)
{
    qsizetype nearest = 0;
    for (qsizetype k = 1; k < boxes.size(); ++k) {
        if (std::abs(boxes[k].midY() - box.midY()) < std::abs(boxes[nearest].midY() - box.midY()))
            nearest = k;
    }
    return nearest;
}

} // namespace

namespace {

// The most margin a line that may grow to the page's side leaves there.
constexpr double kMostMargin = 36;

// How a changed line of the block is set among the page's other text (`pageText`, the boxes
// of its text objects): a line with other text right after it on its row (a block the
// producer's runs cut out of a longer line) keeps both its ends, one with text right before
// it only its start; a block of one line with no line beside it in a column is centred or
// right-aligned when it stands so among the page's text.
LineAlignment alignmentOnPage(const Rect &line, const QList<Rect> &own, const QList<Rect> &blockLines,
                              LineAlignment alignment, const QList<Rect> &pageText)
{
    const auto isOwn = [&](const Rect &box) {
        return std::any_of(own.begin(), own.end(), [&](const Rect &r) {
            return std::abs(r.minX() - box.minX()) < 1 && std::abs(r.maxX() - box.maxX()) < 1
                && std::abs(r.minY() - box.minY()) < 1 && std::abs(r.maxY() - box.maxY()) < 1;
        });
    };
    const double height = line.height();
    double left = line.minX(), right = line.maxX();
    bool textBefore = false;
    for (const Rect &box : pageText) {
        left = std::min(left, box.minX());
        right = std::max(right, box.maxX());
        if (isOwn(box) || std::abs(box.midY() - line.midY()) > 0.3 * height)
            continue;
        if (box.minX() >= line.maxX() - 0.5 && box.minX() <= line.maxX() + 1.5 * height)
            return LineAlignment::justified;
        textBefore = textBefore || (box.maxX() <= line.minX() + 0.5 && box.maxX() >= line.minX() - 1.5 * height);
    }
    // The end of a longer line keeps where it starts, after the words before it, unless the
    // rows around it are justified.
    if (textBefore && alignment != LineAlignment::justified)
        return LineAlignment::left;
    if (blockLines.size() > 1 || line.minX() - left <= 2)
        return alignment;
    if (std::abs(line.midX() - (left + right) / 2) <= 1.5)
        return LineAlignment::centred;
    // Right-aligned where another row of the page ends at the same edge: the widest line of a
    // page alone ends there too.
    const bool edgeShared = std::any_of(pageText.begin(), pageText.end(), [&](const Rect &box) {
        return !isOwn(box) && std::abs(box.midY() - line.midY()) > height && std::abs(box.maxX() - line.maxX()) <= 1;
    });
    if (std::abs(line.maxX() - right) <= 1 && edgeShared)
        return LineAlignment::right;
    return alignment;
}

} // namespace

std::optional<QByteArray> setChangedLinesAsProduced(const QByteArray &bytes, const QList<int> &indices,
                                                    const PDFiumEditRequest &request,
                                                    const QList<TextObjectBox> &pageObjects, LinesOutcome &outcome,
                                                    LineAlignment *alignment)
{
    outcome = LinesOutcome::unreadable;
    std::unique_ptr<ContentWriter> writer = ContentWriter::open(bytes, request.pageIndex);
    const QList<QList<int>> lines = referenceLines(request.refs);
    if (!writer || lines.isEmpty() || request.lines.size() != lines.size())
        return std::nullopt;
    // Text that shows only spaces leaves no ink: a line isn't held by one standing after it.
    QList<Rect> pageText;
    for (const TextObjectBox &object : pageObjects) {
        const std::optional<QList<ContentWriter::Glyph>> glyphs = writer->shownGlyphs(object.index);
        if (glyphs && std::all_of(glyphs->begin(), glyphs->end(),
                                  [](const ContentWriter::Glyph &g) { return g.text.trimmed().isEmpty(); }))
            continue;
        pageText.append(object.box);
    }
    const QList<Rect> boxes = blockLinesOf(request, lines);
    if (boxes.isEmpty())
        return std::nullopt;
    const LineAlignment block = alignmentOfLines(boxes, singleLineAlignment(request.alignment));
    LineSetting setting;
    setting.left = boxes.front().minX();
    setting.right = boxes.front().maxX();
    for (const Rect &box : boxes) {
        setting.left = std::min(setting.left, box.minX());
        setting.right = std::max(setting.right, box.maxX());
    }
    // A justified block's lines keep within its column; a ragged, right-aligned or centred
    // line, or one standing alone, may grow to the page's edge (what it would land on there is
    // checked after).
    const bool inColumn = boxes.size() > 1 && block == LineAlignment::justified;
    const Rect page = !request.page.isEmpty() ? request.page
        : request.onlyMatches && !request.onlyMatches->page.isEmpty()
        ? request.onlyMatches->page
        : Rect(-1e6, -1e6, 2e6, 2e6);
    if (!inColumn) {
        // Short of the page's side by the margin the block keeps on its other side (up to
        // kMostMargin), as a page's text keeps its margins.
        const double leftMargin = std::clamp(setting.left - page.minX(), 0.0, kMostMargin);
        const double rightMargin = std::clamp(page.maxX() - setting.right, 0.0, kMostMargin);
        setting.left = std::min(setting.left, page.minX() + rightMargin);
        setting.right = std::max(setting.right, page.maxX() - leftMargin);
    }
    QList<std::pair<TextLine, TextLine>> changed;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        QList<int> drawings;
        QList<Rect> own;
        Rect box = request.refs[lines[k].front()].bounds;
        for (const int r : lines[k]) {
            drawings.append(indices[r]);
            own.append(request.refs[r].bounds);
            box = box.unionWith(request.refs[r].bounds);
        }
        const std::optional<TextLine> was = TextLine::read(*writer, drawings);
        if (!was)
            return std::nullopt;
        // Other text drawn over the line (a mark set over one of its letters) would stay
        // behind as its words move: such a line is left to the edit match by match.
        const Rect inner = box.insetBy(0.25, 0);
        const bool overprinted = std::any_of(pageText.begin(), pageText.end(), [&](const Rect &other) {
            const bool mine = std::any_of(own.begin(), own.end(), [&](const Rect &r) {
                return std::abs(r.minX() - other.minX()) < 0.01 && std::abs(r.maxX() - other.maxX()) < 0.01
                    && std::abs(r.minY() - other.minY()) < 0.01 && std::abs(r.maxY() - other.maxY()) < 0.01;
            });
            return !mine && other.intersects(inner) && std::abs(other.midY() - box.midY()) < 0.5 * box.height();
        });
        if (overprinted)
            return std::nullopt;
        const QString typed = request.lines[k].normalized(QString::NormalizationForm_KC);
        if (withoutSpace(typed) == withoutSpace(was->text().normalized(QString::NormalizationForm_KC)))
            continue;
        setting.alignment =
            alignmentOnPage(box, own, boxes, alignmentOfLine(boxes, nearestLine(boxes, box), block), pageText);
        // The first of two lines meeting the edge they share is justified where its producer
        // stretched or narrowed its gaps from the font's space to get there.
        if (boxes.size() == 2 && setting.alignment == LineAlignment::left && nearestLine(boxes, box) == 0
            && std::abs(box.maxX() - boxes[1].maxX()) > 1 && box.maxX() >= boxes[1].maxX()) {
            bool spread = false;
            for (qsizetype i = 1; i < was->words.size(); ++i)
                spread = spread || std::abs(was->words[i].start() - was->words[i - 1].end() - was->space) > 0.03 * was->space;
            if (spread)
                setting.alignment = LineAlignment::justified;
        }
        if (alignment)
            *alignment = setting.alignment;
        bool lacking = false;
        std::optional<TextLine> now = retypedLine(*writer, *was, typed, setting, &lacking);
        if (!now) {
            outcome = lacking ? LinesOutcome::fontLacks : LinesOutcome::doesNotFit;
            return std::nullopt;
        }
        changed.append({*was, *now});
    }
    for (const auto &[was, now] : changed) {
        if (!writeLine(*writer, was, now))
            return std::nullopt;
    }
    std::optional<QByteArray> written = writer->write();
    if (written)
        outcome = LinesOutcome::written;
    return written;
}

QStringList wordsOfText(const QString &text)
{
    return text.normalized(QString::NormalizationForm_KC)
        .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

namespace {

// The words of a paragraph set again: a word its old lines broke at a line-end hyphen ("con-"
// "firmed", read with a space between) is whole again, as the lines break elsewhere now.
QStringList withoutLineEndBreaks(const QStringList &words)
{
    QStringList whole;
    for (const QString &word : words) {
        const bool brokenBefore = !whole.isEmpty() && whole.back().size() >= 2 && whole.back().endsWith(QLatin1Char('-'))
            && whole.back().at(whole.back().size() - 2).isLetter() && word.at(0).isLower();
        if (brokenBefore)
            whole.back() = whole.back().chopped(1) + word;
        else
            whole.append(word);
    }
    return whole;
}

} // namespace

std::optional<QStringList> onOwnLines(const QList<QStringList> &own, const QStringList &now)
{
    QStringList was;
    QList<qsizetype> lineOf;
    for (qsizetype k = 0; k < own.size(); ++k) {
        for (const QString &word : own[k]) {
            was.append(word);
            lineOf.append(k);
        }
    }
    if (was.isEmpty() || now.isEmpty())
        return std::nullopt;
    const auto [same, sameEnd] = commonEnds(was, now);
    const qsizetype changedEnd = was.size() - sameEnd;
    if (same < changedEnd && lineOf[same] != lineOf[changedEnd - 1])
        return std::nullopt;
    const qsizetype line = same < changedEnd ? lineOf[same] : same > 0 ? lineOf[same - 1] : 0;
    QList<QStringList> lines(own.size());
    for (qsizetype i = 0; i < same; ++i)
        lines[lineOf[i]].append(was[i]);
    for (qsizetype i = same; i < now.size() - sameEnd; ++i)
        lines[line].append(now[i]);
    for (qsizetype i = changedEnd; i < was.size(); ++i)
        lines[lineOf[i]].append(was[i]);
    QStringList result;
    for (const QStringList &words : lines)
        result.append(words.join(QLatin1Char(' ')));
    return result;
}

std::optional<QList<TextLine>> producedLines(const ContentWriter &writer, const QList<QList<int>> &lines,
                                             const QList<int> &indices)
{
    QList<TextLine> read;
    for (const QList<int> &line : lines) {
        QList<int> drawings;
        for (const int r : line)
            drawings.append(indices[r]);
        std::optional<TextLine> one = TextLine::read(writer, drawings);
        if (!one)
            return std::nullopt;
        read.append(std::move(*one));
    }
    return read;
}

std::optional<QByteArray> setParagraphAgain(const QByteArray &bytes, const QList<int> &indices,
                                            const PDFiumEditRequest &request, const QList<TextObjectBox> &pageText,
                                            LinesOutcome &outcome)
{
    outcome = LinesOutcome::unreadable;
    std::unique_ptr<ContentWriter> writer = ContentWriter::open(bytes, request.pageIndex);
    const QList<QList<int>> lines = referenceLines(request.refs);
    if (!writer || lines.isEmpty())
        return std::nullopt;
    const QList<Rect> boxes = blockLinesOf(request, lines);
    const LineAlignment block = alignmentOfLines(boxes, singleLineAlignment(request.alignment));
    // A ragged line takes a longer word by growing: only a justified paragraph is set again.
    if (block != LineAlignment::justified)
        return std::nullopt;
    std::optional<QList<TextLine>> produced = producedLines(*writer, lines, indices);
    if (!produced)
        return std::nullopt;
    QList<TextLine> &was = *produced;
    QStringList typed = wordsOfText(request.lines.join(QLatin1Char(' ')));
    double left = boxes.front().minX(), right = boxes.front().maxX();
    for (const Rect &box : boxes) {
        left = std::min(left, box.minX());
        right = std::max(right, box.maxX());
    }
    for (const TextLine &line : was)
        right = std::max(right, line.end());
    // A justified paragraph goes on past a block whose last line reaches the column's edge (its
    // producer's lines may make blocks of one line each): the lines below it in the column, to
    // the paragraph's last, are set again with it where the change reaches them.
    Rect lastBox = request.refs[lines.back().front()].bounds;
    for (const int r : lines.back())
        lastBox = lastBox.unionWith(request.refs[r].bounds);
    lastBox = Rect(was.back().start(), lastBox.minY(), was.back().end() - was.back().start(), lastBox.height());
    // Only a block of one line is taken for a piece of a longer paragraph: a block of several
    // is the paragraph its producer's lines make.
    const bool piece = was.size() == 1;
    for (int more = 0; piece && block == LineAlignment::justified && std::abs(was.back().end() - right) <= 1.0 && more < 50;
         ++more) {
        const double height = lastBox.height();
        QList<std::pair<int, Rect>> row;
        for (const TextObjectBox &object : pageText) {
            const double below = lastBox.midY() - object.box.midY();
            if (below > 0.6 * height && below < 1.6 * height && object.box.minX() >= left - 1
                && object.box.maxX() <= right + 1 && !indices.contains(object.index))
                row.append({object.index, object.box});
        }
        if (row.isEmpty())
            break;
        // One row: the objects on the baseline nearest the line above.
        const double middle = std::max_element(row.begin(), row.end(), [](const auto &a, const auto &b) {
                                  return a.second.midY() < b.second.midY();
                              })->second.midY();
        QList<int> drawings;
        Rect box = row.front().second;
        for (const auto &[index, rect] : row) {
            if (std::abs(rect.midY() - middle) < 0.3 * height) {
                drawings.append(index);
                box = box.unionWith(rect);
            }
        }
        std::sort(drawings.begin(), drawings.end());
        const std::optional<TextLine> next = TextLine::read(*writer, drawings);
        if (!next || next->start() > left + 1)
            break;
        was.append(*next);
        typed += wordsOfText(next->text());
        lastBox = box;
    }
    // The first line the change reaches, and the typed words from its start.
    QStringList oldWords;
    QList<qsizetype> lineOf;
    for (qsizetype k = 0; k < was.size(); ++k) {
        for (const QString &word : wordsOfText(was[k].text())) {
            oldWords.append(word);
            lineOf.append(k);
        }
    }
    const qsizetype same = commonEnds(oldWords, typed).first;
    if (oldWords.isEmpty() || (same == oldWords.size() && same == typed.size()))
        return std::nullopt;
    const qsizetype first = lineOf[std::min(same, oldWords.size() - 1)];
    const qsizetype before = std::count_if(lineOf.begin(), lineOf.end(), [first](qsizetype k) { return k < first; });
    // The font the changed line shows most of its letters in.
    std::map<int, int> letters;
    for (const LineWord &word : was[first].words) {
        for (const LineGlyph &glyph : word.glyphs)
            ++letters[glyph.drawing];
    }
    const int font = std::max_element(letters.begin(), letters.end(), [](const auto &a, const auto &b) {
                         return a.second < b.second;
                     })->first;
    bool lacking = false;
    const auto widthOf = [&](const QString &text) {
        const std::optional<QList<ContentWriter::Glyph>> glyphs = writer->glyphsInOwnFont(font, text);
        if (!glyphs) {
            lacking = true;
            return std::numeric_limits<double>::max() / 4;
        }
        double width = 0;
        for (const ContentWriter::Glyph &glyph : *glyphs)
            width += glyph.advance;
        return width;
    };
    const TextLine &lead = was[first];
    const double start = lead.start();
    ParagraphMeasure measure;
    measure.width = right - left;
    measure.space = lead.space;
    measure.minGap = kNarrowestGap * lead.space;
    measure.maxGap = kWidestGap * lead.space;
    measure.justified = block == LineAlignment::justified;
    // The old lines' words from each line on, read as the paragraph's words: once the words
    // left to set are those of the old lines from the next one down, those lines stay as the
    // producer set them.
    QList<QStringList> oldFrom(was.size() + 1);
    for (qsizetype k = was.size() - 1; k >= 0; --k)
        oldFrom[k] = wordsOfText(was[k].text()) + oldFrom[k + 1];
    for (QStringList &words : oldFrom)
        words = withoutLineEndBreaks(words);
    // A justified block whose last line reaches its edge goes on elsewhere: its last line is
    // justified too.
    const bool goesOn = measure.justified && std::abs(boxes.back().maxX() - right) <= 1.0;
    // The old words a set line takes its glyphs from where it shows them whole, so their own
    // kerning stays.
    QList<LineWord> shownWords;
    for (qsizetype k = first; k < was.size(); ++k)
        shownWords += was[k].words;
    QStringList rest = withoutLineEndBreaks(typed.mid(before));
    QList<QStringList> set;
    qsizetype kept = was.size(); // the first old line that stays
    while (!rest.isEmpty()) {
        const qsizetype k = first + set.size();
        measure.firstWidth = right - (set.isEmpty() ? start : left);
        // The words up to where the old line ended, where they make a good line and the old
        // lines below take the rest as they are.
        // Words are compared by their letters: the page's reading and the model's may part
        // them differently ("(12)" or "( 12 )").
        const QString restLetters = rest.join(QString());
        if (!set.isEmpty() && k < was.size() && restLetters == oldFrom[k].join(QString())) {
            kept = k;
            break;
        }
        // Where the old line ended among the words left: after a whole word, or inside one
        // the old line broke at its end with a hyphen, which breaks there again.
        QStringList candidate, candidateRest;
        if (k + 1 <= was.size()) {
            const QString below = oldFrom[k + 1].join(QString());
            const bool hyphenated = k < was.size() && was[k].text().endsWith(QLatin1Char('-'));
            qsizetype letters = 0, w = rest.size();
            while (w > 0 && letters < below.size())
                letters += rest[--w].size();
            const qsizetype inside = letters - below.size(); // letters of rest[w] that stay above
            if (restLetters.endsWith(below) && w < rest.size() + 1) {
                if (inside == 0 && w > 0) {
                    candidate = rest.mid(0, w);
                    candidateRest = rest.mid(w);
                } else if (inside > 0 && hyphenated && w < rest.size()) {
                    candidate = rest.mid(0, w) << rest[w].left(inside) + QLatin1Char('-');
                    candidateRest = QStringList{rest[w].mid(inside)} + rest.mid(w + 1);
                }
            }
        }
        std::optional<QStringList> line;
        if (!candidate.isEmpty()) {
            double natural = 0;
            for (const QString &word : candidate)
                natural += widthOf(word);
            const double room = measure.firstWidth;
            const double gap = candidate.size() > 1 ? (room - natural) / double(candidate.size() - 1) : measure.space;
            const bool justifiedLine = measure.justified && (k + 1 < was.size() || goesOn);
            if (justifiedLine ? gap >= measure.minGap - 1e-6 && gap <= measure.maxGap + 1e-6
                              : natural + measure.space * double(candidate.size() - 1) <= room + 1e-6)
                line = candidate;
        }
        if (!line) {
            const std::optional<QList<SetLine>> lines = setParagraph(rest, widthOf, measure);
            if (lacking) {
                outcome = LinesOutcome::fontLacks;
                return std::nullopt;
            }
            if (!lines || lines->isEmpty() || lines->front().words.isEmpty())
                return std::nullopt;
            line = lines->front().words;
            QStringList after;
            for (qsizetype i = 1; i < lines->size(); ++i)
                after += (*lines)[i].words;
            rest = withoutLineEndBreaks(after);
            set.append(*line);
            continue;
        }
        rest = candidateRest;
        set.append(*line);
    }
    outcome = LinesOutcome::doesNotFit;
    const qsizetype own = kept - first;

    if (set.isEmpty() || set.size() > own + 1 || (kept < was.size() && set.size() != own))
        return std::nullopt;
    // The baselines: the block's own, then one more at its pitch.
    const double pitch = was.size() >= 2 ? (was.front().baseline - was.back().baseline) / double(was.size() - 1)
                                         : request.linePitch;
    if (set.size() > own) {
        const double baseline = was.back().baseline - pitch;
        const Rect band(left, baseline - 0.25 * lead.size, right - left, lead.size);
        const Rect whole = boxes.front();
        for (const Rect &other : request.keepClear) {
            if (!other.contains(whole) && other.intersects(band))
                return std::nullopt;
        }
    }
    QList<TextLine> now;
    qsizetype reused = 0;
    for (qsizetype i = 0; i < set.size(); ++i) {
        TextLine line;
        line.drawings = {font};
        line.space = lead.space;
        line.size = lead.size;
        line.baseline = first + i < was.size() ? was[first + i].baseline
                                               : was.back().baseline - pitch * double(first + i - was.size() + 1);
        QList<double> gaps;
        for (const QString &text : set[i]) {
            LineWord word;
            const auto old = std::find_if(shownWords.begin() + std::min(reused, shownWords.size()), shownWords.end(),
                                          [&](const LineWord &w) { return w.text().normalized(QString::NormalizationForm_KC) == text; });
            if (old != shownWords.end()) {
                word = *old;
                reused = old - shownWords.begin() + 1;
            } else {
                const std::optional<QList<ContentWriter::Glyph>> glyphs = writer->glyphsInOwnFont(font, text);
                if (!glyphs || glyphs->isEmpty())
                    return std::nullopt;
                for (const ContentWriter::Glyph &glyph : *glyphs)
                    word.glyphs.append(LineGlyph{font, glyph});
            }
            if (!line.words.isEmpty())
                gaps.append(lead.space);
            line.words.append(word);
        }
        const double from = i == 0 ? start : left;
        const bool last = i + 1 == set.size() && kept == was.size();
        LineSetting setting{measure.justified && !last ? LineAlignment::justified : LineAlignment::left, left, right};
        // A justified line reaches the column's edge; the paragraph's last starts where it
        // should, unless the paragraph goes on past the block and the line can be justified.
        TextLine natural = line;
        const bool placed = last && goesOn
            ? placeWords(line, gaps, from, right, setting, LineAlignment::justified, measure.minGap, measure.maxGap)
            : false;
        if (!placed) {
            line = natural;
            if (!placeWords(line, gaps, from, right, setting, setting.alignment, 0, std::numeric_limits<double>::max()))
                return std::nullopt;
        }
        now.append(line);
    }
    const bool spaced = showsSpaceGlyphs(*writer, lead.drawings);
    for (qsizetype k = first; k < kept; ++k) {
        for (const int drawing : was[k].drawings) {
            if (!writer->removeText(drawing))
                return std::nullopt;
        }
    }
    for (const TextLine &line : now) {
        if (!insertLine(*writer, line, spaced, lead.drawings.front()))
            return std::nullopt;
    }
    std::optional<QByteArray> written = writer->write();
    if (written)
        outcome = LinesOutcome::written;
    return written;
}

QList<Rect> withNeighbourRows(const Rect &line, const QList<Rect> &text)
{
    const double height = line.height();
    if (height <= 0)
        return {line};
    const auto rowAt = [&](double middle) -> std::optional<Rect> {
        QList<Rect> row;
        for (const Rect &box : text) {
            if (std::abs(box.midY() - middle) < 0.3 * height && std::abs(box.height() - height) < 0.3 * height)
                row.append(box);
        }
        std::optional<Rect> joined;
        for (bool grew = true; grew;) {
            grew = false;
            for (const Rect &box : row) {
                const bool touches = joined ? box.minX() <= joined->maxX() + height && box.maxX() >= joined->minX() - height
                                            : box.maxX() > line.minX() && box.minX() < line.maxX();
                if (touches && (!joined || !joined->contains(box))) {
                    joined = joined ? joined->unionWith(box) : box;
                    grew = true;
                }
            }
        }
        return joined;
    };
    QList<Rect> rows;
    // The nearest row above and below, within a line and a half.
    std::optional<double> above, below;
    for (const Rect &box : text) {
        const double d = box.midY() - line.midY();
        if (std::abs(box.height() - height) >= 0.3 * height || box.maxX() <= line.minX() || box.minX() >= line.maxX())
            continue;
        if (d > 0.6 * height && d < 1.6 * height && (!above || d < *above - line.midY()))
            above = box.midY();
        if (d < -0.6 * height && d > -1.6 * height && (!below || -d < line.midY() - *below))
            below = box.midY();
    }
    if (above) {
        if (const std::optional<Rect> row = rowAt(*above))
            rows.append(*row);
    }
    rows.append(line);
    if (below) {
        if (const std::optional<Rect> row = rowAt(*below))
            rows.append(*row);
    }
    return rows;
}


} // namespace qmd::ProducedLines
