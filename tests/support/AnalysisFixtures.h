#pragma once
// Fixture PDFs for page analysis, written by hand so a reader sees every object:
//  - pages that place pictures directly and through forms (with or without their own matrix
//    and resources), for the picture placement scan;
//  - hostile pages whose forms nest deep, fan out or call themselves;
//  - a scanned page: lines of text rendered into a picture that is the page's only content.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qmd::test {

// A form XObject of the placement fixture. Its content may draw /Im1 and any form by name.
struct FormSpec {
    QByteArray name;            // resource name without the slash, e.g. "Fm1"
    QByteArray content;
    QByteArray matrix;          // e.g. "[2 0 0 2 10 10]"; empty: no /Matrix entry
    bool ownResources = true;   // false: no /Resources, the caller's apply
};

struct PlacementPage {
    QByteArray content;
    QList<FormSpec> forms;
    QByteArray mediaBox = "[0 0 612 792]";
    QByteArray cropBox;         // empty: none
    int rotation = 0;
};

// One page. Its resources (and those of every form with its own) name /Im1, a 2 × 2 RGB
// picture, /F1 Helvetica, and every form of the page by its name.
QByteArray placementPdf(const PlacementPage &page);

// Hostile nesting for the scan, each on one 612 × 792 page:
//  - a chain of `depth` forms, each calling the next once, the last drawing /Im1 at
//    (100, 100, 50 × 50);
//  - forms that fan out: the page calls A `fanOut` times, A calls B `fanOut` times, B calls C
//    `fanOut` times and C draws /Im1 `fanOut` times, every call at the same place;
//  - a form that calls itself.
QByteArray deepFormChainPdf(int depth);
QByteArray fanOutFormsPdf(int fanOut);
QByteArray selfCallingFormPdf();

// A scanned US Letter page: `lines` drawn black on white, 20 points high, from the top at
// (72, 700) down by 40 points, rendered into a 200 dpi picture that is the page's only
// content. kScannedLineHeight is the height of the capital letters in points.
QByteArray scannedPagePdf(const QStringList &lines);
inline constexpr double kScannedFirstBaseline = 700;
inline constexpr double kScannedLineStep = 40;
inline constexpr double kScannedLeft = 72;
inline constexpr double kScannedFontPoints = 20;

} // namespace qmd::test
