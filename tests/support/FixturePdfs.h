#pragma once
// Fixture PDFs built in code, so a reader can see what each file holds. All page sizes
// and positions are in points, in PDF page space (origin bottom-left, y up); text is drawn
// so that its words are known to tests. A builder returns empty bytes when it fails.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qmd::test {

// Where textPdf puts its lines: baseline of line i (from 0) at
// (kTextLeft, height - kTextTopInset - i * kTextLeading), Helvetica kTextFontSize.
inline constexpr double kTextLeft = 72;
inline constexpr double kTextTopInset = 72;
inline constexpr double kTextFontSize = 12;
inline constexpr double kTextLeading = 16;

struct PageSpec {
    double width = 612;
    double height = 792;
    int rotation = 0;          // /Rotate, multiple of 90
    double cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0; // crop box; width 0 = none
    QStringList lines;         // text lines drawn top-down in Helvetica 12 from (72, height-72)
};

// Text in the standard 14 fonts, one page per spec. Characters outside Latin-1 become "?".
QByteArray textPdf(const QList<PageSpec> &pages);
// A US Letter textPdf written as `name` into `folder`, page n reading "<name> page n";
// returns its path.
QString writeNamedPagesPdf(const QString &folder, const QString &name, int pages = 1);
// One US Letter page with "Hello embedded font" in an embedded TrueType font (DejaVu Sans),
// baseline at (72, 720), size 24.
QByteArray embeddedFontPdf();
// One US Letter page, no text:
//  - a filled rectangle (72, 500)-(272, 620) in blue (0.2, 0.4, 0.8);
//  - a stroked open path (320, 520) → (420, 640) → (520, 520) → (470, 500), red, width 6;
//  - a circle-like curve of four Béziers, centre (306, 300), radius 100, filled green (0.1, 0.6, 0.2).
QByteArray shapesPdf();
// One US Letter page with a placed 120 × 90 RGB picture (Image XObject drawn via a form XObject)
// filling (186, 450)-(426, 630) and the caption "Figure 1: a placed picture" at (186, 430).
// As seen on the page the picture's quarters are red (top left), green (top right),
// blue (bottom left) and yellow (bottom right).
QByteArray picturePdf();
// Pages of different sizes and rotations (0, 90, 180, 270) with a crop box not at the origin;
// the pages are mixedPageSpecs() drawn by textPdf.
QByteArray mixedPagesPdf();
QList<PageSpec> mixedPageSpecs();
// Three pages with a two-level outline ("Chapter 1" > "Section 1.1", "Chapter 2").
// Page n (from 1) carries the line "Outline page n"; the items point at pages 1, 2 and 3
// with /XYZ 72 720 (zoom unchanged).
QByteArray outlinePdf();
// One US Letter page carrying a highlight, a text note, a free text, an ink, a square, a line
// and a link, each with an appearance stream except the link. Page text (Helvetica 12):
// "Annotated fixture page" at (72, 720), "This sentence is highlighted." at (72, 690),
// "Visit the example site" at (72, 205). The annotations, in page order:
//  - Highlight with one quad (70, 686)-(240, 702), yellow;
//  - Text note, icon "Note", at (401, 681)-(419, 699), contents "Sticky note text";
//  - FreeText in (72, 560)-(300, 600), contents "Free text words";
//  - Ink through (100, 400), (150, 450), (200, 400), (250, 450), blue;
//  - Square (350, 400)-(500, 500), red;
//  - Line from (72, 300) to (300, 350), green;
//  - Link over (70, 200)-(200, 220) to "https://example.com/".
QByteArray annotatedPdf();
// Two text pages ("Encrypted fixture page n", "Secret words live here") protected with
// AES-256 (revision 6); printing allowed (also high quality), everything else not.
QByteArray encryptedPdf(const QString &userPassword, const QString &ownerPassword);
// Damaged inputs.
// A three-page text document cut off inside its page tree: the header and the catalog remain,
// but no page, no trailer and no cross-reference table; readers refuse it.
QByteArray truncatedPdf();
// A three-page textPdf ("Broken xref page n") whose cross-reference offsets and startxref
// all point at wrong bytes; the objects are intact, so readers that repair recover all pages.
QByteArray brokenXrefPdf();
// Plain text.
QByteArray notAPdf();
// One US Letter page reading "Lone page" that the catalog's /Pages names itself: no page tree.
QByteArray pagesIsThePagePdf();
// One US Letter page and an outline of `items` top-level entries going to it, each title
// `titleLength` characters long, starting "Item n ": odd entries (from 1) go on in words of
// four letters, even ones in one word without a space.
QByteArray longTitleOutlinePdf(int items, int titleLength);
// Large documents for speed tests. manyTextPagesPdf: US Letter page n (from 1) carries
// "Page n of N" and "The quick brown fox jumps over the lazy dog.". pictureHeavyPdf: US Letter
// page n carries a full-page 1000 × 1300 JPEG picture, one of eight different pictures taken
// in turn, and the line "Picture page n" at (72, 36). mixedSizePagesPdf: the pages of
// mixedPageSpecs() in turn (sizes, rotations, a crop box off the origin), page n carrying
// "Page n of N".
QByteArray manyTextPagesPdf(int pageCount);
QByteArray pictureHeavyPdf(int pageCount);
QByteArray mixedSizePagesPdf(int pageCount);

// Writes bytes to a file in a per-process temporary folder and returns its path (empty on
// failure). Writing the same name again replaces the file.
QString writeTemp(const QByteArray &bytes, const QString &name);

// The page count of a PDF file as our PDF layer opens it, unlocked with `password` when it
// is protected: -1 when it does not open, -2 when it stays locked.
int pagesInFile(const QString &path, const QString &password = {});

// Outside programs, run from their place in scripts/system-files. A program the list doesn't
// name, or one missing from the machine, fails the calling test (`available` is false then):
// the bootstrap guarantees every listed tool, so a missing validator is never a pass.
struct ToolResult {
    bool available = false;
    int exitCode = -1;  // -1 also when the tool crashed or ran past the timeout
    QByteArray output;  // stdout and stderr together
};
ToolResult runTool(const QString &program, const QStringList &args, int timeoutMs = 60000);

} // namespace qmd::test
