/*
 * Turns plain text into positioned lines for a box of a given width. For each paragraph the text
 * is split into user-perceived characters with a face, given bidirectional levels, measured,
 * wrapped, and built line by line into runs in visual order. The order of these steps matters:
 * shaping needs face and level, wrapping needs widths, and runs can be reordered only once it is
 * known which line they are on. Characters of the standard encoding are measured from a width
 * table, others are shaped with HarfBuzz in a fallback face. Measuring and wrapping add to one
 * step counter in the result.
 */
#include "platform/pdf/PdfFreeTextLayout.h"

#include "platform/pdf/PdfFallbackFaces.h"
#include "platform/pdf/PdfInternal.h"

#include <QTextBoundaryFinder>

#include <hb.h>
#include <unicode/ubidi.h>

#include <algorithm>
#include <memory>
#include <set>

namespace qmd {

namespace {

// One user-perceived character of a paragraph.
struct Cluster {
    int start = 0, length = 0; // UTF-16 units in the paragraph
    int face = kStandardFace;
    int level = 0; // bidirectional embedding level; odd is right to left
    double width = 0;
    bool space = false; // a place to wrap
};

// Gives the byte that draws a character in the standard face. A tab becomes a space, so it is also
// measured as one. Characters from 128 up go through Windows-1252, and callers check with
// inStandardEncoding first.
char standardByte(char32_t u)
{
    if (u == '\t')
        return ' ';
    if (u < 128)
        return char(u);
    return char(fz_windows_1252_from_unicode(int(u)));
}

std::vector<Cluster> clustersOf(const QString &para)
{
    std::vector<Cluster> clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, para);
    int start = 0;
    while (start < para.size()) {
        int end = int(finder.toNextBoundary());
        // The finder returns -1 when it has no further boundary. Taking the rest of the paragraph
        // then guarantees that the loop moves forward.
        if (end <= start)
            end = int(para.size());
        Cluster c;
        c.start = start;
        c.length = end - start;
        const QString text = para.mid(start, c.length);
        const QList<uint> points = text.toUcs4();
        c.space = text == QLatin1String(" ") || text == QLatin1String("\t");
        // One character outside the encoding sends the whole cluster to a fallback face. An "e"
        // followed by a combining accent thus stays in one face and can be shaped together.
        if (!std::all_of(points.begin(), points.end(), [](uint u) { return inStandardEncoding(u); })) {
            // A character no face has is drawn as the first face's missing-glyph box.
            c.face = std::max(0, fallbackFaceFor(text));
            if (fallbackFaces().empty())
                c.length = 0;
        }
        clusters.push_back(c);
        start = end;
    }
    return clusters;
}

// Gives each cluster the level of its first unit. If ICU fails, the levels stay 0 and the
// paragraph is laid out left to right.
void setLevels(const QString &para, std::vector<Cluster> &clusters)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, void (*)(UBiDi *)> bidi(ubidi_open(), ubidi_close);
    if (!bidi)
        return;
    // The first strongly directional character decides the paragraph's direction, with left to
    // right when there is none. In a Hebrew paragraph the Hebrew gets level 1 and Latin words in
    // it level 2.
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar *>(para.utf16()), int32_t(para.size()), UBIDI_DEFAULT_LTR,
                  nullptr, &status);
    if (U_FAILURE(status))
        return;
    const UBiDiLevel *levels = ubidi_getLevels(bidi.get(), &status);
    if (U_FAILURE(status) || !levels)
        return;
    for (Cluster &c : clusters)
        c.level = c.length > 0 ? levels[c.start] : 0;
}

