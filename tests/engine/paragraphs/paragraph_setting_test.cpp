// Setting a paragraph's words in lines again after an edit: where lines end, when a word is
// broken and how, the indented first line, and what can't be set at all. Widths come from a
// stand-in font of five units a character, except in the last test, which sets real text in
// a real font.
#include "engine/ParagraphSetting.h"
#include "engine/StandardFontFamily.h"

#include <gtest/gtest.h>

namespace qmd {
namespace {

double fiveUnitsACharacter(const QString &text)
{
    return 5.0 * double(text.size());
}

QStringList wordsOf(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The lines as "words / words|": "|" where a line's last word goes on.
std::string described(const QList<SetLine> &lines)
{
    QStringList out;
    for (const SetLine &line : lines)
        out.append(line.words.join(QLatin1Char(' ')) + (line.brokenAtEnd ? QStringLiteral("|") : QString()));
    return out.join(QStringLiteral(" / ")).toStdString();
}

// The paragraph's words again from its lines: broken words joined, the added hyphens taken off
// (for text without hyphenated compounds, whose own hyphens would go too).
QStringList rejoined(const QList<SetLine> &lines)
{
    QStringList out;
    bool continues = false;
    for (const SetLine &line : lines) {
        for (qsizetype i = 0; i < line.words.size(); ++i) {
            QString word = line.words.at(i);
            const bool broken = line.brokenAtEnd && i + 1 == line.words.size();
            if (broken && word.endsWith(QLatin1Char('-')))
                word.chop(1);
            if (continues)
                out.last() += word;
            else
                out.append(word);
            continues = broken;
        }
    }
    return out;
}

TEST(ParagraphSetting, SetsWordsInLines)
{
    struct Case {
        const char *why;
        const char *words;
        ParagraphMeasure measure;
        const char *lines; // nullptr: nothing can be set
    };
    // Five units a character and a natural gap of five.
    const Case cases[] = {
        {"everything fits on one line, set at the natural gap", "the dam holds", {100, 100, 5, 3, 8, true},
         "the dam holds"},
        {"a line ends between words where its gaps are the natural ones", "ab cd ef gh ij kl", {55, 55, 5, 3, 8, true},
         "ab cd ef gh / ij kl"},
        {"a fourth word would squeeze the gaps further from the natural gap than leaving it out widens them",
         "ab cd ef gh ij", {44, 44, 5, 1, 10, true}, "ab cd ef / gh ij"},
        {"a line too loose without the next word takes the word's head", "the dam reservoir holds",
         {70, 70, 5, 3, 8, true}, "the dam reser-| / voir holds"},
        {"the latest break that fits", "at maintenance", {48, 48, 5, 3, 8, true},
         "at mainte-| / nance"},
        {"ragged lines are filled at the natural gap and break no word", "the dam reservoir holds",
         {75, 75, 5, 3, 8, false}, "the dam / reservoir holds"},
        {"the last line must fit at the natural gap, not the narrowest", "ab cd ef", {38, 38, 5, 3, 20, true},
         "ab cd / ef"},
        {"a first line narrower than the others", "ab cd ef gh ij kl", {35, 55, 5, 5, 5, false},
         "ab cd / ef gh ij kl"},
        {"a word with its own hyphen breaks after it, adding none", "its well-known dam", {45, 45, 5, 3, 8, true},
         "its well-| / known dam"},
        {"a word wider than a line is broken as often as it takes", "embankments", {30, 30, 5, 3, 8, true},
         "em-| / bank-| / ments"},
        {"no justified gaps within the limits: still the tightest line", "the dam holds", {40, 40, 5, 3, 8, true},
         "the dam / holds"},
        {"a piece of a word wider than a line", "embankments", {20, 20, 5, 3, 8, true}, nullptr},
        {"a short word wider than a line", "the tank", {15, 15, 5, 3, 8, true}, nullptr},
        {"no words, no lines", "", {50, 50, 5, 3, 8, true}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::optional<QList<SetLine>> lines = setParagraph(wordsOf(c.words), fiveUnitsACharacter, c.measure);
        ASSERT_EQ(lines.has_value(), c.lines != nullptr);
        if (lines) {
            EXPECT_EQ(described(*lines), c.lines);
        }
    }
}

// A 10 pt paragraph in a narrow column with an indented first line, where greedy filling
// alone would leave lines too loose.
TEST(ParagraphSetting, RealTextKeepsItsGapsWithinTheLimits)
{
    const QFont face = font(StandardFontFamily::times, false, false, 10);
    const auto widthOf = [&](const QString &text) { return textWidth(text, face); };
    const QStringList words = wordsOf(
        "When the river rose in the spring of that year, the engineers who had built the embankments "
        "along its lower reaches found that the reservoir above the town could hold far less than "
        "their calculations had promised, and the maintenance of the sluices, neglected through a "
        "decade of unusually dry summers, became the most pressing concern of the municipal council.");
    const double space = widthOf(QStringLiteral(" "));
    const ParagraphMeasure measure{170, 190, space, space * 0.75, space * 2, true};

    const std::optional<QList<SetLine>> lines = setParagraph(words, widthOf, measure);
    ASSERT_TRUE(lines);
    ASSERT_GT(lines->size(), 5);
    EXPECT_EQ(rejoined(*lines), words);
    EXPECT_TRUE(std::any_of(lines->begin(), lines->end(), [](const SetLine &l) { return l.brokenAtEnd; }))
        << "the measure was chosen so that some word must break";
    for (qsizetype i = 0; i < lines->size(); ++i) {
        const SetLine &line = lines->at(i);
        SCOPED_TRACE(line.words.join(QLatin1Char(' ')).toStdString());
        double text = 0;
        for (const QString &word : line.words)
            text += widthOf(word);
        const double room = i == 0 ? measure.firstWidth : measure.width;
        const double gaps = double(line.words.size() - 1);
        if (i + 1 == lines->size()) {
            EXPECT_LE(text + gaps * space, room + 1e-6);
        } else {
            ASSERT_GT(gaps, 0);
            const double gap = (room - text) / gaps;
            EXPECT_GE(gap, measure.minGap - 1e-6);
            EXPECT_LE(gap, measure.maxGap + 1e-6);
        }
    }
}

} // namespace
} // namespace qmd
