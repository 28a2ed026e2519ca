/*
 * Deals the corpus files into shards, screens out those that can't be judged, and sets the first
 * page of a saved result against the original through outside tools. judgeFirstPage runs the tools
 * and stores pictures, words, glyphs and fonts of both files in a JudgedPages. Its const methods
 * only compare what is stored and hand back faults as text, an empty list meaning that no change
 * was found. Callers look at `fault` first, because a failed reader leaves the rest unfilled.
 */
#include "support/RealWorldJudge.h"

#include "platform/pdf/PdfDocument.h"
#include "support/FixturePdfs.h"
#include "support/SharedFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace qmd::test {
namespace {

// mutool's picture of the page at 72 dpi, for pages pdftoppm doesn't draw the same twice.
QImage mutoolPicture(const QString &path, int pageIndex, const QString &png)
{
    // mutool counts pages from 1, hence the + 1. The checks below record a failure without
    // stopping, so the caller can still receive a null picture.
    const ToolResult drawn = runTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"),
                                                                QStringLiteral("-r"), QStringLiteral("72"),
                                                                QStringLiteral("-o"), png, path,
                                                                QString::number(pageIndex + 1)});
    EXPECT_TRUE(drawn.available) << "mutool is needed";
    EXPECT_EQ(drawn.exitCode, 0) << drawn.output.toStdString();
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

} // namespace

QStringList realWorldShard(int shard)
{
    const QStringList all = realWorldFixtures();
    QStringList mine;
    // Shard 2 takes entries 2, 26, 50 and so on. With `shard` from 0 to 23 each file lands in
    // exactly one shard, and a shard past the end of a short list is empty.
    for (int i = shard; i < all.size(); i += kRealWorldShards)
        mine.append(all.at(i));
    return mine;
}

QString whyNotJudged(const QString &path, QByteArray &original)
{
    if (QFileInfo(path).fileName() == QLatin1String("bomb_giant.pdf"))
        return QStringLiteral("its content inflates without end; pdftoppm runs past its time");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("does not read");
    // Filled before the document is opened, so the caller has the bytes even when the answer is
    // "does not open"; the two earlier returns leave `original` untouched.
    original = file.readAll();
    const PdfOpenResult opened = PdfDocument::fromData(original);
    if (!opened || opened.document->isLocked())
        return QStringLiteral("does not open");
    return {};
}

bool comparableAt72Dpi(const Rect &crop)
{
    constexpr double kLargestSide = 14400; // points: 200 inches
    // At 72 dpi one point is one pixel, so this also limits the picture to 14400 pixels a side,
    // the limit itself included.
    return crop.width() <= kLargestSide && crop.height() <= kLargestSide;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure too. A file already at the path is replaced.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int glyphsOverOthers(const QList<OutsideGlyph> &glyphs)
{
    // Left to right, so each box meets only those that start before it ends.
    QList<OutsideGlyph> sorted = glyphs;
    std::sort(sorted.begin(), sorted.end(),
              [](const OutsideGlyph &a, const OutsideGlyph &b) { return a.box.left() < b.box.left(); });
    int pairs = 0;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const QRectF &left = sorted[i].box;
        for (qsizetype j = i + 1; j < sorted.size() && sorted[j].box.left() < left.right(); ++j) {
            const QRectF &right = sorted[j].box;
            // Fonts' ascent and descent, which the boxes show, may reach far past their ink:
            // glyphs of neighbouring lines, or neighbouring letters set tightly on one line,
            // share box but no ink.
            const double height = std::min({left.height(), right.height(), sorted[i].size, sorted[j].size});
            // The smallest of both box heights and both font sizes sets the scale: at 10 points,
            // baselines less than 3.5 apart count as one line.
            const bool oneBaseline = std::abs(sorted[i].baseline - sorted[j].baseline) < 0.35 * height;
            // Neighbours overlap only in their facing halves. Boxes spanning 0-10 and 6-16 pass,
            // since 6 > 5 and 10 < 11; 0-10 and 3-13 do not, and their shared 7 of 10 is then
            // counted as a pair.
            const bool neighbours = right.left() > left.center().x() && left.right() < right.center().x();
            const QRectF shared = left.intersected(right);
            const double smaller = std::min(left.width() * left.height(), right.width() * right.height());
            if (oneBaseline && !neighbours && !shared.isEmpty() && shared.width() * shared.height() > smaller / 3)
                ++pairs;
        }
    }
    return pairs;
}

