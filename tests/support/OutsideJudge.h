#pragma once
// Outside programs as judges of an edited page: what poppler's pdftotext reads (words with
// their boxes, or the layout text of a page or a region), what pdftoppm paints at 72 dpi, which
// fonts pdffonts lists. A reader that is missing or fails fails the calling test.
//
// The file-based functions work in points from the top-left corner of the page as shown (the
// crop box), which at 72 dpi is also the pixel grid of the picture; the byte-based ones in
// page space (y up) of a page whose crop box starts at the origin.

#include "platform/geometry/Geometry.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace qmd::test {

struct OutsideWord {
    QString text;
    QRectF box;
    int block = -1; // pdftotext's block (its paragraph as it lays the page out), from 0
};

// A glyph as mutool sets it: the box of its font's ascent, descent and advance, the baseline it
// stands on (shown page space, y down) and the size its font is set at.
struct OutsideGlyph {
    QRectF box;
    double baseline = 0;
    double size = 0;
};

struct OutsidePage {
    bool read = false; // both readers gave the page
    QList<OutsideWord> words; // in pdftotext's reading order
    QImage picture;           // 72 dpi, RGB
    QList<OutsideGlyph> glyphs; // only where outsideGlyphs read them: what tells a word's size
};

// Page `pageIndex` (from 0) of the file as shown: its crop box, the space shownRect maps to;
// `password` opens a protected file.
OutsidePage readOutside(const QString &path, int pageIndex, const QString &password = {});

// The page without the words whose middle lies in one of `areas`.
OutsidePage withoutWordsIn(OutsidePage page, const QList<QRectF> &areas);

// The glyphs of a page as mutool sets them (`mutool draw -F stext`), each boxed by its quad.
QList<OutsideGlyph> outsideGlyphs(const QString &path, int pageIndex, const QString &password = {});

// A rectangle of PDF page space (y up) on the shown page of an upright page whose crop box
// is `crop`.
QRectF shownRect(const Rect &pageRect, const Rect &crop);

// Words outside every area (grown by `grow` points) that differ between the two readings:
// "-word@x,y" for a word of `before` that `after` lacks at its place (within 0.1 point),
// "+word@x,y" for one of `after` that `before` lacks. Empty when they agree.
QStringList wordsChangedOutside(const OutsidePage &before, const OutsidePage &after, const QList<QRectF> &areas,
                                double grow = 2);

// The words whose centre lies in one of the areas, in reading order, joined by single spaces.
QString wordsInside(const OutsidePage &page, const QList<QRectF> &areas);

// Pixels that differ at all outside every area grown by `grow` points; every pixel when the
// pictures differ in size or either is missing.
qsizetype pixelsChangedOutside(const QImage &before, const QImage &after, const QList<QRectF> &areas,
                               double grow = 2);

// The same, counting only pixels where `before` shows anything but white paper: new ink on
// blank paper is not counted, ink changed or covered is.
qsizetype inkChangedOutside(const QImage &before, const QImage &after, const QList<QRectF> &areas, double grow = 2);

// pdffonts' rows of the whole file as "name type emb" (subset tag kept).
QStringList outsideFonts(const QString &path, const QString &password = {});

// Rows of `before` that `after` lacks (a font lost, re-typed or no longer embedded).
QStringList fontsLost(const QStringList &before, const QStringList &after);
// Rows of `after` that `before` lacks, not embedded and of a name (subset tag aside) that
// `before` does not list: words moved out of their own font.
QStringList unembeddedFontsAdded(const QStringList &before, const QStringList &after);

// --- PDF bytes, page space ---

// The page rendered by pdftoppm at 72 dpi, so one pixel is one point.
QImage outsideRender(const QByteArray &pdf, int pageIndex);

// pdftotext -layout of the page, or of the part of it inside `area` (page space, y up;
// the page's media box height `pageHeight` turns it into the tool's top-down crop).
QString outsideLayoutText(const QByteArray &pdf, int pageIndex);
QString outsideTextIn(const QByteArray &pdf, int pageIndex, const Rect &area, double pageHeight);

// The pixels that differ between two renders outside every rectangle of `keep` (page space,
// y up, in points): a pixel whose centre lies in one is not compared; every pixel when the
// sizes differ.
int changedPixelsOutside(const QImage &before, const QImage &after, const QList<Rect> &keep);

// The fonts pdffonts lists, each "name emb" once, sorted.
QStringList outsideFonts(const QByteArray &pdf);

// The words of a text as a list, runs of white space and line ends between them dropped.
QStringList wordsOf(const QString &text);
// The longest word of plain letters (four or more) in the text; the first of equal length.
QString longestWord(const QString &text);

} // namespace qmd::test
