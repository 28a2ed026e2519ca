/*
 * Splits a content stream into operations and formats numbers and strings for writing back.
 * contentOperations drives a Lexer that reads one object at a time; operands pile up until a bare
 * word arrives, which becomes the operator that takes them. Each operation keeps its byte range,
 * from its first operand to the end of its operator, so callers can copy or replace it exactly. An
 * unclosed string, array, dictionary or inline image makes the whole stream fail rather than
 * return a partial list.
 */
#include "engine/ContentTokens.h"

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

bool isWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDelimiter(char c)
{
    // A delimiter ends a name, number or operator without any white space, so "/F1(abc)" is read
    // as a name and a string.
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/'
        || c == '%';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Anything that isn't a hex digit gives -1, which hexString uses to skip white space and stray
    // characters.
    return -1;
}

// A cursor over the stream's bytes. It holds a reference, not a copy, so the bytes must outlive
// it. Call skipSpace and check atEnd before object, which reads the byte at the cursor straight
// away.
class Lexer {
public:
    explicit Lexer(const QByteArray &bytes) : s_(bytes) {}

    void skipSpace()
    {
        while (pos_ < s_.size()) {
            if (isWhite(s_[pos_])) {
                ++pos_;
            } else if (s_[pos_] == '%') {
                // A comment runs to the end of its line; the line break itself is then skipped as
                // white space.
                while (pos_ < s_.size() && s_[pos_] != '\n' && s_[pos_] != '\r')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    bool atEnd() const { return pos_ >= s_.size(); }
    qsizetype pos() const { return pos_; }
    void setPos(qsizetype p) { pos_ = p; }
    char peek() const { return s_[pos_]; }

    // One object, or a bare word (an operator) in `word`.
    std::optional<ContentOperand> object(QByteArray &word)
    {
        // An empty word on return tells the caller that an operand was read, so an earlier word
        // must not linger.
        word.clear();
        ContentOperand o;
        o.begin = pos_;
        const char c = s_[pos_];
        if (c == '/') {
            ++pos_;
            const qsizetype start = pos_;
            while (pos_ < s_.size() && !isWhite(s_[pos_]) && !isDelimiter(s_[pos_]))
                ++pos_;
            o.kind = ContentOperand::Kind::name;
            o.text = s_.mid(start, pos_ - start);
        } else if (c == '(') {
            if (!literalString(o.text))
                return std::nullopt;
            // The double bracket has to be tested before the single one, or a dictionary would be
            // read as a hex string. Its contents aren't kept, only the range it covers.
            o.kind = ContentOperand::Kind::string;
        } else if (c == '<' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '<') {
            if (!skipDictionary())
                return std::nullopt;
        } else if (c == '<') {
            if (!hexString(o.text))
                return std::nullopt;
            o.kind = ContentOperand::Kind::string;
        } else if (c == '[') {
            ++pos_;
            o.kind = ContentOperand::Kind::array;
            for (;;) {
                skipSpace();
                if (atEnd())
                    return std::nullopt;
                if (s_[pos_] == ']') {
                    ++pos_;
                    break;
                }
                QByteArray inner;
                std::optional<ContentOperand> item = object(inner);
                if (!item)
                    return std::nullopt;
                // Bare words inside an array, such as true or null, become items carrying their
                // text; only a word outside an array ends an operation.
                if (!inner.isEmpty() && item->kind == ContentOperand::Kind::other)
                    item->text = inner;
                o.items.append(*item);
            }
        } else if (c == ')' || c == '>' || c == ']' || c == '{' || c == '}') {
            ++pos_; // stray delimiter: kept as an unknown operand
        } else {
            const qsizetype start = pos_;
            while (pos_ < s_.size() && !isWhite(s_[pos_]) && !isDelimiter(s_[pos_]))
                ++pos_;
            const QByteArray token = s_.mid(start, pos_ - start);
            bool ok = false;
            double value = token.toDouble(&ok);
            // A sign or point with no digit ("." or "-") is a number readers take as 0, not an
            // operator: an operation holding one keeps all its operands.
            if (!ok && !token.isEmpty() && token.size() <= 2
                && std::all_of(token.begin(), token.end(), [](char c) { return c == '.' || c == '-' || c == '+'; })) {
                ok = true;
                value = 0;
            }
            const char first = token.isEmpty() ? 0 : token[0];
            if (ok && (std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '+' || first == '.')) {
                o.kind = ContentOperand::Kind::number;
                o.number = value;
            } else {
                word = token;
            }
        }
        o.end = pos_;
        return o;
    }

private:
    // Starts on the opening parenthesis and leaves the cursor after the matching one. Balanced
    // inner parentheses belong to the text, so "(a(b)c)" gives a(b)c, while escaped ones don't
    // change the depth.
    bool literalString(QByteArray &out)
    {
        ++pos_;
        int depth = 1;
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '\\') {
                if (pos_ >= s_.size())
                    return false;
                const char e = s_[pos_++];
                switch (e) {
                case 'n': out.append('\n'); break;
                case 'r': out.append('\r'); break;
                case 't': out.append('\t'); break;
                case 'b': out.append('\b'); break;
                case 'f': out.append('\f'); break;
                case '\r':
                    // A backslash before a line break joins the two lines and adds nothing; a
                    // carriage return and line feed count as one break.
                    if (pos_ < s_.size() && s_[pos_] == '\n')
                        ++pos_;
                    break;
                case '\n': break;
                default:
                    if (e >= '0' && e <= '7') {
                        int value = e - '0';
                        // Up to three octal digits in all: \101 gives 65, the letter A. Values
                        // above 255 keep their low eight bits.
                        for (int k = 0; k < 2 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7'; ++k)
                            value = value * 8 + (s_[pos_++] - '0');
                        out.append(char(value & 0xFF));
                    } else {
                        out.append(e);
                    }
                }
            } else if (c == '(') {
                ++depth;
                out.append(c);
            } else if (c == ')') {
                if (--depth == 0)
                    return true;
                out.append(c);
            } else {
                out.append(c);
            }
        }
        return false;
    }

    bool hexString(QByteArray &out)
    {
        ++pos_;
        int high = -1;
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '>') {
                // A missing last digit counts as 0, so <486> gives the bytes 48 and 60 in hex.
                if (high >= 0)
                    out.append(char(high << 4));
                return true;
            }
            const int v = hexValue(c);
            if (v < 0)
                continue;
            if (high < 0) {
                high = v;
            } else {
                out.append(char((high << 4) | v));
                high = -1;
            }
        }
        return false;
    }

