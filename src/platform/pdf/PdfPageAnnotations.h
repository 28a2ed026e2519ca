#pragma once
// The annotation objects of one page, in the order of the page's /Annots. Created when the
// page's annotations are first asked for; held by the page (PdfPage::annotationState_).
// Main thread only.

#include <memory>
#include <vector>

namespace qmd {

class PdfAnnotation;
class PdfPage;

class PdfPageAnnotations {
public:
    // The page code calls this whenever the page's dictionary moved (into another document,
    // into a detached copy, renumbered by a rewrite): the listed annotations are bound again
    // to the entries of the page's /Annots, by position.
    static void rebind(PdfPage &page);

    // The page's annotations, read from the file on first use.
    static PdfPageAnnotations &of(const PdfPage &page);

    PdfPageAnnotations() = default;
    PdfPageAnnotations(const PdfPageAnnotations &) = delete;
    PdfPageAnnotations &operator=(const PdfPageAnnotations &) = delete;
    // Annotations that outlive the page keep a copy of their dictionaries.
    ~PdfPageAnnotations();

    std::vector<std::shared_ptr<PdfAnnotation>> annotations;
};

} // namespace qmd
