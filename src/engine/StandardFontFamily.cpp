/*
 * Translates between the program's families and fonts in both directions. Going out, a family with
 * its bold and italic choice becomes a PostScript name that is looked up to build a QFont, or a
 * TrueType base name that is looked up to choose a file. Coming back, a font's name is lower-cased
 * and searched for known words, first by trueTypeFamily and then by familyFromWords. The two
 * directions meet in availableStandardFontFamilies: its list is built with the outgoing lookups
 * and limits which non-standard families a name may be read as.
 */
#include "engine/StandardFontFamily.h"

#include "engine/InstalledFonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QRawFont>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace qmd {

namespace {

using F = StandardFontFamily;

// The match is case-sensitive and finds a word anywhere in the name, so callers pass a lower-cased
// name and the lists hold lower-case words.
bool containsAny(const QString &name, std::initializer_list<const char *> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char *w) { return name.contains(QLatin1String(w)); });
}

const std::initializer_list<const char *> kBoldWords = {"bold", "black", "heavy", "semibold", "demi"};
const std::initializer_list<const char *> kMonoWords = {"courier", "mono", "consolas", "menlo", "typewriter", "code"};
const std::initializer_list<const char *> kSerifWords = {"times",   "serif",   "georgia",  "garamond", "palatino",
                                                         "cambria", "minion",  "bookman",  "century",  "baskerville",
                                                         "didot",   "caslon",  "roman"};

// A name with a six-character subset tag ("ABCDEF+Name") loses the tag.
QString withoutSubsetTag(const QString &name)
{
    // Only the position of the first plus counts: "ABCDEF+Times" becomes "Times", while "AB+Times"
    // has its plus at 2 and stays whole.
    const qsizetype plus = name.indexOf(QLatin1Char('+'));
    return plus == 6 ? name.mid(plus + 1) : name;
}

// The standard fonts have no face of their own on Linux; these faces share their metrics.
QStringList metricCompatibleFaces(const QString &postScriptName)
{
    // The keys are the names postScriptName gives for the three standard families, so a change of
    // spelling there must be made here too. Each list is in order of preference.
    static const QHash<QString, QStringList> faces = {
        {QStringLiteral("Helvetica"), {QStringLiteral("NimbusSans-Regular"), QStringLiteral("LiberationSans")}},
        {QStringLiteral("Helvetica-Oblique"),
         {QStringLiteral("NimbusSans-Italic"), QStringLiteral("LiberationSans-Italic")}},
        {QStringLiteral("Helvetica-Bold"), {QStringLiteral("NimbusSans-Bold"), QStringLiteral("LiberationSans-Bold")}},
        {QStringLiteral("Helvetica-BoldOblique"),
         {QStringLiteral("NimbusSans-BoldItalic"), QStringLiteral("LiberationSans-BoldItalic")}},
        {QStringLiteral("Times-Roman"), {QStringLiteral("NimbusRoman-Regular"), QStringLiteral("LiberationSerif")}},
        {QStringLiteral("Times-Italic"),
         {QStringLiteral("NimbusRoman-Italic"), QStringLiteral("LiberationSerif-Italic")}},
        {QStringLiteral("Times-Bold"), {QStringLiteral("NimbusRoman-Bold"), QStringLiteral("LiberationSerif-Bold")}},
        {QStringLiteral("Times-BoldItalic"),
         {QStringLiteral("NimbusRoman-BoldItalic"), QStringLiteral("LiberationSerif-BoldItalic")}},
        {QStringLiteral("Courier"), {QStringLiteral("NimbusMonoPS-Regular"), QStringLiteral("LiberationMono")}},
        {QStringLiteral("Courier-Oblique"),
         {QStringLiteral("NimbusMonoPS-Italic"), QStringLiteral("LiberationMono-Italic")}},
        {QStringLiteral("Courier-Bold"), {QStringLiteral("NimbusMonoPS-Bold"), QStringLiteral("LiberationMono-Bold")}},
        {QStringLiteral("Courier-BoldOblique"),
         {QStringLiteral("NimbusMonoPS-BoldItalic"), QStringLiteral("LiberationMono-BoldItalic")}},
    };
    // Any other name yields an empty list, which leaves platformFontNamed with just the name it
    // was given.
    return faces.value(postScriptName);
}

