#pragma once
// The typesetting of an edited block, judged line by line from what outside readers read on
// the page before and after the edit (pdftotext's words and boxes, mutool's glyph sizes).
//
// The block's lines are its words grouped by baseline, before the edit. Its alignment is read
// from them: justified when both ends meet the block's edges on every line but the last (the
// first may be indented), right-aligned when the right ends meet and the left ones don't,
// centred when the centres agree and neither end does, left-aligned otherwise; a block of one
// line is measured against the column it stands in.
//
// Only the changed lines may change: those holding a changed word, and where the paragraph
// was set again, every line from the first changed one to its end, with one line more where
// the page was free below. On them:
//   - the words read in their order, the changed ones replaced (a word broken at a line end
//     may be joined, or broken elsewhere);
//   - no two words touch (a gap under kTightestGap space widths) and no gap grows past
//     kWidestGap space widths (what the producer itself set on the block is allowed too);
//   - a justified line keeps both ends (the paragraph's last line its start), a right-aligned
//     line its right end, a centred one its centre, a left-aligned one its start, each within
//     kKeptEnd points;
//   - no word lands past the column's edges (kKeptEnd points) or off the page;
//   - a hyphen read apart from its word stays within kHyphenReach space widths of it;
//   - an edit that changes words reads otherwise than the original.
// Everything else (the other lines, the page around) is judged by the caller's comparison
// outside `wordAreas` and `inkAreas`.

#include "support/OutsideJudge.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace qmd::test {

inline constexpr double kKeptEnd = 0.5;      // points
inline constexpr double kTightestGap = 0.5;  // space widths: closer and two words touch
inline constexpr double kWidestGap = 2.5;    // space widths: the engine keeps 0.6 to 2
inline constexpr double kHyphenReach = 1.0;  // space widths

enum class Alignment { justified, right, centred, left };

// What an edit step changes in a block: the first match of `find` (the editor's field finds
// regardless of case) or every match (Replace All).
struct WordChange {
    QString find;
    QString replacement;
    bool everyMatch = false;
    Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive;
    bool linesMayBeLeft = false; // only the lines searched change (those left read as they were)
};

struct EditedBlock {
    QRectF area; // the block before the edit, shown page space: the words whose centre lies in it
    WordChange change;
    // Replace All leaves a block it can't set when its report says so: unchanged, it passes.
    bool mayBeLeft = false;
    // Replace All leaves a line whose gaps can't take its matches when its report says so: such
    // a line, unchanged, reads as it did.
    bool linesMayBeLeft = false;
};

struct LineVerdict {
    QStringList faults;
    QList<QRectF> wordAreas; // the changed lines' middles: words meeting them are judged here
    QList<QRectF> inkAreas;  // the changed lines whole, to the column's edges: pixels there may change
    bool addedLine = false;  // a paragraph set again took a line of free page below it
};

// The blocks' lines before and after the edit, judged as above.
LineVerdict judgeLines(const OutsidePage &before, const OutsidePage &after, const QList<EditedBlock> &blocks);

// A block dragged `dx` points to the right: each of its words reads at its place moved by that
// much (within kKeptEnd); the block's old and new places are its areas.
LineVerdict judgeMove(const OutsidePage &before, const OutsidePage &after, const QRectF &block, double dx);

// The verdict's faults, then what changed outside its areas: words not read at their place
// (within 0.1 point) outside its word areas, pixels outside its ink areas (where a line was
// added, only pixels that were ink).
QStringList faultsOnPage(const OutsidePage &before, const OutsidePage &after, const LineVerdict &verdict);

// The alignment of the block's lines on the page, as above (for tests of the judge itself).
Alignment alignmentOf(const OutsidePage &page, const QRectF &block);

} // namespace qmd::test
