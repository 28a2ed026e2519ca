/*
 * Makes open documents that are shared by pointer and destroyed on the main thread, and announces
 * each assignment of a published value, first through that value's own signal and then through the
 * general changed().
 */
#include "workspace/PDFTabDocument.h"

#include "platform/dispatch/MainThreadDeleter.h"
#include "platform/pdf/PdfDocument.h"

#include <utility>

namespace qmd {

std::shared_ptr<PDFTabDocument> PDFTabDocument::create(const QString &title, std::shared_ptr<PdfDocument> pdfDocument,
                                                       std::optional<QString> fileURL)
{
    // The constructor is private, so make_shared cannot reach it; a plain new also lets the
    // pointer carry its own deleter.
    return std::shared_ptr<PDFTabDocument>(new PDFTabDocument(title, std::move(pdfDocument), std::move(fileURL)),
                                           MainThreadDeleter<PDFTabDocument>{});
}

// Each instance gets a fresh id and its own history, so two documents opened from one path still
// compare unequal.
PDFTabDocument::PDFTabDocument(const QString &title, std::shared_ptr<PdfDocument> pdfDocument,
                               std::optional<QString> fileURL)
    : id_(QUuid::createUuid()),
      title_(title),
      pdfDocument_(std::move(pdfDocument)),
      fileURL_(std::move(fileURL)),
      history_(std::make_unique<PDFHistoryController>())
{
}

PDFTabDocument::~PDFTabDocument() = default;

void PDFTabDocument::setTitle(const QString &value)
{
    // Stored before the signals go out, so a directly connected slot already reads the new title.
    title_ = value;
    emit titleChanged();
    emit changed();
}

void PDFTabDocument::setPdfDocument(std::shared_ptr<PdfDocument> value)
{
    pdfDocument_ = std::move(value);
    emit pdfDocumentChanged();
    emit changed();
}

void PDFTabDocument::setCurrentPageIndex(int value)
{
    currentPageIndex_ = value;
    emit currentPageIndexChanged();
    emit changed();
}

void PDFTabDocument::setZoomPercent(int value)
{
    zoomPercent_ = value;
    emit zoomPercentChanged();
    emit changed();
}

void PDFTabDocument::setIsDirty(bool value)
{
    // Moves the flag alone: the history's savedChangeIndex stays put, so a save has to set both.
    isDirty_ = value;
    emit isDirtyChanged();
    emit changed();
}

} // namespace qmd