// The platform font with this PostScript name (or a metric-compatible face of a standard
// font), when both fontconfig and Qt's font database know it.
std::optional<QFont> platformFontNamed(const QString &postScriptName, double size)
{
    // The requested name goes first, so a real Helvetica wins over a face that merely shares its
    // metrics.
    const QStringList names = QStringList{postScriptName} + metricCompatibleFaces(postScriptName);
    for (const QString &name : names) {
        const std::optional<InstalledFace> face = installedFaceWithPostScriptName(name);
        // A face that Qt doesn't know is passed over rather than ending the search. QFont accepts
        // an unknown family name and quietly substitutes another font, so the family must be
        // checked before it is used.
        if (!face || !QFontDatabase::hasFamily(face->family))
            continue;
        QFont f(face->family);
        f.setWeight(face->bold ? QFont::Bold : QFont::Normal);
        f.setItalic(face->italic);
        f.setPointSizeF(size);
        return f;
    }
    return std::nullopt;
}

// The PostScript name (name ID 6) from a font's naming table; empty when it has none.
QString postScriptNameOfTable(const QByteArray &table)
{
    // Reads a big-endian 16-bit number, or gives -1 when it would run past the table. Real values
    // are 0 to 65535, so -1 can't be mistaken for one.
    const auto u16 = [&](qsizetype at) -> int {
        return at + 2 <= table.size() ? qFromBigEndian<quint16>(table.constData() + at) : -1;
    };
    const int count = u16(2);
    const int stringsAt = u16(4);
    if (count < 0 || stringsAt < 0)
        return {};
    QString macName;
    for (int i = 0; i < count; ++i) {
        // Records of 12 bytes follow a header of 6, so record 2 starts at byte 30.
        const qsizetype record = 6 + qsizetype(i) * 12;
        const int platform = u16(record), nameId = u16(record + 6), length = u16(record + 8),
                  offset = u16(record + 10);
        // The offset is the last field of a record, so once it could be read the platform and name
        // ID could be too. The sum check keeps a damaged record from pointing outside the table.
        if (nameId != 6 || length < 0 || offset < 0 || stringsAt + offset + length > table.size())
            continue;
        const QByteArray bytes = table.mid(stringsAt + offset, length);
        // These platforms store UTF-16 in big-endian order. Such a name is returned at once, even
        // when a Macintosh name was met earlier.
        if (platform == 3 || platform == 0) {
            QString name;
            // Stepping by pairs drops an odd last byte instead of reading beyond the string.
            for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
                name.append(QChar(qFromBigEndian<quint16>(bytes.constData() + k)));
            return name;
        }
        // The first Macintosh name is only remembered, because a later record may still hold a
        // Unicode one.
        if (platform == 1 && macName.isEmpty())
            macName = QString::fromLatin1(bytes);
    }
    return macName;
}

QString postScriptNameOfFont(const QFont &font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    // Without a readable raw font there is no table to search, so the family that Qt matched has
    // to serve as the name.
    if (!raw.isValid())
        return QFontInfo(font).family();
    const QString name = postScriptNameOfTable(raw.fontTable("name"));
    if (!name.isEmpty())
        return name;
    // Fonts without a naming table (Type 1) are known by family and style.
    return QString(raw.familyName() + QLatin1Char('-') + raw.styleName()).remove(QLatin1Char(' '));
}

