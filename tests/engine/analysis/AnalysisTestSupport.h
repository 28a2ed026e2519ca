#pragma once
// Opening fixture bytes as platform documents for the page analysis tests.

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"

#include <QByteArray>

#include <memory>

namespace qmd::test {

// The document stays alive with its page: the page keeps a reference to what it needs.
struct OpenedPage {
    std::shared_ptr<PdfDocument> document;
    std::shared_ptr<PdfPage> page;
    explicit operator bool() const { return bool(page); }
};

inline OpenedPage openPage(const QByteArray &pdf, int index = 0)
{
    OpenedPage opened;
    opened.document = PdfDocument::fromData(pdf).document;
    if (opened.document && index < opened.document->pageCount())
        opened.page = opened.document->page(index);
    return opened;
}

} // namespace qmd::test