// Shapes the paragraph's units [from, to) with one face in one direction.
std::unique_ptr<hb_buffer_t, void (*)(hb_buffer_t *)> shape(const QString &para, int from, int to,
                                                             const FallbackFace &face, bool rightToLeft)
{
    std::unique_ptr<hb_buffer_t, void (*)(hb_buffer_t *)> buffer(hb_buffer_create(), hb_buffer_destroy);
    // The whole paragraph is passed with a range inside it. HarfBuzz then sees the neighbouring
    // characters, which Arabic joining depends on, and reports cluster values as offsets in the
    // paragraph, which measure and addGlyphs use as indexes.
    hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const uint16_t *>(para.utf16()), int(para.size()),
                        unsigned(from), to - from);
    hb_buffer_guess_segment_properties(buffer.get());
    // The guess fills in script and language; the direction comes from the bidirectional level and
    // replaces the guessed one.
    hb_buffer_set_direction(buffer.get(), rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(face.font, buffer.get(), nullptr, 0);
    return buffer;
}

// Calls f(first, last) for each stretch of clusters [first, last) sharing face and level.
template <typename F>
void forEachRun(const std::vector<Cluster> &clusters, size_t from, size_t to, F f)
{
    size_t first = from;
    for (size_t i = from + 1; i <= to; ++i) {
        // The test for the end comes first, so the element at `to` is not read. An empty range
        // makes no call.
        if (i == to || clusters[i].face != clusters[first].face || clusters[i].level != clusters[first].level) {
            f(first, i);
            first = i;
        }
    }
}

// Adds up the width of each cluster at the given size. It adds to what is there, so it must run
// once on fresh clusters. Widths come from shaping whole paragraph runs, while buildLine shapes
// again what ends up on a line.
void measure(const QString &para, std::vector<Cluster> &clusters, const float (&widths)[256], double size,
             long long &steps)
{
    // Unit → cluster, so shaped glyphs find the character they belong to.
    std::vector<int> owner(size_t(para.size()) + 1, 0);
    for (size_t i = 0; i < clusters.size(); ++i)
        for (int u = 0; u < clusters[i].length; ++u)
            owner[size_t(clusters[i].start + u)] = int(i);
    if (clusters.empty())
        return;
    forEachRun(clusters, 0, clusters.size(), [&](size_t first, size_t last) {
        if (clusters[first].face == kStandardFace) {
            for (size_t i = first; i < last; ++i) {
                for (uint u : para.mid(clusters[i].start, clusters[i].length).toUcs4())
                    clusters[i].width += widths[static_cast<unsigned char>(standardByte(u))] * size;
                ++steps;
            }
            return;
        }
        const FallbackFace &face = fallbackFaces()[size_t(clusters[first].face)];
        const int to = clusters[last - 1].start + clusters[last - 1].length;
        auto buffer = shape(para, clusters[first].start, to, face, clusters[first].level % 2);
        unsigned count = 0;
        const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer.get(), &count);
        const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
        for (unsigned g = 0; g < count; ++g) {
            // Advances are in font units: 600 at 1000 units per em and size 12 gives 7.2. When
            // several characters form one glyph, its whole width goes to the cluster where it
            // starts.
            clusters[size_t(owner[info[g].cluster])].width += double(pos[g].x_advance) * size / face.unitsPerEm;
            ++steps;
        }
    });
}

// Half open: `last` is one past the final cluster, and equal ends mean an empty line.
struct Range {
    size_t first = 0, last = 0;
};

