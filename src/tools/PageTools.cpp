/*
 * Changes the active tab's pages: trims crop boxes, swaps the current page for one from another
 * PDF and moves the current page. A crop is worked out for all chosen pages first and applied only
 * when each result is large enough; cropPages then registers its own undo step, with setCropBoxes
 * serving both directions. Replacement goes through installPages and registerPageSwaps, moving
 * through AppState::reorderPage. Trims arrive as the user sees the page, and storedTrims turns
 * them into stored edges.
 */
#include "tools/PageTools.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Beep.h"
#include "platform/ui/OpenPanel.h"
#include "tools/Navigation.h"
#include "tools/PageSwap.h"
#include "workspace/AppState.h"
#include "workspace/PageIdentity.h"
#include "workspace/ShowAlert.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// One page's crop box on both sides of the change, in the page's stored coordinates. Undo writes
// `before`, redo writes `after`.
struct CropEntry {
    std::shared_ptr<PdfPage> page;
    Rect before;
    Rect after;
};

// How much to take off each edge of the page as stored. A page shows its stored box turned
// clockwise by its rotation, so what the user sees as the top is the stored left edge at
// 90 degrees, the stored bottom at 180 and the stored right at 270.
struct StoredTrims {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
};

StoredTrims storedTrims(const PageTrims &shown, int rotation)
{
    // The double remainder brings any angle into 0 to 359: -90 becomes 270 and 450 becomes 90. A
    // trim of 72 from the shown top is maxY = 72 on an unrotated page, since stored y grows
    // upwards, but minX = 72 at 90 degrees.
    switch (((rotation % 360) + 360) % 360) {
    case 90: return {shown.top, shown.bottom, shown.left, shown.right};
    case 180: return {shown.right, shown.left, shown.top, shown.bottom};
    case 270: return {shown.bottom, shown.top, shown.right, shown.left};
    default: return {shown.left, shown.right, shown.bottom, shown.top};
    }
}

void refreshCanvas(AppState &state)
{
    // A new crop box changes the page's size, so the pages are laid out again before the repaint
    // is requested.
    if (PdfView *view = state.activePDFView()) {
        view->layoutDocumentView();
        view->viewport()->update();
    }
}

void setCropBoxes(const QPointer<AppState> &state, const std::vector<CropEntry> &entries, bool undoing)
{
    // The boxes are written even when the workspace is gone; only the canvas refresh and the
    // change notice depend on it.
    for (const CropEntry &entry : entries)
        livePage(entry.page)->setBounds(PdfDisplayBox::Crop, undoing ? entry.before : entry.after);
    if (!state)
        return;
    refreshCanvas(*state);
    if (const auto tab = state->activeTab())
        emit tab->changed();
}

int clampedCurrentIndex(const PDFTabDocument &tab, int count)
{
    // Needs a `count` of at least 1, as 0 would give -1; callers rule out an empty document first.
    // With 10 pages, a current index of -1 gives 0 and 12 gives 9.
    return std::min(std::max(tab.currentPageIndex(), 0), count - 1);
}

} // namespace

std::optional<QString> cropPages(AppState &state, bool allPages, const PageTrims &trims)
{
    const auto tab = state.activeTab();
    if (!tab || !tab->pdfDocument())
        return QStringLiteral("No document is open.");
    const double sides[] = {trims.top, trims.bottom, trims.left, trims.right};
    // NaN has to be refused here: a comparison with NaN is false, so a box computed from it would
    // pass the smallest-side test below.
    const bool valid = std::all_of(std::begin(sides), std::end(sides), [](double v) { return std::isfinite(v) && v >= 0; });
    if (!valid || trims.top + trims.bottom + trims.left + trims.right <= 0)
        return QStringLiteral("Enter how much to trim from at least one side.");

    const std::shared_ptr<PdfDocument> document = tab->pdfDocument();
    const int count = document->pageCount();
    std::vector<int> indices;
    if (allPages) {
        for (int i = 0; i < count; ++i)
            indices.push_back(i);
    } else if (count > 0) {
        indices.push_back(clampedCurrentIndex(*tab, count));
    }

    std::vector<CropEntry> entries;
    for (int index : indices) {
        const auto page = document->page(index);
        if (!page)
            continue;
        // The standardized box has no negative width or height, so each trim moves the edge it is
        // meant for. It is also what undo writes back.
        const Rect box = page->bounds(PdfDisplayBox::Crop).standardized();
        const StoredTrims cut = storedTrims(trims, page->rotation());
        const Rect after(box.minX() + cut.minX, box.minY() + cut.minY, box.width() - cut.minX - cut.maxX,
                         box.height() - cut.minY - cut.maxY);
        // No box has been changed yet, so one page that is too small cancels the crop for all
        // pages. On a page 612 points wide, trims of 300 and 276 leave 36 and are accepted; 300
        // and 277 leave 35 and are refused.
        if (after.size.width < kSmallestCroppedSide || after.size.height < kSmallestCroppedSide)
            return QStringLiteral("Page %1 would end up smaller than half an inch. Trim less.").arg(index + 1);
        entries.push_back({page, box, after});
    }
    if (entries.empty())
        return QStringLiteral("There are no pages to crop.");

    for (const CropEntry &entry : entries)
        entry.page->setBounds(PdfDisplayBox::Crop, entry.after);
    tab->setIsDirty(true);
    refreshCanvas(state);
    emit tab->changed();
    // Both steps share ownership of the pages through their copies of the entries, but hold the
    // workspace weakly, so the history does not rely on it still being there.
    const QPointer<AppState> weakState(&state);
    tab->history().registerChange(
        QStringLiteral("Crop Pages"), [weakState, entries] { setCropBoxes(weakState, entries, true); },
        [weakState, entries] { setCropBoxes(weakState, entries, false); });
    return std::nullopt;
}

