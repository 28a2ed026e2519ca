#pragma once
// Swapping a rewritten page into a document in place of the page at an index. Main thread
// only.

#include <memory>

namespace qmd {

class PdfDocument;
class PdfPage;

// Puts `newPage` at `index` of `document` in place of the page there and returns the page
// object now standing at that index (a new one when `newPage` belongs to another document),
// or null when the index is out of range and nothing changed. The page dictionary in the
// file stays the same object and takes the new content (see PdfDocument::replacePage), so
// bookmarks, links and form fields keep reaching the page. With `carryAnnotations` the
// old page's annotation objects move onto the result, in order, and whatever annotations
// the new page brought are discarded. The result takes over the old page's stable
// identity; the old page, the new page and the new page's document are kept alive for a
// few seconds.
std::shared_ptr<PdfPage> replacePage(PdfDocument &document, int index, const std::shared_ptr<PdfPage> &newPage,
                                     bool carryAnnotations);

} // namespace qmd
