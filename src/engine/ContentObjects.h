#pragma once
// Just enough of a page content interpreter to know which operation draws which of the
// engine's page objects, and in what state: the transform, the text state and matrix, and the
// colour operators in effect. The engine makes one top-level page object per operation that
// draws something, in content order, so the n-th drawing here is the engine's n-th object.

#include "engine/ContentTokens.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

namespace qmd {

struct PdfPageFont;

// A PDF matrix a b c d e f; points are row vectors, so "m1 × m2" applies m1 first.
struct ContentMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    ContentMatrix operator*(const ContentMatrix &o) const;
    std::optional<ContentMatrix> inverted() const;
    bool isIdentity() const;
    void map(double &x, double &y) const;
    QByteArray operands() const; // "a b c d e f"
};

struct ContentTextState {
    QByteArray font;
    double size = 0, charSpacing = 0, wordSpacing = 0, scale = 100, leading = 0, rise = 0;
    int render = 0;
    bool fontFromGraphicsState = false; // a gs after the last Tf may have set another font
};

struct ContentDrawing {
    enum class Kind { text, path, picture, xobject, shading };
    Kind kind = Kind::path;
    int operation = 0;           // index into ContentPage::operations
    int firstOperation = 0;      // a path's first construction operator; else `operation`
    bool clips = false;          // a path that also sets the clipping path (W or W* before it is painted)
    ContentMatrix ctm;           // in effect at the operation
    // Text only.
    ContentTextState text;
    ContentMatrix textMatrix;    // where the operation starts showing (after a ' or " line move)
    ContentMatrix lineMatrix;    // the start of its line
    QByteArray lineOperators;    // the operators that set lineMatrix in its text object, as written
    bool textMatrixKnown = false; // false after glyphs of a font whose widths couldn't be read
    double advance = 0;          // text space advance of the whole operation, when known
    bool advanceKnown = false;
    bool advanceNeeded = false;  // a later operation of the same line starts where this one ends
    QByteArray fillColor, strokeColor; // the colour operators in effect, as written
    bool insideTextMarkedContent = false; // within marked content that began in its text object
    int textObjectEnd = -1;      // the operation closing its text object (ET)
    ContentMatrix ctmAtTextObjectEnd;
};

struct ContentPage {
    QList<ContentOperation> operations;
    QList<ContentDrawing> drawings;
    ContentMatrix finalCtm;      // in effect after the last operation
};

// What the interpreter asks of the page's resources, by resource name.
struct ContentResources {
    std::function<const PdfPageFont *(const QByteArray &name)> font; // null when it can't be read
    std::function<bool(const QByteArray &name)> graphicsStateSetsFont;
};

// Nothing when a stream can't be split into operations.
std::optional<ContentPage> readContentPage(const QList<QByteArray> &streams, const ContentResources &resources);

// The text space advance of a text-showing operation's operands in the given state and font;
// nothing when a code's width isn't known (one of more than two bytes).
std::optional<double> showAdvance(const ContentOperation &operation, const ContentTextState &state,
                                  const PdfPageFont &font);

} // namespace qmd
