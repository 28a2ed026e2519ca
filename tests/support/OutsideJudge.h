#pragma once
// Outside programs as judges of an edited page: what poppler's pdftotext reads in a region,
// what pdftoppm paints, which fonts pdffonts lists. A missing or failing tool fails the
// calling test.

#include "platform/geometry/Geometry.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace qmd::test {

// The page rendered by pdftoppm at 72 dpi, so one pixel is one point.
QImage outsideRender(const QByteArray &pdf, int pageIndex);

// pdftotext -layout of the page, or of the part of it inside `area` (page space, y up;
// the page's media box height `pageHeight` turns it into the tool's top-down crop).
QString outsideLayoutText(const QByteArray &pdf, int pageIndex);
QString outsideTextIn(const QByteArray &pdf, int pageIndex, const Rect &area, double pageHeight);

// The pixels that differ between two renders outside every rectangle of `keep` (page space,
// y up, in points); every pixel when the sizes differ.
int changedPixelsOutside(const QImage &before, const QImage &after, const QList<Rect> &keep);

// The fonts pdffonts lists, each "name emb" once, sorted.
QStringList outsideFonts(const QByteArray &pdf);

// The words of a text as a list, runs of white space and line ends between them dropped.
QStringList wordsOf(const QString &text);

} // namespace qmd::test