// Family from the words of a lower-cased name, after trueTypeFamily found none.
StandardFontFamily familyFromWords(const QString &name, std::optional<int> flags)
{
    // The fixed-pitch flag outranks every word in the name. styleOfFont passes no flags, having
    // asked QFontInfo about the pitch itself.
    if (flags && (*flags & kFontFlagFixedPitch))
        return F::courier;
    if (containsAny(name, kMonoWords))
        return F::courier;
    // This must come before both serif tests: "sansserif" contains "serif" and would otherwise
    // read as Times. It comes after the mono words, so "dejavusansmono" is still Courier.
    if (name.contains(QLatin1String("sans")))
        return F::helvetica;
    if (flags && (*flags & kFontFlagSerif))
        return F::times;
    if (containsAny(name, kSerifWords))
        return F::times;
    return F::helvetica;
}

} // namespace

StandardFontFamily standardFallback(StandardFontFamily family)
{
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a family added to the enum but not here.
    switch (family) {
    case F::helvetica: return F::helvetica;
    case F::times: return F::times;
    case F::courier: return F::courier;
    case F::georgia: return F::times;
    case F::andaleMono: return F::courier;
    case F::arial:
    case F::verdana:
    case F::trebuchet:
    case F::tahoma:
    case F::comicSans:
    case F::impact:
    case F::arialNarrow: return F::helvetica;
    }
    return F::helvetica;
}

QString trueTypeBaseName(StandardFontFamily family)
{
    // Helvetica and Arial share one base name, so trueTypeFilePath finds the same files for both.
    switch (family) {
    case F::helvetica: return QStringLiteral("Arial");
    case F::times: return QStringLiteral("Times New Roman");
    case F::courier: return QStringLiteral("Courier New");
    case F::arial: return QStringLiteral("Arial");
    case F::georgia: return QStringLiteral("Georgia");
    case F::verdana: return QStringLiteral("Verdana");
    case F::trebuchet: return QStringLiteral("Trebuchet MS");
    case F::tahoma: return QStringLiteral("Tahoma");
    case F::comicSans: return QStringLiteral("Comic Sans MS");
    case F::impact: return QStringLiteral("Impact");
    case F::arialNarrow: return QStringLiteral("Arial Narrow");
    case F::andaleMono: return QStringLiteral("Andale Mono");
    }
    return {};
}

bool isStandardPDFFont(StandardFontFamily family)
{
    return family == F::helvetica || family == F::times || family == F::courier;
}

QString postScriptName(StandardFontFamily family, bool bold, bool italic)
{
    // Faces in the order regular, italic, bold, bold italic.
    const auto pick = [&](const char *regular, const char *italicName, const char *boldName, const char *boldItalic) {
        return QString::fromLatin1(bold ? (italic ? boldItalic : boldName) : (italic ? italicName : regular));
    };
    // These strings are lookup keys for installed faces, so irregular spellings such as "ArialMT"
    // beside "Arial-BoldMT" must stay exactly as they are. Where a family repeats a name, as
    // Tahoma does for italic, asking for that style gives the upright face.
    switch (family) {
    case F::helvetica: return pick("Helvetica", "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique");
    case F::times: return pick("Times-Roman", "Times-Italic", "Times-Bold", "Times-BoldItalic");
    case F::courier: return pick("Courier", "Courier-Oblique", "Courier-Bold", "Courier-BoldOblique");
    case F::arial: return pick("ArialMT", "Arial-ItalicMT", "Arial-BoldMT", "Arial-BoldItalicMT");
    case F::georgia: return pick("Georgia", "Georgia-Italic", "Georgia-Bold", "Georgia-BoldItalic");
    case F::verdana: return pick("Verdana", "Verdana-Italic", "Verdana-Bold", "Verdana-BoldItalic");
    case F::trebuchet: return pick("TrebuchetMS", "TrebuchetMS-Italic", "TrebuchetMS-Bold", "Trebuchet-BoldItalic");
    case F::tahoma: return pick("Tahoma", "Tahoma", "Tahoma-Bold", "Tahoma-Bold");
    case F::comicSans: return pick("ComicSansMS", "ComicSansMS", "ComicSansMS-Bold", "ComicSansMS-Bold");
    case F::impact: return pick("Impact", "Impact", "Impact", "Impact");
    case F::arialNarrow:
        return pick("ArialNarrow", "ArialNarrow-Italic", "ArialNarrow-Bold", "ArialNarrow-BoldItalic");
    case F::andaleMono: return pick("AndaleMono", "AndaleMono", "AndaleMono", "AndaleMono");
    }
    return {};
}

