#pragma once
// Setting a paragraph's words in lines of a given measure, as a paragraph is set again from
// an edited line down: greedy first fit, each line ended where its word gaps come nearest
// the font's own, and a word broken where hyphenation allows when a justified line would
// otherwise be too loose. Pure arithmetic over the widths the caller measures.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qmd {

struct ParagraphMeasure {
    double firstWidth = 0; // room for the first line's words (the measure less its indent)
    double width = 0;      // room for every later line
    double space = 0;      // the font's natural word gap
    double minGap = 0;     // a justified gap is never narrower ...
    double maxGap = 0;     // ... nor wider than these (except the last line, set at `space`)
    bool justified = true; // lines other than the last are spread to the full width
};

struct SetLine {
    QStringList words;        // a word broken at the line's end ends with "-"
    bool brokenAtEnd = false; // its last word continues on the next line

    friend bool operator==(const SetLine &, const SetLine &) = default;
};

// The words set in lines no wider than the measure; `widthOf` measures a text in the
// paragraph's font. A justified line whose gaps can't be kept within [minGap, maxGap] by any
// break is still given, as tight as it can be (the caller judges it). Nothing when a word
// can't be set even broken (a piece wider than a line). No words give no lines.
std::optional<QList<SetLine>> setParagraph(const QStringList &words,
                                           const std::function<double(const QString &)> &widthOf,
                                           const ParagraphMeasure &measure);

} // namespace qmd
