#include "workspace/PageReplacement.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/KeepAlive.h"
#include "workspace/PageIdentity.h"

namespace qmd {

std::shared_ptr<PdfPage> replacePage(PdfDocument &document, int index, const std::shared_ptr<PdfPage> &newPage,
                                     bool carryAnnotations)
{
    if (!newPage || index < 0 || index >= document.pageCount())
        return nullptr;
    const std::shared_ptr<PdfPage> oldPage = document.page(index);
    if (!oldPage)
        return nullptr;

    keepAlive({oldPage, newPage->document(), newPage});

    // The page dictionary stays where it is and takes the new content, so everything that
    // points at the page keeps doing so; the annotation objects stay bound to their own
    // dictionaries when they are carried.
    const std::shared_ptr<PdfPage> result = document.replacePage(index, newPage, carryAnnotations);
    if (!result)
        return nullptr;

    adoptPageIdentity(result, *oldPage);
    return result;
}

} // namespace qmd
