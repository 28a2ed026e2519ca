#pragma once
// The engine's side of changing words in lines as their producer set them (TextLine): which
// drawings make each line of a block, how the block and each line are aligned among the page's
// text, a line retyped in its own gaps, and a paragraph set again from its first changed line
// down where a line's gaps can't take the change. Edit Text and Replace All both come here
// through the text rewrite.

#include "engine/ContentWriter.h"
#include "engine/PDFiumTextRewrite.h"
#include "engine/TextLine.h"
#include "platform/geometry/Geometry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qmd::ProducedLines {

// Why the lines as their producer set them couldn't take the change.
enum class LinesOutcome { written, unreadable, doesNotFit, fontLacks };

// A text object of the page: its index among the page's objects (and drawings) and its box.
struct TextObjectBox {
    int index = 0;
    Rect box;
};

QList<Rect> boxesOf(const QList<TextObjectBox> &objects);

QString withoutSpace(const QString &text);

// The references split into lines in reading order: a line ends where the next object's
// middle lies below the current object's box.
QList<QList<int>> referenceLines(const QList<PDFiumTextRef> &refs);

// The alignment a request asks of a line standing alone.
LineAlignment singleLineAlignment(Qt::Alignment alignment);

// A text's words, compatibility forms (ligatures) read as their letters.
QStringList wordsOfText(const QString &text);

// The typed words on the block's own lines (`own`, each line's words as read): every word
// the user left stays on its line and the changed ones go on the line where the change is.
// Nothing when the change reaches over a line's end.
std::optional<QStringList> onOwnLines(const QList<QStringList> &own, const QStringList &now);

// The block's lines as their producer set them, one for each of `lines` (reference indices
// into `indices`, the drawings the references matched).
std::optional<QList<TextLine>> producedLines(const ContentWriter &writer, const QList<QList<int>> &lines,
                                             const QList<int> &indices);

// Each changed line of the block (`request.lines`, one for each of its lines) set again as its
// producer set it: its words that stay keep their glyphs, and its own gaps take the change of
// width as its alignment among the page's text (`pageText`, the boxes of its text objects)
// asks. Lines whose words stay are left as written. Nothing, with the reason, when a line
// can't be read so, its gaps can't take the change, or its font lacks a new letter;
// `alignment`, when given, tells how the last line looked at is aligned.
std::optional<QByteArray> setChangedLinesAsProduced(const QByteArray &bytes, const QList<int> &indices,
                                                    const PDFiumEditRequest &request,
                                                    const QList<TextObjectBox> &pageObjects, LinesOutcome &outcome,
                                                    LineAlignment *alignment = nullptr);

// The paragraph set again from its first changed line down, where that line's own gaps can't
// take the change: in the changed line's font and state, on the block's baselines, from where
// that line started and within the block's column; justified lines justified and the last
// line at its natural spacing, words broken where the hyphenation patterns allow. Old lines
// the words come back to as they were stay as written, as do the lines above. A justified
// paragraph goes on past a block whose last line reaches the column's edge, among the page's
// text objects (`pageObjects`). One line more than the paragraph had only where nothing
// stands in its band (`request.keepClear`, and text, which the caller's check sees). Nothing
// when the block isn't set left or justified, the lines can't be read or the words don't fit.
std::optional<QByteArray> setParagraphAgain(const QByteArray &bytes, const QList<int> &indices,
                                            const PDFiumEditRequest &request, const QList<TextObjectBox> &pageObjects,
                                            LinesOutcome &outcome);

// A block of one line (`line`) read with the rows of text right above and below it in its
// column (among `text`, the page's text boxes), so its alignment shows.
QList<Rect> withNeighbourRows(const Rect &line, const QList<Rect> &text);

} // namespace qmd::ProducedLines
