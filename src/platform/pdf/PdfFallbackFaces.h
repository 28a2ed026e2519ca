#pragma once
// Internal to src/platform/pdf: the faces that draw what the standard PDF fonts can't. They
// are a fixed, ordered list of faces the bootstrap installs, located through fontconfig and
// pinned to their file names, so a machine's other fonts never change what a box draws.

#include <QByteArray>
#include <QString>

#include <vector>

struct hb_face_t;
struct hb_font_t;

namespace qmd {

struct FallbackFace {
    QByteArray postScriptName;
    QByteArray fileData;       // the whole font file, as embedded subsets are cut from it
    hb_face_t *face = nullptr; // kept for the life of the process
    hb_font_t *font = nullptr; // scaled to font units
    int unitsPerEm = 1000;
    int ascender = 800, descender = -200;
    int bbox[4] = {0, -200, 1000, 800};
};

// The faces in the order they are asked, loaded once; empty when none is installed.
const std::vector<FallbackFace> &fallbackFaces();

// The first face that has every character of `text` (ignorable format characters may be
// missing), or -1 when none has.
int fallbackFaceFor(const QString &text);

// Whether a character can be drawn without a fallback face: the standard fonts' encoding.
bool inStandardEncoding(char32_t u);

} // namespace qmd
