/*
 * Repeats one add or remove for a list of annotations, each on the page that livePage gives.
 */
#include "workspace/AnnotationSteps.h"

#include "platform/pdf/PdfPage.h"
#include "workspace/PageIdentity.h"

namespace qmd {

void sendAnnotationsToLivePages(const std::vector<AnnotationPlacement> &placements,
                                PageAnnotationOperation operation)
{
    for (const auto &[annotation, page] : placements) {
        // A placement without a live page is skipped; the rest still go through.
        if (const auto live = livePage(page))
            (live.get()->*operation)(annotation);
    }
}

} // namespace qmd