JudgedPages judgeFirstPage(const QString &before, const QString &after, const QString &folder, const QString &name)
{
    JudgedPages judged;
    judged.before = readOutside(before, 0);
    // The original is read a second time only to learn whether pdftoppm draws it alike twice;
    // without that, its own wavering would look like a change made by the edit.
    const OutsidePage again = readOutside(before, 0);
    if (!judged.before.read || !again.read) {
        judged.fault = QStringLiteral("an outside reader failed on the original");
        return judged;
    }
    judged.after = readOutside(after, 0);
    if (!judged.after.read) {
        judged.fault = QStringLiteral("an outside reader failed on the result");
        return judged;
    }
    judged.pdftoppmSteady = pixelsChangedOutside(judged.before.picture, again.picture, {}) == 0;
    if (!judged.pdftoppmSteady) {
        // Both pictures are replaced together, so a mutool picture is never compared with one from
        // pdftoppm. The file names come from `name`, which must differ between pages judged at the
        // same time in one folder.
        const QString stem = folder + QLatin1Char('/') + name;
        judged.before.picture = mutoolPicture(before, 0, stem + QStringLiteral("-before.png"));
        judged.after.picture = mutoolPicture(after, 0, stem + QStringLiteral("-after.png"));
    }
    judged.before.glyphs = outsideGlyphs(before, 0);
    judged.after.glyphs = outsideGlyphs(after, 0);
    judged.fontsBefore = outsideFonts(before);
    judged.fontsAfter = outsideFonts(after);
    return judged;
}

bool JudgedPages::wordsPrintedOverOthers() const
{
    // Only an increase counts, so overlaps the original already had are not held against the edit.
    return glyphsOverOthers(after.glyphs) > glyphsOverOthers(before.glyphs);
}

QStringList JudgedPages::changesOutside(const QList<QRectF> &areas, FontChanges fonts, Growth growth) const
{
    QStringList faults;
    // With Growth::ontoBlankPaper two checks loosen together: entries marked "+" are dropped here,
    // and the pictures are compared by inkChangedOutside below.
    QStringList words = wordsChangedOutside(before, after, areas);
    if (growth == Growth::ontoBlankPaper)
        words.removeIf([](const QString &change) { return change.startsWith(QLatin1Char('+')); });
    // The count covers all the words, the text shows at most six. The words are put in last, so a
    // "%1" among them isn't taken for a placeholder.
    if (!words.isEmpty())
        faults << QStringLiteral("%1 words changed outside: %2").arg(words.size()).arg(words.mid(0, 6).join(' '));
    const qsizetype pixels = growth == Growth::ontoBlankPaper ? inkChangedOutside(before.picture, after.picture, areas)
                                                              : pixelsChangedOutside(before.picture, after.picture, areas);
    if (pixels > 0)
        faults << QStringLiteral("%1 pixels changed outside (%2)")
                      .arg(pixels)
                      .arg(pdftoppmSteady ? QStringLiteral("pdftoppm") : QStringLiteral("mutool"));
    if (fonts == FontChanges::allowed)
        return faults;
    return faults + fontChanges();
}

QStringList JudgedPages::changesOutside(const LineVerdict &verdict) const
{
    // There is no FontChanges switch on this path: fonts are judged here every time.
    return faultsOnPage(before, after, verdict) + fontChanges();
}

QStringList JudgedPages::fontChanges() const
{
    QStringList faults;
    if (const QStringList lost = fontsLost(fontsBefore, fontsAfter); !lost.isEmpty())
        faults << QStringLiteral("fonts lost: ") + lost.join(QStringLiteral(", "));
    if (const QStringList added = unembeddedFontsAdded(fontsBefore, fontsAfter); !added.isEmpty())
        faults << QStringLiteral("words left their font: ") + added.join(QStringLiteral(", "));
    return faults;
}

} // namespace qmd::test
