#pragma once
// Text blocks from the text that the PDF layer extracts from a page (its text layer), for
// pages on which the engine finds no text. Words are found by probing along each extracted
// line, joined into lines of uniform style and grouped into paragraphs (PDFContentAnalyzer.h).
// Main thread only (it reads the page's current text).

#include "engine/PDFContentAnalyzer.h"
#include "platform/pdf/PdfSelection.h"

#include <QList>

#include <optional>
#include <vector>

namespace qmd {

class PdfPage;

namespace PDFContentAnalyzer {

// What the text layer says about the font of some text: the font's name as stored (subset
// tag included), its size in points and its weight and slant flags.
struct TextLayerFont {
    QString name;
    double pointSize = 0;
    bool bold = false;
    bool italic = false;
};

struct FontAndColor {
    std::optional<TextLayerFont> font;
    std::optional<QColor> color;
};

// One word found on a line.
struct WordInfo {
    QString text;
    Rect rect;
    std::optional<TextLayerFont> font;
    std::optional<QColor> color;
};

// Text blocks of the page (source textLayer) in the reading order of its text lines; none
// for a page that is rotated or has no visible text.
QList<EditableComponent> textLayerComponents(const PdfPage &page);

// The words along a line rectangle, left to right, found by probing at most 800 points
// along the line's vertical middle.
std::vector<PdfSelection> wordSelections(const PdfPage &page, const Rect &line);

// The font and colour of the selection's first character; both absent for an empty one.
FontAndColor fontAndColor(const PdfSelection &selection);

// Appends the line made of a run of words (not empty) to `lines` and empties the run.
void appendLine(QList<WordInfo> &run, QList<TextLine> &lines);

} // namespace PDFContentAnalyzer

} // namespace qmd