// Greedy wrap of one paragraph: lines as ranges of clusters. Each cluster is visited a
// bounded number of times, however long a word is.
std::vector<Range> wrap(const std::vector<Cluster> &clusters, double width, long long &steps)
{
    std::vector<Range> lines;
    Range line;
    double lineWidth = 0;
    bool firstWord = true;
    size_t i = 0;
    // With width 10, words of 4, 4 and 3 and spaces of 1, the second word joins (4 + 1 + 4 = 9).
    // The third would make 13 and starts a new line. The space at the break belongs to neither
    // line.
    while (true) {
        // The next word: the clusters up to the next space or the paragraph's end.
        const size_t wordStart = i;
        double wordWidth = 0;
        while (i < clusters.size() && !clusters[i].space) {
            wordWidth += clusters[i].width;
            ++i;
            ++steps;
        }
        if (firstWord) {
            line = {wordStart, i};
            lineWidth = wordWidth;
            firstWord = false;
        } else {
            // Every word after the first follows a space, so the cluster before wordStart exists
            // and is that space. Repeated spaces give empty words between them and keep their
            // width.
            const double joined = lineWidth + clusters[wordStart - 1].width + wordWidth;
            if (joined <= width) {
                line.last = i;
                lineWidth = joined;
            } else {
                lines.push_back(line);
                line = {wordStart, i};
                lineWidth = wordWidth;
            }
        }
        // A word wider than the box is broken between characters.
        while (lineWidth > width && line.last - line.first > 1) {
            size_t cut = line.first + 1;
            double piece = clusters[line.first].width;
            while (cut < line.last && piece + clusters[cut].width <= width) {
                piece += clusters[cut].width;
                ++cut;
                ++steps;
            }
            lines.push_back({line.first, cut});
            line.first = cut;
            lineWidth -= piece;
        }
        if (i >= clusters.size())
            break;
        ++i; // the space
    }
    // The open line is added even when it is empty, so a blank paragraph still takes up one line.
    lines.push_back(line);
    return lines;
}

// Shapes one run of a line and records its glyphs in the order HarfBuzz gives, with the text each
// stands for. Advances and offsets stay in font units; only run.width is scaled to the text size.
void addGlyphs(const QString &para, const Cluster &firstCluster, int to, const FallbackFace &face,
               FreeTextRun &run, double size)
{
    const bool rightToLeft = firstCluster.level % 2;
    auto buffer = shape(para, firstCluster.start, to, face, rightToLeft);
    unsigned count = 0;
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
    // In a right-to-left run the cluster values fall from glyph to glyph, so the next glyph does
    // not tell where a cluster's text ends. The sorted starts do: with starts 0, 2, 3 and `to` 5,
    // cluster 0 covers units 0 to 2 and cluster 3 covers 3 to 5.
    std::set<unsigned> starts;
    for (unsigned g = 0; g < count; ++g)
        starts.insert(info[g].cluster);
    int total = 0;
    for (unsigned g = 0; g < count;) {
        // The glyphs of one cluster stand for its characters: one each when the counts
        // agree, else all on the first.
        unsigned end = g;
        while (end < count && info[end].cluster == info[g].cluster)
            ++end;
        const auto next = starts.upper_bound(info[g].cluster);
        const int textEnd = next == starts.end() ? to : int(*next);
        const QList<uint> points = para.mid(int(info[g].cluster), textEnd - int(info[g].cluster)).toUcs4();
        const bool oneEach = qsizetype(end - g) == points.size();
        for (unsigned k = g; k < end; ++k) {
            FreeTextGlyph glyph;
            glyph.glyph = info[k].codepoint;
            glyph.advance = pos[k].x_advance;
            glyph.xOffset = pos[k].x_offset;
            glyph.yOffset = pos[k].y_offset;
            if (oneEach) {
                // Right-to-left glyphs come in visual order, so the characters are matched from
                // the end: of two glyphs, the first gets the second character.
                const qsizetype index = rightToLeft ? qsizetype(end - 1 - k) : qsizetype(k - g);
                const char32_t u = points[index];
                glyph.text = QString::fromUcs4(&u, 1);
            } else if (k == g) {
                // A ligature of a right-to-left run stands for its characters in the run's
                // visual order, as readers that restore reading order reverse the whole run.
                QList<uint> ordered = points;
                if (rightToLeft)
                    std::reverse(ordered.begin(), ordered.end());
                glyph.text = QString::fromUcs4(reinterpret_cast<const char32_t *>(ordered.constData()), ordered.size());
            }
            total += glyph.advance;
            run.glyphs.push_back(std::move(glyph));
        }
        g = end;
    }
    run.width = double(total) * size / face.unitsPerEm;
}

