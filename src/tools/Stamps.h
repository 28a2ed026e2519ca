#pragma once
// Stamps, sticky notes and signatures handed to the window's page canvas. A stamp picture
// or a sticky note is armed as the canvas's pending placement and lands where the user
// clicks next on a page (Esc cancels); a signature is placed at once. Main thread only.

#include <QColor>
#include <QImage>
#include <QString>
#include <QUuid>

#include <array>
#include <vector>

namespace qmd {

class AppState;
class MarkupPDFView;

// The window's canvas when it is a markup canvas; null otherwise.
MarkupPDFView *markupCanvas(const AppState &state);

struct StampColour {
    QString name;
    QColor colour;
};
// The colours a custom stamp is offered in, in this order.
const std::array<StampColour, 5> &customStampColours();
inline constexpr int kCustomStampLength = 24;
// Signatures are placed at most this wide, in points.
inline constexpr double kSignatureWidth = 170;

// Arms the placement of the picture as a stamp, replacing any placement armed before, and
// picks the select tool.
void placeStampImage(AppState &state, const QImage &picture);

// Asks for the words and the colour of a stamp and arms its placement.
void customStamp(AppState &state);
// The stamp text as placed: upper case, cut after 24 characters; empty when only white space.
QString customStampText(const QString &typed);

// Arms the placement of a sticky note and picks the select tool.
void addStickyNote(AppState &state);

// One sticky note of the document, for the inspector's comments.
struct NoteRow {
    QUuid id;        // new every time the list is built
    int pageIndex = 0;
    QString text;    // the note's contents, empty when it has none
};
// The document's sticky notes in page order, at most `limit`.
std::vector<NoteRow> noteRows(const AppState &state, int limit);
// The same of the pages from `from` up to `to` (not included), and no more pages than the
// document states it has.
std::vector<NoteRow> noteRows(const AppState &state, int limit, int from, int to);

// Places the signature picture at once in the middle of the visible part of the current
// page, at most 170 points wide, as "Add Signature", and picks the select tool.
void addSignature(AppState &state, const QImage &picture);

} // namespace qmd
