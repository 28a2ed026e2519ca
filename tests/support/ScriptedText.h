#pragma once
// Text boxes in the world's scripts, checked in a saved file by outside tools: pdftotext reads
// the exact characters, pdffonts lists the embedded face that draws them, and pdftoppm shows
// them as glyphs, not as the "?" a box of unencodable characters used to show.

#include "platform/geometry/Geometry.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace qmd::test {

struct ScriptSample {
    const char *name;
    QString text;
    const char *face; // the embedded fallback face pdffonts lists; null when none has the text
};

// Latin with accents, Greek, Cyrillic, Arabic, Hebrew, Chinese, Japanese, Korean (as syllables
// and as the letters that join into them), and a character no installed face has.
QList<ScriptSample> scriptSamples();

// One US Letter page with a text box as another program left it, at (100, 600)-(400, 660):
// its words in /Contents (UTF-16), /DA "/Helv 12 Tf 0 g", and no appearance stream, so the
// program draws it whenever it changes, a move included.
QByteArray fileTextBoxPdf(const QString &contents);
inline const Rect kFileTextBox(100, 600, 300, 60);

// pdftotext reads each word of `text` on page `pageIndex` (0-based), whole, in reading order
// (words of a box may mix with text it covers).
void expectWordsRead(const QByteArray &pdf, int pageIndex, const QString &text);

// Checks the saved file's FreeText box holding `sample.text` on page `pageIndex` (0-based)
// with the outside tools (the face only when the sample names one); failures name the sample.
void expectDrawnInFile(const QByteArray &pdf, int pageIndex, const ScriptSample &sample);

} // namespace qmd::test
