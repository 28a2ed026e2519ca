#include "engine/Hyphenation.h"

#include <QFile>

#include <hyphen.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace qmd::Hyphenation {

namespace {

// Never fewer letters than these on either side of a break, whatever the patterns allow.
constexpr int kLettersBefore = 2;
constexpr int kLettersAfter = 3;
constexpr int kShortestWord = 5;

// Read once and kept for the life of the process: the patterns are immutable after loading,
// so any thread may hyphenate with them at once.
HyphenDict *patterns()
{
    static HyphenDict *dict = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        const QByteArray path = QByteArrayLiteral(QMD_HYPHENATION_PATTERNS);
        // libhyphen complains on stderr about a missing file; a missing file is only "no breaks".
        if (QFile::exists(QString::fromLocal8Bit(path)))
            dict = hnj_hyphen_load(path.constData());
    });
    return dict;
}

bool isHyphen(char32_t c)
{
    return c == U'-' || c == U'\u00AD' || c == U'\u2010' || c == U'\u2011';
}

bool isApostrophe(char32_t c)
{
    return c == U'\'' || c == U'\u2019';
}

struct CodePoint {
    char32_t value;
    qsizetype offset; // in the QString
};

std::vector<CodePoint> codePoints(const QString &text)
{
    std::vector<CodePoint> out;
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.push_back({QChar::surrogateToUcs4(c, text.at(i + 1)), i});
            ++i;
        } else {
            out.push_back({c.unicode(), i});
        }
    }
    return out;
}

// The hyphenation values libhyphen gives the lower-case word, one per code point (odd: a
// break may follow it); empty when the word can't be written in the patterns' encoding.
QByteArray hyphenValues(HyphenDict *dict, const std::vector<char32_t> &word)
{
    QByteArray encoded;
    if (dict->utf8) {
        encoded = QString::fromUcs4(word.data(), qsizetype(word.size())).toUtf8();
    } else {
        for (const char32_t c : word) {
            if (c > 0xFF)
                return {};
            encoded.append(char(c));
        }
    }
    QByteArray values(encoded.size() + 5, '\0');
    char **rep = nullptr;
    int *pos = nullptr;
    int *cut = nullptr;
    const int failed = hnj_hyphen_hyphenate2(dict, encoded.constData(), int(encoded.size()), values.data(), nullptr,
                                             &rep, &pos, &cut);
    if (rep) {
        // Breaks that change the spelling (none in English) are left out.
        for (qsizetype i = 0; i < encoded.size(); ++i) {
            if (rep[i] && i < values.size())
                values[i] = '0';
            std::free(rep[i]);
        }
        std::free(rep);
        std::free(pos);
        std::free(cut);
    }
    if (failed)
        return {};
    values.truncate(qsizetype(word.size())); // per code point once the library has normalised UTF-8
    return values;
}

} // namespace

bool available()
{
    return patterns() != nullptr;
}

QList<qsizetype> breakPoints(const QString &word)
{
    HyphenDict *dict = patterns();
    if (!dict)
        return {};
    const std::vector<CodePoint> points = codePoints(word);
    if (std::any_of(points.begin(), points.end(),
                    [](const CodePoint &p) { return QChar::isNumber(p.value) || isHyphen(p.value); }))
        return {};

    // The hyphenated word runs from the first letter to the last letter (with its accents).
    const auto isLetter = [](char32_t c) { return QChar::isLetter(c); };
    const auto first = std::find_if(points.begin(), points.end(), [&](const CodePoint &p) { return isLetter(p.value); });
    if (first == points.end())
        return {};
    auto end = points.end();
    while (end != first && !isLetter((end - 1)->value) && !QChar::isMark((end - 1)->value))
        --end;
    std::vector<char32_t> lower;
    int letters = 0;
    for (auto p = first; p != end; ++p) {
        if (isLetter(p->value))
            ++letters;
        else if (!QChar::isMark(p->value) && !isApostrophe(p->value))
            return {}; // "and/or", "e.g.": not one word the patterns know
        lower.push_back(isApostrophe(p->value) ? U'\'' : QChar::toLower(p->value));
    }
    if (letters < kShortestWord)
        return {};

    const QByteArray values = hyphenValues(dict, lower);
    if (values.size() != qsizetype(lower.size()))
        return {};
    const int before = std::max<int>(kLettersBefore, dict->lhmin);
    const int after = std::max<int>(kLettersAfter, dict->rhmin);
    QList<qsizetype> out;
    int lettersSoFar = 0;
    for (size_t k = 0; k + 1 < lower.size(); ++k) {
        if (isLetter(lower[k]))
            ++lettersSoFar;
        // Between two letters only: never before an accent or next to an apostrophe.
        const bool odd = (values.at(qsizetype(k)) - '0') % 2 == 1;
        if (odd && lettersSoFar >= before && letters - lettersSoFar >= after && isLetter(lower[k + 1])
            && !isApostrophe(lower[k]))
            out.append((first + qsizetype(k) + 1)->offset);
    }
    return out;
}

} // namespace qmd::Hyphenation
