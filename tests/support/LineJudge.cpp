#include "support/LineJudge.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

namespace qmd::test {

namespace {

constexpr double kMeets = 1.0;     // points: a line's end meets the block's edge (the producer's own rounding)
constexpr double kSamePlace = 0.1; // points: an unchanged word read again
constexpr double kSpacePerSize = 0.25; // a space is about a quarter of the font's size

struct Line {
    QList<OutsideWord> words; // left to right
    double top = 0, bottom = 0;
    double left() const { return words.front().box.left(); }
    double right() const { return words.back().box.right(); }
    double centre() const { return (left() + right()) / 2; }
    double middle() const { return (top + bottom) / 2; }
    double height() const { return bottom - top; }
};

// Words grouped by baseline: a word joins the line whose middle lies within half the smaller
// height of its own, top to bottom, each line left to right.
QList<Line> linesOf(QList<OutsideWord> words)
{
    std::sort(words.begin(), words.end(), [](const OutsideWord &a, const OutsideWord &b) {
        return a.box.center().y() < b.box.center().y();
    });
    QList<Line> lines;
    for (const OutsideWord &word : words) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const Line &l) {
            return std::abs(l.middle() - word.box.center().y()) < 0.5 * std::min(l.height(), word.box.height());
        });
        if (line == lines.end()) {
            lines.append({{word}, word.box.top(), word.box.bottom()});
            continue;
        }
        line->words.append(word);
        line->top = std::min(line->top, word.box.top());
        line->bottom = std::max(line->bottom, word.box.bottom());
    }
    for (Line &line : lines)
        std::sort(line.words.begin(), line.words.end(),
                  [](const OutsideWord &a, const OutsideWord &b) { return a.box.left() < b.box.left(); });
    std::sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.middle() < b.middle(); });
    return lines;
}

bool isHyphen(QChar c)
{
    return c == QLatin1Char('-') || c == QChar(0x2010) || c == QChar(0x2011) || c == QChar(0x00AD);
}
bool loneHyphen(const QString &text) { return text.size() == 1 && isHyphen(text.front()); }

QString letters(const QString &text) { return text.normalized(QString::NormalizationForm_KC); }

// What a word shows: its letters, a soft hyphen (which shows nothing) left out.
QString shownLetters(const QString &text) { return letters(text).remove(QChar(0x00AD)); }

// A word as one reads it through the lines: a hyphen read apart belongs to the word before it,
// and a word broken at a line end (a letter, then a hyphen) goes on with the next line's first.
struct Token {
    QString text;
    int firstLine = 0, lastLine = 0;
};

QList<Token> reading(const QList<QList<OutsideWord>> &lines, const QList<int> &indices)
{
    QList<Token> tokens;
    bool broken = false; // the last line ended in the middle of a word
    int previous = -2;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QList<OutsideWord> &line = lines[n];
        const int index = indices[n];
        if (index != previous + 1)
            broken = false;
        previous = index;
        for (qsizetype k = 0; k < line.size(); ++k) {
            const QString text = letters(line[k].text);
            if (!tokens.isEmpty() && ((k > 0 && loneHyphen(text)) || (k == 0 && broken))) {
                if (k == 0)
                    tokens.last().text.chop(1); // the hyphen that broke it
                tokens.last().text += text;
                tokens.last().lastLine = index;
                broken = false;
                continue;
            }
            broken = false;
            tokens.append({text, index, index});
        }
        const QString &end = tokens.isEmpty() ? QString() : tokens.last().text;
        broken = !line.isEmpty() && end.size() > 1 && isHyphen(end.back()) && end.at(end.size() - 2).isLetter();
    }
    return tokens;
}