    bool skipDictionary()
    {
        // The caller has seen the opening brackets, so the first step raises the depth to 1;
        // nested dictionaries raise it further, and only the outermost close returns.
        int depth = 0;
        while (pos_ + 1 < s_.size()) {
            if (s_[pos_] == '<' && s_[pos_ + 1] == '<') {
                ++depth;
                pos_ += 2;
            } else if (s_[pos_] == '>' && s_[pos_ + 1] == '>') {
                pos_ += 2;
                if (--depth == 0)
                    return true;
            } else if (s_[pos_] == '(') {
                // Strings are read through and thrown away, so brackets inside them don't count as
                // the start or end of a dictionary.
                QByteArray ignored;
                if (!literalString(ignored))
                    return false;
            } else {
                ++pos_;
            }
        }
        return false;
    }

    const QByteArray &s_;
    qsizetype pos_ = 0;
};

// After "ID": the picture data runs to an "EI" standing between white space (or the end).
std::optional<qsizetype> inlineImageEnd(const QByteArray &s, qsizetype from)
{
    for (qsizetype i = from; i + 1 < s.size(); ++i) {
        // Picture data is binary and may hold these two letters by chance, hence the white space
        // asked for on both sides. The result is the offset just after the I.
        if (s[i] == 'E' && s[i + 1] == 'I' && i > from && isWhite(s[i - 1])
            && (i + 2 >= s.size() || isWhite(s[i + 2])))
            return i + 2;
    }
    return std::nullopt;
}

} // namespace

std::optional<QList<ContentOperation>> contentOperations(const QByteArray &stream, int streamIndex)
{
    QList<ContentOperation> operations;
    Lexer lexer(stream);
    QList<ContentOperand> operands;
    qsizetype operationBegin = -1;
    for (;;) {
        lexer.skipSpace();
        if (lexer.atEnd())
            break;
        const qsizetype start = lexer.pos();
        QByteArray word;
        std::optional<ContentOperand> object = lexer.object(word);
        if (!object)
            return std::nullopt;
        // The range starts at the first operand, or at the operator itself when it has none: "1 0
        // 0 rg" is covered whole.
        if (operationBegin < 0)
            operationBegin = start;
        if (word.isEmpty()) {
            operands.append(*object);
            continue;
        }
        ContentOperation operation;
        operation.op = word;
        operation.stream = streamIndex;
        operation.begin = operationBegin;
        if (word == "BI") {
            // Picture bytes would be misread as tokens, so the cursor jumps past EI. The operation
            // then covers everything from BI to EI and its operand list stays empty.
            const qsizetype id = stream.indexOf("ID", lexer.pos());
            if (id < 0)
                return std::nullopt;
            const std::optional<qsizetype> end = inlineImageEnd(stream, id + 2);
            if (!end)
                return std::nullopt;
            lexer.setPos(*end);
        } else {
            operation.operands = operands;
        }
        operation.end = lexer.pos();
        operations.append(operation);
        operands.clear();
        operationBegin = -1;
    }
    // Operands left at the end without an operator belong to no operation and are dropped.
    return operations;
}

QByteArray contentNumber(double value)
{
    // Infinity and NaN have no written form in a content stream, so they become 0.
    if (!std::isfinite(value))
        value = 0;
    double rounded = std::round(value * 10000.0) / 10000.0;
    // Replaces negative zero, which -0.00001 rounds to, so that no "-0" is written.
    if (rounded == 0)
        rounded = 0;
    QByteArray text = QByteArray::number(rounded, 'f', 4);
    // The decimal point stops this loop before the integer part: 100.0000 becomes "100." and then
    // "100", and 12.5000 becomes "12.5".
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

QByteArray contentFactor(double value)
{
    const double size = std::isfinite(value) ? std::abs(value) : 0;
    // From 1 upwards four decimals are precise enough. Values that aren't finite have size 0 here
    // and are written as 0 by contentNumber.
    if (size >= 1 || size == 0)
        return contentNumber(value);
    // Below 1e-12 a factor draws nothing anyone could see; it is written as 0.
    const int decimals = std::clamp(5 - int(std::floor(std::log10(size))), 4, 12);
    // The count of decimals keeps about six significant digits: for 0.00123 the logarithm rounds
    // down to -3, giving 8 decimals and "0.00123", where four decimals would leave 0.0012.
    QByteArray text = QByteArray::number(value, 'f', decimals);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    // A tiny negative factor rounds to nothing at 12 decimals and would otherwise keep its sign.
    return text == "-0" ? QByteArray("0") : text;
}

QByteArray contentHexString(const QByteArray &bytes)
{
    // Hex form needs no escaping whatever the bytes are: a parenthesis or backslash in them can't
    // end or alter the string.
    return '<' + bytes.toHex().toUpper() + '>';
}

} // namespace qmd
