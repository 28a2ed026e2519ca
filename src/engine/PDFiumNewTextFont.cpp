/*
 * Picks the font for text about to be written and puts right-to-left lines into drawing order. The
 * font choice tries a standard font by name first, then the family's TrueType file, which is
 * checked for glyphs before the engine loads it. When the file can't be used, the standard font
 * steps in only if it can encode the whole text. The ordering needs no engine: it works from glyph
 * positions in a Qt text layout.
 */
#include "engine/PDFiumNewTextFont.h"

#include "engine/PDFiumStampItem.h"
#include "engine/StandardFontFamily.h"

#include <QFile>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qmd::PDFiumTextEngine {

namespace {

constexpr int kFontTypeTrueType = 2;

// Whether the font file draws every visible character of the text with a glyph of its own
// rather than the empty box a missing glyph becomes.
bool fileHasGlyphs(const QByteArray &data, const QString &text)
{
    const QRawFont raw(data, 12);
    if (!raw.isValid())
        return false;
    for (const char32_t character : text.toUcs4()) {
        const QChar::Category category = QChar::category(character);
        // Spaces, controls and format characters such as a zero-width joiner need no visible
        // glyph, so a font without them still passes.
        if (QChar::isSpace(character) || category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        if (!raw.supportsCharacter(character))
            return false;
    }
    return true;
}

} // namespace

bool needsEmbeddedFont(const QString &text)
{
    return !isWinAnsiText(text);
}

std::optional<PDFiumNewTextFont> fontForNewText(const PDFiumLibrary::Functions &fn, EngineDocument document,
                                                const QStringList &lines, StandardFontFamily family, bool bold,
                                                bool italic)
{
    PDFiumNewTextFont result;
    result.standardName = postScriptName(standardFallback(family), bold, italic).toLatin1();
    result.font = makeFontOwner(fn, nullptr);
    const bool standardFontCanWrite = !needsEmbeddedFont(lines.join(QString()));
    if (isStandardPDFFont(family) && standardFontCanWrite)
        return result;

    // Shared exit for each file failure below. The owner in result is still empty at that point,
    // so handing it back means the standard font. For example, WinAnsi text in a family without a
    // file gets its fallback name, while Cyrillic text gets nothing.
    const auto standardOrNothing = [&]() -> std::optional<PDFiumNewTextFont> {
        if (standardFontCanWrite)
            return std::move(result);
        return std::nullopt;
    };
    const std::optional<QString> path = trueTypeFilePath(family, bold, italic);
    if (!path)
        return standardOrNothing();
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return standardOrNothing();
    const QByteArray data = file.readAll();
    // A file without some of the characters would embed them as empty boxes and the
    // operation would look successful.
    if (data.isEmpty() || !fileHasGlyphs(data, lines.join(QString())))
        return standardOrNothing();
    EngineFont font = fn.loadFont(document, reinterpret_cast<const std::uint8_t *>(data.constData()),
                                  static_cast<std::uint32_t>(data.size()), kFontTypeTrueType, 1);
    if (!font)
        return standardOrNothing();
    result.font = makeFontOwner(fn, font);
    return result;
}

QString drawnOrder(const QString &line)
{
    const auto rightToLeft = [](uint c) {
        const QChar::Direction d = QChar::direction(char32_t(c));
        return d == QChar::DirR || d == QChar::DirAL;
    };
    const QList<uint> codes = line.toUcs4();
    if (std::none_of(codes.begin(), codes.end(), rightToLeft))
        return line;
    // The line laid out as the text system shows it; each character cluster (a letter with its
    // marks stays whole) goes where its glyphs are drawn.
    QTextLayout layout(line);
    QTextOption option;
    option.setTextDirection(Qt::LayoutDirectionAuto);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine laid = layout.createLine();
    if (!laid.isValid())
        return line;
    laid.setNumColumns(int(line.size()));
    layout.endLayout();
    struct Cluster {
        double x;
        QString text;
    };
    QList<Cluster> clusters;
    for (int at = 0; at < line.size();) {
        // Advances by at least one unit, so the loop ends even if the layout offers no later
        // cursor position.
        const int next = std::max(layout.nextCursorPosition(at), at + 1);
        double x = std::numeric_limits<double>::infinity();
        bool turned = false;
        for (const QGlyphRun &run : laid.glyphRuns(at, next - at)) {
            for (const QPointF &p : run.positions())
                x = std::min(x, p.x());
            turned = turned || run.isRightToLeft();
        }
        QString text = line.mid(at, next - at);
        // Only a one-unit cluster is turned: in a right-to-left run "(" is shown as ")", and the
        // character handed on has to be the one shown.
        if (turned && text.size() == 1)
            text = QChar(text.front().mirroredChar());
        // A cluster without glyphs takes the x of the one before it, or 0 at the start, so the
        // sort keeps it beside its neighbour.
        clusters.append({std::isfinite(x) ? x : (clusters.isEmpty() ? 0.0 : clusters.back().x), text});
        at = next;
    }
    // Stable, so clusters at equal x keep their typed order. In "ab " followed by alef and bet,
    // bet is drawn left of alef, which gives "ab ", bet, alef.
    std::stable_sort(clusters.begin(), clusters.end(), [](const Cluster &a, const Cluster &b) { return a.x < b.x; });
    QString drawn;
    for (const Cluster &cluster : clusters)
        drawn += cluster.text;
    return drawn;
}

} // namespace qmd::PDFiumTextEngine
