/*
 * Replaces whole pages and makes the replacement undoable. installPages puts the new pages in and
 * returns, for each one that went in, the old page and the page now standing there. That list then
 * has to go to registerPageSwaps, because installPages itself records no history and does not mark
 * the tab edited. The undo and redo steps both run putBack over the same list and differ only in
 * which side of each swap they put in.
 */
#include "tools/PageSwap.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/PDFViewState.h"
#include "workspace/PageReplacement.h"

#include <QPointer>

namespace qmd {

namespace {

enum class Side { old, installed };

// One undo or redo pass over a swap list. The view state is kept around each swap so the
// reader stays where they were while pages change under them.
void putBack(const QPointer<AppState> &state, PdfDocument &document, const std::vector<PageSwap> &swaps, Side side,
             bool carryAnnotations)
{
    for (const PageSwap &swap : swaps) {
        // Checked before each swap and not just once, because the slots connected to changed() run
        // between two swaps. The pointer turns null when the workspace is destroyed.
        if (!state)
            return;
        PdfView *view = state->activePDFView();
        std::optional<PDFViewState> viewState;
        if (view)
            viewState = captureViewState(*view);
        replacePage(document, swap.index, side == Side::old ? swap.old : swap.installed, carryAnnotations);
        if (view && viewState)
            restoreViewState(*view, *viewState);
        if (const auto tab = state->activeTab())
            emit tab->changed();
        if (view)
            view->viewport()->update();
    }
}

} // namespace

std::vector<PageSwap> installPages(AppState &state, PDFTabDocument &tab, const std::vector<PendingPage> &pages,
                                   bool carryAnnotations)
{
    std::vector<PageSwap> swaps;
    const std::shared_ptr<PdfDocument> document = tab.pdfDocument();
    if (!document)
        return swaps;
    PdfView *view = state.activePDFView();
    std::optional<PDFViewState> viewState;
    if (view)
        viewState = captureViewState(*view);
    for (const PendingPage &pending : pages) {
        // A page skipped here leaves no swap, so undo does not touch its place. Indexes are
        // zero-based: in a document of 5 pages, index 5 is already outside.
        if (pending.index < 0 || pending.index >= document->pageCount() || !pending.page)
            continue;
        // Fetched before the replacement, since afterwards this index leads to the new page.
        std::shared_ptr<PdfPage> old = document->page(pending.index);
        if (!old)
            continue;
        // The swap keeps the page replacePage returned, not the pending one, so redo puts in the
        // page that really stood there. A null result records nothing.
        if (std::shared_ptr<PdfPage> installed = replacePage(*document, pending.index, pending.page, carryAnnotations))
            swaps.push_back(PageSwap{pending.index, std::move(old), std::move(installed)});
    }
    if (view && viewState)
        restoreViewState(*view, *viewState);
    return swaps;
}

void registerPageSwaps(AppState &state, const std::shared_ptr<PDFTabDocument> &tab, const QString &actionName,
                       std::vector<PageSwap> swaps, bool carryAnnotations)
{
    if (!tab || swaps.empty())
        return;
    const std::shared_ptr<PdfDocument> document = tab->pdfDocument();
    const QPointer<AppState> weakState(&state);
    // Each step has its own copy of the swaps, which keeps both pages of every swap alive for as
    // long as the step exists. The document is held strongly as well, the workspace only weakly.
    tab->history().registerChange(
        actionName,
        [weakState, document, swaps, carryAnnotations] {
            putBack(weakState, *document, swaps, Side::old, carryAnnotations);
        },
        [weakState, document, swaps, carryAnnotations] {
            putBack(weakState, *document, swaps, Side::installed, carryAnnotations);
        });
    tab->setIsDirty(true);
    emit tab->changed();
    if (PdfView *view = state.activePDFView())
        view->viewport()->update();
}

} // namespace qmd
