#pragma once
// While one of these lives, finding a page of the document by its number is a table look-up
// instead of a walk along the page tree, which in a flat tree passes every page before it:
// taking each page of a long document in turn would otherwise cost the square of its length.
// Main thread only, and only within one stretch of work that changes no pages: the table is
// not kept up to date.

#include <memory>

namespace qmd {

class PdfDocument;

class PdfPageTreeMap {
public:
    explicit PdfPageTreeMap(std::shared_ptr<PdfDocument> document);
    ~PdfPageTreeMap();
    PdfPageTreeMap(const PdfPageTreeMap &) = delete;
    PdfPageTreeMap &operator=(const PdfPageTreeMap &) = delete;

private:
    std::shared_ptr<PdfDocument> document_;
    void *loaded_ = nullptr;   // the MuPDF document whose table was made
};

} // namespace qmd
