#pragma once
// Text blocks recognised on a scanned page: a picture of the page is read by the text
// recogniser on the calling (background) thread, the pieces it is sure enough of are mapped
// to page space, and the blocks are built on the main queue and handed to the completion.

#include "engine/PDFContentAnalyzer.h"
#include "platform/ocr/TextRecognizer.h"

#include <QImage>
#include <QList>

#include <functional>
#include <vector>

namespace qmd::PDFContentAnalyzer {

// A recognised piece of text and where it lies on the page.
struct RecognizedPiece {
    QString text;
    Rect rect; // page space
};

using RecognitionCompletion = std::function<void(QList<EditableComponent>)>;

// Recognises `image`, a picture of the page-space rectangle `box` (a page bitmap's box), on
// the calling thread and then calls the completion on the main queue with the blocks (source
// ocr), possibly none; a failed recognition gives none, delivered the same way. `image` must
// be a copy the caller no longer changes.
void recognizeText(const QImage &image, const Rect &box, RecognitionCompletion completion);

// The recognised lines kept: trimmed text not empty, confidence above 0.3, and a page
// rectangle wider and higher than 2 points.
QList<RecognizedPiece> recognizedPieces(const std::vector<RecognizedText> &lines, const Rect &box);

// Builds the blocks of the pieces (one line each, grouped into paragraphs) and calls the
// completion with them. Main queue.
void ocrComponents(const QList<RecognizedPiece> &pieces, const RecognitionCompletion &completion);

} // namespace qmd::PDFContentAnalyzer
