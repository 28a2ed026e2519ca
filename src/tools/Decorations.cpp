/*
 * Stamps text in three phases: refusals that need no page, then a plan of text runs keyed by page
 * index, then one stamping pass over the document's rewritten bytes. The result is reopened as a
 * second document, and its pages are compared with the current ones before they are swapped into
 * the tab. The plan drives both stamping and swapping, so a page without runs is left out of both.
 * Text checks, page selection and stamping all come before installPages, so a failure in them
 * leaves nothing to take back.
 */
#include "tools/Decorations.h"

#include "editing/ComponentEditingController.h"
#include "engine/PDFiumDocument.h"
#include "engine/PDFiumLibrary.h"
#include "engine/RenderDifference.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "tools/PageSwap.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/ShowAlert.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <map>

namespace qmd {

namespace {

const QString kWesternOnly = QStringLiteral(
    "Only Western European characters can be added with this tool (letters, numbers, common punctuation and "
    "symbols such as € and ©).");
const QString kCouldNotAdd = QStringLiteral("The text could not be added to this document.");

// A watermark may change much of a page; text along the edges should change nothing else.
constexpr double kWatermarkNoticeFraction = 0.15;

// Gives 0-based page indexes. A range that doesn't parse sets `refusal` and leaves the list empty,
// so the caller has to look at `refusal` before it reads anything into an empty list.
QList<int> selectedPages(const DecorationOptions &options, const PDFTabDocument &tab, int pageCount,
                         std::optional<QString> &refusal)
{
    QList<int> pages;
    switch (options.scope) {
    case DecorationOptions::PageScope::all:
        for (int index = 0; index < pageCount; ++index)
            pages << index;
        break;
    case DecorationOptions::PageScope::current:
        // Clamped into the document: with 5 pages, an index of -1 becomes 0 and an index of 7
        // becomes 4.
        pages << std::min(pageCount - 1, std::max(tab.currentPageIndex(), 0));
        break;
    case DecorationOptions::PageScope::range:
        if (const std::optional<QList<int>> parsed = DecorationOptions::parsePageRange(options.rangeText, pageCount))
            pages = *parsed;
        else
            refusal = QStringLiteral("Enter pages like 1-3, 5 (this document has %1 page%2).")
                          .arg(pageCount)
                          .arg(pageCount == 1 ? QString() : QStringLiteral("s"));
        break;
    }
    return pages;
}

// Whether the stamped page changed more than its runs should have.
bool changedBeyondRuns(const PdfPage &current, const PdfPage &stamped, const QList<PDFiumStampItem> &runs)
{
    const Rect crop = current.bounds(PdfDisplayBox::Crop);
    QList<Rect> bands;
    bool centred = false;
    for (const PDFiumStampItem &run : runs) {
        // A run on a baseline is expected to change a strip across the full crop width, from half
        // a font size below the baseline to 1.3 above it: 10-point text at y = 30 gets the strip
        // from 25 to 43.
        if (const auto *baseline = std::get_if<PDFiumStampItem::Baseline>(&run.placement))
            bands << Rect(crop.minX(), baseline->y - 0.5 * run.fontSize, crop.width(), 1.8 * run.fontSize);
        else
            centred = true;
    }
    // A run without a baseline adds no strip, so its own ink counts as change. One such run raises
    // the limit for the whole page to 15 percent.
    const double threshold =
        centred ? kWatermarkNoticeFraction : ComponentEditingController::kRewriteNoticeFraction;
    return changedPixelFraction(current, stamped, bands) > threshold;
}

} // namespace

std::optional<QString> applyDecoration(AppState &state, const DecorationOptions &options,
                                       DecorationOptions::Kind kind, const QString &stepName)
{
    const std::shared_ptr<PDFTabDocument> tab = state.activeTab();
    if (!tab || !tab->pdfDocument())
        return QStringLiteral("No document is open.");
    if (!PDFiumLibrary::shared().functions())
        return QStringLiteral(
            "This tool needs the PDFium engine, which could not be loaded. Run scripts/bootstrap to install it and "
            "try again.");
    const QStringList typed = options.typedTexts(kind);
    // This sees the text as typed, with tokens still unexpanded. The runs are checked again below,
    // once titles and dates have been filled in.
    if (!std::all_of(typed.begin(), typed.end(), [](const QString &text) { return isWinAnsiText(text); }))
        return kWesternOnly;
    if (kind == DecorationOptions::Kind::watermark && trimmedSpacesAndTabs(options.watermarkText).isEmpty())
        return QStringLiteral("Type the watermark text first.");
    // The digit limit matters just for the Bates format; a large value left in the options doesn't
    // block the other formats.
    if (kind == DecorationOptions::Kind::pageNumbers && options.numberFormat == DecorationOptions::NumberFormat::bates
        && options.batesDigits > DecorationOptions::kMaxBatesDigits)
        return QStringLiteral("Bates numbers can have at most %1 digits.").arg(DecorationOptions::kMaxBatesDigits);

    const std::shared_ptr<PdfDocument> document = tab->pdfDocument();
    const int pageCount = document->pageCount();
    std::optional<QString> refusal;
    const QList<int> selected = selectedPages(options, *tab, pageCount, refusal);
    if (refusal)
        return refusal;
    // Drops the last suffix alone: "report.v2.pdf" becomes "report.v2".
    const QString title = QFileInfo(tab->title()).completeBaseName();

    std::map<int, QList<PDFiumStampItem>> runsByPage;
    int rotatedPages = 0;
    // The ordinal advances over skipped pages too. If the second of three selected pages is
    // rotated, the other two get ordinals 0 and 2, not 0 and 1.
    for (qsizetype ordinal = 0; ordinal < selected.size(); ++ordinal) {
        const int index = selected[ordinal];
        const std::shared_ptr<PdfPage> page = document->page(index);
        if (!page)
            continue;
        if (page->rotation() != 0) {
            ++rotatedPages;
            continue;
        }
        QList<PDFiumStampItem> runs =
            options.textRuns(kind, index, int(ordinal), pageCount, title, page->bounds(PdfDisplayBox::Crop));
        // A token can bring in text the standard fonts cannot show (a title or a date in
        // another script): refuse it as typed text is refused rather than write it garbled.
        for (const PDFiumStampItem &run : runs) {
            if (!isWinAnsiText(run.text))
                return kWesternOnly;
        }
        if (!runs.isEmpty())
            runsByPage[index] = std::move(runs);
    }
    // Rotation is named first: if some selected pages are rotated and the rest have no text, the
    // user hears about the rotation.
    if (runsByPage.empty())
        return rotatedPages > 0 ? QStringLiteral("The selected pages are rotated, which this tool can't stamp yet.")
                                : QStringLiteral("There is nothing to add — all the text fields are empty.");

    // A failure in writing, stamping or reopening ends as a null `stamped`, so one test covers all
    // three.
    const std::optional<QByteArray> bytes = document->dataRepresentationForRewrite();
    const std::optional<QByteArray> stampedBytes = bytes ? PDFiumDocument::stampPages(*bytes, runsByPage) : std::nullopt;
    const std::shared_ptr<PdfDocument> stamped =
        stampedBytes ? PdfDocument::fromData(*stampedBytes).document : nullptr;
    if (!stamped)
        return kCouldNotAdd;
    std::vector<PendingPage> pending;
    bool rewriteFlag = false;
    for (const auto &[index, runs] : runsByPage) {
        // Stamped pages are matched to the current ones by index. A single missing page gives up
        // the whole step, so the document never ends up partly stamped.
        const std::shared_ptr<PdfPage> page = index < stamped->pageCount() ? stamped->page(index) : nullptr;
        if (!page)
            return kCouldNotAdd;
        // The comparison has to come before installPages, while `document` still holds the page as
        // it was.
        if (const std::shared_ptr<PdfPage> current = document->page(index))
            rewriteFlag = changedBeyondRuns(*current, *page, runs) || rewriteFlag;
        pending.push_back(PendingPage{index, page});
    }

    std::vector<PageSwap> swaps = installPages(state, *tab, pending, true);
    if (swaps.empty())
        return kCouldNotAdd;
    // Raised after the swap has succeeded, so a failed attempt leaves no notice behind.
    if (rewriteFlag)
        state.setRewriteNotice(true);
    registerPageSwaps(state, tab, stepName, std::move(swaps), true);

    if (rotatedPages > 0) {
        // The alert runs on a later turn of the main queue, when the workspace may already be
        // gone, hence the weak pointer and the count captured by value.
        const QPointer<AppState> weakState(&state);
        MainQueue::async([weakState, rotatedPages] {
            if (weakState)
                showAlert(QStringLiteral("Some Pages Skipped"),
                          QStringLiteral("%1 rotated page(s) were left unchanged.").arg(rotatedPages),
                          AlertStyle::informational);
        });
    }
    return std::nullopt;
}

} // namespace qmd