// Makes the runs of one line in logical order, reorders them for display and places them side by
// side from x = 0. An empty range gives a line of width 0 without runs.
FreeTextLine buildLine(const QString &para, const std::vector<Cluster> &clusters, Range range,
                       const float (&widths)[256], double size)
{
    std::vector<FreeTextRun> runs;
    std::vector<int> levels;
    if (range.last > range.first) {
        forEachRun(clusters, range.first, range.last, [&](size_t first, size_t last) {
            FreeTextRun run;
            run.face = clusters[first].face;
            const bool rightToLeft = clusters[first].level % 2;
            if (run.face == kStandardFace) {
                for (size_t i = first; i < last; ++i) {
                    for (uint u : para.mid(clusters[i].start, clusters[i].length).toUcs4()) {
                        // The standard face does not go through HarfBuzz, so brackets are mirrored
                        // here: "(" in a right-to-left run is drawn as ")". If the mirrored form
                        // is not in the encoding, the character itself is kept.
                        const char32_t shown = rightToLeft ? QChar::mirroredChar(u) : u;
                        const char b = standardByte(inStandardEncoding(shown) ? shown : u);
                        run.bytes.append(b);
                        run.width += widths[static_cast<unsigned char>(b)] * size;
                    }
                }
                // The bytes are drawn left to right, so a right-to-left run is stored back to
                // front.
                if (rightToLeft)
                    std::reverse(run.bytes.begin(), run.bytes.end());
            } else {
                const int to = clusters[last - 1].start + clusters[last - 1].length;
                if (to > clusters[first].start)
                    addGlyphs(para, clusters[first], to, fallbackFaces()[size_t(run.face)], run, size);
            }
            runs.push_back(std::move(run));
            levels.push_back(clusters[first].level);
        });
    }
    // Visual order: from the highest level down to the lowest odd one, reverse every stretch
    // of runs at that level or above.
    if (!levels.empty()) {
        const int highest = *std::max_element(levels.begin(), levels.end());
        // Starting above the highest level means that a line without odd levels skips the loop and
        // keeps its order.
        int lowestOdd = highest + 1;
        for (int l : levels)
            if (l % 2)
                lowestOdd = std::min(lowestOdd, l);
        // Runs A, B, C at levels 1, 2, 1: the pass for level 2 turns B alone, the pass for level 1
        // turns all three, giving C, B, A.
        for (int level = highest; level >= lowestOdd; --level) {
            for (size_t i = 0; i < runs.size();) {
                if (levels[i] < level) {
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < runs.size() && levels[j] >= level)
                    ++j;
                std::reverse(runs.begin() + std::ptrdiff_t(i), runs.begin() + std::ptrdiff_t(j));
                // The levels move along with their runs, as the next lower pass looks them up by
                // position.
                std::reverse(levels.begin() + std::ptrdiff_t(i), levels.begin() + std::ptrdiff_t(j));
                i = j;
            }
        }
    }
    FreeTextLine line;
    for (FreeTextRun &run : runs) {
        run.x = line.width;
        line.width += run.width;
    }
    line.runs = std::move(runs);
    return line;
}

} // namespace

FreeTextLayout layoutFreeText(const QString &contents, const float (&standardWidths)[256], double size, double width)
{
    FreeTextLayout layout;
    // Taken by value so that the "\r" of a "\r\n" line end can be cut off. Empty text still splits
    // into one paragraph and so gives one empty line.
    for (QString para : contents.split(QLatin1Char('\n'))) {
        if (para.endsWith(QLatin1Char('\r')))
            para.chop(1);
        std::vector<Cluster> clusters = clustersOf(para);
        setLevels(para, clusters);
        measure(para, clusters, standardWidths, size, layout.steps);
        for (Range range : wrap(clusters, width, layout.steps))
            layout.lines.push_back(buildLine(para, clusters, range, standardWidths, size));
    }
    return layout;
}

// Lists the characters that neither the standard encoding nor a fallback face can draw, each once
// and in order of first appearance. It goes by code point, so a surrogate pair is read as one
// character.
QString charactersWithoutFace(const QString &text)
{
    QString missing;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        const char32_t u = character.toUcs4().value(0);
        if (!inStandardEncoding(u) && fallbackFaceFor(character) < 0 && !missing.contains(character))
            missing += character;
        i += length - 1;
    }
    return missing;
}

} // namespace qmd
