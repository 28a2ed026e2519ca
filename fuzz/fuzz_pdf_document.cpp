// Bytes → a PDF document as the program opens it: every page drawn small, its text and its
// annotations read, the outline and information read, then saved and the saved bytes
// reopened. What saving wrote must open again with the same number of pages.
#include "FuzzApp.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfOutline.h"
#include "platform/pdf/PdfPage.h"

#include <cstddef>
#include <cstdint>

namespace {

void readOutline(const std::shared_ptr<qmd::PdfOutline> &item)
{
    if (!item)
        return;
    (void)item->label();
    (void)item->destination();
    for (int i = 0; i < item->numberOfChildren(); ++i)
        readOutline(item->child(i));
}

void readAnnotation(const qmd::PdfAnnotation &annotation)
{
    (void)annotation.bounds();
    (void)annotation.contents();
    (void)annotation.color();
    (void)annotation.border();
    (void)annotation.quadrilateralPoints();
    (void)annotation.inkPaths();
    (void)annotation.startPoint();
    (void)annotation.endPoint();
    (void)annotation.fontName();
    (void)annotation.url();
    (void)annotation.destination();
    (void)annotation.popup();
    (void)annotation.customAppearance();
    (void)annotation.render(0.25);
}

void readDocument(qmd::PdfDocument &document)
{
    (void)document.documentAttributes();
    readOutline(document.outlineRoot());
    for (int i = 0; i < document.pageCount(); ++i) {
        const std::shared_ptr<qmd::PdfPage> page = document.page(i);
        if (!page)
            continue;
        (void)page->thumbnail(QSize(48, 48));
        (void)page->string();
        for (const auto &annotation : page->annotations())
            readAnnotation(*annotation);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    qmd::fuzz::startApp();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qmd::PdfOpenResult opened = qmd::PdfDocument::fromData(bytes);
    if (!opened)
        return 0;
    qmd::PdfDocument &document = *opened.document;
    if (document.isLocked() && !document.unlock(QString()))
        return 0;
    readDocument(document);
    const std::optional<QByteArray> saved = document.dataRepresentation();
    if (!saved)
        return 0;
    const qmd::PdfOpenResult reopened = qmd::PdfDocument::fromData(*saved);
    if (!reopened || reopened.document->pageCount() != document.pageCount())
        __builtin_trap();
    readDocument(*reopened.document);
    return 0;
}
