// The workspace operations the page canvas relies on: going to a page, taking over the
// canvas's zoom and emptying the search state.

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/AppState.h"

#include <chrono>
#include <cmath>

namespace qmd {

namespace {
// Both jumps below add this to the current time, so a second jump restarts the hold instead of
// lengthening it.
constexpr std::chrono::milliseconds kPageSyncHold{700};
} // namespace

// Nothing changes until every check has passed. The index counts from zero: with 3 pages, 0 to 2
// are accepted and 3 returns.
void AppState::goToPage(int index)
{
    const auto tab = activeTab();
    if (!tab || index < 0)
        return;
    const std::shared_ptr<PdfDocument> &document = tab->pdfDocument();
    if (!document || index >= document->pageCount())
        return;
    const std::shared_ptr<PdfPage> page = document->page(index);
    if (!page)
        return;
    // Index and hold are stored before the view moves, so whatever the move sets off already finds
    // them.
    tab->setCurrentPageIndex(index);
    tab->setSuppressPageSyncUntil(PDFTabDocument::Clock::now() + kPageSyncHold);
    if (PdfView *view = activePDFView())
        view->goToPage(page);
}

void AppState::goToDestination(const PdfDestination &destination)
{
    const auto tab = activeTab();
    // The destination doesn't own its page, so the lock fails once the page is gone. A page of
    // another document is refused too, since its index would mean nothing in this tab.
    const std::shared_ptr<PdfPage> page = destination.page.lock();
    if (!tab || !page || !tab->pdfDocument() || page->document() != tab->pdfDocument())
        return;
    const std::optional<int> index = page->index();
    if (!index)
        return;
    tab->setCurrentPageIndex(*index);
    tab->setSuppressPageSyncUntil(PDFTabDocument::Clock::now() + kPageSyncHold);
    if (PdfView *view = activePDFView())
        view->goToDestination(destination);
}

void AppState::syncZoomPercent(double scale)
{
    // std::round rounds halves away from zero.
    const int percent = int(std::round(scale * 100));
    // A scale of 1.254 gives 125 and 1.256 gives 126; changes within one percent skip the setter.
    if (const auto tab = activeTab(); tab && tab->zoomPercent() != percent)
        tab->setZoomPercent(percent);
}

void AppState::clearSearch()
{
    // Cancelled before the fields are emptied, so that a waiting search can't refill them.
    if (searchDebounce_)
        searchDebounce_->cancel();
    setShowSearchBar(false);
    setSearchText(QString());
    setSearchResults({});
    setSearchIndex(0);
    setSearchPending(false);
    if (PdfView *view = activePDFView())
        view->setHighlightedSelections({});
}

} // namespace qmd
