/*
 * Makes MuPDF's page table for a document on construction and drops it on destruction. The raw
 * document is reached through page 0, so a document without pages gets no table.
 */
#include "platform/pdf/PdfPageTreeMap.h"

#include "platform/pdf/PdfInternal.h"

namespace qmd {

namespace {

pdf_document *rawDocumentOf(const PdfDocument &document)
{
    const std::shared_ptr<PdfPage> first = document.pageCount() > 0 ? document.page(0) : nullptr;
    return first ? rawDocument(*first) : nullptr;
}

} // namespace

PdfPageTreeMap::PdfPageTreeMap(std::shared_ptr<PdfDocument> document) : document_(std::move(document))
{
    fz_context *ctx = pdfContext();
    pdf_document *doc = document_ && ctx ? rawDocumentOf(*document_) : nullptr;
    // Set only on success, so the destructor drops only what was made.
    if (doc && pdfTry(ctx, [&] { pdf_load_page_tree(ctx, doc); }))
        loaded_ = doc;
}

PdfPageTreeMap::~PdfPageTreeMap()
{
    if (loaded_)
        pdf_drop_page_tree(pdfContext(), static_cast<pdf_document *>(loaded_));
}

} // namespace qmd
