#include "engine/PDFiumTextRuns.h"

#include "engine/PDFiumDocument.h"
#include "engine/StandardFontFamily.h"

#include <QByteArray>

#include <cmath>
#include <vector>

namespace qmd::PDFiumTextEngine {

namespace {

constexpr int kRenderModeFillStroke = 2;
constexpr int kRenderModeInvisible = 3;
constexpr int kRenderModeFillStrokeClip = 6;
constexpr int kRenderModeClipOnly = 7;

// Objects this small are specks, not text anyone edits.
constexpr double kMinimumRunWidth = 0.3;
constexpr double kMinimumRunHeight = 0.5;

// A run whose matrix turns more than this (|b| against |a|) is rotated or skewed.
constexpr double kUprightShear = 0.02;
constexpr double kTinyScale = 0.001;
constexpr double kTinyScaleShear = 0.00002;

// Sizes outside this range, or far from the box height, are not believed.
constexpr double kSmallestSize = 2;
constexpr double kLargestSize = 500;
constexpr double kSizeAboveBox = 1.5;
constexpr double kSizeBelowBox = 0.35;
constexpr double kSizeFromBox = 0.82;

// Where the baseline sits in the box when the matrix gives none worth believing.
constexpr double kBaselineInBox = 0.2;
constexpr double kBaselineSlack = 1;

// The em box of a run around its baseline.
constexpr double kDescentShare = 0.22;
constexpr double kEmBoxShare = 1.02;

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// UTF-16 with every unpaired surrogate replaced by U+FFFD.
QString decodeUtf16(const char16_t *units, qsizetype count)
{
    QString text;
    text.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (QChar::isHighSurrogate(unit) && i + 1 < count && QChar::isLowSurrogate(units[i + 1])) {
            text.append(QChar(unit));
            text.append(QChar(units[++i]));
        } else if (QChar::isSurrogate(unit)) {
            text.append(QChar::ReplacementCharacter);
        } else {
            text.append(QChar(unit));
        }
    }
    return text;
}

QString baseFontName(const PDFiumLibrary::Functions &fn, EngineFont font)
{
    const std::size_t length = fn.fontGetBaseName(font, nullptr, 0);
    if (length < 2)
        return {};
    std::vector<char> buffer(length, '\0');
    const std::size_t written = fn.fontGetBaseName(font, buffer.data(), length);
    const std::size_t usable = std::min(written, length);
    std::size_t end = 0;
    while (end < usable && buffer[end] != '\0')
        ++end;
    return QString::fromUtf8(buffer.data(), qsizetype(end));
}

// The weight class an embedded font program gives itself (its OS/2 table, else the bold bit
// of its header); nothing for a font not embedded or a program without those tables (CFF).
// The engine's own weight is worked out from the descriptor's stem width, which producers
// often only guess, and ignores /FontWeight: a regular face can read as bold by it.
std::optional<int> embeddedWeight(const PDFiumLibrary::Functions &fn, EngineFont font)
{
    if (!fn.fontProgram || fn.fontProgram->isEmbedded(font) != 1)
        return std::nullopt;
    std::size_t size = 0;
    if (!fn.fontProgram->data(font, nullptr, 0, &size) || size < 12 || size > (std::size_t(64) << 20))
        return std::nullopt;
    QByteArray program(qsizetype(size), '\0');
    if (!fn.fontProgram->data(font, reinterpret_cast<std::uint8_t *>(program.data()), size, &size)
        || size != std::size_t(program.size()))
        return std::nullopt;
    const auto u16 = [&](qsizetype at) -> std::optional<int> {
        if (at < 0 || at + 2 > program.size())
            return std::nullopt;
        return (int(std::uint8_t(program[at])) << 8) | std::uint8_t(program[at + 1]);
    };
    const auto table = [&](const char *tag) -> std::optional<qsizetype> {
        const int tables = u16(4).value_or(0);
        for (int i = 0; i < tables; ++i) {
            const qsizetype record = 12 + qsizetype(i) * 16;
            if (record + 16 > program.size())
                return std::nullopt;
            if (program.mid(record, 4) == QByteArray(tag, 4)) {
                const qsizetype offset = (qsizetype(*u16(record + 8)) << 16) | *u16(record + 10);
                return offset;
            }
        }
        return std::nullopt;
    };
    if (const std::optional<qsizetype> os2 = table("OS/2")) {
        if (const std::optional<int> weightClass = u16(*os2 + 4); weightClass && *weightClass >= 1 && *weightClass <= 1000)
            return *weightClass;
    }
    if (const std::optional<qsizetype> head = table("head")) {
        if (const std::optional<int> macStyle = u16(*head + 44))
            return (*macStyle & 1) ? 700 : 400;
    }
    return std::nullopt;
}

bool isUpright(const EngineMatrix &m)
{
    const double a = std::abs(double(m.a)), b = std::abs(double(m.b));
    if (a <= kTinyScale)
        return b <= kTinyScaleShear;
    return b <= kUprightShear * a;
}

std::optional<Run> readRun(const PDFiumLibrary::Functions &fn, EnginePageObject object, const ObjectTexts &texts)
{
    if (!object || fn.objGetType(object) != kEngineObjectText)
        return std::nullopt;
    const int mode = fn.textObjGetRenderMode(object);
    if (mode < 0 || mode == kRenderModeInvisible || mode == kRenderModeClipOnly)
        return std::nullopt;

    Run run;
    std::optional<QString> text = texts.text(object);
    if (!text || isBlank(*text))
        return std::nullopt;
    run.text = std::move(*text);

    const std::optional<Rect> box = objectBounds(fn, object);
    if (!box || box->width() <= kMinimumRunWidth || box->height() <= kMinimumRunHeight)
        return std::nullopt;
    run.rawBounds = *box;

    EngineMatrix matrix;
    const bool hasMatrix = fn.objGetMatrix(object, &matrix) != 0;
    if (hasMatrix && !isUpright(matrix))
        return std::nullopt;

    float readSize = 0;
    double size = fn.textObjGetFontSize(object, &readSize) ? double(readSize) : 0.0;
    if (hasMatrix) {
        const double verticalScale = double(matrix.c) * matrix.c + double(matrix.d) * matrix.d;
        if (verticalScale > 0)
            size *= std::sqrt(verticalScale);
    }
    const double h = box->height();
    if (size < kSmallestSize || size > kLargestSize || size > kSizeAboveBox * h || size < kSizeBelowBox * h)
        size = kSizeFromBox * h;
    run.fontSize = size;

    const double boxBaseline = box->minY() + kBaselineInBox * size;
    double baseline = hasMatrix ? double(matrix.f) : boxBaseline;
    if (baseline < box->minY() - kBaselineSlack || baseline > box->maxY() + kBaselineSlack)
        baseline = boxBaseline;
    run.baselineY = baseline;

    unsigned r = 0, g = 0, b = 0, a = 255;
    run.color = fn.objGetFillColor(object, &r, &g, &b, &a) ? QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f, 1)
                                                           : QColor(Qt::black);