QFont font(StandardFontFamily family, bool bold, bool italic, double size)
{
    if (std::optional<QFont> f = platformFontNamed(postScriptName(family, bold, italic), size))
        return *f;
    // Georgia bold, for example, is tried next as "Times-Bold" and then as that name's
    // metric-compatible faces. For a standard family this repeats the first lookup and falls
    // through.
    if (std::optional<QFont> f = platformFontNamed(postScriptName(standardFallback(family), bold, italic), size))
        return *f;
    QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The desktop's own font may be set bold or italic. Both are cleared, so the last resort is
    // upright and not bold whatever style was asked for.
    system.setBold(false);
    system.setItalic(false);
    system.setPointSizeF(size);
    return system;
}

std::optional<QString> trueTypeFilePath(StandardFontFamily family, bool bold, bool italic)
{
    struct Face {
        bool bold, italic;
    };
    // Faces to try, nearest first. A missing style is given up but none is added: a bold request
    // may end at regular, never at an italic face.
    QList<Face> candidates;
    if (bold && italic)
        candidates = {{true, true}, {true, false}, {false, true}, {false, false}};
    else if (bold)
        candidates = {{true, false}, {false, false}};
    else if (italic)
        candidates = {{false, true}, {false, false}};
    else
        candidates = {{false, false}};

    QList<InstalledFace> files = installedFacesOfFamily(trueTypeBaseName(family));
    // Other formats are dropped before the search, so that a nearer face in such a file can't hide
    // a usable TrueType one. The list must not change after this, because best points into it.
    files.removeIf([](const InstalledFace &f) { return !f.isTrueTypeFile; });
    for (const Face &wanted : candidates) {
        const InstalledFace *best = nullptr;
        // Among several files of the face, the normal width and the plainest weight win.
        const auto distance = [&](const InstalledFace &f) {
            // Pairs compare by their first member, so width decides before weight. For a bold
            // face, a file of width 100 and weight 210 scores (0, 10) and beats one of width 75
            // and weight 200, which scores (25, 0).
            return std::pair(std::abs(f.width - 100), std::abs(f.weight - (wanted.bold ? 200 : 80)));
        };
        for (const InstalledFace &f : files) {
            if (f.bold != wanted.bold || f.italic != wanted.italic)
                continue;
            // Equal distances are settled by path, so the choice doesn't depend on the order in
            // which the files were listed.
            if (!best || distance(f) < distance(*best) || (distance(f) == distance(*best) && f.path < best->path))
                best = &f;
        }
        if (best)
            return best->path;
    }
    return std::nullopt;
}

bool isAvailable(StandardFontFamily family)
{
    if (isStandardPDFFont(family))
        return true;
    // The two lookups are separate, and either can fail while the other succeeds. The size of 12
    // has no bearing on the result, since only the font's presence is tested.
    return trueTypeFilePath(family, false, false).has_value()
        && platformFontNamed(postScriptName(family, false, false), 12).has_value();
}

const QList<StandardFontFamily> &availableStandardFontFamilies()
{
    // Fonts installed while the program runs are not noticed until it starts again. The
    // initialiser calls isAvailable, which therefore must not come to use trueTypeFamily: that
    // would enter this static again while it is being built.
    static const QList<StandardFontFamily> available = [] {
        QList<StandardFontFamily> list;
        for (StandardFontFamily family : allStandardFontFamilies) {
            if (isAvailable(family))
                list.append(family);
        }
        return list;
    }();
    return available;
}

