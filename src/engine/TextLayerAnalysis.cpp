/*
 * Turns the characters of a page's text layer into editable components. textLayerComponents takes
 * the extracted lines in turn, has probeWords collect the words of each, filters and sorts them,
 * and cuts the row into runs at wide gaps. appendLine makes a TextLine of each run, and the
 * finished lines go to components together. One set of position keys serves all lines of a call,
 * and nothing is kept from one call to the next.
 */
#include "engine/TextLayerAnalysis.h"

#include "engine/StandardFontFamily.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfTextPage.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qmd::PDFContentAnalyzer {

namespace {

constexpr int kMaxProbes = 800;
constexpr double kMinLineExtent = 0.5;
constexpr double kMinWordWidth = 0.3;
constexpr double kMinWordHeight = 0.5;
constexpr double kWordMiddleSlack = 0.3; // × line height above and below the line
constexpr double kWordGap = 1.5;         // × the previous word's size: a wider gap splits the line

// Builds the key by which duplicates are recognised. A left edge of 72.4, a lower y of 700.2 and a
// width of 30.5 give "72_700_31". Height is left out, so rectangles differing only in that count
// as the same.
QString positionKey(const Rect &r)
{
    // Halves round away from zero.
    auto rounded = [](double v) { return QString::number(qint64(std::round(v))); };
    return rounded(r.minX()) + QLatin1Char('_') + rounded(r.minY()) + QLatin1Char('_') + rounded(r.width());
}

// Measures on the selection's first page only. A selection without a page gives the null
// rectangle, which callers must test for.
Rect boundsOnItsPage(const PdfSelection &selection)
{
    const std::vector<std::shared_ptr<PdfPage>> pages = selection.pages();
    return pages.empty() || !pages.front() ? Rect::null() : selection.bounds(*pages.front());
}

// The word at a point: the characters around it on its line up to white space. The layer's
// own word selection stops at punctuation, which would put "time ." into the joined text.
PdfSelection wordAt(const PdfTextPage &text, Point point)
{
    const int hit = text.characterIndex(point);
    if (hit < 0)
        return {};
    const std::vector<PdfTextChar> &chars = text.characters();
    auto inWord = [&](int i, int line) {
        const char16_t unit = chars[size_t(i)].unit;
        return chars[size_t(i)].line == line && unit != u'\n' && !QChar(unit).isSpace();
    };
    const int line = chars[size_t(hit)].line;
    // A hit on white space gives just that character. probeWords trims it to nothing and treats
    // the probe as a miss.
    if (!inWord(hit, line))
        return text.selection(hit, 1);
    int start = hit;
    // Both loops stop at a change of line as well as at white space. In "to be", a hit on
    // character 4 moves start back to 3 and end on to 5, which selects two characters.
    while (start > 0 && inWord(start - 1, line))
        --start;
    int end = hit + 1;
    while (end < text.count() && inWord(end, line))
        ++end;
    return text.selection(start, end - start);
}

std::vector<PdfSelection> probeWords(const PdfTextPage &text, const Rect &line)
{
    std::vector<PdfSelection> words;
    double x = line.minX() + 0.5;
    const double y = line.midY();
    const double emptyStep = std::max(0.35 * line.height(), 1.0);
    double lastRight = std::numeric_limits<double>::lowest();
    // A start that is not a number would fail every later comparison with the line's end, and the
    // loop would run through all its probes.
    if (!std::isfinite(x) || x > line.maxX() + 1)
        return words;
    for (int probe = 0; probe < kMaxProbes; ++probe) {
        PdfSelection word = wordAt(text, {x, y});
        const Rect r = !word.isEmpty() && !word.string().trimmed().isEmpty() ? boundsOnItsPage(word) : Rect::null();
        if (!r.isNull()) {
            // A word is kept only when it reaches further right than the last one kept, so hitting
            // the same word again adds nothing.
            if (r.maxX() > lastRight + 0.1) {
                lastRight = r.maxX();
                words.push_back(std::move(word));
            }
            // Jump over the word just found.
            x += 0.5;
            // With x at 98 and a word ending at 100, x becomes 98.5 and then 100.3. The half unit
            // already added guarantees progress even when the word's bounds end to the left of the
            // probe.
            if (x <= r.maxX() + 0.3)
                x = r.maxX() + 0.3;
        } else {
            x += emptyStep;
        }
        if (x > line.maxX() + 1)
            break;
    }
    return words;
}

} // namespace

FontAndColor fontAndColor(const PdfSelection &selection)
{
    FontAndColor result;
    const std::vector<PdfTextRun> runs = selection.runs();
    if (runs.empty() || runs.front().text.isEmpty())
        return result;
    // Only the first run is read, so a selection of mixed styles takes the style it begins with.
    // Font and colour are filled in independently, and either may be absent.
    const PdfTextRun &first = runs.front();
    if (!first.fontName.isEmpty())
        result.font = TextLayerFont{first.fontName, first.fontSize, first.bold, first.italic};
    if (first.color.isValid())
        result.color = first.color;
    return result;
}

std::vector<PdfSelection> wordSelections(const PdfPage &page, const Rect &line)
{
    const std::shared_ptr<const PdfTextPage> text = page.textPage();
    return text ? probeWords(*text, line) : std::vector<PdfSelection>();
}

