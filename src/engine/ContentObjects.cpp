/*
 * Replays a page's content operations in order and records a snapshot of the current state for
 * each one that draws. readContentPage splits the streams with contentOperations, joins them into
 * one list and runs one state machine over it, so state set in one stream carries into the next.
 * For text it asks showAdvance how far the glyphs move the text matrix, which places the following
 * show operation. Positions that can't be worked out are flagged as unknown instead of dropping
 * the drawing. A last pass needs the finished list, because it looks forward from each text
 * drawing.
 */
#include "engine/ContentObjects.h"

#include "platform/pdf/PdfPageContent.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qmd {

ContentMatrix ContentMatrix::operator*(const ContentMatrix &o) const
{
    // The left matrix applies first: a move by (10, 0) times a scale by 2 gives e = 10 * 2 = 20,
    // whereas the reverse order leaves e at 10.
    return {a * o.a + b * o.c,       a * o.b + b * o.d,       c * o.a + d * o.c,
            c * o.b + d * o.d,       e * o.a + f * o.c + o.e, e * o.b + f * o.d + o.f};
}

std::optional<ContentMatrix> ContentMatrix::inverted() const
{
    // A determinant this near zero means the matrix flattens the plane onto a line or point, so
    // there is no way back and callers must handle the empty result.
    const double det = a * d - b * c;
    if (std::abs(det) < 1e-12)
        return std::nullopt;
    ContentMatrix m;
    m.a = d / det;
    m.b = -b / det;
    m.c = -c / det;
    m.d = a / det;
    // The translation is undone in the already inverted axes, so a to d must be set first. With a
    // = d = 2 and e = 10, m.a is 0.5 and m.e is -5, which takes x = 10 back to 0.
    m.e = -(e * m.a + f * m.c);
    m.f = -(e * m.b + f * m.d);
    return m;
}

bool ContentMatrix::isIdentity() const
{
    // Products of matrices pick up rounding errors, so the comparison allows a tiny difference
    // instead of asking for exact equality.
    constexpr double eps = 1e-9;
    return std::abs(a - 1) < eps && std::abs(b) < eps && std::abs(c) < eps && std::abs(d - 1) < eps
        && std::abs(e) < eps && std::abs(f) < eps;
}

void ContentMatrix::map(double &x, double &y) const
{
    // Both results are computed before either is stored, since each needs the old x and the old y.
    const double nx = x * a + y * c + e;
    const double ny = x * b + y * d + f;
    x = nx;
    y = ny;
}

QByteArray ContentMatrix::operands() const
{
    // The four factors multiply coordinates, so small ones keep extra decimals through
    // contentFactor; the translation is a plain position, for which contentNumber's four decimals
    // do.
    return contentFactor(a) + ' ' + contentFactor(b) + ' ' + contentFactor(c) + ' ' + contentFactor(d) + ' '
        + contentNumber(e) + ' ' + contentNumber(f);
}

namespace {

bool isShowOperator(const QByteArray &op)
{
    // The quote operators are also line operators, as they move to the next line before they show
    // their string.
    return op == "Tj" || op == "TJ" || op == "'" || op == "\"";
}

// Operators after which the next glyphs no longer start where the previous ones ended.
bool isLineOperator(const QByteArray &op)
{
    return op == "Td" || op == "TD" || op == "Tm" || op == "T*" || op == "'" || op == "\"" || op == "ET"
        || op == "BT";
}

bool isPathPainting(const QByteArray &op)
{
    // The operator n is left out: it ends a path without painting it, and readContentPage handles
    // it beside these.
    return op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" || op == "b"
        || op == "b*";
}

bool isPathConstruction(const QByteArray &op)
{
    return op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "re" || op == "h";
}

double number(const ContentOperation &operation, int index)
{
    // A malformed operation with too few operands reads as zeros rather than running past the
    // list.
    if (index < 0 || index >= operation.operands.size())
        return 0;
    return operation.operands[index].number;
}

// The operands that are strings, in order (a TJ's array elements, or the one string).
QList<const ContentOperand *> shownOperands(const ContentOperation &operation)
{
    // The pointers refer into the operation passed in, so they are valid only while it lives and
    // stays unchanged.
    QList<const ContentOperand *> out;
    if (operation.op == "TJ") {
        if (!operation.operands.isEmpty())
            for (const ContentOperand &item : operation.operands.back().items)
                out.append(&item);
    } else if (!operation.operands.isEmpty()) {
        // The string is the last operand for Tj and both quote operators; for the double quote the
        // two spacings stand before it.
        out.append(&operation.operands.back());
    }
    return out;
}

bool showsGlyphs(const ContentOperation &operation)
{
    // A TJ holding only numbers, or only empty strings, still moves the text position but must not
    // count as a drawing, or every later drawing would be matched with the wrong object.
    for (const ContentOperand *operand : shownOperands(operation)) {
        if (operand->kind == ContentOperand::Kind::string && !operand->text.isEmpty())
            return true;
    }
    return false;
}

// What q saves and Q restores. The text and line matrices stay outside, so a restore doesn't move
// the text position. Colours are kept as the operators' own bytes, space apart from colour, so
// they can be written again in that order.
struct GraphicsState {
    ContentMatrix ctm;
    ContentTextState text;
    QByteArray fillSpace, fillColor, strokeSpace, strokeColor;
};

} // namespace

