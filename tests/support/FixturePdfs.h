#pragma once
// Fixture PDFs built in code, so a reader can see what each file holds. All page sizes
// are in points; text is drawn so that its words are known to tests.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qmd::test {

struct PageSpec {
    double width = 612;
    double height = 792;
    int rotation = 0;          // /Rotate, multiple of 90
    double cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0; // crop box; width 0 = none
    QStringList lines;         // text lines drawn top-down in Helvetica 12 from (72, height-72)
};

// Text in the standard 14 fonts, one page per spec.
QByteArray textPdf(const QList<PageSpec> &pages);
// One page with "Hello embedded font" in an embedded TrueType font (DejaVu Sans or Liberation).
QByteArray embeddedFontPdf();
// One page with a filled rectangle, a stroked path and a circle-like curve.
QByteArray shapesPdf();
// One page with a placed RGB picture (Image XObject drawn via a form XObject) and a caption.
QByteArray picturePdf();
// Pages of different sizes and rotations (0, 90, 180, 270) with a crop box not at the origin.
QByteArray mixedPagesPdf();
// Three pages with a two-level outline ("Chapter 1" > "Section 1.1", "Chapter 2").
QByteArray outlinePdf();
// One page carrying a highlight, a text note, a free text, an ink, a square, a line and a link.
QByteArray annotatedPdf();
// Text pages protected with AES-256; printing allowed, copying not.
QByteArray encryptedPdf(const QString &userPassword, const QString &ownerPassword);
// Damaged inputs.
QByteArray truncatedPdf();
QByteArray brokenXrefPdf();
QByteArray notAPdf();
// Large documents for speed tests: numbered text pages; pages each with a full-page picture.
QByteArray manyTextPagesPdf(int pageCount);
QByteArray pictureHeavyPdf(int pageCount);

// Writes bytes to a file in a per-process temporary folder and returns its path.
QString writeTemp(const QByteArray &bytes, const QString &name);

// Outside validators; each returns std::nullopt-like empty result when the tool is absent.
struct ToolResult {
    bool available = false;
    int exitCode = -1;
    QByteArray output; // stdout and stderr together
};
ToolResult runTool(const QString &program, const QStringList &args, int timeoutMs = 60000);

} // namespace qmd::test
