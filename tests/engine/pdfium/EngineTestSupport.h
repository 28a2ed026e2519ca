#pragma once
// Shared by the engine bridge tests. The suite runs twice (QMD_ENGINE_ABSENT_PASS): once
// against the real engine library and once with the engine missing, where every engine
// operation must return its empty result. A test environment sets the engine's path before
// the first access and installs this suite's own stand-in TrueType fonts: unlike the other
// engine tests, these need Verdana and Times New Roman to be missing.

#include "engine/PDFiumDocument.h"
#include "engine/PDFiumLibrary.h"
#include "support/EngineTestBasics.h"
#include "support/HandWrittenPdf.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace qmd::test {

// A one-page PDF of the given size whose page draws `content`; /F1 is Helvetica.
QByteArray contentPdf(const QByteArray &content, double width = 612, double height = 792);

// Stand-in TrueType fonts the environment installs (family, face, PostScript name, made from
// a free font whose naming table is rewritten):
//   "Arial" regular (ArialMT, from Liberation Sans), "Arial Narrow" regular (ArialNarrow),
//   "Georgia" regular (Georgia, from DejaVu Serif), "Courier New" regular (CourierNewPSMT,
//   from Liberation Mono), "Tahoma" regular, bold and italic (Tahoma, Tahoma-Bold,
//   Tahoma-Italic, from DejaVu Sans).
// The path of an installed stand-in, by its file name ("Tahoma Bold.ttf").
QString installedTestFontPath(const QString &fileName);

// The text of a PDF as pdftotext reads it (raw order).
QString extractedText(const QByteArray &pdf);

// The text objects of a page: text and matrix, in page order.
struct TextObjectInfo {
    QString text;
    EngineMatrix matrix;
    unsigned r = 0, g = 0, b = 0, a = 0;
};
QList<TextObjectInfo> textObjects(const QByteArray &pdf, int pageIndex);

} // namespace qmd::test
