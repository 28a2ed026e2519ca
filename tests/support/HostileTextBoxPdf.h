#pragma once
// A hostile text box: hand-written so a reviewer sees what it holds.

#include <QByteArray>

namespace qmd::test {

// One US Letter page with one FreeText box at (72, 600)-(272, 700) whose /Contents is a single
// 12,000-character word ("abc…xyz" repeated, no space) and which has no appearance stream:
// each rebuild of its appearance must break that word into lines.
QByteArray longWordTextBoxPdf();

} // namespace qmd::test
