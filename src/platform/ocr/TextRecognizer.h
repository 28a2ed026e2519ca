#pragma once
// Text recognition of pictures of pages: the lines of text found in a picture, each with its
// text, its confidence and its box. English, the thorough recognition mode, with dictionary
// correction. Built on Tesseract, opened on the first recognition; nothing outside this folder
// sees it.
//
// Threads: a call blocks until recognition is done and is meant for a background thread;
// calls from several threads take turns on one recogniser.

#include "platform/geometry/Geometry.h"

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace qmd {

struct RecognizedText {
    QString text;          // as recognised, not trimmed
    double confidence = 0; // 0…1
    Rect boundingBox;      // normalised to the picture: 0…1, origin at the lower left
};

// What one recognised item holds: a line, or a single word (for placing words exactly).
enum class RecognitionUnit { line, word };

// The recognised lines (or words) in reading order. `pixelsPerInch` tells the recogniser how
// large the print is (0: unknown). Nothing when recognition cannot run: an empty picture, or
// Tesseract or its language data is missing.
std::optional<std::vector<RecognizedText>> recognizeTextLines(const QImage &image, double pixelsPerInch = 0,
                                                              RecognitionUnit unit = RecognitionUnit::line);

} // namespace qmd
