#pragma once
// A line of page text as its producer set it: its words, each the glyphs that show it where
// they stand, and the gaps between them, whatever made each gap (a space glyph, word or
// character spacing, a spacing number, a text object of its own). Edit Text and Replace All
// change words only through it, so a word of another length is taken up by the line's own
// gaps as a typesetter would: a justified line keeps both its ends, a right-aligned one its
// right end, a centred one its centre, a left-aligned one its start, and a line-end hyphen
// stays on its word.

#include "engine/ContentWriter.h"
#include "platform/geometry/Geometry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qmd {

enum class LineAlignment { left, justified, right, centred };

// A word gap is kept within these multiples of the font's space width when a line takes a
// word of another length (or within the line's own gaps where those already lie beyond).
inline constexpr double kNarrowestGap = 0.6;
inline constexpr double kWidestGap = 2.0;

struct LineGlyph {
    int drawing = 0; // whose font and state the glyph is written in
    ContentWriter::Glyph glyph;
    double lift = 0; // how far its drawing's baseline stands above the line's (page space)
};

struct LineWord {
    QList<LineGlyph> glyphs;
    QString text() const;
    double start() const { return glyphs.front().glyph.x; }
    double end() const { return glyphs.back().glyph.x + glyphs.back().glyph.advance; }
    double width() const { return end() - start(); }
    // The word moved so that it starts at `x`, its glyphs keeping their places within it.
    void moveTo(double x);
};

struct TextLine {
    QList<LineWord> words;
    QList<int> drawings;   // every drawing that showed the line
    double baseline = 0;   // page space
    double space = 0;      // the natural width of a word space in the line's font
    double size = 0;       // the size the line's text shows at

    // The line the drawings show, in their order; nothing for text not set upright, glyphs
    // whose text or width can't be read, or glyphs set back over others.
    static std::optional<TextLine> read(const ContentWriter &writer, const QList<int> &drawings);

    double start() const { return words.isEmpty() ? 0 : words.front().start(); }
    double end() const { return words.isEmpty() ? 0 : words.back().end(); }
    QString text() const;         // the words joined by single spaces
    QString withoutSpaces() const;
};

// The column a line stands in and how its block aligns it.
struct LineSetting {
    LineAlignment alignment = LineAlignment::left;
    double left = 0, right = 0; // the block's edges (page space)
};

// The alignment a block's lines (their boxes, top first) show: justified when both ends meet
// the block's edges on all but its last line (the first may be indented), right when every
// right end meets, centred when every centre does; `single` for a block of one line.
LineAlignment alignmentOfLines(const QList<Rect> &lines, LineAlignment single);

// How line `k` of such a block is set: a justified block's line that doesn't reach its right
// edge (a paragraph's last) is set from the left.
LineAlignment alignmentOfLine(const QList<Rect> &lines, qsizetype k, LineAlignment block);

// The line with its words changed to `now` (the line's words as the user reads them, spaces
// between words): the words that stay keep their glyphs; the changed ones are set in the font
// of the word they replace, and every word goes where the line's gaps, each changed by the
// same amount and kept within their limits, put it for its alignment. Nothing when a changed
// word has a letter its font lacks (`lacking` then says so) or the gaps can't take the change.
std::optional<TextLine> retypedLine(const ContentWriter &writer, const TextLine &line, const QString &now,
                                    const LineSetting &setting, bool *lacking = nullptr);

// The words placed with the gaps between them (`gaps`, one fewer than the words), each gap
// changed by the same amount, so the line keeps the ends its alignment asks (those it had
// from `oldStart` to `oldEnd`) within the column; false when a gap would pass `narrowest` or
// `widest`.
bool placeWords(TextLine &line, const QList<double> &gaps, double oldStart, double oldEnd, const LineSetting &setting,
                LineAlignment alignment, double narrowest, double widest);

// Whether the producer showed space glyphs between the words of these drawings.
bool showsSpaceGlyphs(const ContentWriter &writer, const QList<int> &drawings);

// Inserts the line's glyphs on its baseline right after drawing `anchor` in the stacking
// order, in reading order (readers join letters into words in the order they are drawn),
// each run of one drawing's glyphs in that drawing's font and state; with `spaced`, a space
// glyph goes between two words of one run. The glyphs of the `kept` drawings, left as written,
// are not written again. False when a run can't be written.
bool insertLine(ContentWriter &writer, const TextLine &line, bool spaced, int anchor, const QList<int> &kept = {});

// Writes the line over the drawings it was read from: those whose glyphs change or move go,
// and their glyphs are written in their place, each run in its own drawing's font and state,
// every glyph where the line puts it; a drawing whose glyphs all stay is left as written. False
// when a drawing can't be removed or a run written.
bool writeLine(ContentWriter &writer, const TextLine &was, const TextLine &now);

} // namespace qmd
