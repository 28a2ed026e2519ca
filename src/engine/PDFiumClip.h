#pragma once
// The clipboard form of copied page items: a self-contained description of copied text runs
// and drawn paths that can be pasted as real page content on any page of any document, also
// after the source page has changed. It travels as JSON under the in-place editor's private
// pasteboard type, beside the plain text of the copied words.

#include "engine/PDFiumLibrary.h"
#include "engine/PDFiumShapeInfo.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace qmd {

// Engine colour components, each 0…255.
struct PDFiumClipColor {
    std::uint32_t r = 0;
    std::uint32_t g = 0;
    std::uint32_t b = 0;
    std::uint32_t a = 255;

    PDFiumClipColor() = default;
    PDFiumClipColor(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha)
        : r(red), g(green), b(blue), a(alpha)
    {
    }
    // Device RGB × 255, rounded half away from zero and clamped; black for a colour without
    // RGB form. An alpha of 0 or less gives 255: copied text that reads as fully transparent
    // pastes as opaque.
    explicit PDFiumClipColor(const QColor &color);

    friend bool operator==(const PDFiumClipColor &, const PDFiumClipColor &) = default;
};

struct PDFiumClipRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const PDFiumClipRect &, const PDFiumClipRect &) = default;
};

// One copied text run, upright and unscaled.
struct PDFiumClipText {
    QString text;
    QString family; // raw value of a StandardFontFamily
    bool bold = false;
    bool italic = false;
    double fontSize = 12;
    PDFiumClipColor color;
    double originX = 0;   // start of the baseline, page space
    double baselineY = 0;

    friend bool operator==(const PDFiumClipText &, const PDFiumClipText &) = default;
};

// One point of a copied path: 0 line-to, 1 curve-to (three in a row make one cubic curve:
// two control points, then the end point), 2 move-to.
struct PDFiumClipSegment {
    std::int32_t type = 0;
    float x = 0;
    float y = 0;
    bool close = false; // the subpath is closed after this point

    friend bool operator==(const PDFiumClipSegment &, const PDFiumClipSegment &) = default;
};

// One copied path, in its own coordinates with its object matrix.
struct PDFiumClipShape {
    QList<PDFiumClipSegment> segments;
    QList<float> matrix;     // a b c d e f
    std::int32_t fillMode = 0; // 0 no fill, 1 even-odd, 2 non-zero winding
    bool doStroke = false;
    std::optional<PDFiumClipColor> fill;
    std::optional<PDFiumClipColor> stroke;
    float strokeWidth = 1;   // in the path's own units

    friend bool operator==(const PDFiumClipShape &, const PDFiumClipShape &) = default;
};

struct PDFiumClip {
    QString token;                    // fresh for each copy; repeated pastes of one copy share it
    std::int64_t sourcePageIndex = 0;
    PDFiumClipRect bounds;            // union of the copied items, source page space
    QList<PDFiumClipText> texts;
    QList<PDFiumClipShape> shapes;

    friend bool operator==(const PDFiumClip &, const PDFiumClip &) = default;
};

// Limits of a record read from the pasteboard: any program can put data of our type there, so
// a record outside them is refused as a whole.
struct PDFiumClipLimits {
    static constexpr qsizetype maxRecordBytes = 32 * 1024 * 1024;
    static constexpr qsizetype maxTexts = 10000;
    static constexpr qsizetype maxShapes = 10000;
    static constexpr qsizetype maxSegmentsPerShape = 100000;
    static constexpr qsizetype maxSegments = 500000;   // over all shapes
    static constexpr qsizetype maxTextLength = 10000;  // UTF-16 units per text
    static constexpr qsizetype maxTokenLength = 128;
    static constexpr qsizetype maxFamilyLength = 64;
    static constexpr double maxCoordinate = 1e6;       // any position or matrix value, either sign
    static constexpr double maxFontSize = 5000;        // above 0
    static constexpr double maxStrokeWidth = 10000;    // 0 or more
};

// The record as compact JSON whose keys are the property names; `fill` and `stroke` are left
// out when absent. Nothing when a number is not finite.
std::optional<QByteArray> encodeClip(const PDFiumClip &clip);

// The record from JSON. Nothing when a required key is missing, a value has the wrong type, an
// integer is not whole or does not fit, or the record breaks PDFiumClipLimits (bounded counts
// and lengths, finite numbers within range, colour components 0…255, fill modes and segment
// types the engine knows, a page index of 0 or more). Keys nobody knows are ignored.
std::optional<PDFiumClip> decodeClip(const QByteArray &json);

// The clipboard form of the paths among the shapes, in the order given. Pictures, shapes no
// longer on the page and paths that cannot be read completely are left out; empty without
// the engine's stroke or path functions.
QList<PDFiumClipShape> clipShapes(const QList<PDFiumShapeInfo> &shapes, EnginePage page,
                                  const PDFiumLibrary::Functions &fn);

} // namespace qmd
