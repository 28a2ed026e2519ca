/*
 * Looks up installed faces by exact name through fontconfig. A lookup puts the name in a query
 * pattern, lists the faces that match it and drops those that don't carry the very name. The
 * survivors are turned into plain records that own their strings, so nothing returned points into
 * fontconfig's memory. The font set must outlive the patterns read from it, which is why each
 * lookup holds it until it returns.
 */
#include "engine/InstalledFonts.h"

#include <QFile>
#include <QFileInfo>

#include <fontconfig/fontconfig.h>

#include <memory>

namespace qmd {

namespace {

struct PatternDeleter {
    void operator()(FcPattern *p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet *s) const { FcObjectSetDestroy(s); }
};
struct FontSetDeleter {
    void operator()(FcFontSet *s) const { FcFontSetDestroy(s); }
};

// Reads index 0, 1, 2 and so on until fontconfig reports no match, so an absent property gives an
// empty list. The strings belong to the pattern and are copied here.
QStringList stringValues(FcPattern *pattern, const char *object)
{
    QStringList values;
    FcChar8 *value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i)
        values.append(QString::fromUtf8(reinterpret_cast<const char *>(value)));
    return values;
}

// Only the first value counts. A fractional number loses its fraction, and a property that is
// absent or readable as neither type gives the fallback.
int intValue(FcPattern *pattern, const char *object, int fallback)
{
    int value = 0;
    if (FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch)
        return value;
    double real = 0;
    if (FcPatternGetDouble(pattern, object, 0, &real) == FcResultMatch)
        return int(real);
    return fallback;
}

InstalledFace faceOf(FcPattern *pattern, const QString &preferredFamily)
{
    InstalledFace face;
    const QStringList families = stringValues(pattern, FC_FAMILY);
    // A face can list several family names. The one asked for wins; otherwise the first is taken,
    // or an empty name if there is none.
    face.family = families.contains(preferredFamily) ? preferredFamily : families.value(0);
    FcChar8 *file = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) == FcResultMatch)
        face.path = QFile::decodeName(reinterpret_cast<const char *>(file));
    face.weight = intValue(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    face.width = intValue(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    // Weights from 200 up count as bold, so a semibold face at 180 does not.
    face.bold = face.weight >= FC_WEIGHT_BOLD;
    face.italic = intValue(pattern, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
    // A collection (.ttc) holds several fonts; the engine takes single TrueType files only.
    face.isTrueTypeFile = stringValues(pattern, FC_FONTFORMAT).contains(QStringLiteral("TrueType"))
        && face.path.endsWith(QStringLiteral(".ttf"), Qt::CaseInsensitive) && QFileInfo(face.path).isFile();
    return face;
}

// Fontconfig's listing applies no substitution rules, unlike its matching.
QList<FcPattern *> listFaces(FcPattern *query, std::unique_ptr<FcFontSet, FontSetDeleter> &holder)
{
    // Listed patterns carry only the properties named here, so one that is read later must be in
    // this list, which the null pointer ends.
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_WEIGHT, FC_WIDTH, FC_SLANT, FC_FONTFORMAT, FC_POSTSCRIPT_NAME, nullptr));
    // The returned pointers are borrowed from the set in `holder` and dangle once it is freed.
    holder.reset(FcFontList(nullptr, query, objects.get()));
    QList<FcPattern *> faces;
    if (holder) {
        for (int i = 0; i < holder->nfont; ++i)
            faces.append(holder->fonts[i]);
    }
    return faces;
}

} // namespace

QList<InstalledFace> installedFacesOfFamily(const QString &family)
{
    if (family.isEmpty())
        return {};
    std::unique_ptr<FcPattern, PatternDeleter> query(FcPatternCreate());
    FcPatternAddString(query.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.toUtf8().constData()));
    std::unique_ptr<FcFontSet, FontSetDeleter> set;
    QList<InstalledFace> faces;
    for (FcPattern *pattern : listFaces(query.get(), set)) {
        // Fontconfig compares family names ignoring case and spaces; the name must be exact.
        if (stringValues(pattern, FC_FAMILY).contains(family))
            faces.append(faceOf(pattern, family));
    }
    return faces;
}

std::optional<InstalledFace> installedFaceWithPostScriptName(const QString &postScriptName)
{
    if (postScriptName.isEmpty())
        return std::nullopt;
    std::unique_ptr<FcPattern, PatternDeleter> query(FcPatternCreate());
    FcPatternAddString(query.get(), FC_POSTSCRIPT_NAME,
                       reinterpret_cast<const FcChar8 *>(postScriptName.toUtf8().constData()));
    std::unique_ptr<FcFontSet, FontSetDeleter> set;
    for (FcPattern *pattern : listFaces(query.get(), set)) {
        // The first exact match in fontconfig's order wins if several files carry the same name.
        if (stringValues(pattern, FC_POSTSCRIPT_NAME).contains(postScriptName))
            return faceOf(pattern, QString());
    }
    return std::nullopt;
}

} // namespace qmd
