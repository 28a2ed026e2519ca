#pragma once
// Shared by the engine tests. The suite runs twice: once against the real engine library, and
// once (QMD_TEST_ENGINE=absent) with the engine pointed at a missing file, where every engine
// operation must return its empty result. A test environment sets the engine's path before
// the first access and installs a fixed set of stand-in TrueType fonts for the whole process.

#include "engine/PDFiumDocument.h"
#include "engine/PDFiumLibrary.h"
#include "support/HandWrittenPdf.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace qmd::test {

// True in the run without the engine.
bool engineAbsentPass();

// Tests that cannot even begin without an engine document skip in the run without engine.
#define QMD_SKIP_WITHOUT_ENGINE()                                                                  \
    do {                                                                                           \
        if (::qmd::test::engineAbsentPass())                                                       \
            GTEST_SKIP() << "the engine is deliberately missing in this run";                      \
    } while (false)

// The real engine's table (run with engine only).
const PDFiumLibrary::Functions &engineFunctions();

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

// True when the machine itself has a font of this family (fontconfig, outside this process);
// tests that rely on its absence skip then.
bool systemHasFontFamily(const QString &family);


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
