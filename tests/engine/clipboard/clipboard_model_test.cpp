// The clipboard model: the JSON form of copied items, read back exactly; hostile records
// refused as a whole; colours of copied text; paths copied from an engine page.

#include "support/EngineFixtures.h"

#include "engine/PDFiumClip.h"
#include "support/FixturePdfs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <functional>
#include <limits>

namespace qmd {
namespace {

// Checks the record that carries copied texts and shapes: its JSON form in both directions, the
// limits its reader enforces, the conversion of colours, and the copying of paths from a page.
// This sample is the base for most of it: encodeClip turns it into JSON, sampleJson makes that an
// object tree, and withValue or without change one place in the tree before decodeClip reads the
// bytes. Since a broken case differs from a valid record in one place, a refusal points at that
// place. The last two tests open a real page and need the engine.
PDFiumClip sampleClip()
{
    PDFiumClip clip;
    clip.token = QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF");
    clip.sourcePageIndex = 3;
    clip.bounds = {72, 500.25, 200, 120.5};
    // Outer spaces, letters beyond Latin and a half transparent colour are there because each must
    // come back unchanged.
    clip.texts = {{QStringLiteral("  Total "), QStringLiteral("Times"), true, false, 11.5, {10, 20, 30, 255}, 72.125,
                   640},
                  {QStringLiteral("Привет 東京"), QStringLiteral("Verdana"), false, true, 9, {255, 0, 0, 128}, 80,
                   600}};
    PDFiumClipShape rectangle;
    // A segment is type, x, y and close. Type 2 starts a path, 0 draws a line and 1 is one point
    // of a curve; close on the last segment ends the outline.
    rectangle.segments = {{2, 0, 0, false}, {0, 100, 0, false}, {0, 100, 50, false}, {0, 0, 50, false},
                          {0, 0, 0, true}};
    // 0.1 and 500.3 have no exact float form, so these values show whether the short decimal is
    // written and read back to the same float.
    rectangle.matrix = {2, 0, 0, 2, 0.1f, 500.3f};
    rectangle.fillMode = 1;
    rectangle.doStroke = true;
    rectangle.fill = PDFiumClipColor(51, 102, 204, 255);
    rectangle.stroke = PDFiumClipColor(0, 0, 0, 255);
    rectangle.strokeWidth = 0.7f;
    // Fill and stroke are left unset here, which covers shapes whose colour keys are missing from
    // the JSON.
    PDFiumClipShape bare;
    // One curve takes three segments of type 1: two control points and the end point.
    bare.segments = {{2, 1.5f, 2.5f, false}, {1, 3, 4, false}, {1, 5, 6, false}, {1, 7, 8, false}};
    bare.matrix = {1, 0, 0, 1, 0, 0};
    clip.shapes = {rectangle, bare};
    return clip;
}

QJsonObject sampleJson()
{
    // Dereferencing without a check relies on the sample being encodable, so it must hold finite
    // numbers only.
    return QJsonDocument::fromJson(*encodeClip(sampleClip())).object();
}

QByteArray jsonBytes(const QJsonObject &object)
{
    // The compact form has no spaces after colons. Tests that search or replace raw text such as
    // "x":0 depend on that.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TEST(ClipboardModel, RecordSurvivesItsJsonFormExactly)
{
    const std::optional<QByteArray> json = encodeClip(sampleClip());
    ASSERT_TRUE(json);
    const std::optional<PDFiumClip> back = decodeClip(*json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sampleClip());

    // Keys are the property names; a shape without colours has no fill or stroke key at all;
    // floats are written as the short decimal they were given as.
    const QJsonObject record = QJsonDocument::fromJson(*json).object();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical and not in the
    // order of the fields.
    EXPECT_EQ(record.keys(), (QStringList{"bounds", "shapes", "sourcePageIndex", "texts", "token"}));
    const QJsonObject bare = record[QStringLiteral("shapes")].toArray()[1].toObject();
    EXPECT_FALSE(bare.contains(QStringLiteral("fill")));
    EXPECT_FALSE(bare.contains(QStringLiteral("stroke")));
    // Widened to double, 0.7f would print as 0.699999988..., and 500.3f as 500.299987...; the text
    // must show the short decimals instead.
    EXPECT_TRUE(json->contains("\"strokeWidth\":0.7")) << json->constData();
    EXPECT_TRUE(json->contains("500.3")) << json->constData();
    EXPECT_TRUE(json->contains("\"sourcePageIndex\":3"));
}

// The reader looks values up by name, ignores keys it does not know and takes a null colour as no
// colour.
TEST(ClipboardModel, ReadersAcceptUnknownKeysNullColoursAndAnyKeyOrder)
{
    QJsonObject record = sampleJson();
    record.insert(QStringLiteral("madeBy"), QStringLiteral("another program"));
    QJsonArray shapes = record[QStringLiteral("shapes")].toArray();
    QJsonObject bare = shapes[1].toObject();
    bare.insert(QStringLiteral("fill"), QJsonValue::Null);
    bare.insert(QStringLiteral("shadow"), true);
    // toArray and toObject return copies, so the changed shape has to be stored back into the
    // array, and the array into the record.
    shapes[1] = bare;
    record[QStringLiteral("shapes")] = shapes;
    const std::optional<PDFiumClip> clip = decodeClip(jsonBytes(record));
    ASSERT_TRUE(clip);
    // Equality with the untouched sample shows that the added keys leave no trace in the decoded
    // clip.
    EXPECT_EQ(*clip, sampleClip());

    const QByteArray handWritten = R"({"texts":[],"shapes":[],"bounds":{"height":1,"width":2,"y":3,"x":4},
        "sourcePageIndex":0,"token":"t"})";
    const std::optional<PDFiumClip> reordered = decodeClip(handWritten);
    ASSERT_TRUE(reordered);
    // Four different numbers, given in reverse order in the text, would expose any two fields that
    // were swapped.
    EXPECT_EQ(reordered->bounds, (PDFiumClipRect{4, 3, 2, 1}));
}

// JSON has no notation for NaN or infinity, so encoding has to fail as a whole and not write some
// replacement.
TEST(ClipboardModel, EncodingFailsOnNumbersThatAreNotFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each entry spoils one number, spread over the bounds, texts, segments, matrix and stroke
    // width, so a check left out at one level shows up.
    const std::function<void(PDFiumClip &)> breaks[] = {
        [&](PDFiumClip &c) { c.bounds.width = inf; },
        [&](PDFiumClip &c) { c.texts[0].originX = nan; },
        [&](PDFiumClip &c) { c.texts[1].fontSize = -inf; },
        [&](PDFiumClip &c) { c.shapes[0].segments[2].y = float(nan); },
        [&](PDFiumClip &c) { c.shapes[1].matrix[4] = float(inf); },
        [&](PDFiumClip &c) { c.shapes[0].strokeWidth = float(nan); },
    };
    for (std::size_t i = 0; i < std::size(breaks); ++i) {
        SCOPED_TRACE(i);
        // A fresh sample each time, so that one spoiled number does not hide the next.
        PDFiumClip clip = sampleClip();
        breaks[i](clip);
        EXPECT_FALSE(encodeClip(clip));
    }
}

// The value with the dotted path (object keys, array indices) set to `value`, or removed when
// `value` is undefined; arrays grow to reach an index.
QJsonValue changedValue(const QJsonValue &at, QStringList path, const QJsonValue &value)
{
    // The path is passed by value, so taking off its first step leaves the caller's list alone.
    // Each call handles one step: "texts.0.color.g" goes through key, index, key, key, and the
    // change is made once the path is empty.
    const QString step = path.takeFirst();
    bool isIndex = false;
    // A step that reads as a number is treated as an array index, whatever the value there is.
    const int index = step.toInt(&isIndex);
    if (isIndex) {
        QJsonArray array = at.toArray();
        // For "shapes.0.matrix.6" the array has 6 entries, so one null is appended and then
        // overwritten, giving seven values.
        while (array.size() <= index)
            array.append(QJsonValue());
        // Removal happens only in the object branch below, so a path meant to remove something
        // must end in a key, as the ones given to without do.
        array[index] = path.isEmpty() ? value : changedValue(array[index], path, value);
        return array;
    }
    // A value that is not an object yields an empty one here, so missing levels are created on the
    // way down.
    QJsonObject object = at.toObject();
    if (!path.isEmpty())
        object[step] = changedValue(object[step], path, value);
    else if (value.isUndefined())
        object.remove(step);
    else
        object[step] = value;
    // Each level returns a changed copy, which the caller stores in its own copy; the original
    // value is not modified.
    return object;
}

// The sample record with one change.
QByteArray withValue(const QString &path, const QJsonValue &value)
{
    return jsonBytes(changedValue(sampleJson(), path.split(QLatin1Char('.')), value).toObject());
}

QByteArray without(const QString &path)
{
    // Undefined is the mark for removal in changedValue; a null would instead leave the key in
    // place.
    return withValue(path, QJsonValue(QJsonValue::Undefined));
}

QJsonArray repeated(const QJsonValue &value, int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(value);
    return array;
}

// The first list must be refused in full, with no partly read clip; the second sits exactly on the
// limits and must be accepted. Changing a limit in the reader means changing both lists.
TEST(ClipboardModel, HostileRecordsAreRefusedAsAWhole)
{
    const QJsonObject record = sampleJson();
    const QJsonValue oneText = record[QStringLiteral("texts")].toArray()[0];
    const QJsonValue oneShape = record[QStringLiteral("shapes")].toArray()[0];
    const QJsonValue oneSegment = oneShape[QStringLiteral("segments")].toArray()[0];
    QJsonObject manySegments = oneShape.toObject();
    // One segment more than a single shape may have.
    manySegments[QStringLiteral("segments")] = repeated(oneSegment, 100001);
    QJsonObject bigShape = oneShape.toObject();
    // Exactly the most one shape may have, so this shape is valid alone and can be repeated to
    // test the total over all shapes.
    bigShape[QStringLiteral("segments")] = repeated(oneSegment, 100000);
    // The brackets balance, so this is well-formed JSON nested 5000 levels; reading it must end in
    // a refusal and not exhaust the stack.
    QByteArray deep(5000, '[');
    deep += QByteArray(5000, ']');

    struct Case {
        const char *name;
        QByteArray json;
    };
    // Oversized cases must break only the limit they name. 10001 sample shapes have 5 segments
    // each, 50005 in all, far below the total allowed. Six big shapes have 600000 segments at
    // about 37 bytes each, some 22 MB, so the segment total refuses them and not the byte limit.
    // The number 1e999 is put into the bytes as text because no finite double can hold it.
    const Case cases[] = {
        // Shape of the record.
        {"empty", QByteArray()},
        {"not JSON", "quill"},
        {"an array, not an object", "[1, 2]"},
        {"nested ten thousand deep", deep},
        {"more bytes than a record may have", QByteArray(32 * 1024 * 1024 + 1, ' ')},
        {"no sourcePageIndex", without(QStringLiteral("sourcePageIndex"))},
        {"no token", without(QStringLiteral("token"))},
        {"a text without its colour", without(QStringLiteral("texts.0.color"))},
        {"a colour without alpha", without(QStringLiteral("texts.1.color.a"))},
        {"a shape without its matrix", without(QStringLiteral("shapes.0.matrix"))},
        {"a segment without close", without(QStringLiteral("shapes.0.segments.1.close"))},
        // Wrong types.
        {"texts is an object", withValue(QStringLiteral("texts"), QJsonObject())},
        {"bold as a string", withValue(QStringLiteral("texts.0.bold"), QStringLiteral("true"))},
        {"token as a number", withValue(QStringLiteral("token"), 7)},
        {"a text as a string", withValue(QStringLiteral("texts.0"), QStringLiteral("Total"))},
        {"a matrix value as a string", withValue(QStringLiteral("shapes.0.matrix.0"), QStringLiteral("2"))},
        // Integers that are not whole or do not fit.
        {"page index 1.5", withValue(QStringLiteral("sourcePageIndex"), 1.5)},
        {"page index -1", withValue(QStringLiteral("sourcePageIndex"), -1)},
        {"page index 2^40", withValue(QStringLiteral("sourcePageIndex"), double(1LL << 40))},
        {"red -1", withValue(QStringLiteral("texts.0.color.r"), -1)},
        {"green 256", withValue(QStringLiteral("texts.0.color.g"), 256)},
        {"alpha 4294967296", withValue(QStringLiteral("shapes.0.fill.a"), 4294967296.0)},
        {"blue 12.5", withValue(QStringLiteral("shapes.0.stroke.b"), 12.5)},
        {"fill mode 3", withValue(QStringLiteral("shapes.0.fillMode"), 3)},
        {"segment type 7", withValue(QStringLiteral("shapes.0.segments.1.type"), 7)},
        {"segment type -1", withValue(QStringLiteral("shapes.0.segments.1.type"), -1)},
        // Numbers out of range.
        {"a number too large for a double", withValue(QStringLiteral("bounds.x"), 0).replace("\"x\":0", "\"x\":1e999")},
        {"origin far off the page", withValue(QStringLiteral("texts.0.originX"), 1e300)},
        {"origin just past the largest coordinate", withValue(QStringLiteral("texts.0.originX"), 1e6 + 1)},
        {"segment point far off the page", withValue(QStringLiteral("shapes.0.segments.2.x"), -3e7)},
        {"matrix value 1e9", withValue(QStringLiteral("shapes.0.matrix.3"), 1e9)},
        {"font size 0", withValue(QStringLiteral("texts.0.fontSize"), 0)},
        {"font size -12", withValue(QStringLiteral("texts.0.fontSize"), -12)},
        {"font size 5001", withValue(QStringLiteral("texts.0.fontSize"), 5001)},
        {"negative width", withValue(QStringLiteral("bounds.width"), -5)},
        {"stroke width -1", withValue(QStringLiteral("shapes.0.strokeWidth"), -1)},
        {"stroke width 10001", withValue(QStringLiteral("shapes.0.strokeWidth"), 10001)},
        // Counts and lengths.
        {"seven matrix values", withValue(QStringLiteral("shapes.0.matrix.6"), 1)},
        {"too many texts", withValue(QStringLiteral("texts"), repeated(oneText, 10001))},
        {"too many shapes",
         withValue(QStringLiteral("shapes"), repeated(oneShape, 10001))},
        {"too many segments in one shape", withValue(QStringLiteral("shapes"), QJsonArray{manySegments})},
        {"too many segments over all shapes",
         withValue(QStringLiteral("shapes"),
                   repeated(bigShape, 6))},
        {"a text too long", withValue(QStringLiteral("texts.0.text"),
                                      QString(10001, QLatin1Char('x')))},
        {"a token too long",
         withValue(QStringLiteral("token"), QString(129, QLatin1Char('t')))},
        {"a family name too long",
         withValue(QStringLiteral("texts.0.family"), QString(65, QLatin1Char('f')))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeClip(c.json));
    }

    // At the limits the record is still taken.
    QByteArray largest = jsonBytes(record);
    // JSON allows white space after the value, so padding brings the record to exactly 33554432
    // bytes without changing its content.
    largest += QByteArray(32 * 1024 * 1024 - largest.size(), ' ');
    // These are the counterparts of the cases above: 5 * 100000 segments pass where six times
    // failed, and -1e6 passes where 1e6 + 1 failed, so the coordinate limit itself is included and
    // covers negative values.
    const Case atLimits[] = {
        {"as many bytes as a record may have", largest},
        {"the most texts", withValue(QStringLiteral("texts"), repeated(oneText, 10000))},
        {"the most segments in one shape", withValue(QStringLiteral("shapes"), QJsonArray{bigShape})},
        {"the most segments over all shapes", withValue(QStringLiteral("shapes"), repeated(bigShape, 5))},
        {"the largest coordinate", withValue(QStringLiteral("texts.0.originX"), -1e6)},
        {"the largest font size", withValue(QStringLiteral("texts.0.fontSize"), 5000)},
        {"the widest stroke", withValue(QStringLiteral("shapes.0.strokeWidth"), 10000)},
        {"the longest text", withValue(QStringLiteral("texts.0.text"), QString(10000, QLatin1Char('x')))},
        {"the longest token", withValue(QStringLiteral("token"), QString(128, QLatin1Char('t')))},
        {"the longest family name", withValue(QStringLiteral("texts.0.family"), QString(64, QLatin1Char('f')))},
        {"an unknown family", withValue(QStringLiteral("texts.0.family"), QStringLiteral("Wingdings"))},
        {"colour components 0 and 255", withValue(QStringLiteral("texts.0.color.r"), 255)},
        {"fewer than six matrix values (refused when pasting)",
         withValue(QStringLiteral("shapes.0.matrix"), QJsonArray{1, 0, 0, 1})},
    };
    for (const Case &c : atLimits) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(decodeClip(c.json));
    }
}

