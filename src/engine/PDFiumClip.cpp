/*
 * Turns copied page items into a JSON record and back, and builds the path part of such a record
 * from a loaded page. On copy, clipShapes reads paths through the engine's function table into
 * plain values, and encodeClip writes the whole record or nothing. On paste, decodeClip checks the
 * byte size, parses, and pulls the fields through a Reader, whose failed flag is shared by its
 * methods and tested once more at the end. The limits apply on reading and not on writing, so a
 * clip that encodes can still be refused when it is decoded.
 */
#include "engine/PDFiumClip.h"

#include "engine/PDFiumDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace qmd {

namespace {

using Limits = PDFiumClipLimits;

// Clamps before the cast, since a negative value would wrap around in an unsigned type. 0.5 gives
// 127.5 and so 128, 1.2 gives 306 and so 255, and -0.2 gives -51 and so 0.
std::uint32_t component(double value)
{
    return std::uint32_t(std::clamp(std::lround(value * 255.0), 0L, 255L));
}

// --- Writing ---

// A 32-bit float as the shortest decimal that reads back as the same float, so 0.1f is
// written 0.1 and not 0.10000000149011612.
QJsonValue floatValue(float value)
{
    // The shortest form of a float needs at most 9 significant digits, so with sign, point and
    // exponent it stays well under 32 characters. to_chars writes no terminating zero, which is
    // why a string is built from the written range before strtod reads it.
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return QJsonValue(std::strtod(std::string(text, written.ptr).c_str(), nullptr));
}

QJsonObject colorObject(const PDFiumClipColor &c)
{
    // QJsonValue has no constructor for an unsigned 32-bit integer, so without the cast the
    // conversion would be ambiguous.
    return {{QStringLiteral("r"), qint64(c.r)}, {QStringLiteral("g"), qint64(c.g)}, {QStringLiteral("b"), qint64(c.b)},
            {QStringLiteral("a"), qint64(c.a)}};
}

// JSON has no form for infinity or NaN, so encodeClip asks this before it writes such values.
bool allFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// --- Reading ---

// Reads one record; the first problem makes the whole record fail.
class Reader {
public:
    // No method resets this. A caller can therefore read many fields in a row and test once;
    // values read after a failure are placeholders and must not be used.
    bool failed = false;

    QJsonValue member(const QJsonObject &object, const char *key)
    {
        const auto it = object.constFind(QLatin1String(key));
        if (it == object.constEnd()) {
            failed = true;
            return {};
        }
        return *it;
    }

    // A value of another type yields an empty object, so later member lookups on it run normally
    // and simply fail too.
    QJsonObject objectOf(const QJsonValue &value)
    {
        if (!value.isObject())
            failed = true;
        return value.toObject();
    }

    QJsonArray arrayOf(const QJsonValue &value, qsizetype maxCount)
    {
        if (!value.isArray())
            failed = true;
        const QJsonArray array = value.toArray();
        // An array over the limit is still returned whole. The loops over texts, shapes and
        // segments test failed before each step, so they do not walk it.
        if (array.size() > maxCount)
            failed = true;
        return array;
    }

    QString string(const QJsonObject &object, const char *key, qsizetype maxLength)
    {
        const QJsonValue value = member(object, key);
        // The limit itself is allowed: with maxTokenLength 128, a token of 128 UTF-16 units passes
        // and one of 129 fails.
        if (!value.isString() || value.toString().size() > maxLength)
            failed = true;
        return value.toString();
    }

    bool boolean(const QJsonObject &object, const char *key)
    {
        const QJsonValue value = member(object, key);
        if (!value.isBool())
            failed = true;
        return value.toBool();
    }

    // A finite number in [low, high].
    double number(const QJsonValue &value, double low, double high)
    {
        const double v = value.toDouble();
        if (!value.isDouble() || !std::isfinite(v) || v < low || v > high)
            failed = true;
        return v;
    }
    double number(const QJsonObject &object, const char *key, double low, double high)
    {
        return number(member(object, key), low, high);
    }
    double coordinate(const QJsonObject &object, const char *key)
    {
        return number(object, key, -Limits::maxCoordinate, Limits::maxCoordinate);
    }

