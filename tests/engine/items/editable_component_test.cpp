// The editable item model: titles in element lists, value semantics, and the colour key under
// which text colours are compared.

#include "support/EngineFixtures.h"

#include "engine/EditableComponent.h"

namespace qmd {
namespace {

using Kind = EditableComponentKind;
using Source = EditableComponentSource;

// Checks the editable item as a plain value, without opening a page. A title is put together from
// the fields set after construction, with the size shown as a whole number for text and left out
// for images. Identity is given at construction and travels with a copy, while the copy's lists
// can change without touching the original. Colours are compared through a short string key, so
// near shades can count as one.
TEST(EditableComponent, TitleNamesKindSourceFamilyAndRoundedSize)
{
    struct Case {
        Kind kind;
        Source source;
        StandardFontFamily family;
        double size;
        const char *title;
    };
    // Halves round up: 11.5 shows as 12 and 12.5 as 13, while 12.49 stays 12. An image's title is
    // the same whatever its source, family or size.
    const Case cases[] = {
        {Kind::text, Source::textLayer, StandardFontFamily::times, 11.5, "Text · Times 12pt"},
        {Kind::text, Source::ocr, StandardFontFamily::helvetica, 12, "Text (scanned) · Helvetica 12pt"},
        {Kind::text, Source::textLayer, StandardFontFamily::trebuchet, 9, "Text · Trebuchet MS 9pt"},
        {Kind::text, Source::textLayer, StandardFontFamily::helvetica, 0.5, "Text · Helvetica 1pt"},
        {Kind::text, Source::textLayer, StandardFontFamily::helvetica, 12.49, "Text · Helvetica 12pt"},
        {Kind::text, Source::textLayer, StandardFontFamily::helvetica, 12.5, "Text · Helvetica 13pt"},
        {Kind::image, Source::pageImage, StandardFontFamily::courier, 30, "Image"},
        {Kind::image, Source::ocr, StandardFontFamily::helvetica, 12, "Image"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        EditableComponent component(c.kind, c.source);
        component.family = c.family;
        component.fontSize = c.size;
        // The expected titles hold a middle dot, which isn't ASCII, so they are decoded as UTF-8.
        EXPECT_EQ(component.title(), QString::fromUtf8(c.title));
    }
}

TEST(EditableComponent, EachConstructionHasItsOwnIdAndCopiesAreIndependentValues)
{
    EditableComponent first(Kind::text, Source::textLayer);
    const EditableComponent second(Kind::text, Source::textLayer);
    EXPECT_FALSE(first.id().isNull());
    EXPECT_NE(first.id(), second.id());

    first.lines = {Rect(72, 700, 100, 14)};
    first.pdfiumRefs = {{QStringLiteral("Hello"), Rect(72, 700, 30, 10)}};
    EditableComponent copy = first;
    EXPECT_EQ(copy.id(), first.id());
    // One list grows and an element of the other is overwritten, so both ways of changing a copy
    // are checked against the original.
    copy.lines.append(Rect(72, 684, 80, 14));
    copy.pdfiumRefs[0].text = QStringLiteral("Changed");
    EXPECT_EQ(first.lines.size(), 1);
    EXPECT_EQ(first.pdfiumRefs[0].text, QStringLiteral("Hello"));
}

TEST(EditableComponent, ColourKeyQuantisesToSixteenLevels)
{
    struct Case {
        const char *name;
        QColor color;
        const char *key;
    };
    // A key has two hex digits for each of red, green and blue, from 00 to 0f. The first step lies
    // just above a sixteenth: 0.0625 is still 00 and 0.0626 is 01. An invalid colour gives "?",
    // which can't equal the key of a real one.
    const Case cases[] = {
        {"red", QColor(Qt::red), "0f0000"},
        {"black", QColor(Qt::black), "000000"},
        {"white", QColor(Qt::white), "0f0f0f"},
        {"just above one level", QColor::fromRgbF(0.0626f, 0, 0), "010000"},
        {"just below one level", QColor::fromRgbF(0.0625f, 0, 0), "000000"},
        {"mid grey", QColor::fromRgbF(0.5f, 0.5f, 0.5f), "070707"},
        {"alpha plays no part", QColor::fromRgbF(1, 0, 0, 0.2f), "0f0000"},
        {"given as hue", QColor::fromHsvF(2.0f / 3, 1, 1), "00000f"},
        {"given as CMYK", QColor::fromCmykF(0, 1, 0, 0), "0f000f"},
        {"wide gamut clamps", QColor::fromRgbF(1.2f, -0.1f, 0.5f), "0f0007"},
        {"no RGB form", QColor(), "?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hexColorString(c.color), QLatin1String(c.key));
    }
    // Colours one key apart differ; colours within one level are one colour.
    EXPECT_EQ(hexColorString(QColor(250, 0, 0)), hexColorString(QColor(255, 0, 0)));
    // In sixteenths, 250 of 255 is about 15.7 and lands in the top level with 255; 200 is about
    // 12.5, some levels lower.
    EXPECT_NE(hexColorString(QColor(200, 0, 0)), hexColorString(QColor(255, 0, 0)));
}

QMD_ENGINE_ABSENT_PASS(EditableComponent)

} // namespace
} // namespace qmd