std::optional<StandardFontFamily> trueTypeFamily(const QString &fontName)
{
    // Removing spaces and hyphens lets one word match several spellings: "Comic Sans MS" and
    // "ComicSansMS-Bold" both contain "comicsans".
    const QString key = fontName.toLower().remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    static const std::array<std::pair<const char *, StandardFontFamily>, 8> words = {{
        {"arialnarrow", F::arialNarrow},
        {"georgia", F::georgia},
        {"verdana", F::verdana},
        {"trebuchet", F::trebuchet},
        {"tahoma", F::tahoma},
        {"comicsans", F::comicSans},
        {"impact", F::impact},
        {"andalemono", F::andaleMono},
    }};
    for (const auto &[word, family] : words) {
        if (key.contains(QLatin1String(word))) {
            // A known family that isn't available gives nothing, and the callers go on to the
            // general rules. By its words alone Georgia then becomes Times, and Andale Mono
            // becomes Courier.
            if (availableStandardFontFamilies().contains(family))
                return family;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

StandardFontStyle styleOfPDFFont(const QString &baseName, int flags, int weight)
{
    // The tag has to go before words are searched, since its letters could spell one: "TIMESX+Foo"
    // would otherwise read as a serif font.
    const QString name = withoutSubsetTag(baseName).toLower();
    StandardFontStyle style;
    // Any one sign is enough: a font reported with weight 400 and no flags is still bold when its
    // name is "Arial-Black".
    style.bold = weight >= 600 || (flags & kFontFlagForceBold) || containsAny(name, kBoldWords);
    style.italic = (flags & kFontFlagItalic) || containsAny(name, {"italic", "oblique"});
    // The specific families are tried first, because the general rules would turn "comic sans"
    // into Helvetica at the word "sans".
    if (std::optional<StandardFontFamily> family = trueTypeFamily(name))
        style.family = *family;
    else
        style.family = familyFromWords(name, flags);
    return style;
}

StandardFontStyle styleOfFont(const std::optional<QFont> &font)
{
    if (!font)
        return {};
    const QString name = withoutSubsetTag(postScriptNameOfFont(*font)).toLower();
    // QFontInfo describes the font Qt actually matched, which may differ from the one requested.
    const QFontInfo info(*font);
    StandardFontStyle style;
    style.bold = info.weight() >= QFont::Bold || containsAny(name, kBoldWords);
    style.italic = info.italic() || containsAny(name, {"italic", "oblique"});
    if (std::optional<StandardFontFamily> family = trueTypeFamily(name))
        style.family = *family;
    else if (info.fixedPitch())
        style.family = F::courier;
    else
        style.family = familyFromWords(name, std::nullopt);
    return style;
}

double textWidth(const QString &text, const QFont &font)
{
    // Measured at a large size so that the advances keep their design precision.
    constexpr double kMeasureSize = 1000;
    QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid()) {
        // A font without outlines to read: the font system's own measurement at 72 dots per
        // inch, where a point is a pixel.
        QImage device(1, 1, QImage::Format_ARGB32);
        // 2835 dots per metre × 0.0254 metres per inch is about 72 dots per inch.
        device.setDotsPerMeterX(2835);
        device.setDotsPerMeterY(2835);
        return QFontMetricsF(font, &device).horizontalAdvance(text);
    }
    raw.setPixelSize(kMeasureSize);
    // Each character is mapped to its glyph without shaping, so no ligatures are formed.
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
    double width = 0;
    for (const QPointF &advance : advances)
        width += advance.x();
    // Scales back to the font's size: advances adding up to 2500 at size 1000 make 30 points at 12
    // points. The font must have been sized in points, as QFont reports -1 for one sized in
    // pixels.
    return width * font.pointSizeF() / kMeasureSize;
}

} // namespace qmd