    // A whole number in [low, high].
    std::int64_t integer(const QJsonObject &object, const char *key, std::int64_t low, std::int64_t high)
    {
        const double v = number(object, key, double(low), double(high));
        if (v != std::trunc(v))
            failed = true;
        // Converting a double that does not fit the integer type is undefined behaviour, so a
        // failed read never reaches the cast. 1.5 differs from its truncated value 1, sets failed
        // and returns 0; a failure in an earlier field gives 0 as well.
        return failed ? 0 : std::int64_t(v);
    }

    PDFiumClipColor color(const QJsonValue &value)
    {
        const QJsonObject object = objectOf(value);
        PDFiumClipColor c;
        c.r = std::uint32_t(integer(object, "r", 0, 255));
        c.g = std::uint32_t(integer(object, "g", 0, 255));
        c.b = std::uint32_t(integer(object, "b", 0, 255));
        c.a = std::uint32_t(integer(object, "a", 0, 255));
        return c;
    }

    // An optional colour: a missing key or null is absent.
    std::optional<PDFiumClipColor> optionalColor(const QJsonObject &object, const char *key)
    {
        // Looks the key up directly instead of through member(), which would fail the record for a
        // missing key. A colour that is present but malformed still fails it.
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return color(value);
    }

    PDFiumClipText text(const QJsonValue &value)
    {
        const QJsonObject object = objectOf(value);
        PDFiumClipText t;
        t.text = string(object, "text", Limits::maxTextLength);
        t.family = string(object, "family", Limits::maxFamilyLength);
        t.bold = boolean(object, "bold");
        t.italic = boolean(object, "italic");
        // The range check accepts both ends, so a size of exactly 0 needs the extra test that
        // follows.
        t.fontSize = number(object, "fontSize", 0, Limits::maxFontSize);
        if (t.fontSize <= 0)
            failed = true;
        t.color = color(member(object, "color"));
        t.originX = coordinate(object, "originX");
        t.baselineY = coordinate(object, "baselineY");
        return t;
    }

    PDFiumClipShape shape(const QJsonValue &value, qsizetype &segmentBudget)
    {
        const QJsonObject object = objectOf(value);
        PDFiumClipShape s;
        const QJsonArray segments = arrayOf(member(object, "segments"), Limits::maxSegmentsPerShape);
        // The budget is shared by the shapes of one record and charged before any segment is read.
        // Five shapes of 100000 segments take it from 500000 to 0 and pass; one more segment in a
        // sixth shape makes it negative and fails the record.
        segmentBudget -= segments.size();
        if (segmentBudget < 0)
            failed = true;
        for (qsizetype i = 0; i < segments.size() && !failed; ++i) {
            const QJsonObject segment = objectOf(segments[i]);
            PDFiumClipSegment point;
            point.type = std::int32_t(integer(segment, "type", 0, 2));
            point.x = float(coordinate(segment, "x"));
            point.y = float(coordinate(segment, "y"));
            point.close = boolean(segment, "close");
            s.segments.append(point);
        }
        // Paste wants exactly six; fewer is refused there, more is refused here.
        const QJsonArray matrix = arrayOf(member(object, "matrix"), 6);
        for (const QJsonValue &v : matrix)
            s.matrix.append(float(number(v, -Limits::maxCoordinate, Limits::maxCoordinate)));
        s.fillMode = std::int32_t(integer(object, "fillMode", 0, 2));
        s.doStroke = boolean(object, "doStroke");
        // The colours are not checked against fillMode and doStroke. A fill mode without a fill
        // colour is valid input, because clipShapes produces it when the engine cannot report the
        // colour.
        s.fill = optionalColor(object, "fill");
        s.stroke = optionalColor(object, "stroke");
        s.strokeWidth = float(number(object, "strokeWidth", 0, Limits::maxStrokeWidth));
        return s;
    }
};

} // namespace

PDFiumClipColor::PDFiumClipColor(const QColor &color)
{
    QColor rgb = color.isValid() ? color : QColor(Qt::black);
    // Cmyk, Hsv and Hsl colours are converted first. ExtendedRgb stays as it is; its channels may
    // lie outside 0…1, and component() clamps them.
    if (rgb.spec() != QColor::Rgb && rgb.spec() != QColor::ExtendedRgb)
        rgb = rgb.toRgb();
    r = component(rgb.redF());
    g = component(rgb.greenF());
    b = component(rgb.blueF());
    a = rgb.alphaF() <= 0 ? 255 : component(rgb.alphaF());
}

