#pragma once
// Internal to src/platform/pdf: a free text box's contents as lines of runs ready to draw.
// Characters the standard font's encoding has are drawn with the standard font; the others
// with the first fallback face that has them, shaped, and right-to-left runs placed in
// visual order. Wrapping is greedy on spaces; a word wider than the box breaks between
// characters. The work is linear in the length of the text.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace qmd {

inline constexpr int kStandardFace = -1;

struct FreeTextGlyph {
    std::uint32_t glyph = 0; // in the fallback face's own numbering
    int advance = 0, xOffset = 0, yOffset = 0; // font units
    QString text; // the characters this glyph stands for; empty when its cluster's first glyph has them
};

struct FreeTextRun {
    int face = kStandardFace;
    double x = 0;     // points from the start of the line
    double width = 0; // points
    QByteArray bytes; // standard face: the encoded characters in visual order
    std::vector<FreeTextGlyph> glyphs; // fallback face: glyphs in visual order
};

struct FreeTextLine {
    std::vector<FreeTextRun> runs; // in visual order
    double width = 0;
};

struct FreeTextLayout {
    std::vector<FreeTextLine> lines;
    // Characters and glyphs visited while measuring and wrapping: what bounds the work.
    long long steps = 0;
};

// `standardWidths`: the standard font's advance per encoded byte, in ems.
FreeTextLayout layoutFreeText(const QString &contents, const float (&standardWidths)[256], double size,
                              double width);

// The characters of `text` no face can draw, each once, in order of appearance.
QString charactersWithoutFace(const QString &text);

} // namespace qmd
