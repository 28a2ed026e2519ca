#pragma once
// Building blocks for fixtures written byte by byte, so a reader sees every object.

#include <QByteArray>
#include <QList>
#include <QString>

namespace qmd::test {

// Numbered objects (1, 2, …) written in order with a cross-reference table and a trailer;
// object 1 is the catalog.
QByteArray pdfFromObjects(const QList<QByteArray> &objects);

// A copy of a TrueType file whose naming table gives the family, face and PostScript name:
// the new table goes at the end of the file and its directory record points there.
QByteArray renamedTrueTypeFont(const QByteArray &ttf, const QString &family, const QString &style,
                               const QString &postScriptName);

} // namespace qmd::test
