#pragma once
// Shared by the text engine tests (tests/engine/<sub>/). Including this header makes the test
// executable an engine test executable:
//  - before the first test it installs stand-in TrueType fonts for the families the tests
//    write in (tests/EngineEnvironment.cpp points the engine at its library);
//  - QMD_ENGINE_ABSENT_PASS(Name) (EngineTestBasics.h) runs its whole suite once more
//    without the engine.

#include "engine/PDFiumDocument.h"
#include "engine/PDFiumLibrary.h"
#include "engine/PDFiumTextRuns.h"
#include "support/EngineTestBasics.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Test failures show texts as text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace qmd::test {

// Registers the environment above; called once through the inline variable below, so every
// executable that includes this header gets it.
bool registerEngineTestEnvironment();
inline const bool kEngineTestEnvironmentRegistered = registerEngineTestEnvironment();

// --- Fixture PDFs written by hand, so a reader sees every object ---

// Pages of 612 × 792 points, one content stream each, sharing these resources:
//   /F1 Helvetica, /F2 Helvetica-Bold, /F3 Times-Italic, /F4 Courier (all WinAnsi),
//   /F5 a Type 1 font named ABCDEF+Calibri, /F6 one named ABCDEFG+Calibri (neither embedded),
//   /F7 Times-Roman; the picture /Im1, 2 × 2 pixels (red, green / blue, yellow); and the
//   graphics state /Half, which paints fills and strokes half see-through.
QByteArray enginePdf(const QList<QByteArray> &pageContents);

// "BT /<font> <size> Tf <x> <y> Td (<text>) Tj ET" for WinAnsi text.
QByteArray showText(const char *font, double size, double x, double y, const QString &text);

// One US Letter page whose text is all in embedded TrueType fonts (CID-keyed, Identity-H,
// with ToUnicode), 14 points, baselines from y = 700 down by 24 points, x = 72:
//   "Dear Ms Ivanova,"            DejaVu Sans
//   "Привет из Москвы"            DejaVu Sans (Cyrillic)
//   "東京の天気は晴れです"          Droid Sans Fallback (Japanese)
//   "With kind regards"           DejaVu Sans
// Empty when a font file is missing. `encoding` stream: each font's CMap is an embedded
// stream (the same identity mapping) instead of the name Identity-H, as some producers write;
// oneByteStream: the same with one-byte codes, and only the lines whose glyphs fit one byte.
enum class CMapKind { named, stream, oneByteStream };
QByteArray embeddedScriptsPdf(CMapKind encoding = CMapKind::named);
QStringList embeddedScriptsLines();

// A business letter in Helvetica and Times: letterhead, address, date, subject, four
// paragraphs of body text and the signature, 27 text lines in all; the subject line
// "Re: Delivery of order 4471" sits at baseline (72, 560) in Helvetica-Bold 12. Every page
// carries the same letter.
QByteArray letterPdf(int pageCount = 1);
inline constexpr double kLetterSubjectBaseline = 560;

// One 612 × 792 page drawing `content` with simple TrueType fonts /E1, /E2, … (WinAnsi,
// characters 32 to 126, widths from the file), each embedding the system font file `file`
// (a scripts/system-files key) under `baseName`, its descriptor carrying `descriptor` (flags,
// stem width, weight) besides the required entries. Empty when a font file is missing.
struct EmbeddedFace {
    const char *file;
    QByteArray baseName;
    QByteArray descriptor;
};
QByteArray embeddedFacesPdf(const QList<EmbeddedFace> &faces, const QByteArray &content);

// One US Letter page with, at 14 points in embedded DejaVu Sans (CID-keyed, with ToUnicode):
// the horizontal line "Tower plan" at (72, 700), and the word "TOWER" written downward
// (Identity-V), its letters stacked by the font's vertical advance and a negative character
// spacing, starting at (300, 650). Empty when the font file is missing.
QByteArray verticalWordPdf();

// --- Reading results back ---

// Text objects of a page as the engine reads them, in page object order.
struct EngineTextObject {
    QString text;
    EngineMatrix matrix;
    float left = 0, bottom = 0, right = 0, top = 0;
    unsigned r = 0, g = 0, b = 0, a = 0;
    QString fontName;
};
inline QList<EngineTextObject> engineTextObjects(const QByteArray &pdf, int pageIndex)
{
    QList<EngineTextObject> result;
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    if (!document)
        return result;
    const PDFiumLibrary::Functions &fn = document->fn();
    const EnginePageOwner page = document->loadPage(pageIndex);
    if (!page)
        return result;
    const EngineTextPageOwner textPage = makeTextPageOwner(fn, fn.textLoadPage(page.get()));
    const PDFiumTextEngine::ObjectTexts texts(fn, textPage.get());
    for (int i = 0; i < fn.countObjects(page.get()); ++i) {
        EnginePageObject object = fn.getObject(page.get(), i);
        if (fn.objGetType(object) != kEngineObjectText)
            continue;
        EngineTextObject info;
        info.text = texts.text(object).value_or(QString());
        fn.objGetMatrix(object, &info.matrix);
        fn.objGetBounds(object, &info.left, &info.bottom, &info.right, &info.top);
        fn.objGetFillColor(object, &info.r, &info.g, &info.b, &info.a);
        if (EngineFont font = fn.textObjGetFont(object)) {
            char name[256] = {};
            fn.fontGetBaseName(font, name, sizeof name - 1);
            info.fontName = QString::fromUtf8(name);
        }
        result.append(info);
    }
    return result;
}

// Page object types (1 text, 2 path, 3 image) in page order.
inline QList<int> engineObjectTypes(const QByteArray &pdf, int pageIndex)
{
    QList<int> types;
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    if (!document)
        return types;
    const EnginePageOwner page = document->loadPage(pageIndex);
    if (!page)
        return types;
    for (int i = 0; i < document->fn().countObjects(page.get()); ++i)
        types.append(document->fn().objGetType(document->fn().getObject(page.get(), i)));
    return types;
}

// The page's text as our PDF layer reads it (empty when it does not open).
QString platformPageText(const QByteArray &pdf, int pageIndex);
// The page's text as pdftotext reads it (raw order, UTF-8); empty when the tool is missing.
QString popplerPageText(const QByteArray &pdf, int pageIndex);
// The text split into lines, runs of white space as one space, blank lines dropped.
QStringList textLines(const QString &text);

// The names of the fonts pdffonts lists for the document ("" when the tool is missing).
QString fontReport(const QByteArray &pdf);

} // namespace qmd::test
