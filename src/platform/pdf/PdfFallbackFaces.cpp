#include "platform/pdf/PdfFallbackFaces.h"

#include "platform/pdf/PdfInternal.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>

namespace qmd {

namespace {

struct WantedFace {
    const char *family;
    const char *fileName;
};

// Greek, Cyrillic, Hebrew, Arabic, symbols and most of Latin first; then Chinese and
// Japanese; then Korean. All come with scripts/bootstrap (see scripts/system-files).
constexpr WantedFace kWantedFaces[] = {
    {"DejaVu Sans", "DejaVuSans.ttf"},
    {"Droid Sans Fallback", "DroidSansFallbackFull.ttf"},
    {"NanumGothic", "NanumGothic.ttf"},
};

// The installed file of this family with exactly this file name; when several folders hold
// one, the first path in sort order, so the choice never depends on fontconfig's ranking.
QString locate(const WantedFace &wanted)
{
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(wanted.family));
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet *set = FcFontList(nullptr, pattern, objects);
    QStringList paths;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8 *file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file) {
            const QString path = QString::fromUtf8(reinterpret_cast<const char *>(file));
            if (QFileInfo(path).fileName() == QLatin1String(wanted.fileName))
                paths.append(path);
        }
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::sort(paths.begin(), paths.end());
    return paths.isEmpty() ? QString() : paths.first();
}

std::optional<FallbackFace> load(const QString &path, const char *fileName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    FallbackFace f;
    f.fileData = file.readAll();
    if (f.fileData.isEmpty())
        return std::nullopt;
    // The blob reads the bytes in place; they live as long as the face, which is the process.
    hb_blob_t *blob = hb_blob_create(f.fileData.constData(), unsigned(f.fileData.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    f.face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    if (hb_face_get_glyph_count(f.face) == 0) {
        hb_face_destroy(f.face);
        return std::nullopt;
    }
    f.unitsPerEm = int(std::max(16u, hb_face_get_upem(f.face)));
    f.font = hb_font_create(f.face);
    hb_font_set_scale(f.font, f.unitsPerEm, f.unitsPerEm);
    hb_position_t value = 0;
    if (hb_ot_metrics_get_position(f.font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &value))
        f.ascender = value;
    if (hb_ot_metrics_get_position(f.font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &value))
        f.descender = value;
    // The font's box, from its 'head' table.
    hb_blob_t *head = hb_face_reference_table(f.face, HB_TAG('h', 'e', 'a', 'd'));
    unsigned length = 0;
    const char *h = hb_blob_get_data(head, &length);
    if (h && length >= 44) {
        for (int i = 0; i < 4; ++i)
            f.bbox[i] = int(int16_t((uint8_t(h[36 + 2 * i]) << 8) | uint8_t(h[37 + 2 * i])));
    }
    hb_blob_destroy(head);
    char name[128] = {};
    unsigned size = sizeof name;
    hb_ot_name_get_utf8(f.face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name);
    f.postScriptName = QByteArray(name).trimmed();
    if (f.postScriptName.isEmpty())
        f.postScriptName = QByteArray(fileName).left(QByteArray(fileName).indexOf('.'));
    // A PDF name keeps only printable characters other than delimiters.
    f.postScriptName.replace(' ', "");
    return f;
}

std::vector<FallbackFace> loadAll()
{
    std::vector<FallbackFace> faces;
    if (!FcInit())
        return faces;
    for (const WantedFace &wanted : kWantedFaces) {
        const QString path = locate(wanted);
        if (path.isEmpty())
            continue;
        if (std::optional<FallbackFace> face = load(path, wanted.fileName))
            faces.push_back(std::move(*face));
    }
    return faces;
}

// Joiners, direction marks and variation selectors: nothing to draw when a face lacks them.
bool ignorable(char32_t u)
{
    return (u >= 0x200B && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2060 && u <= 0x2064) ||
           (u >= 0xFE00 && u <= 0xFE0F) || u == 0xFEFF || (u >= 0xE0100 && u <= 0xE01EF);
}

} // namespace

const std::vector<FallbackFace> &fallbackFaces()
{
    // Loaded once and kept for the process: never destroyed, so no exit-time teardown leaves
    // the faces' HarfBuzz objects without an owner.
    static const auto *const faces = new std::vector<FallbackFace>(loadAll());
    return *faces;
}

int fallbackFaceFor(const QString &text)
{
    const std::vector<FallbackFace> &faces = fallbackFaces();
    const QList<uint> points = text.toUcs4();
    for (size_t i = 0; i < faces.size(); ++i) {
        const bool all = std::all_of(points.begin(), points.end(), [&](uint u) {
            hb_codepoint_t glyph = 0;
            return ignorable(u) || (hb_font_get_nominal_glyph(faces[i].font, u, &glyph) && glyph != 0);
        });
        if (all)
            return int(i);
    }
    return -1;
}

bool inStandardEncoding(char32_t u)
{
    if (u == '\t' || u == '\n' || u == '\r' || (u >= 32 && u < 127))
        return true;
    return u < 0x10000 && fz_windows_1252_from_unicode(int(u)) > 0;
}

} // namespace qmd