    QString name;
    int flags = 0;
    int weight = 400;
    if (EngineFont font = fn.textObjGetFont(object)) {
        name = baseFontName(fn, font);
        // Flags the engine can't read (-1) would say every face is bold, italic and fixed.
        flags = std::max(fn.fontGetFlags(font), 0);
        weight = embeddedWeight(fn, font).value_or(fn.fontGetWeight(font));
    }
    const StandardFontStyle style = styleOfPDFFont(name, flags, weight);
    run.family = style.family;
    // Glyphs filled and stroked are drawn heavier: a face made bold by its producer.
    run.bold = style.bold || mode == kRenderModeFillStroke || mode == kRenderModeFillStrokeClip;
    run.italic = style.italic;

    run.bounds = box->unionWith(Rect(box->minX(), baseline - kDescentShare * size, box->width(), kEmBoxShare * size));
    run.originX = hasMatrix ? double(matrix.e) : box->minX();
    run.fontName = withoutSubsetTag(name);
    return run;
}

} // namespace

QString withoutSubsetTag(const QString &name)
{
    return name.size() > 6 && name.at(6) == QLatin1Char('+') ? name.mid(7) : name;
}

std::optional<QString> engineText(const PDFiumLibrary::Functions &fn, EnginePageObject object, EngineTextPage textPage)
{
    // Sizes are in bytes and include the terminating zero unit.
    const unsigned long needed = fn.textObjGetText(object, textPage, nullptr, 0);
    if (needed < 4)
        return std::nullopt;
    std::vector<char16_t> buffer(needed / 2, u'\0');
    const unsigned long written = fn.textObjGetText(object, textPage, buffer.data(), buffer.size() * 2);
    if (written < 4)
        return std::nullopt;
    const std::size_t units = std::min<std::size_t>(buffer.size(), written / 2 - 1);
    return decodeUtf16(buffer.data(), qsizetype(units));
}