std::optional<double> showAdvance(const ContentOperation &operation, const ContentTextState &state,
                                  const PdfPageFont &font)
{
    // Horizontal scaling is a percentage and applies to glyph widths, spacings and TJ adjustments
    // alike.
    const double h = state.scale / 100.0;
    double advance = 0;
    for (const ContentOperand *operand : shownOperands(operation)) {
        if (operand->kind == ContentOperand::Kind::number) {
            // TJ numbers are thousandths of the font size and are subtracted: 120 at size 10 and
            // scale 100 moves back by 1.2, and a negative number widens the gap.
            advance -= operand->number / 1000.0 * state.size * h;
            continue;
        }
        if (operand->kind != ContentOperand::Kind::string)
            continue;
        const QByteArrayView s(operand->text);
        for (qsizetype i = 0, length = 0; i < s.size(); i += length) {
            length = pdfCodeLength(font, s.sliced(i));
            // A code cut short by the end of the string adds nothing to the advance.
            if (i + length > s.size())
                break;
            const qsizetype index = pdfCodeIndex(font, s.sliced(i, length));
            if (index < 0)
                return std::nullopt;
            // A code beyond the width table counts as width 0 but still gets its character
            // spacing. A width of 500 at size 10 with spacing 0.2 advances by 5.2.
            const double width = size_t(index) < font.widths.size() ? font.widths[size_t(index)] : 0;
            double tx = width / 1000.0 * state.size + state.charSpacing;
            // Word spacing applies to the one-byte code 32 alone.
            if (length == 1 && s[i] == ' ')
                tx += state.wordSpacing;
            advance += tx * h;
        }
    }
    return advance;
}

