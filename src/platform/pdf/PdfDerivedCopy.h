#pragma once
// Derived copies of a document, written from its bytes on any thread with a document of
// their own (the open document is never touched):
//  - compressed: pictures re-encoded as JPEG and downsampled for the screen, text and
//    drawings left as they are;
//  - with recognised text: pages without text get an invisible text layer of the words
//    recognised in a picture of the page, the page otherwise untouched;
//  - with annotations burnt in: every visible annotation's appearance drawn into its page's
//    content, the annotations and the form removed.

#include "platform/ocr/TextRecognizer.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <optional>
#include <vector>

namespace qmd {

enum class PdfCopyOption { compressImages, addRecognizedText, burnInAnnotations };

// A page whose text, trimmed, has at most this many characters counts as having no text.
inline constexpr int kPdfScantTextLength = 8;
// Pages are recognised from a picture at this resolution (capped at 3000 pixels a side).
inline constexpr double kPdfRecognitionDpi = 220;
// Compressed pictures keep at most this resolution over the whole page.
inline constexpr double kPdfScreenImageDpi = 150;
inline constexpr int kPdfScreenJpegQuality = 60;

// Recognises the words of a page picture drawn at `pixelsPerInch`; nothing when it cannot.
using PdfPageRecognizer = std::function<std::optional<std::vector<RecognizedText>>(const QImage &, double pixelsPerInch)>;

struct PdfCopyRequest {
    PdfCopyOption option = PdfCopyOption::burnInAnnotations;
    // Asked before each page with its index and the page count; false stops the copy.
    std::function<bool(int page, int pageCount)> beforePage;
    // For recognised text; empty means the platform's recogniser, word by word.
    PdfPageRecognizer recognize;
};

struct PdfCopyResult {
    std::optional<QByteArray> bytes; // nothing when the copy failed or was stopped
    bool cancelled = false;
    int pagesRecognized = 0;         // pages without text that were recognised
    int pagesWithRecognizedText = 0; // of those, the pages that got some text
};

// The copy of `source` (an unprotected PDF, e.g. a document's data representation).
PdfCopyResult writeDerivedCopy(const QByteArray &source, const PdfCopyRequest &request);

// The page count of the PDF file at `path`, opened on its own on the calling thread (any
// thread); nothing when it does not open. For checking a written copy off the main thread.
std::optional<int> pdfFilePageCount(const QString &path);

} // namespace qmd
