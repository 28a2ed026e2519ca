#pragma once
// How long two sequences (texts, word lists) stay the same from their start and, after that,
// from their end: what lies between is what changed. The two ends never overlap.

#include <QtGlobal>

#include <utility>

namespace qmd {

template <typename Sequence>
std::pair<qsizetype, qsizetype> commonEnds(const Sequence &was, const Sequence &now)
{
    qsizetype same = 0;
    while (same < was.size() && same < now.size() && was[same] == now[same])
        ++same;
    qsizetype sameEnd = 0;
    while (sameEnd < was.size() - same && sameEnd < now.size() - same
           && was[was.size() - 1 - sameEnd] == now[now.size() - 1 - sameEnd])
        ++sameEnd;
    return {same, sameEnd};
}

} // namespace qmd