// The token texts with every hyphen left out: a word broken elsewhere, or at its own hyphen,
// reads the same.
QStringList comparable(const QList<Token> &tokens)
{
    QStringList texts;
    for (const Token &token : tokens) {
        QString text = token.text;
        text.removeIf(isHyphen);
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

// The tokens with the change made, and the lines of those it changed.
// A first match is looked for on `searched` lines only (the editor's block).
QList<Token> changed(QList<Token> tokens, const WordChange &change, const QList<int> &searched, QList<int> &changedLines)
{
    for (Token &token : tokens) {
        const bool onSearchedLine = searched.contains(token.firstLine) || searched.contains(token.lastLine);
        // A soft hyphen shows nothing: the editor's text holds the word without it.
        token.text.remove(QChar(0x00AD));
        if (!token.text.contains(change.find, change.sensitivity) || (!change.everyMatch && !onSearchedLine)
            || (change.linesMayBeLeft && !onSearchedLine))
            continue;
        QString text = token.text;
        if (change.everyMatch)
            text.replace(change.find, change.replacement, change.sensitivity);
        else
            text.replace(text.indexOf(change.find, 0, change.sensitivity), change.find.size(), change.replacement);
        if (text != token.text) {
            for (int i = token.firstLine; i <= token.lastLine; ++i)
                if (!changedLines.contains(i))
                    changedLines.append(i);
        }
        token.text = text;
        if (!change.everyMatch)
            break;
    }
    std::sort(changedLines.begin(), changedLines.end());
    return tokens;
}

// The size a word is set at as mutool reads it (its largest glyph), or its box's height as
// pdftotext measures it.
double spaceWidth(const OutsideWord &word, const QList<OutsideGlyph> &glyphs)
{
    double size = 0;
    for (const OutsideGlyph &glyph : glyphs)
        if (glyph.size > size && word.box.contains(glyph.box.center()))
            size = glyph.size;
    return kSpacePerSize * (size > 0 ? size : word.box.height());
}

bool samePlace(const OutsideWord &a, const OutsideWord &b, double dx = 0)
{
    return a.text == b.text && std::abs(a.box.left() + dx - b.box.left()) <= kSamePlace
        && std::abs(a.box.right() + dx - b.box.right()) <= kSamePlace && std::abs(a.box.top() - b.box.top()) <= kSamePlace
        && std::abs(a.box.bottom() - b.box.bottom()) <= kSamePlace;
}

QString describe(const QList<OutsideWord> &words)
{
    QStringList texts;
    for (const OutsideWord &word : words)
        texts.append(word.text);
    return texts.join(QLatin1Char(' '));
}

QString at(double x) { return QString::number(x, 'f', 1); }

// Where two readings part, a few words either side.
QString difference(const QStringList &now, const QStringList &expected)
{
    qsizetype first = 0;
    while (first < now.size() && first < expected.size() && now[first] == expected[first])
        ++first;
    const qsizetype from = std::max<qsizetype>(0, first - 3);
    return QStringLiteral("reads \"%1\" where \"%2\" was expected")
        .arg(now.mid(from, 8).join(QLatin1Char(' ')), expected.mid(from, 8).join(QLatin1Char(' ')));
}

// The gaps between a line's words in space widths; a hyphen read apart is no word.
QList<std::pair<double, qsizetype>> gapsOf(const QList<OutsideWord> &words, const QList<OutsideGlyph> &glyphs)
{
    QList<std::pair<double, qsizetype>> gaps; // (space widths, index of the word after the gap)
    for (qsizetype k = 1; k < words.size(); ++k) {
        if (loneHyphen(words[k].text))
            continue;
        const double space = (spaceWidth(words[k - 1], glyphs) + spaceWidth(words[k], glyphs)) / 2;
        gaps.append({(words[k].box.left() - words[k - 1].box.right()) / space, k});
    }
    return gaps;
}

struct Block {
    QList<Line> lines;
    Alignment alignment = Alignment::left;
    double left = 0, right = 0; // the column's edges
};

// The column a ragged or one-line block stands in: the page's text, narrowed to the nearest
// words of other blocks beside it.
// `toPaper`: from the paper's edges (where a ragged line may grow) rather than the text's.
std::pair<double, double> columnAround(const OutsidePage &page, const QList<Line> &lines, bool toPaper = false)
{
    double left = std::numeric_limits<double>::max(), right = std::numeric_limits<double>::lowest();
    for (const OutsideWord &word : page.words) {
        left = std::min(left, word.box.left());
        right = std::max(right, word.box.right());
    }
    if (toPaper && !page.picture.isNull()) {
        left = 0;
        right = page.picture.width();
    }
    const double top = lines.front().top, bottom = lines.back().bottom;
    double blockLeft = lines.front().left(), blockRight = lines.front().right();
    for (const Line &line : lines) {
        blockLeft = std::min(blockLeft, line.left());
        blockRight = std::max(blockRight, line.right());
    }
    for (const OutsideWord &word : page.words) {
        const double middle = word.box.center().y();
        if (middle < top || middle > bottom || (word.box.left() < blockRight && word.box.right() > blockLeft))
            continue;
        if (word.box.left() >= blockRight)
            right = std::min(right, word.box.left());
        else if (word.box.right() <= blockLeft)
            left = std::max(left, word.box.right());
    }
    return {left, right};
}

// The words of the block: those in its area, with the rest of the paragraph pdftotext lays
// them out in (an editor's block may hold a line of it only), cut to that paragraph's lines
// around the area where one block holds several: a line short of the right edge ends one.
QList<OutsideWord> wordsOfBlock(const OutsidePage &page, const QRectF &area)
{
    QList<int> ids;
    for (const OutsideWord &word : page.words)
        if (area.contains(word.box.center()) && word.block >= 0 && !ids.contains(word.block))
            ids.append(word.block);
    QList<OutsideWord> words;
    for (const OutsideWord &word : page.words)
        if (area.contains(word.box.center()) || ids.contains(word.block))
            words.append(word);
    const QList<Line> lines = linesOf(words);
    if (lines.isEmpty())
        return {};
    double right = lines.front().right();
    for (const Line &line : lines)
        right = std::max(right, line.right());
    const auto inArea = [&](const Line &line) {
        return std::any_of(line.words.begin(), line.words.end(), [&](const OutsideWord &w) { return area.contains(w.box.center()); });
    };
    const auto full = [&](qsizetype i) { return std::abs(lines[i].right() - right) <= kMeets; };
    qsizetype first = 0, last = lines.size() - 1;
    while (first < lines.size() && !inArea(lines[first]))
        ++first;
    while (last > first && !inArea(lines[last]))
        --last;
    while (first > 0 && full(first - 1))
        --first;
    while (last < lines.size() - 1 && full(last))
        ++last;
    QList<OutsideWord> kept;
    for (qsizetype i = first; i <= last; ++i)
        kept += lines[i].words;
    return kept;
}

Block blockOf(const OutsidePage &page, const QRectF &area)
{
    const QList<OutsideWord> inside = wordsOfBlock(page, area);
    Block block;
    block.lines = linesOf(inside);
    if (block.lines.isEmpty())
        return block;
    const QList<Line> &lines = block.lines;
    const qsizetype n = lines.size();
    double left = lines.front().left(), right = lines.front().right();
    for (const Line &line : lines) {
        left = std::min(left, line.left());
        right = std::max(right, line.right());
    }
    const auto [columnLeft, columnRight] = columnAround(page, lines);
    if (n == 1) {
        const Line &line = lines.front();
        const bool leftMeets = std::abs(line.left() - columnLeft) <= kMeets;
        // The page's widest line alone ends at its text's right edge too: a line is right-aligned
        // where a word of another row ends with it.
        const bool edgeShared = std::any_of(page.words.begin(), page.words.end(), [&](const OutsideWord &word) {
            return (word.box.center().y() < line.top || word.box.center().y() > line.bottom)
                && std::abs(word.box.right() - line.right()) <= kMeets;
        });
        const bool rightMeets = std::abs(line.right() - columnRight) <= kMeets && edgeShared;
        block.alignment = rightMeets && !leftMeets ? Alignment::right
            : !leftMeets && std::abs(line.centre() - (columnLeft + columnRight) / 2) <= kMeets ? Alignment::centred
                                                                                             : Alignment::left;
        std::tie(block.left, block.right) = columnAround(page, lines, true);
        return block;
    }
    const auto leftMeets = [&](qsizetype i) { return std::abs(lines[i].left() - left) <= kMeets; };
    const auto rightMeets = [&](qsizetype i) { return std::abs(lines[i].right() - right) <= kMeets; };
    bool allRight = true, raggedLeft = false, justified = true, centresAgree = true, allLeft = true;
    for (qsizetype i = 0; i < n; ++i) {
        allRight = allRight && rightMeets(i);
        allLeft = allLeft && leftMeets(i);
        raggedLeft = raggedLeft || (i > 0 && !leftMeets(i));
        if (i < n - 1)
            justified = justified && rightMeets(i) && (i == 0 || leftMeets(i));
        // Of two lines, a longer first one is as likely a ragged line that broke before a
        // long word: only a paragraph's indented first line tells them justified.
        if (n == 2 && i == 0)
            justified = justified && lines[0].left() > lines[1].left() + kMeets;
        centresAgree = centresAgree && std::abs(lines[i].centre() - lines.front().centre()) <= kMeets;
    }
    if (allRight && raggedLeft)
        block.alignment = Alignment::right;
    else if (justified)
        block.alignment = Alignment::justified;
    else if (centresAgree && !allLeft && !allRight)
        block.alignment = Alignment::centred;
    else
        block.alignment = Alignment::left;
    if (block.alignment == Alignment::justified) {
        block.left = left;
        block.right = right;
    } else {
        std::tie(block.left, block.right) = columnAround(page, lines, true);
    }
    return block;
}

const char *nameOf(Alignment alignment)
{
    switch (alignment) {
    case Alignment::justified:
        return "justified";
    case Alignment::right:
        return "right-aligned";
    case Alignment::centred:
        return "centred";
    case Alignment::left:
        return "left-aligned";
    }
    return "";
}

// One block judged; its areas added to the verdict.
void judgeBlock(const OutsidePage &before, const OutsidePage &after, const EditedBlock &edited, LineVerdict &verdict)
{
    const Block block = blockOf(before, edited.area);
    const QList<Line> &lines = block.lines;
    if (lines.isEmpty()) {
        // pdftotext reads nothing there (text it can't map, a box off its words): the block
        // can only be judged from outside, as a whole.
        verdict.wordAreas.append(edited.area);
        verdict.inkAreas.append(edited.area.adjusted(-2, -2, 2, 2));
        return;
    }
    const qsizetype n = lines.size();

    // The words of the other blocks, which the after page must show where they were (judged
    // outside); what isn't one of them on a line of the block belongs to the block now.
    QList<OutsideWord> others;
    for (const OutsideWord &word : before.words)
        if (std::none_of(lines.begin(), lines.end(), [&](const Line &line) {
                return std::any_of(line.words.begin(), line.words.end(), [&](const OutsideWord &w) { return samePlace(w, word); });
            }))
            others.append(word);
    const double pitch = n > 1 ? (lines[n - 1].middle() - lines[0].middle()) / double(n - 1) : 1.2 * lines[0].height();
    QList<Line> bands = lines; // the lines' places: the block's own, then the one below it
    Line below;
    below.top = lines[n - 1].top + pitch;
    below.bottom = lines[n - 1].bottom + pitch;
    bands.append(below);
    QList<QList<OutsideWord>> now(n + 1);
    for (const OutsideWord &word : after.words) {
        if (std::any_of(others.begin(), others.end(), [&](const OutsideWord &o) { return samePlace(o, word); }))
            continue;
        qsizetype nearest = -1;
        for (qsizetype i = 0; i <= n; ++i) {
            const double distance = std::abs(bands[i].middle() - word.box.center().y());
            if (distance < 0.5 * std::min(bands[i].height(), word.box.height())
                && (nearest < 0 || distance < std::abs(bands[nearest].middle() - word.box.center().y())))
                nearest = i;
        }
        if (nearest >= 0)
            now[nearest].append(word);
    }
    for (QList<OutsideWord> &words : now)
        std::sort(words.begin(), words.end(), [](const OutsideWord &a, const OutsideWord &b) { return a.box.left() < b.box.left(); });
    // The band below counts only where nothing of the page was before.
    const bool freeBelow = std::none_of(before.words.begin(), before.words.end(), [&](const OutsideWord &word) {
        return std::abs(word.box.center().y() - below.middle()) < 0.5 * below.height() && word.box.right() > block.left
            && word.box.left() < block.right;
    });
    if (!freeBelow)
        now[n].clear();

    QList<bool> unchanged(n);
    for (qsizetype i = 0; i < n; ++i) {
        unchanged[i] = now[i].size() == lines[i].words.size();
        for (qsizetype k = 0; unchanged[i] && k < now[i].size(); ++k)
            unchanged[i] = samePlace(lines[i].words[k], now[i][k]);
    }

    QList<QList<OutsideWord>> wasWords;
    QList<int> all;
    for (qsizetype i = 0; i < n; ++i) {
        wasWords.append(lines[i].words);
        all.append(int(i));
    }
    QList<int> changedLines, searched;
    for (qsizetype i = 0; i < n; ++i)
        if (std::any_of(lines[i].words.begin(), lines[i].words.end(), [&](const OutsideWord &w) { return edited.area.contains(w.box.center()); })
            && !(edited.linesMayBeLeft && unchanged[i]))
            searched.append(int(i));
    const QList<Token> was = reading(wasWords, all);
    WordChange change = edited.change;
    change.linesMayBeLeft = edited.linesMayBeLeft;
    const QStringList expected = comparable(changed(was, change, searched, changedLines));
    QList<QList<OutsideWord>> nowWords = now;
    QList<int> nowIndices = all;
    nowIndices.append(int(n));
    const QStringList read = comparable(reading(nowWords, nowIndices));
    const QString where = QStringLiteral("block \"%1…\" (%2)").arg(describe(lines[0].words.mid(0, 4)), nameOf(block.alignment));

    if (std::all_of(unchanged.begin(), unchanged.end(), [](bool b) { return b; }) && now[n].isEmpty()) {
        if (!changedLines.isEmpty() && !edited.mayBeLeft)
            verdict.faults << where + QStringLiteral(": the saved copy reads as the original");
        return;
    }
    if (read != expected)
        verdict.faults << where + QStringLiteral(": ") + difference(read, expected);
    if (changedLines.isEmpty())
        return; // nothing was to change here; what did is judged outside

    // The changed lines: those of changed words, or from the first of them down where the
    // paragraph was set again.
    const int first = changedLines.front();
    bool setAgain = !now[n].isEmpty();
    for (qsizetype i = first + 1; i < n; ++i)
        setAgain = setAgain || (!unchanged[i] && !changedLines.contains(int(i)));
    QList<int> judged = changedLines;
    if (setAgain) {
        judged.clear();
        for (int i = first; i < int(n); ++i)
            judged.append(i);
        if (!now[n].isEmpty()) {
            judged.append(int(n));
            verdict.addedLine = true;
        }
    }
    qsizetype last = -1; // the paragraph's last line after the edit
    for (qsizetype i = 0; i <= n; ++i)
        if (!now[i].isEmpty())
            last = i;

    // What the producer set on this block is allowed on its lines too. A gap wider than any
    // word space is a tab to a column (a table's cell, a form's field): the word after it
    // stays in its column whatever the words before it become.
    double tightest = kTightestGap, widest = kWidestGap;
    QSet<QString> afterTabs, beforeTabs; // the words on either side of such a gap
    for (const Line &line : lines)
        for (const auto &[gap, k] : gapsOf(line.words, before.glyphs)) {
            tightest = std::min(tightest, gap - 0.05);
            if (gap <= 2 * kWidestGap)
                widest = std::max(widest, gap + 0.05);
            if (gap > kWidestGap) {
                afterTabs.insert(line.words[k].text);
                beforeTabs.insert(line.words[k - 1].text);
            }
        }
    const double pageWidth = after.picture.isNull() ? std::numeric_limits<double>::max() : after.picture.width();
    const double pageHeight = after.picture.isNull() ? std::numeric_limits<double>::max() : after.picture.height();

    for (const int i : judged) {
        const QList<OutsideWord> &words = now[i];
        const Line &band = bands[i];
        const QString line = QStringLiteral("%1, line %2").arg(where).arg(i + 1);
        double top = band.top, bottom = band.bottom;
        for (const OutsideWord &word : words) {
            top = std::min(top, word.box.top());
            bottom = std::max(bottom, word.box.bottom());
        }
        verdict.wordAreas.append(QRectF(block.left - kKeptEnd, band.middle() - band.height() / 4,
                                        block.right - block.left + 2 * kKeptEnd, band.height() / 2));
        verdict.inkAreas.append(QRectF(block.left - 1, top - 1, block.right - block.left + 2, bottom - top + 2));
        if (words.isEmpty()) {
            if (i < last)
                verdict.faults << line + QStringLiteral(": empty");
            continue;
        }
        const double left = words.front().box.left(), right = words.back().box.right();
        const double centre = (left + right) / 2;
        const Line &was = i < n ? lines[i] : lines[n - 1];
        const auto keep = [&](const char *end, double nowAt, double wasAt) {
            if (std::abs(nowAt - wasAt) > kKeptEnd)
                verdict.faults << line + QStringLiteral(": its %1 moved from %2 to %3").arg(QLatin1String(end), at(wasAt), at(nowAt));
        };
        switch (block.alignment) {
        case Alignment::justified:
            keep("start", left, i < n ? was.left() : block.left);
            // A line that was the paragraph's last and is no more now reaches the edge.
            if (i != last)
                keep("end", right, i < n - 1 ? was.right() : block.right);
            break;
        case Alignment::right:
            keep("end", right, was.right());
            break;
        case Alignment::centred:
            keep("centre", centre, was.centre());
            break;
        case Alignment::left:
            keep("start", left, was.left());
            break;
        }
        for (const OutsideWord &word : words) {
            if (word.box.left() < block.left - kKeptEnd || word.box.right() > block.right + kKeptEnd)
                verdict.faults << line + QStringLiteral(": \"%1\" at %2–%3 lies past the column %4–%5")
                                             .arg(word.text, at(word.box.left()), at(word.box.right()),
                                                  at(block.left), at(block.right));
            if (word.box.left() < 0 || word.box.top() < 0 || word.box.right() > pageWidth || word.box.bottom() > pageHeight)
                verdict.faults << line + QStringLiteral(": \"%1\" lies off the page").arg(word.text);
        }
        for (const auto &[gap, k] : gapsOf(words, after.glyphs)) {
            if (gap < tightest)
                verdict.faults << line + QStringLiteral(": \"%1\" touches \"%2\" (a gap of %3 spaces)")
                                             .arg(words[k - 1].text, words[k].text, QString::number(gap, 'f', 2));
            if (gap > widest && !afterTabs.contains(words[k].text) && !beforeTabs.contains(words[k - 1].text))
                verdict.faults << line + QStringLiteral(": a gap of %1 spaces before \"%2\" (at most %3)")
                                             .arg(QString::number(gap, 'f', 2), words[k].text, QString::number(widest, 'f', 2));
        }
        // A line-end hyphen is its line's last word; one between words is a dash, set apart.
        if (const qsizetype k = words.size() - 1; k > 0 && loneHyphen(words[k].text)) {
            const double space = spaceWidth(words[k - 1], after.glyphs);
            const double gap = words[k].box.left() - words[k - 1].box.right();
            if (gap > kHyphenReach * space || gap < -space)
                verdict.faults << line + QStringLiteral(": the hyphen stands %1 pt from \"%2\"").arg(at(gap), words[k - 1].text);
        }
    }
}

} // namespace

LineVerdict judgeLines(const OutsidePage &before, const OutsidePage &after, const QList<EditedBlock> &blocks)
{
    LineVerdict verdict;
    for (const EditedBlock &block : blocks) {
        // Another edited block standing apart on the same rows (a table's next cell) is judged
        // on its own: its words, where it stood and from there to the page's right, aren't
        // this block's.
        QList<QRectF> others;
        for (const EditedBlock &other : blocks) {
            // Beside it, a gap wider than a line's height away: a cell of its own.
            const double apart = std::min(other.area.height(), block.area.height());
            if (other.area.bottom() <= block.area.top() || other.area.top() >= block.area.bottom())
                continue;
            if (other.area.left() >= block.area.right() + apart)
                others.append(other.area.adjusted(0, 0, std::max(0.0, double(after.picture.width()) - other.area.right()), 0));
            else if (other.area.right() + apart <= block.area.left())
                others.append(other.area);
        }
        judgeBlock(others.isEmpty() ? before : withoutWordsIn(before, others),
                   others.isEmpty() ? after : withoutWordsIn(after, others), block, verdict);
    }
    return verdict;
}

LineVerdict judgeMove(const OutsidePage &before, const OutsidePage &after, const QRectF &block, double dx)
{
    // Grown by two points, as ink at a box's edge is drawn with its neighbour pixels.
    const QRectF grown = block.adjusted(-2, -2, 2, 2);
    LineVerdict verdict{{}, {grown, grown.translated(dx, 0)}, {grown, grown.translated(dx, 0)}, false};
    QString was, now;
    const QRectF moved = block.translated(dx, 0);
    // Words the block was dragged over stay where they were: they aren't read as the block's.
    const auto stayed = [&](const OutsideWord &word) {
        return std::any_of(before.words.begin(), before.words.end(), [&](const OutsideWord &was) {
            return !block.contains(was.box.center()) && was.box.contains(word.box.center())
                && std::abs(was.box.top() - word.box.top()) < kKeptEnd
                && std::abs(was.box.bottom() - word.box.bottom()) < kKeptEnd && was.text.contains(word.text);
        });
    };
    for (const OutsideWord &word : after.words)
        if (moved.contains(word.box.center()) && !stayed(word))
            now += shownLetters(word.text);
    // A word read across the block's edge (its letters run on into a block beside it) may be
    // read in two pieces after: its letters outside the block may stay.
    QString straddling;
    for (const OutsideWord &word : before.words) {
        if (!block.contains(word.box.center())) {
            if (block.intersects(word.box))
                straddling += shownLetters(word.text);
            continue;
        }
        (grown.contains(word.box) ? was : straddling) += shownLetters(word.text);
        // Its ink may reach past the block's box (a size a graphics state sets, say).
        const QRectF box = word.box.adjusted(-2, -2, 2, 2);
        verdict.wordAreas << box << box.translated(dx, 0);
        verdict.inkAreas << box << box.translated(dx, 0);
        // A word read alike must be where it was moved to; one read in other pieces is
        // judged by the reading alone.
        bool readAlike = false, moved = false;
        for (const OutsideWord &other : after.words) {
            if (other.text != word.text || std::abs(other.box.center().y() - word.box.center().y()) > kKeptEnd)
                continue;
            readAlike = true;
            moved = moved || std::abs(other.box.left() - word.box.left() - dx) <= kKeptEnd;
        }
        if (readAlike && !moved)
            verdict.faults << QStringLiteral("\"%1\" at %2,%3 is not read %4 pt to its right")
                                  .arg(word.text, at(word.box.left()), at(word.box.top()), at(dx));
    }
    // Its letters, in any order: lines set over one another are read in an order of the
    // reader's choosing (each word's own place is checked above).
    // Every letter of the block moved with it, and nothing else but letters of a word it
    // shared with a block beside it.
    const auto within = [](QString part, const QString &whole) {
        for (const QChar c : whole)
            if (const qsizetype at = part.indexOf(c); at >= 0)
                part.remove(at, 1);
        return part.isEmpty();
    };
    if (!(was + straddling).isEmpty() && !(within(was, now) && within(now, was + straddling)))
        verdict.faults << QStringLiteral("the moved block reads \"%1\" for \"%2\"").arg(now, was + straddling);
    return verdict;
}

QStringList faultsOnPage(const OutsidePage &before, const OutsidePage &after, const LineVerdict &verdict)
{
    QStringList faults = verdict.faults;
    if (const QStringList words = wordsChangedOutside(before, after, verdict.wordAreas, 0); !words.isEmpty())
        faults << QStringLiteral("%1 words changed outside the changed lines: %2")
                      .arg(words.size())
                      .arg(words.mid(0, 6).join(QLatin1Char(' ')));
    const qsizetype pixels = verdict.addedLine ? inkChangedOutside(before.picture, after.picture, verdict.inkAreas, 1)
                                               : pixelsChangedOutside(before.picture, after.picture, verdict.inkAreas, 1);
    if (pixels > 0)
        faults << QStringLiteral("%1 pixels changed outside the changed lines").arg(pixels);
    return faults;
}

Alignment alignmentOf(const OutsidePage &page, const QRectF &block)
{
    return blockOf(page, block).alignment;
}

} // namespace qmd::test
