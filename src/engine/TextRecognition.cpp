/*
 * Carries a page picture through three steps: recognition, filtering with mapping to the page, and
 * block building. The steps share no state, and each hands the next a plain list by value. A
 * failed recognition becomes an empty list and takes the same route as a page without text.
 */
#include "engine/TextRecognition.h"

#include "platform/dispatch/MainQueue.h"

#include <algorithm>

namespace qmd::PDFContentAnalyzer {

namespace {

constexpr double kMinConfidence = 0.3;   // strictly more is kept
constexpr double kMinPieceSide = 2;      // points, strictly more is kept
constexpr double kSizeOfHeight = 0.78;   // font size from the piece's height
constexpr double kMinFontSize = 5;

} // namespace

QList<RecognizedPiece> recognizedPieces(const std::vector<RecognizedText> &lines, const Rect &box)
{
    QList<RecognizedPiece> pieces;
    for (const RecognizedText &line : lines) {
        const QString text = line.text.trimmed();
        // The negated comparison also drops a NaN confidence, which compares false with
        // everything.
        if (text.isEmpty() || !(line.confidence > kMinConfidence))
            continue;
        const Rect &b = line.boundingBox;
        // The recogniser's box is read as fractions of `box`, with y running the same way in both.
        // With `box` starting at x 100 and 600 wide, a piece at 0.25 with width 0.5 starts at 250
        // and is 300 wide.
        const Rect rect(box.minX() + b.minX() * box.width(), box.minY() + b.minY() * box.height(),
                        b.width() * box.width(), b.height() * box.height());
        if (!(rect.width() > kMinPieceSide) || !(rect.height() > kMinPieceSide))
            continue;
        pieces.append({text, rect});
    }
    return pieces;
}

void ocrComponents(const QList<RecognizedPiece> &pieces, const RecognitionCompletion &completion)
{
    QList<TextLine> lines;
    lines.reserve(pieces.size());
    for (const RecognizedPiece &piece : pieces) {
        TextLine line;
        line.text = piece.text;
        line.rect = piece.rect;
        // A piece 20 points high gives 15.6; one 6 points high gives 4.68 and is raised to 5.
        line.fontSize = std::max(kSizeOfHeight * piece.rect.height(), kMinFontSize);
        line.family = StandardFontFamily::helvetica;
        lines.append(line);
    }
    if (completion)
        completion(components(lines, EditableComponentSource::ocr));
}

void recognizeText(const QImage &image, const Rect &box, RecognitionCompletion completion)
{
    // The print size helps the recogniser: pixels per point × 72.
    const double pixelsPerInch = box.width() > 0 && !image.isNull() ? image.width() / box.width() * 72 : 0;
    // An image 1275 pixels wide over a 612-point box gives 150. A null image or a box without
    // width passes 0, which also avoids dividing by zero.
    const std::optional<std::vector<RecognizedText>> lines = recognizeTextLines(image, pixelsPerInch);
    // Only the finished pieces cross to the main queue; the blocks are made there.
    QList<RecognizedPiece> pieces = lines ? recognizedPieces(*lines, box) : QList<RecognizedPiece>();
    MainQueue::async([pieces = std::move(pieces), completion = std::move(completion)] {
        ocrComponents(pieces, completion);
    });
}

} // namespace qmd::PDFContentAnalyzer
