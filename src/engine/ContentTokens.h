#pragma once
// A page content stream split into its operations, each with the byte range it occupies, so
// that one operation can be replaced while every other byte of the stream stays as it was.

#include <QByteArray>
#include <QList>

#include <optional>

namespace qmd {

struct ContentOperand {
    enum class Kind { number, name, string, array, other };
    Kind kind = Kind::other;
    double number = 0;
    QByteArray text;               // a name without its slash, or a string's decoded bytes
    QList<ContentOperand> items;   // an array's elements
    qsizetype begin = 0, end = 0;  // raw bytes in the stream
};

struct ContentOperation {
    QByteArray op;                 // "Tj", "cm", … ; "BI" spans a whole inline picture
    QList<ContentOperand> operands;
    int stream = 0;
    qsizetype begin = 0, end = 0;  // from the first operand to the end of the operator
};

// The operations of one stream; nothing when its bytes can't be split (an unterminated string
// or array, an inline picture without its end).
std::optional<QList<ContentOperation>> contentOperations(const QByteArray &stream, int streamIndex);

// A number as content streams write it: at most four decimals, no exponent, no "-0".
QByteArray contentNumber(double value);

// A number others are multiplied by (a matrix's scale, a font size), written with at least six
// significant digits: producers that draw in tiny units keep a line's whole size in a factor
// far below 1, which four decimals would change by percents.
QByteArray contentFactor(double value);

// A hex string of the given bytes.
QByteArray contentHexString(const QByteArray &bytes);

} // namespace qmd