namespace {

// More room than this between one glyph's advance and the next glyph, × the size, is a gap
// between words; kerning and tracking stay well below it.
constexpr double kSpacingGap = 0.15;

// A glyph whose top is no more than this share of the glyph before it above that glyph's
// bottom, straight under it, was set below it: the object writes downward.
constexpr double kStackSlack = 0.2;

// The engine's stand-in for a hyphen that ends a line.
constexpr char32_t kEngineHyphen = 0x02;

// The size text of the object shows at on the page: its font size through its matrix.
double shownSize(const PDFiumLibrary::Functions &fn, EnginePageObject object)
{
    float size = 0;
    if (!fn.textObjGetFontSize(object, &size))
        return 0;
    EngineMatrix m;
    if (!fn.objGetMatrix(object, &m))
        return size;
    return size * std::sqrt(double(m.c) * m.c + double(m.d) * m.d);
}

} // namespace

ObjectTexts::ObjectTexts(const PDFiumLibrary::Functions &fn, EngineTextPage textPage) : fn_(fn), textPage_(textPage)
{
    if (!fn.chars || !textPage)
        return;
    const PDFiumLibrary::CharFunctions &c = *fn.chars;
    QHash<EnginePageObject, int> counts;
    QHash<EnginePageObject, EngineRectF> lastBoxes;
    EnginePageObject previousObject = nullptr;
    EngineRectF previousBox;
    bool previousIsSpace = true;
    const int count = std::max(c.countChars(textPage), 0);
    for (int i = 0; i < count; ++i) {
        EnginePageObject object = c.textObject(textPage, i);
        if (!object) {
            previousObject = nullptr; // a character the engine made up: a space or a line break
            continue;
        }
        const int ordinal = counts[object]++;
        const char32_t unicode = c.unicode(textPage, i);
        const bool isSpace = QChar::isSpace(unicode);
        EngineRectF box;
        const bool boxed = c.looseBox(textPage, i, &box) != 0;
        if (unicode == kEngineHyphen && c.isHyphen(textPage, i))
            marks_[object].hyphens.append(ordinal);
        if (boxed && object == previousObject && !isSpace && !previousIsSpace
            && box.left - previousBox.right > kSpacingGap * shownSize(fn, object))
            marks_[object].gapsBefore.append(ordinal);
        if (boxed && !isSpace) {
            const auto last = lastBoxes.constFind(object);
            if (last != lastBoxes.constEnd() && box.top <= last->bottom + kStackSlack * (last->top - last->bottom)
                && box.left < last->right && box.right > last->left)
                vertical_.insert(object);
            lastBoxes.insert(object, box);
        }
        previousObject = boxed ? object : nullptr;
        previousBox = box;
        previousIsSpace = isSpace;
    }
}

std::optional<QString> ObjectTexts::text(EnginePageObject object) const
{
    std::optional<QString> text = engineText(fn_, object, textPage_);
    const auto found = marks_.constFind(object);
    if (!text || found == marks_.constEnd())
        return text;
    QString marked;
    int ordinal = 0;
    for (qsizetype i = 0; i < text->size(); ++ordinal) {
        const qsizetype length = text->at(i).isHighSurrogate() && i + 1 < text->size() ? 2 : 1;
        const QString character = text->mid(i, length);
        if (found->gapsBefore.contains(ordinal) && !marked.endsWith(QLatin1Char(' ')))
            marked += QLatin1Char(' ');
        marked += found->hyphens.contains(ordinal) && character == QChar(kEngineHyphen) ? QStringLiteral("-") : character;
        i += length;
    }
    return marked;
}

std::optional<Rect> objectBounds(const PDFiumLibrary::Functions &fn, EnginePageObject object)
{
    float left = 0, bottom = 0, right = 0, top = 0;
    if (!fn.objGetBounds(object, &left, &bottom, &right, &top) || right < left || top < bottom)
        return std::nullopt;
    return Rect(left, bottom, double(right) - left, double(top) - bottom);
}

QList<Run> readRuns(EnginePage page, const PDFiumLibrary::Functions &fn)
{
    const EngineTextPageOwner textPage = makeTextPageOwner(fn, fn.textLoadPage(page));
    if (!textPage)
        return {};
    const ObjectTexts texts(fn, textPage.get());
    QList<Run> result;
    const int count = std::max(fn.countObjects(page), 0);
    for (int i = 0; i < count; ++i) {
        if (std::optional<Run> run = readRun(fn, fn.getObject(page, i), texts))
            result.append(std::move(*run));
    }
    return result;
}

QList<Run> runs(const PDFiumDocument &document, int pageIndex)
{
    const EnginePageOwner page = document.loadPage(pageIndex);
    if (!page)
        return {};
    return readRuns(page.get(), document.fn());
}

} // namespace qmd::PDFiumTextEngine
