#pragma once
// Replaces one block of existing page text by new text in the page content itself: the text
// objects the block was read from are found again, removed, and one new text object per line
// is written in their place in the page's stacking order. Callers hand in PDF bytes and get new
// bytes or nothing; they check the result for damage before adopting it. Main thread only.

#include "engine/PDFiumLibrary.h"
#include "engine/PDFiumTextRef.h"
#include "platform/geometry/Geometry.h"
#include "workspace/FontFamilyList.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace qmd {

struct PDFiumEditRequest {
    int pageIndex = 0;
    QList<PDFiumTextRef> refs; // the block's text objects; every one must be found
    QStringList lines;         // the new text, top line first; blank entries keep their place
    StandardFontFamily family = StandardFontFamily::helvetica;
    bool bold = false;
    bool italic = false;
    double fontSize = 12;
    QColor color = Qt::black;
    // Right and centre align on rightX and centerX; anything else is left alignment.
    Qt::Alignment alignment = Qt::AlignLeft;
    std::optional<double> originX; // left alignment: where each line's text origin goes
    double leftX = 0;              // left alignment without originX: where the ink starts
    double centerX = 0;
    double rightX = 0;
    double firstBaselineY = 0;
    double linePitch = 0; // line k sits at firstBaselineY − k × linePitch
    // The block's lines as they stand (page space, top first): the alignment they show is the
    // one a changed line keeps, within the column they make. Empty: the lines of `refs`.
    QList<Rect> blockLines;
    // The page as shown (its crop box): a line not held by a column may grow up to its edges;
    // empty when not known.
    Rect page;
    // What new words must not be drawn over beyond other text (pictures, shapes, what the
    // page shows over its content); a rectangle holding the whole block is its backdrop.
    QList<Rect> keepClear;
    // Set the lines in the block's own font and text state (size, colour, spacing, scaling,
    // rise) when that font can show every character; family, faces, size and colour above
    // then serve only the fallback.
    bool keepOwnFont = false;
    // Replace All: only the glyphs of each match of `find` change, in the operation that shows
    // them; every other operation stays as written. Words after a match in its operation move
    // by the change of width only where they land on nothing else on the page, or the line's
    // spacing takes the change; otherwise nothing is written (no fallback that sets the line
    // again). `lines` must read as the refs' texts with the matches replaced.
    struct Matches {
        QString find;
        QString replacement;
        Qt::CaseSensitivity sensitivity = Qt::CaseSensitive;
        Rect page; // the page as shown (crop box): moved words stay inside it
        // What the page shows over its content (annotations that draw something, a form
        // field's words): moved words land on these no more than on the content.
        QList<Rect> shownOver;
    };
    std::optional<Matches> onlyMatches;
};

// Why an edit gave nothing, so a caller can say what stands in the way.
enum class PDFiumEditRefusal {
    none,
    unavailable,  // the engine, the bytes or the page can't be read, or the block's objects aren't found
    unreadable,   // a glyph whose text couldn't be read, text written downward or in a font a graphics state sets
    doesNotFit,   // the line's spacing can't take the new words and the paragraph can't be set again below it
    landsOnOther, // the new words would be drawn over other words or content
    fontLacks,    // the block's font lacks letters of the new words and no other font can take their place
    offPage,      // the new words would run past the page's side
    failed,       // the content couldn't be written
};

namespace PDFiumTextEngine {

// New bytes with the block rewritten; nothing when the engine is unavailable, the bytes do not
// open, the page is out of range or does not load, or the rewrite fails. Only the block's own
// operators change in the page content: the new lines go where the block's first text object
// stood, and every other byte of the page's content stays as it was.
// Text written downward (a vertical font) is not set again (nothing), only removed; nor is
// text in a font a graphics state sets. Nothing, too, when the new words would be drawn over
// words the rewrite leaves. `why`, when given, tells why there is nothing (none otherwise).
std::optional<QByteArray> apply(const QByteArray &bytes, const PDFiumEditRequest &request,
                                PDFiumEditRefusal *why = nullptr);

// The indices of the references' objects among the page's objects, in reference order, when
// the content writer reads the page's content as the engine does, object for object; nothing
// when a reference has no object or the readings differ. `vertical`, when given, tells whether
// one of them writes downward.
std::optional<QList<int>> matchedDrawings(const QByteArray &bytes, int pageIndex, const QList<PDFiumTextRef> &refs,
                                          bool *vertical = nullptr);

// The objects of the references, in reference order; each object is taken at most once and
// matches when it is a text object with equal text (canonically equivalent forms are equal)
// and every edge of its box within 1 point of the reference's. Nothing when the text page
// cannot be opened or a reference has no match; an empty list for no references.
std::optional<QList<EnginePageObject>> findTextObjects(const QList<PDFiumTextRef> &refs, EnginePage page,
                                                       const PDFiumLibrary::Functions &fn);

// The engine's fill colour for new text: device RGB rounded to 0…255, opaque; black for a
// colour without RGB form or with no opacity.
std::array<std::uint32_t, 4> newTextFillComponents(const QColor &color);

} // namespace PDFiumTextEngine

} // namespace qmd
