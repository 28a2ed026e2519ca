#pragma once
// Tools that rewrite whole pages (find and replace, redaction, decorations, page
// replacement) install their new pages the same way and record them as one undo step: a
// list of page swaps whose undo puts every old page back and whose redo installs the new
// ones again. Main thread only.

#include <QString>

#include <memory>
#include <vector>

namespace qmd {

class AppState;
class PDFTabDocument;
class PdfPage;

struct PageSwap {
    int index = 0;                       // zero-based page index in the document
    std::shared_ptr<PdfPage> old;        // the page before the change
    std::shared_ptr<PdfPage> installed;  // the page standing there after the change
};

// A new page waiting to be put at `index`.
struct PendingPage {
    int index = 0;
    std::shared_ptr<PdfPage> page;
};

// Puts every pending page in place of the tab's page at its index, in the given order,
// keeping the window's view where it was; an index no longer inside the document is
// passed over. Returns a swap per installed page. With `carryAnnotations` the old page's
// annotations move onto the installed page; without it they leave with the old page.
std::vector<PageSwap> installPages(AppState &state, PDFTabDocument &tab, const std::vector<PendingPage> &pages,
                                   bool carryAnnotations);

// Records installed swaps as one step named `actionName` on the tab's history, marks the
// tab edited and sends its change notice. Undo restores each old page in list order, redo
// each installed page; both do nothing once the workspace is gone.
void registerPageSwaps(AppState &state, const std::shared_ptr<PDFTabDocument> &tab, const QString &actionName,
                       std::vector<PageSwap> swaps, bool carryAnnotations);

} // namespace qmd
