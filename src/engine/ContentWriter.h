#pragma once
// The one writer of edits to existing page content. It works on the original bytes of the
// page's content streams: removing a text drawing replaces exactly its glyphs by an equal
// move, so every later glyph stays where it was; new content goes in at a chosen place,
// wrapped in q … Q with the state it needs set; everything else stays byte for byte. Only the
// streams that changed are written, as new stream objects of this page. The engine reads and
// composes; it never writes existing streams again.

#include "engine/ContentObjects.h"
#include "engine/PDFiumLibrary.h"
#include "platform/pdf/PdfPageContent.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace qmd {

class ContentWriter final {
public:
    // The page's content read from `pdf`. The first `ownStreams` streams are the page's own
    // (every one when negative); later ones were appended by the engine for new objects, and
    // are offered as composedContent() instead of being kept. Nothing when the page can't be
    // read or split.
    static std::unique_ptr<ContentWriter> open(const QByteArray &pdf, int pageIndex, int ownStreams = -1);

    const ContentPage &page() const { return page_; }
    int streamCount() const { return int(streams_.size()); }

    // True when the engine's page objects are the drawings here, one for one, in order and kind.
    bool matchesEngine(EnginePage page, const PDFiumLibrary::Functions &fn) const;

    // The font resource, loaded once; null when it can't be written into.
    const PdfPageFont *font(const QByteArray &name) const;

    // Removes the glyphs of text drawing `drawing`, keeping where later glyphs go; false when
    // that needs an advance that can't be measured.
    bool removeText(int drawing);

    // Removes a path, picture or shading drawing: exactly its operators go, from a path's first
    // construction operator to its painting one. A path that also clips keeps its clip and
    // paints nothing. False for text or a drawing split across streams.
    bool removeDrawing(int drawing);

    // Draws a path, picture or shading drawing through `transform` (page space to page space)
    // by wrapping exactly its operators in q … Q; `state` (colour operators, in the drawing's
    // own colour spaces) goes first inside the wrap, `painting` replaces a path's painting
    // operator, and `shownLineWidth` (page space) keeps the line as wide as it shows. False
    // for text, a path that clips (the clip would end with the wrap) or a split drawing.
    bool wrapDrawing(int drawing, const ContentMatrix &transform, const QByteArray &state = {},
                     const QByteArray &painting = {}, std::optional<double> shownLineWidth = std::nullopt);
    // The painting operator of a path drawing, as written; empty for other drawings.
    QByteArray paintingOperator(int drawing) const;

    // Inserts content written for page space transformed by `contentCtm` (identity: default
    // page space) right after `drawing`, so it takes the drawing's place in the stacking order;
    // inside a text object, that object is closed around it and reopened where it stood. The
    // content is wrapped in q … Q and the text state it could inherit is reset first.
    void insertAfter(int drawing, const QByteArray &content, const ContentMatrix &contentCtm);

    // The drawing's own glyphs again, with their font, size, colour, spacing, rise and scaling,
    // as content for page space, drawn through `transform` (page space to page space).
    std::optional<QByteArray> replayText(int drawing, const ContentMatrix &transform) const;

    // replayText for another page of the document: nothing when the drawing's colours name
    // resources of this page or its font comes from a graphics state; only its font resource
    // (fontName) has to be shared with the other page.
    std::optional<QByteArray> portableReplay(int drawing, const ContentMatrix &transform) const;
    QByteArray fontName(int drawing) const { return page_.drawings[drawing].text.font; }

    // New text in the font and state of text drawing `drawing`, one line per entry, each line's
    // origin at the given page-space point; nothing when the font can't show every character.
    struct Line {
        QString text;
        double x = 0, y = 0;
    };
    std::optional<QByteArray> textInOwnFont(int drawing, const QList<Line> &lines) const;
    // The page-space width of `text` set in the drawing's font and state; nothing when it
    // can't be encoded.
    std::optional<double> widthInOwnFont(int drawing, const QString &text) const;

    // Changes the words a Tj or TJ drawing shows to `text` in place: the glyphs before and after
    // the change keep their codes and spacing, and the changed run keeps the net spacing it had,
    // so a run of the same glyphs leaves everything after it where it was. A centred line is
    // moved by half its change of width, a right-aligned one by all of it. False when a glyph
    // can't be read as text, the new words can't be encoded, or a later drawing on the line
    // would move. A longer run set from the left first takes back the room beyond a plain space
    // that the gap after it holds (what an earlier, shorter run left there). With `keepEnd` the
    // drawing still ends where it did: a shorter run leaves its room after the change, a longer
    // one takes the rest of its room from the space glyphs behind it (none narrower than half
    // its width), else false. `shownText`, when given, is the drawing's text
    // as it was read, with a space wherever its producer left a gap by spacing alone; such gaps
    // outside the change stay gaps rather than becoming space glyphs.
    // With `moveLater`, later drawings of the line that start where this one ends move along
    // by its change of width instead.
    bool editShownText(int drawing, const QString &text, Qt::Alignment horizontal, const QString &shownText = {},
                       bool keepEnd = false, bool moveLater = false);

    // One glyph of upright text as its producer placed it: where its origin stands along the
    // baseline (page space) and how far its own width reaches (page space, without the
    // spacing the producer added after it).
    struct Glyph {
        QByteArray code;
        QString text;
        double x = 0;
        double advance = 0;
    };
    // The glyphs a Tj, TJ, ' or " drawing shows, in order, where they stand; nothing for text
    // not set upright from left to right, a font a graphics state sets, or a code whose text or
    // width can't be read.
    std::optional<QList<Glyph>> shownGlyphs(int drawing) const;
    // `text` as glyphs of the drawing's font, each at its own width from the one before,
    // starting at 0; nothing when a character has no glyph (a space without one is skipped).
    std::optional<QList<Glyph>> glyphsInOwnFont(int drawing, const QString &text) const;
    // Glyphs in the drawing's font, size, colour, rise and scaling, each at its own x on the
    // baseline `y` (page space), as content for page space; the spacing between them is
    // written out, so no character or word spacing of the drawing applies.
    std::optional<QByteArray> placedGlyphs(int drawing, const QList<Glyph> &glyphs, double y) const;

    // Where text drawing `drawing` starts, page space; nothing when that isn't known.
    std::optional<std::pair<double, double>> textOrigin(int drawing) const;

    // The content the engine appended for new objects, with the transform it expects.
    QByteArray composedContent() const;

    // The document with the edits written; nothing on failure.
    std::optional<QByteArray> write() const;

    ~ContentWriter();

private:
    ContentWriter() = default;
    struct Splice {
        int stream = 0;
        qsizetype begin = 0, end = 0;
        QByteArray bytes;
        int order = 0;
    };
    std::optional<QByteArray> encode(const PdfPageFont &font, const QString &text) const;
    // Gives the codes the page shows that their font can't tell the text of the text the
    // engine reads for them.
    void readCodesAsTheEngineDoes(const QByteArray &pdf, int pageIndex);
    QByteArray operationBytes(int operation) const;

    std::unique_ptr<PdfPageContent> content_;
    QList<QByteArray> streams_;
    QList<QByteArray> appended_;
    ContentPage page_;
    QList<Splice> splices_;
    mutable std::map<QByteArray, std::optional<PdfPageFont>> fonts_;
};

} // namespace qmd
