#pragma once
// Every page of the active document saved as a PNG image into a folder the user chooses,
// on the main thread, page by page; one alert at the end tells how it went. Each image is
// written atomically, so an interrupted export never leaves a half file. Files of the same
// names already in the folder are replaced only after the user agrees.

#include <QString>

namespace qmd {

class AppState;

// "Report – Page 3.png" for page index 2 of a document titled Report.pdf.
QString pageImageFileName(const QString &title, int pageIndex);

// The longer side of a page image in pixels (pages are never enlarged past three pixels per
// point).
inline constexpr double kPageImageMaxSide = 3000;

void exportPagesAsImages(AppState &state);

} // namespace qmd