std::optional<ContentPage> readContentPage(const QList<QByteArray> &streams, const ContentResources &resources)
{
    ContentPage page;
    for (int i = 0; i < streams.size(); ++i) {
        std::optional<QList<ContentOperation>> ops = contentOperations(streams[i], i);
        if (!ops)
            return std::nullopt;
        page.operations.append(*ops);
    }
    auto raw = [&](const ContentOperation &op) {
        // Offsets count within the operation's own stream, so the bytes must come from that stream
        // and not from the joined list.
        return streams[op.stream].mid(op.begin, op.end - op.begin);
    };

    std::vector<GraphicsState> stack;
    GraphicsState gs;
    ContentMatrix tm, tlm;
    // Written again as they were, the line operators give a reader the very same numbers.
    QByteArray lineOperators;
    // Tells whether tm can be relied on. It drops to false after a show operation of unknown
    // advance and returns to true at the next operator that sets the line matrix, since that
    // doesn't depend on the glyphs before it.
    bool tmKnown = true;
    bool inText = false;
    bool hasPath = false;
    int marked = 0, markedAtTextStart = 0;
    int pathStart = -1;     // the current path's first construction operator
    bool pathClips = false; // W or W* since it started
    QList<int> openText; // drawings of the current text object, to close with its ET
    for (int index = 0; index < page.operations.size(); ++index) {
        const ContentOperation &op = page.operations[index];
        const QByteArray &o = op.op;
        if (o == "q") {
            stack.push_back(gs);
        } else if (o == "Q") {
            // A Q without a matching q is ignored and the state stays as it is.
            if (!stack.empty()) {
                gs = stack.back();
                stack.pop_back();
            }
        } else if (o == "cm" && op.operands.size() == 6) {
            const ContentMatrix m{number(op, 0), number(op, 1), number(op, 2),
                                  number(op, 3), number(op, 4), number(op, 5)};
            // The new matrix goes on the left, so it applies to coordinates before the transform
            // already in effect.
            gs.ctm = m * gs.ctm;
        } else if (o == "BDC" || o == "BMC") {
            ++marked;
        } else if (o == "EMC") {
            // A surplus EMC can't push the depth below zero, which would upset the comparison with
            // the depth at BT.
            marked = std::max(0, marked - 1);
        } else if (o == "BT") {
            // Marked content opened before BT encloses the text object; only depth gained after
            // this point counts as inside it.
            markedAtTextStart = marked;
            lineOperators.clear();
            tm = tlm = ContentMatrix();
            tmKnown = true;
            inText = true;
            openText.clear();
        } else if (o == "ET") {
            inText = false;
            // The closing operation is known only now, so it is filled in for the drawings
            // collected since BT. Without an ET they keep textObjectEnd at -1.
            for (const int d : openText) {
                page.drawings[d].textObjectEnd = index;
                page.drawings[d].ctmAtTextObjectEnd = gs.ctm;
            }
            openText.clear();
        } else if (o == "Tf" && op.operands.size() == 2) {
            gs.text.font = op.operands[0].text;
            gs.text.size = number(op, 1);
            gs.text.fontFromGraphicsState = false;
        } else if (o == "gs" && !op.operands.isEmpty()) {
            // Without a callback to ask, the worst is assumed: the font may have changed, so
            // widths aren't looked up until the next Tf.
            if (!resources.graphicsStateSetsFont || resources.graphicsStateSetsFont(op.operands[0].text))
                gs.text.fontFromGraphicsState = true;
        } else if (o == "Tc") {
            gs.text.charSpacing = number(op, 0);
        } else if (o == "Tw") {
            gs.text.wordSpacing = number(op, 0);
        } else if (o == "Tz") {
            gs.text.scale = number(op, 0);
        } else if (o == "TL") {
            gs.text.leading = number(op, 0);
        } else if (o == "Ts") {
            gs.text.rise = number(op, 0);
        } else if (o == "Tr") {
            gs.text.render = int(number(op, 0));
        } else if (o == "Td" || o == "TD") {
            // TD also sets the leading for later T* moves: "0 -12 TD" sets it to 12.
            if (o == "TD")
                gs.text.leading = -number(op, 1);
            // The move is relative to the start of the line, not to the end of the glyphs shown,
            // hence tlm and not tm.
            tlm = ContentMatrix{1, 0, 0, 1, number(op, 0), number(op, 1)} * tlm;
            tm = tlm;
            tmKnown = true;
            lineOperators += raw(op) + '\n';
        } else if (o == "Tm" && op.operands.size() == 6) {
            // Tm sets the matrix outright, so the moves recorded before it no longer matter and
            // are replaced, where Td and T* append.
            lineOperators = raw(op) + '\n';
            tm = tlm = ContentMatrix{number(op, 0), number(op, 1), number(op, 2),
                                     number(op, 3), number(op, 4), number(op, 5)};
            tmKnown = true;
        } else if (o == "T*") {
            tlm = ContentMatrix{1, 0, 0, 1, 0, -gs.text.leading} * tlm;
            tm = tlm;
            tmKnown = true;
            // The leading is written out with the move, since a TL set earlier, perhaps before BT,
            // isn't part of the recorded operators.
            lineOperators += contentNumber(gs.text.leading) + " TL T*\n";
        } else if (isShowOperator(o)) {
            // The double quote sets word and character spacing before it shows, and both stay in
            // effect afterwards, so they go into the state before the advance is computed.
            if (o == "\"") {
                gs.text.wordSpacing = number(op, 0);
                gs.text.charSpacing = number(op, 1);
            }
            if (o == "'" || o == "\"") {
                tlm = ContentMatrix{1, 0, 0, 1, 0, -gs.text.leading} * tlm;
                tm = tlm;
                tmKnown = true;
                lineOperators += contentNumber(gs.text.leading) + " TL T*\n";
            }
            const PdfPageFont *font =
                resources.font && !gs.text.fontFromGraphicsState ? resources.font(gs.text.font) : nullptr;
            std::optional<double> advance;
            if (font)
                advance = showAdvance(op, gs.text, *font);
            // The snapshot is taken before tm moves on, so textMatrix is where the first glyph
            // starts.
            if (showsGlyphs(op)) {
                ContentDrawing drawing;
                drawing.kind = ContentDrawing::Kind::text;
                drawing.operation = drawing.firstOperation = index;
                drawing.ctm = gs.ctm;
                drawing.text = gs.text;
                drawing.textMatrix = tm;
                drawing.lineMatrix = tlm;
                drawing.lineOperators = lineOperators;
                drawing.insideTextMarkedContent = marked > markedAtTextStart;
                drawing.textMatrixKnown = tmKnown;
                drawing.advance = advance.value_or(0);
                drawing.advanceKnown = advance.has_value();
                drawing.fillColor = gs.fillSpace + gs.fillColor;
                drawing.strokeColor = gs.strokeSpace + gs.strokeColor;
                openText.append(int(page.drawings.size()));
                page.drawings.append(drawing);
            }
            // The advance is in text space and so applies before tm. Operations that only adjust
            // the position, with no glyphs, pass through here as well.
            if (advance)
                tm = ContentMatrix{1, 0, 0, 1, *advance, 0} * tm;
            else
                tmKnown = false;
        } else if (isPathConstruction(o)) {
            // A path inside a text object is out of the format: some readers go on drawing
            // its text from the path's point, so where that text stands is not known.
            if (inText)
                tmKnown = false;
            // A lone h has nothing to close and doesn't make a path that could be painted.
            hasPath = hasPath || o != "h";
            if (pathStart < 0)
                pathStart = index;
        } else if (o == "W" || o == "W*") {
            pathClips = true;
        } else if (isPathPainting(o) || o == "n") {
            // Painting without a path, or ending one with n, yields no drawing, but either way the
            // path's state is cleared below for the next one.
            if (hasPath && o != "n") {
                ContentDrawing drawing;
                drawing.operation = index;
                drawing.firstOperation = pathStart >= 0 ? pathStart : index;
                drawing.clips = pathClips;
                drawing.ctm = gs.ctm;
                page.drawings.append(drawing);
            }
            hasPath = false;
            pathStart = -1;
            pathClips = false;
        } else if (o == "Do" || o == "BI" || o == "sh") {
            // Each of these counts as one drawing, whatever it contains; a form's own content
            // isn't entered.
            ContentDrawing drawing;
            drawing.firstOperation = index;
            drawing.kind = o == "Do" ? ContentDrawing::Kind::xobject
                                     : (o == "BI" ? ContentDrawing::Kind::picture : ContentDrawing::Kind::shading);
            drawing.operation = index;
            drawing.ctm = gs.ctm;
            page.drawings.append(drawing);
        } else if (o == "cs") {
            // Choosing a colour space resets the colour, so the colour operator recorded under the
            // old space must go.
            gs.fillSpace = raw(op) + '\n';
            gs.fillColor.clear();
        } else if (o == "sc" || o == "scn") {
            gs.fillColor = raw(op) + '\n';
        } else if (o == "g" || o == "rg" || o == "k") {
            // These operators choose space and colour at once, so an earlier cs is dropped and
            // this one operator is enough to restore the fill.
            gs.fillSpace.clear();
            gs.fillColor = raw(op) + '\n';
        } else if (o == "CS") {
            gs.strokeSpace = raw(op) + '\n';
            gs.strokeColor.clear();
        } else if (o == "SC" || o == "SCN") {
            gs.strokeColor = raw(op) + '\n';
        } else if (o == "G" || o == "RG" || o == "K") {
            gs.strokeSpace.clear();
            gs.strokeColor = raw(op) + '\n';
        }
    }
    page.finalCtm = gs.ctm;

    // Whether a later operation of the same line starts where a text drawing ends.
    for (ContentDrawing &drawing : page.drawings) {
        if (drawing.kind != ContentDrawing::Kind::text)
            continue;
        // In "(a) Tj (b) Tj T*" the first drawing's advance is needed, because the second starts
        // where it ends; the second's isn't, because T* comes first. Operators that do neither,
        // such as colour changes, are passed over.
        for (int i = drawing.operation + 1; i < page.operations.size(); ++i) {
            const QByteArray &o = page.operations[i].op;
            if (o == "Tj" || o == "TJ") {
                drawing.advanceNeeded = true;
                break;
            }
            if (isLineOperator(o))
                break;
        }
    }
    return page;
}

} // namespace qmd
