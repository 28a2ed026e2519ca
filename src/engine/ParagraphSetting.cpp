#include "engine/ParagraphSetting.h"

#include "engine/Hyphenation.h"

#include <cmath>
#include <limits>

namespace qmd {

namespace {

// Widths come from font metrics in floating point: a line that fills its room exactly fits.
constexpr double kTolerance = 1e-6;

bool isOwnHyphen(QChar c)
{
    return c == QLatin1Char('-') || c == QChar(0x2010);
}

// A word, or what is left of one after a break, with where it may still be broken.
struct Piece {
    QString text;
    QList<qsizetype> breaks; // ascending, 0 < break < text.size()
    bool ownHyphens = false; // breaks follow the word's own hyphens: none is added
    std::optional<double> width;
};

Piece pieceOf(const QString &word)
{
    // A compound keeps its own hyphens and breaks only after them; other words where the
    // patterns allow.
    Piece piece{word, {}, false, std::nullopt};
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (!isOwnHyphen(word.at(i)))
            continue;
        piece.ownHyphens = true;
        if (i > 0 && i + 1 < word.size() && word.at(i - 1).isLetterOrNumber() && word.at(i + 1).isLetterOrNumber())
            piece.breaks.append(i + 1);
    }
    if (!piece.ownHyphens)
        piece.breaks = Hyphenation::breakPoints(word);
    return piece;
}

QString headAt(const Piece &piece, qsizetype at)
{
    return piece.ownHyphens ? piece.text.left(at) : piece.text.left(at) + QLatin1Char('-');
}

Piece tailAt(const Piece &piece, qsizetype at)
{
    Piece tail{piece.text.mid(at), {}, piece.ownHyphens, std::nullopt};
    for (const qsizetype b : piece.breaks) {
        if (b > at)
            tail.breaks.append(b - at);
    }
    return tail;
}

class Setter {
public:
    Setter(const QStringList &words, const std::function<double(const QString &)> &widthOf,
           const ParagraphMeasure &measure)
        : m_widthOf(widthOf)
        , m_measure(measure)
    {
        for (const QString &word : words) {
            if (!word.isEmpty())
                m_pieces.append(pieceOf(word));
        }
    }

    std::optional<QList<SetLine>> run()
    {
        while (m_next < m_pieces.size()) {
            if (!setLine())
                return std::nullopt;
        }
        return m_lines;
    }

private:
    double widthOf(qsizetype i)
    {
        Piece &piece = m_pieces[i];
        if (!piece.width)
            piece.width = m_widthOf(piece.text);
        return *piece.width;
    }

    // The justified gap of a line of `count` words whose text is `text` wide; a line of one
    // word, which can't be spread, counts its whole slack as its gap.
    double gapOf(int count, double text, double room) const
    {
        return count > 1 ? (room - text) / (count - 1) : room - text;
    }

    // The latest break of the piece whose head fits in `free`; the break index, or nothing.
    std::optional<qsizetype> latestBreakWithin(qsizetype i, double free)
    {
        const Piece &piece = m_pieces.at(i);
        for (auto b = piece.breaks.crbegin(); b != piece.breaks.crend(); ++b) {
            if (m_widthOf(headAt(piece, *b)) <= free + kTolerance)
                return *b;
        }
        return std::nullopt;
    }

    // Ends the line with the first `count` pending pieces and, when `brokenAt` is given, the
    // head of the next one, whose tail then starts the next line.
    void endLine(int count, std::optional<qsizetype> brokenAt)
    {
        SetLine line;
        for (int k = 0; k < count; ++k)
            line.words.append(m_pieces.at(m_next + k).text);
        m_next += count;
        if (brokenAt) {
            line.words.append(headAt(m_pieces.at(m_next), *brokenAt));
            line.brokenAtEnd = true;
            m_pieces[m_next] = tailAt(m_pieces.at(m_next), *brokenAt);
        }
        m_lines.append(line);
    }

    bool setLine()
    {
        const double room = m_lines.isEmpty() ? m_measure.firstWidth : m_measure.width;
        // As many whole words as fit: at the narrowest justified gap, but the last line, and
        // every line of ragged text, at the natural one.
        int count = 0;
        double text = 0;
        double textBefore = 0; // of the first count - 1 words
        bool last = false;
        for (qsizetype i = m_next; i < m_pieces.size(); ++i) {
            const bool wouldBeLast = i + 1 == m_pieces.size();
            const double gap = m_measure.justified && !wouldBeLast ? m_measure.minGap : m_measure.space;
            const double w = widthOf(i);
            if (text + w + count * gap > room + kTolerance)
                break;
            textBefore = text;
            text += w;
            ++count;
            last = wouldBeLast;
        }

        if (count == 0) {
            // A word wider than the line: as much of it as fits, else it can't be set.
            const std::optional<qsizetype> at = latestBreakWithin(m_next, room);
            if (!at)
                return false;
            endLine(0, at);
            return true;
        }
        if (last || !m_measure.justified) {
            endLine(count, std::nullopt);
            return true;
        }

        // Of ending after the last word that fits and the one before it, the one whose
        // gaps come nearest the natural gap without being too loose.
        const auto loose = [&](double gap) { return gap > m_measure.maxGap + kTolerance; };
        const double gap = gapOf(count, text, room);
        int best = loose(gap) ? 0 : count;
        if (count > 1) {
            const double looser = gapOf(count - 1, textBefore, room);
            if (!loose(looser) && (best == 0 || std::abs(looser - m_measure.space) < std::abs(gap - m_measure.space)))
                best = count - 1;
        }
        if (best > 0) {
            endLine(best, std::nullopt);
            return true;
        }

        // Too loose either way: the next word's head fills the line where it can be broken.
        const std::optional<qsizetype> at = latestBreakWithin(m_next + count, room - text - count * m_measure.minGap);
        endLine(count, at);
        return true;
    }

    const std::function<double(const QString &)> &m_widthOf;
    const ParagraphMeasure m_measure;
    QList<Piece> m_pieces;
    qsizetype m_next = 0;
    QList<SetLine> m_lines;
};

} // namespace

std::optional<QList<SetLine>> setParagraph(const QStringList &words,
                                           const std::function<double(const QString &)> &widthOf,
                                           const ParagraphMeasure &measure)
{
    return Setter(words, widthOf, measure).run();
}

} // namespace qmd
