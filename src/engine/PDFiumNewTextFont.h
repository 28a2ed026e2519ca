#pragma once
// The font in which the engine writes new text (a rewritten block, moved or pasted text):
// WinAnsi text in a standard family uses the standard font, unembedded; anything else uses
// the family's TrueType file, embedded as a CID font so that every character the file holds
// can be encoded. Main thread only.

#include "engine/PDFiumLibrary.h"
#include "workspace/FontFamilyList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qmd {

struct PDFiumNewTextFont {
    // A TrueType font loaded into the operation's engine document, closed by its owner when
    // the operation ends (text objects made with it keep working); empty when the standard
    // font is used.
    EngineFontOwner font{nullptr, nullptr};
    // The PostScript name of the family's standard fallback for the face, e.g.
    // "Helvetica-BoldOblique"; used whenever `font` is empty.
    QByteArray standardName;
};

namespace PDFiumTextEngine {

// True when some character of the text is not in the WinAnsi repertoire of the standard
// fonts; false for an empty text.
bool needsEmbeddedFont(const QString &text);

// The font for new text made of `lines` (joined without separator) in the family and face.
// Nothing when the text needs an embedded font and no TrueType file of the family can be
// loaded, or the file lacks a glyph for one of its characters: the standard font would write
// other characters than the ones asked for, and the file would draw empty boxes, so the
// caller's operation fails and it falls back as it would for any failed rewrite.
std::optional<PDFiumNewTextFont> fontForNewText(const PDFiumLibrary::Functions &fn, EngineDocument document,
                                                const QStringList &lines, StandardFontFamily family, bool bold,
                                                bool italic);

// The characters of one line in the order they are drawn from left to right: the engine sets
// a text's characters one after another, so right-to-left words are handed to it reversed
// (mirrored brackets turned), as a reader expects to find them on a page. A line without
// right-to-left letters comes back as it is.
QString drawnOrder(const QString &line);

} // namespace PDFiumTextEngine

} // namespace qmd
