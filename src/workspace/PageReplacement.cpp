#include "workspace/PageReplacement.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/KeepAlive.h"
#include "workspace/PageIdentity.h"

#include <vector>

namespace qmd {

std::shared_ptr<PdfPage> replacePage(PdfDocument &document, int index, const std::shared_ptr<PdfPage> &newPage,
                                     bool carryAnnotations)
{
    if (!newPage || index < 0 || index >= document.pageCount())
        return nullptr;
    const std::shared_ptr<PdfPage> oldPage = document.page(index);
    if (!oldPage)
        return nullptr;

    // Read while the page is still in the document.
    std::vector<std::shared_ptr<PdfAnnotation>> carried;
    if (carryAnnotations)
        carried = oldPage->annotations();

    keepAlive({oldPage, newPage->document(), newPage});

    // Annotations are moved only once the new page is in, so a refused insertion leaves
    // both pages and all annotations as they were.
    if (!document.removePage(index))
        return nullptr;
    const std::shared_ptr<PdfPage> result = document.insertPage(newPage, index);
    if (!result) {
        document.insertPage(oldPage, index);
        return nullptr;
    }

    if (carryAnnotations) {
        // What the new page brought is discarded; a page from another document came in as a
        // copy, so that document keeps its own.
        for (const auto &annotation : result->annotations())
            result->removeAnnotation(annotation);
        // The same objects, in order, so undo steps that hold them stay valid.
        for (const auto &annotation : carried) {
            oldPage->removeAnnotation(annotation);
            result->addAnnotation(annotation);
        }
    }

    adoptPageIdentity(result, *oldPage);
    return result;
}

} // namespace qmd
