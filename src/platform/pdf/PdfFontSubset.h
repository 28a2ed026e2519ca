#pragma once
// Internal to src/platform/pdf: a fallback face cut down to the glyphs an appearance uses,
// embedded as a composite font with a ToUnicode map, so other readers draw the same glyphs
// and can copy and search the text.

#include "platform/pdf/PdfInternal.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace qmd {

struct FallbackFace;

struct FontSubset {
    QByteArray baseFont;                       // tagged subset name
    QByteArray program;                        // the TrueType subset
    QByteArray toUnicode;                      // the CMap stream
    std::map<std::uint32_t, std::uint32_t> newGlyph; // the face's glyph → the subset's glyph (the CID)
    std::vector<int> widths;                   // per subset glyph, thousandths of an em
    int ascent = 800, descent = -200;          // thousandths of an em
    int bbox[4] = {0, -200, 1000, 800};
};

// Cuts the subset of `glyphText` (the face's glyphs and the characters each stands for;
// empty text for glyphs with none). No MuPDF calls; none on failure.
std::optional<FontSubset> makeFontSubset(const FallbackFace &face, const std::map<std::uint32_t, QString> &glyphText);

// The composite font dictionary of a subset (owned by the caller). May throw.
pdf_obj *addSubsetFont(fz_context *ctx, pdf_document *doc, const FontSubset &subset);

} // namespace qmd
