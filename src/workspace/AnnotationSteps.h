#pragma once
// Undo and redo of steps that add or remove annotations. A step keeps each annotation with
// the page it was placed on; by the time it is undone that page may have been swapped for a
// rewritten copy, so the change goes to the page that now stands for it. Main thread only.

#include <memory>
#include <utility>
#include <vector>

namespace qmd {

class PdfAnnotation;
class PdfPage;

// An annotation and the page object on which it was placed.
using AnnotationPlacement = std::pair<std::shared_ptr<PdfAnnotation>, std::shared_ptr<PdfPage>>;
// &PdfPage::addAnnotation or &PdfPage::removeAnnotation.
using PageAnnotationOperation = void (PdfPage::*)(const std::shared_ptr<PdfAnnotation> &);

// Applies the operation to livePage of each placement's page, in list order.
void sendAnnotationsToLivePages(const std::vector<AnnotationPlacement> &placements,
                                PageAnnotationOperation operation);

} // namespace qmd