void appendLine(QList<WordInfo> &run, QList<TextLine> &lines)
{
    if (run.isEmpty())
        return;
    TextLine line;
    line.rect = run.first().rect;
    QStringList texts;
    for (const WordInfo &word : run) {
        line.rect = line.rect.unionWith(word.rect);
        texts.append(word.text);
    }
    // This refers into the run's first word, so it must not be used once the run is cleared at the
    // end. The whole line takes its style from that word.
    const std::optional<TextLayerFont> &font = run.first().font;
    if (font) {
        // The flags are put in the terms styleOfPDFFont expects: 700 passes its limit of 600 for
        // bold, while 400 leaves the decision to the name.
        const StandardFontStyle style =
            styleOfPDFFont(font->name, font->italic ? kFontFlagItalic : 0, font->bold ? 700 : 400);
        line.family = style.family;
        line.bold = style.bold;
        line.italic = style.italic;
        const QString &name = font->name;
        line.fontName = name.size() > 6 && name.at(6) == QLatin1Char('+') ? name.mid(7) : name;
    }
    // A size outside 3 to 300 is replaced by an estimate from the line's height: 14 high gives
    // 11.9, and 4 high would give 3.4 but is raised to 4.
    line.fontSize = font && font->pointSize >= 3 && font->pointSize <= 300 ? font->pointSize
                                                                          : std::max(0.85 * line.rect.height(), 4.0);
    line.color = run.first().color;
    line.text = texts.join(QLatin1Char(' '));
    lines.append(line);
    run.clear();
}

QList<EditableComponent> textLayerComponents(const PdfPage &page)
{
    if (page.rotation() != 0)
        return {};
    const std::shared_ptr<const PdfTextPage> text = page.textPage();
    if (!text || text->count() == 0)
        return {};
    const PdfSelection all = text->selection(0, text->count());
    if (all.isEmpty())
        return {};

    QSet<QString> taken;
    QList<TextLine> lines;
    for (const PdfSelection &lineSelection : all.selectionsByLine()) {
        const Rect lineRect = boundsOnItsPage(lineSelection);
        const QString lineText = lineSelection.string().trimmed();
        if (lineRect.isNull() || !(lineRect.width() > kMinLineExtent) || !(lineRect.height() > kMinLineExtent)
            || lineText.isEmpty())
            continue;

        QList<WordInfo> words;
        bool anyKept = false; // a word that passed the checks, even when it was a duplicate
        // A line from 100 to 110 accepts words whose middle lies between 97 and 113. A probe may
        // return a word that belongs to a neighbouring line, and this keeps it out.
        const double low = lineRect.minY() - kWordMiddleSlack * lineRect.height();
        const double high = lineRect.maxY() + kWordMiddleSlack * lineRect.height();
        for (const PdfSelection &word : probeWords(*text, lineRect)) {
            const Rect r = boundsOnItsPage(word);
            const QString wordText = word.string().trimmed();
            if (r.isNull() || !(r.width() > kMinWordWidth) || !(r.height() > kMinWordHeight) || wordText.isEmpty()
                || r.midY() < low || r.midY() > high)
                continue;
            // Set before the duplicate test. Otherwise a line made up wholly of duplicates would
            // look as if it had no words and be added again whole by the fallback below.
            anyKept = true;
            // A word reported by two overlapping lines counts once.
            const QString key = positionKey(r);
            if (taken.contains(key))
                continue;
            taken.insert(key);
            const FontAndColor style = fontAndColor(word);
            words.append({wordText, r, style.font, style.color});
        }
        // No probe gave a usable word, so the whole line stands in as one. The "L" keeps its key
        // apart from the key of a word with the same rectangle.
        if (!anyKept) {
            const QString key = QLatin1Char('L') + positionKey(lineRect);
            if (taken.contains(key))
                continue;
            taken.insert(key);
            const FontAndColor style = fontAndColor(lineSelection);
            words.append({lineText, lineRect, style.font, style.color});
        }

        if (words.isEmpty())
            continue;
        // The gaps below are measured between neighbours, so the words must run from left to
        // right. Words with equal left edges keep the order in which they were found.
        std::stable_sort(words.begin(), words.end(),
                         [](const WordInfo &a, const WordInfo &b) { return a.rect.minX() < b.rect.minX(); });
        QList<WordInfo> run;
        for (const WordInfo &word : words) {
            if (!run.isEmpty()) {
                // This refers into the run, which appendLine empties, so it must not be read after
                // that call.
                const WordInfo &previous = run.last();
                const double size = previous.font ? previous.font->pointSize : 0.85 * previous.rect.height();
                // At size 12 the limit is 18: after a word ending at 100, one starting at 117
                // joins the run and one at 119 begins a new line. Sizes below 4 count as 4, so the
                // limit never drops under 6.
                if (word.rect.minX() - previous.rect.maxX() > kWordGap * std::max(size, 4.0))
                    appendLine(run, lines);
            }
            run.append(word);
        }
        // The last run has no wide gap after it to end it, so it is added here.
        appendLine(run, lines);
    }
    return components(lines, EditableComponentSource::textLayer);
}

} // namespace qmd::PDFContentAnalyzer