std::optional<QByteArray> encodeClip(const PDFiumClip &clip)
{
    if (!allFinite({clip.bounds.x, clip.bounds.y, clip.bounds.width, clip.bounds.height}))
        return std::nullopt;
    QJsonArray texts;
    for (const PDFiumClipText &t : clip.texts) {
        if (!allFinite({t.fontSize, t.originX, t.baselineY}))
            return std::nullopt;
        // The double fields go in directly because JSON numbers are doubles here; floatValue is
        // for the float fields of the shapes.
        texts.append(QJsonObject{{QStringLiteral("text"), t.text},
                                 {QStringLiteral("family"), t.family},
                                 {QStringLiteral("bold"), t.bold},
                                 {QStringLiteral("italic"), t.italic},
                                 {QStringLiteral("fontSize"), t.fontSize},
                                 {QStringLiteral("color"), colorObject(t.color)},
                                 {QStringLiteral("originX"), t.originX},
                                 {QStringLiteral("baselineY"), t.baselineY}});
    }
    QJsonArray shapes;
    for (const PDFiumClipShape &s : clip.shapes) {
        QJsonArray segments;
        for (const PDFiumClipSegment &p : s.segments) {
            if (!allFinite({p.x, p.y}))
                return std::nullopt;
            segments.append(QJsonObject{{QStringLiteral("type"), p.type},
                                        {QStringLiteral("x"), floatValue(p.x)},
                                        {QStringLiteral("y"), floatValue(p.y)},
                                        {QStringLiteral("close"), p.close}});
        }
        QJsonArray matrix;
        for (float v : s.matrix) {
            if (!std::isfinite(v))
                return std::nullopt;
            matrix.append(floatValue(v));
        }
        if (!std::isfinite(s.strokeWidth))
            return std::nullopt;
        // The two colours are added afterwards, so an absent one leaves no key at all, which
        // optionalColor reads back as absent.
        QJsonObject shape{{QStringLiteral("segments"), segments},
                          {QStringLiteral("matrix"), matrix},
                          {QStringLiteral("fillMode"), s.fillMode},
                          {QStringLiteral("doStroke"), s.doStroke},
                          {QStringLiteral("strokeWidth"), floatValue(s.strokeWidth)}};
        if (s.fill)
            shape.insert(QStringLiteral("fill"), colorObject(*s.fill));
        if (s.stroke)
            shape.insert(QStringLiteral("stroke"), colorObject(*s.stroke));
        shapes.append(shape);
    }
    // std::int64_t can be long while qint64 is long long, so the page index is cast to the type
    // QJsonValue accepts without ambiguity.
    const QJsonObject record{
        {QStringLiteral("token"), clip.token},
        {QStringLiteral("sourcePageIndex"), qint64(clip.sourcePageIndex)},
        {QStringLiteral("bounds"),
         QJsonObject{{QStringLiteral("x"), clip.bounds.x},
                     {QStringLiteral("y"), clip.bounds.y},
                     {QStringLiteral("width"), clip.bounds.width},
                     {QStringLiteral("height"), clip.bounds.height}}},
        {QStringLiteral("texts"), texts},
        {QStringLiteral("shapes"), shapes},
    };
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

std::optional<PDFiumClip> decodeClip(const QByteArray &json)
{
    // The size is tested before parsing, so the parser does not have to work through a record
    // above 32 MiB (33554432 bytes).
    if (json.isEmpty() || json.size() > Limits::maxRecordBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Valid JSON whose top level is an array is refused here, since the record must be an object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject record = document.object();

    Reader read;
    PDFiumClip clip;
    clip.token = read.string(record, "token", Limits::maxTokenLength);
    // The upper bound is the 32-bit maximum, so an accepted index fits the int that page loading
    // takes. A double holds that bound exactly.
    clip.sourcePageIndex = read.integer(record, "sourcePageIndex", 0, std::numeric_limits<std::int32_t>::max());
    const QJsonObject bounds = read.objectOf(read.member(record, "bounds"));
    clip.bounds.x = read.coordinate(bounds, "x");
    clip.bounds.y = read.coordinate(bounds, "y");
    // A rectangle from -maxCoordinate to maxCoordinate is 2 * maxCoordinate wide, so sizes get
    // twice the range of positions. Negative sizes are refused.
    clip.bounds.width = read.number(bounds, "width", 0, 2 * Limits::maxCoordinate);
    clip.bounds.height = read.number(bounds, "height", 0, 2 * Limits::maxCoordinate);
    const QJsonArray texts = read.arrayOf(read.member(record, "texts"), Limits::maxTexts);
    // Stops at the first bad entry, so the rest of a long list is not read for a record that is
    // already lost.
    for (qsizetype i = 0; i < texts.size() && !read.failed; ++i)
        clip.texts.append(read.text(texts[i]));
    const QJsonArray shapes = read.arrayOf(read.member(record, "shapes"), Limits::maxShapes);
    qsizetype segmentBudget = Limits::maxSegments;
    for (qsizetype i = 0; i < shapes.size() && !read.failed; ++i)
        clip.shapes.append(read.shape(shapes[i], segmentBudget));
    // The final test covers the fields above and both loops; a partly filled clip is dropped here
    // and does not reach the caller.
    if (read.failed)
        return std::nullopt;
    return clip;
}

QList<PDFiumClipShape> clipShapes(const QList<PDFiumShapeInfo> &shapes, EnginePage page,
                                  const PDFiumLibrary::Functions &fn)
{
    // The path functions sit in an optional inside the optional stroke functions, so both levels
    // must be present before either is dereferenced below.
    if (!fn.shape || !fn.shape->path || shapes.isEmpty())
        return {};
    const PDFiumLibrary::ShapeFunctions &stroke = *fn.shape;
    const PDFiumLibrary::PathFunctions &path = *stroke.path;
    QList<PDFiumClipShape> result;
    for (const PDFiumShapeInfo &info : shapes) {
        if (info.isImage)
            continue;
        EnginePageObject object = PDFiumDocument::findShapeObject(info, page, fn);
        // The lookup may return null for a shape that is gone, and the path functions below apply
        // to path objects, so both are tested before any path call.
        if (!object || fn.objGetType(object) != kEngineObjectPath)
            continue;
        // The engine reports an error as -1, so failure and an empty path are skipped alike.
        const int count = path.countSegments(object);
        if (count <= 0)
            continue;
        PDFiumClipShape shape;
        bool complete = true;
        for (int i = 0; i < count && complete; ++i) {
            EnginePathSegment segment = path.getSegment(object, i);
            PDFiumClipSegment point;
            // One unreadable point rejects the whole path, because leaving the point out would
            // change the outline.
            complete = segment && path.segmentPoint(segment, &point.x, &point.y);
            if (!complete)
                break;
            point.type = path.segmentType(segment);
            point.close = path.segmentClose(segment) != 0;
            shape.segments.append(point);
        }
        EngineMatrix m;
        // The points are in the path's own coordinates, so without the matrix its place and scale
        // on the page would be unknown and the shape is skipped.
        if (!complete || !fn.objGetMatrix(object, &m))
            continue;
        shape.matrix = {m.a, m.b, m.c, m.d, m.e, m.f};
        int fillMode = 0, stroked = 0;
        // An unreadable draw mode does not drop the shape: it is kept with fill mode 0 and no
        // stroke, and then no colour is read.
        if (!stroke.getDrawMode(object, &fillMode, &stroked))
            fillMode = stroked = 0;
        shape.fillMode = fillMode;
        shape.doStroke = stroked != 0;
        unsigned r = 0, g = 0, b = 0, a = 0;
        // The colour variables are reused for the stroke below, so their values are taken over
        // only after a call that succeeded. A failed call leaves the colour absent while fillMode
        // keeps its value.
        if (fillMode != 0 && fn.objGetFillColor(object, &r, &g, &b, &a))
            shape.fill = PDFiumClipColor(r, g, b, a);
        if (stroked != 0 && stroke.getStrokeColor(object, &r, &g, &b, &a))
            shape.stroke = PDFiumClipColor(r, g, b, a);
        float width = 1;
        shape.strokeWidth = stroke.getStrokeWidth(object, &width) ? width : 1.0f;
        result.append(shape);
    }
    return result;
}

} // namespace qmd