std::optional<int> askPageNumber(const QString &message, const QString &informative, int initial, int minimum,
                                 int maximum)
{
    AlertRequest request;
    request.messageText = message;
    request.informativeText = informative;
    request.style = AlertStyle::informational;
    request.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    request.accessories = {AlertAccessory::textField(QString::number(initial), {}, 120)};
    // Left only with a number inside the range or by a button other than OK. With a maximum of 10,
    // the answer 12 beeps and brings the alert back.
    for (;;) {
        const AlertResponse response = Alert::run(request);
        // Buttons are numbered in the order of request.buttons, so 0 is OK.
        if (response.button != 0)
            return std::nullopt;
        const std::optional<int> number = readWholeNumber(response.text(0));
        if (number && *number >= minimum && *number <= maximum)
            return number;
        beep();
        // Shown again with the field as the user left it.
        request.accessories[0].text = response.text(0);
    }
}

void replacePage(AppState &state)
{
    const auto tab = state.activeTab();
    if (!tab || !tab->pdfDocument() || tab->pdfDocument()->pageCount() == 0)
        return;
    OpenPanelRequest request;
    request.allowedExtensions = {QStringLiteral("pdf")};
    request.message = QStringLiteral("Choose the PDF that contains the replacement page.");
    const QStringList chosen = OpenPanel::run(request);
    if (chosen.isEmpty())
        return;

    const PdfOpenResult opened = PdfDocument::open(chosen.first());
    // A locked document can open successfully and still be unusable, so it needs its own test. A
    // file without pages ends in the same alert.
    if (!opened || opened.document->isLocked() || opened.document->pageCount() == 0) {
        showAlert(QStringLiteral("Can't Use That File"),
                  QStringLiteral("It isn't a readable PDF, or it is password-protected."), AlertStyle::warning);
        return;
    }
    const PdfDocument &source = *opened.document;
    int sourceIndex = 0;
    // A file with a single page needs no question and keeps index 0. The user counts from 1, so
    // the answer 3 becomes index 2.
    if (source.pageCount() > 1) {
        const std::optional<int> number = askPageNumber(
            QStringLiteral("Which page of \u201C%1\u201D?").arg(QFileInfo(chosen.first()).fileName()),
            QStringLiteral("Enter a page number from 1 to %1.").arg(source.pageCount()), 1, 1, source.pageCount());
        if (!number)
            return;
        sourceIndex = *number - 1;
    }
    const std::shared_ptr<PdfPage> incoming = source.page(sourceIndex);
    if (!incoming)
        return;

    const std::shared_ptr<PdfDocument> document = tab->pdfDocument();
    // Read after the panels have closed, so the page replaced is the one that is current when the
    // user has finished choosing.
    const int index = clampedCurrentIndex(*tab, document->pageCount());
    const std::shared_ptr<PdfPage> current = document->page(index);
    if (!current)
        return;
    // `false` keeps the old page's annotations off the incoming page. registerPageSwaps gets the
    // same value, so that undo and redo treat annotations as this first installation did.
    std::vector<PageSwap> swaps = installPages(state, *tab, {{index, incoming}}, false);
    if (swaps.empty())
        return;
    registerPageSwaps(state, tab, QStringLiteral("Replace Page"), std::move(swaps), false);
}

void moveCurrentPage(AppState &state, int offset)
{
    const auto tab = state.activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    const int target = tab->currentPageIndex() + offset;
    // On the last of 10 pages the current index is 9, so an offset of 1 gives 10 and is refused;
    // on the first page, -1 gives -1.
    if (target < 0 || target >= tab->pdfDocument()->pageCount()) {
        beep();
        return;
    }
    // The move comes first, because `target` is the moved page's place only in the new order.
    state.reorderPage(tab->currentPageIndex(), target);
    state.goToPage(target);
}

} // namespace qmd
