#pragma once
// Where an English word may be broken at a line's end, from the US English hyphenation
// patterns (scripts/system-files) read with libhyphen. A re-set paragraph breaks its words
// only where these say.

#include <QList>
#include <QString>

namespace qmd::Hyphenation {

// The indices i (0 < i < word.size()) at which `word` may be set as word.left(i) + "-" on
// one line and word.mid(i) on the next, ascending. Leading and trailing punctuation is not
// part of the hyphenated word, but the indices count it. Nothing for a word of fewer than five
// letters, one with a digit or a hyphen, one with other characters between its letters, or
// when the patterns are missing. At least two letters stay before a break and three after.
QList<qsizetype> breakPoints(const QString &word);

// Whether the patterns could be read (on the first call of either function, once a process).
bool available();

} // namespace qmd::Hyphenation
