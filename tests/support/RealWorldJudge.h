#pragma once
// The real-world corpus steps' common ground: the files dealt into shards, and the first page
// of a saved result judged against the original by outside readers.

#include "platform/geometry/Geometry.h"
#include "support/LineJudge.h"
#include "support/OutsideJudge.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace qmd::test {

constexpr int kRealWorldShards = 24;

// The corpus files of one shard, dealt round-robin so CTest runs the shards side by side.
QStringList realWorldShard(int shard);

// The file's bytes in `original`, or why it can't be edited and judged: the outside readers
// can't be asked about its pages, it doesn't read, or it doesn't open unlocked.
QString whyNotJudged(const QString &path, QByteArray &original);

// Whether a page of this crop box, drawn at 72 dpi in full, is a picture the readers can make.
bool comparableAt72Dpi(const Rect &crop);

bool writeBytes(const QString &path, const QByteArray &bytes);

// Pairs of glyphs of one baseline whose boxes share more than a third of the smaller one,
// neighbouring letters set tightly left out: glyphs printed over glyphs.
int glyphsOverOthers(const QList<OutsideGlyph> &glyphs);

enum class FontChanges { judged, allowed };
// Whether the edit may add words on blank paper outside the areas (a paragraph set again one
// line longer, where nothing was).
enum class Growth { none, ontoBlankPaper };

// The first page of `before` and `after` as the outside readers give it, mutool's glyphs
// included (boxed by their fonts' ascent and descent). Where pdftoppm draws
// the original differently twice, both pictures are mutool's.
struct JudgedPages {
    QString fault; // a reader failed; nothing else is set then
    OutsidePage before;
    OutsidePage after;
    bool pdftoppmSteady = true;
    QStringList fontsBefore;
    QStringList fontsAfter;

    // Whether more glyphs lie over others than before: words printed over words, or letters
    // pushed into each other.
    bool wordsPrintedOverOthers() const;

    // What changed outside the areas (shown page space): words moved or changed, pixels, fonts
    // lost or traded for ones not embedded (unless `fonts` allows it).
    QStringList changesOutside(const QList<QRectF> &areas, FontChanges fonts = FontChanges::judged,
                               Growth growth = Growth::none) const;
    // An edit judged line by line: the verdict's faults, words and pixels changed outside its
    // areas (faultsOnPage, with mutool's pictures where pdftoppm is unsteady), fonts lost or
    // traded for ones not embedded.
    QStringList changesOutside(const LineVerdict &verdict) const;
    QStringList fontChanges() const;
};
JudgedPages judgeFirstPage(const QString &before, const QString &after, const QString &folder, const QString &name);

} // namespace qmd::test