// Components are scaled to 0 to 255, rounded and clamped: 0.5 * 255 = 127.5 gives 128, 0.2 gives
// 51, 1.2 gives 255 and -0.3 gives 0. An alpha of 0 becomes 255 while the colour itself is kept,
// and an invalid QColor becomes opaque black.
TEST(ClipboardModel, CopiedTextColourIsOpaqueWhenItReadsAsTransparent)
{
    struct Case {
        const char *name;
        QColor color;
        PDFiumClipColor expected;
    };
    const Case cases[] = {
        {"opaque red", QColor(Qt::red), {255, 0, 0, 255}},
        {"alpha 0 pastes opaque", QColor::fromRgbF(0, 0, 1, 0), {0, 0, 255, 255}},
        {"alpha 0.5 gives 128", QColor::fromRgbF(0, 0, 0, 0.5f), {0, 0, 0, 128}},
        {"component 0.5 gives 128", QColor::fromRgbF(0.5f, 0.2f, 1), {128, 51, 255, 255}},
        {"wide gamut clamps", QColor::fromRgbF(1.2f, -0.3f, 0), {255, 0, 0, 255}},
        {"given as hue", QColor::fromHsvF(1.0f / 3, 1, 1), {0, 255, 0, 255}},
        {"no colour is black", QColor(), {0, 0, 0, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PDFiumClipColor(c.color), c.expected);
    }
}

// A filled rectangle, a stroked rectangle drawn under a matrix that doubles it, a circle of
// four curves, a path that is neither filled nor stroked, and the picture.
QByteArray shapesPage()
{
    // Each drawing stands between q and Q, so its colour and matrix do not leak into the next. The
    // doubled rectangle is written as 150 100 50 25 but appears at 300 200 with size 100 by 50.
    // The circle has its centre at 300 300 and radius 100, starting and ending at 400 300.
    return test::enginePdf({"q 0.2 0.4 0.8 rg 72 500 200 100 re f Q\n"
                            "q 2 0 0 2 0 0 cm 1 0 0 RG 3 w 150 100 50 25 re S Q\n"
                            "q 0 0.5 0 rg 400 300 m 400 355 355 400 300 400 c 245 400 200 355 200 300 c "
                            "200 245 245 200 300 200 c 355 200 400 245 400 300 c f Q\n"
                            "q 100 650 m 200 650 l n Q\n"
                            "q 100 0 0 80 350 450 cm /Im1 Do Q\n"});
}

TEST(ClipboardModel, PathsAreCopiedInTheirOwnCoordinatesWithTheirMatrix)
{
    QMD_REQUIRE_ENGINE();
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(shapesPage());
    ASSERT_TRUE(document);
    // The rectangle spans the whole page, so every listed shape is found, in drawing order: filled
    // rectangle 0, doubled rectangle 1, circle 2, picture 3.
    const QList<PDFiumShapeInfo> shapes = document->shapes(0, Rect(0, 0, 612, 792));
    ASSERT_EQ(shapes.size(), 4); // the unpainted path is not listed
    ASSERT_TRUE(shapes[3].isImage);
    // The owner must outlive the calls below, which get the bare page pointer from it.
    const EnginePageOwner page = document->loadPage(0);
    // The picture contributes nothing; the order given is kept.
    const QList<PDFiumClipShape> copied = clipShapes({shapes[2], shapes[3], shapes[1], shapes[0]}, page.get(),
                                                     document->fn());
    // Given as 2, 3, 1, 0 with the picture skipped, the results are the circle, the doubled
    // rectangle and the filled rectangle.
    ASSERT_EQ(copied.size(), 3);

    const PDFiumClipShape &circle = copied[0];
    // One start point and 12 curve points; more are allowed because a closing segment may follow.
    ASSERT_GE(circle.segments.size(), 13);
    EXPECT_EQ(circle.segments[0].type, 2);
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(circle.segments[i].type, 1) << i; // four curves, three points each
    // The last curve ends where the path started.
    EXPECT_EQ(circle.segments[12].x, 400);
    EXPECT_EQ(circle.segments[12].y, 300);
    // Mode 2 is the nonzero winding rule, which the f operator uses; mode 0, seen on the stroked
    // rectangle below, means no fill.
    EXPECT_EQ(circle.fillMode, 2);
    EXPECT_FALSE(circle.doStroke);
    // Green 0.5 * 255 = 127.5 rounds up to 128.
    EXPECT_EQ(circle.fill, PDFiumClipColor(0, 128, 0, 255));
    EXPECT_FALSE(circle.stroke);

    const PDFiumClipShape &scaled = copied[1];
    EXPECT_EQ(scaled.matrix, (QList<float>{2, 0, 0, 2, 0, 0}));
    EXPECT_EQ(scaled.segments[0].type, 2);
    // The point is the one written in the page content, not 300 on the page. Applying the matrix
    // here as well would double the shape twice when it is drawn.
    EXPECT_EQ(scaled.segments[0].x, 150);
    EXPECT_EQ(scaled.segments[0].y, 100);
    EXPECT_FLOAT_EQ(scaled.strokeWidth, 3); // unscaled; the matrix carries the scale
    EXPECT_TRUE(scaled.doStroke);
    EXPECT_EQ(scaled.fillMode, 0);
    EXPECT_EQ(scaled.stroke, PDFiumClipColor(255, 0, 0, 255));
    EXPECT_FALSE(scaled.fill);
    EXPECT_TRUE(scaled.segments.last().close);

    EXPECT_EQ(copied[2].fill, PDFiumClipColor(51, 102, 204, 255));
    // Copied shapes survive the record's JSON form.
    PDFiumClip clip;
    clip.shapes = copied;
    // Values read from a real page must also pass the reader's limits and come back equal, not
    // just the hand-made sample.
    EXPECT_EQ(decodeClip(*encodeClip(clip))->shapes, copied);
}

// Missing functions or a shape that can't be found lead to fewer copies or an empty list, not to a
// failure.
TEST(ClipboardModel, NothingIsCopiedWithoutThePathFunctionsOrForShapesThatAreGone)
{
    QMD_REQUIRE_ENGINE();
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(shapesPage());
    ASSERT_TRUE(document);
    const QList<PDFiumShapeInfo> shapes = document->shapes(0, Rect(0, 0, 612, 792));
    const EnginePageOwner page = document->loadPage(0);
    // A copy of the function table, so that taking functions out does not affect the document,
    // which is used again below.
    PDFiumLibrary::Functions noPaths = document->fn();
    noPaths.shape->path.reset();
    EXPECT_TRUE(clipShapes(shapes, page.get(), noPaths).isEmpty());
    PDFiumLibrary::Functions noStroke = document->fn();
    // This drops the whole group of shape functions, where the case before dropped only the path
    // part inside it.
    noStroke.shape.reset();
    EXPECT_TRUE(clipShapes(shapes, page.get(), noStroke).isEmpty());

    PDFiumShapeInfo gone = shapes[0];
    // The page has this rectangle only once, so a second occurrence matches nothing; it is skipped
    // and the other shape is still copied.
    gone.occurrence = 1;
    EXPECT_EQ(clipShapes({gone, shapes[1]}, page.get(), document->fn()).size(), 1);
    EXPECT_TRUE(clipShapes({}, page.get(), document->fn()).isEmpty());
}

QMD_ENGINE_ABSENT_PASS(ClipboardModel)

} // namespace
} // namespace qmd
