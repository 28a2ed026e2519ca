#pragma once
// Editable text blocks from the text objects of one page of an engine document: the runs of
// the page are separated into layers of text that does not overlap, each layer is cut into
// lines (rows by baseline, then segments by gap, size, colour and face), and each layer's
// lines are grouped into paragraphs. Every block names the exact text objects it is made of,
// so that a rewrite can find them again. Main thread only.

#include "engine/PDFContentAnalyzer.h"
#include "engine/PDFiumTextRuns.h"

#include <QList>

namespace qmd {

class PDFiumDocument;

namespace PDFiumTextEngine {

// Text blocks of the page, layer by layer (each block's zOrder is its layer); empty when the
// engine is missing, the index is out of range, the page does not load or has no runs.
QList<EditableComponent> components(const PDFiumDocument &document, int pageIndex);

// Runs (in page object order) split into layers in which no two runs overlap by more than a
// fifth of the smaller box; a run drawn twice at almost the same place stays with its twin.
QList<QList<Run>> layers(const QList<Run> &runs);

// The lines of one layer: rows from the top of the page, segments left to right. A run that
// goes on with the word the one before it stopped in stays on its line.
QList<PDFContentAnalyzer::TextLine> buildLines(const QList<Run> &runs);

// Appends the line of a non-empty segment to `lines` and empties the segment.
void flushLine(QList<Run> &segment, QList<PDFContentAnalyzer::TextLine> &lines);

} // namespace PDFiumTextEngine

} // namespace qmd
