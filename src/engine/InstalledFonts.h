#pragma once
// The machine's installed fonts as fontconfig lists them. Lookups are exact: a family or
// PostScript name matches only a face that carries that very name, never a substitute that
// fontconfig would offer in its place.

#include <QList>
#include <QString>

#include <optional>

namespace qmd {

struct InstalledFace {
    QString family; // the family name that matched, or the face's first family name
    QString path;   // the font file
    bool bold = false;
    bool italic = false;
    int weight = 0; // fontconfig weight (80 regular, 200 bold)
    int width = 0;  // fontconfig width (100 normal)
    bool isTrueTypeFile = false; // TrueType outlines in a single-font .ttf file
};

// The faces whose family names include exactly `family` (case as written).
QList<InstalledFace> installedFacesOfFamily(const QString &family);

// A face whose PostScript name is exactly `postScriptName`.
std::optional<InstalledFace> installedFaceWithPostScriptName(const QString &postScriptName);

} // namespace qmd
