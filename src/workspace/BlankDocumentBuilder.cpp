// New blank documents from a page configuration. Needs only the PDF layer.

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/NewPDFConfiguration.h"
#include "workspace/PageDrawingContext.h"

#include <algorithm>

namespace qmd {

namespace {

// A PDF of `pageCount` pages drawn from the configuration; empty when the size is not
// positive.
QByteArray blankPages(const NewPDFConfiguration &configuration, int pageCount)
{
    const Size size = configuration.pageSize();
    if (!(size.width > 0) || !(size.height > 0))
        return {};
    PageDrawingContext context(Rect(0, 0, size.width, size.height));
    configuration.drawPage(context, size.width, size.height);
    return context.pdfData(pageCount);
}

} // namespace

std::shared_ptr<PdfDocument> NewPDFConfiguration::makeDocument() const
{
    // Every page looks the same, so the page is drawn once and each page of the file gets
    // its own copy of that content: one small file read in one go, rather than a file per
    // page copied over one at a time.
    const int count = std::clamp(pageCount, 1, kMaximumPageCount);
    const QByteArray bytes = blankPages(*this, count);
    if (!bytes.isEmpty()) {
        if (PdfOpenResult opened = PdfDocument::fromData(bytes))
            return std::move(opened.document);
    }
    return PdfDocument::create();
}

std::shared_ptr<PdfPage> NewPDFConfiguration::previewPage() const
{
    const QByteArray bytes = blankPages(*this, 1);
    if (bytes.isEmpty())
        return nullptr;
    const PdfOpenResult opened = PdfDocument::fromData(bytes);
    // The page keeps what it needs of its document after the document object is gone.
    return opened ? opened.document->page(0) : nullptr;
}

} // namespace qmd
