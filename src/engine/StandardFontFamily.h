#pragma once
// What the program knows about the twelve families it writes text in: the PostScript names
// of their four faces, the platform font that measures and previews text, the TrueType file
// that can be embedded into a PDF, whether a family is offered on this machine, and the rules
// that map a font found on a page back to a family, a bold flag and an italic flag.
//
// Helvetica, Times and Courier are the PDF standard fonts and are written without embedding;
// on Linux they measure and preview with metric-compatible faces (URW base 35, Liberation).
// The other nine exist only as installed TrueType files whose family name is exactly the
// family's TrueType base name; a look-alike under another name never stands in for them.

#include "workspace/FontFamilyList.h"

#include <QFont>
#include <QList>
#include <QString>

#include <optional>

namespace qmd {

struct StandardFontStyle {
    StandardFontFamily family = StandardFontFamily::helvetica;
    bool bold = false;
    bool italic = false;

    friend bool operator==(const StandardFontStyle &, const StandardFontStyle &) = default;
};

// Font descriptor flags of the PDF format, as the engine reports them.
inline constexpr int kFontFlagFixedPitch = 0x1;
inline constexpr int kFontFlagSerif = 0x2;
inline constexpr int kFontFlagItalic = 0x40;
inline constexpr int kFontFlagForceBold = 0x40000;

// The standard family that stands in wherever the family's TrueType file is not used.
StandardFontFamily standardFallback(StandardFontFamily family);
// The family name of the family's TrueType files ("Arial" for Helvetica).
QString trueTypeBaseName(StandardFontFamily family);
// Helvetica, Times and Courier.
bool isStandardPDFFont(StandardFontFamily family);
QString postScriptName(StandardFontFamily family, bool bold, bool italic);

// The platform font of the face, at `size` points: the face itself, else the standard
// fallback's face, else the system font. Never absent.
QFont font(StandardFontFamily family, bool bold, bool italic, double size);

// The family's installed TrueType file for the face, trying the nearer faces first (bold
// italic: bold italic, bold, italic, regular); nothing when none is installed.
std::optional<QString> trueTypeFilePath(StandardFontFamily family, bool bold, bool italic);

// The standard three always; another family when its regular TrueType file is installed and
// its regular face can be made as a platform font.
bool isAvailable(StandardFontFamily family);
// Every available family in case order, worked out once per process.
const QList<StandardFontFamily> &availableStandardFontFamilies();

// The non-standard family a font name belongs to, when that family is available. Plain
// Arial names are not matched here (they read as Helvetica).
std::optional<StandardFontFamily> trueTypeFamily(const QString &fontName);

// Family and style of an engine font from its base name, descriptor flags and weight (400
// when there is no font).
StandardFontStyle styleOfPDFFont(const QString &baseName, int flags, int weight);
// Family and style of a platform font; Helvetica regular for none.
StandardFontStyle styleOfFont(const std::optional<QFont> &font);

// The advance width of the text in points in the font at its point size, as the engine lays
// it out: glyph advances from the font's design metrics, without kerning.
double textWidth(const QString &text, const QFont &font);

} // namespace qmd
