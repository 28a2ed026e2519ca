/*
 * Replaces pages by pictures of themselves with black boxes painted in. redactSelection() splits
 * the view's selection into lines, redactionPlan() gathers their boxes by page, and redactedPage()
 * draws each page through renderRedactedImage() and wraps the picture as a new page. The new pages
 * are collected first, then installed together and registered for undo. findAndRedact() is a front
 * end to the same path: it makes its matches the view's selection and calls redactSelection()
 * without a second question.
 */
#include "tools/Redaction.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"
#include "platform/ui/Alert.h"
#include "tools/PageSwap.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/ShowAlert.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace qmd {

namespace {

// The rectangles are in page space and already include the margin.
struct PlanEntry {
    std::shared_ptr<PdfPage> page;
    QList<Rect> rectangles;
};

// One entry per distinct page in order of first appearance, each line's bounds grown by the
// margin.
std::vector<PlanEntry> redactionPlan(const std::vector<PdfSelection> &lines)
{
    std::vector<PlanEntry> plan;
    for (const PdfSelection &line : lines) {
        for (const std::shared_ptr<PdfPage> &page : line.pages()) {
            if (!page)
                continue;
            const Rect bounds = line.bounds(*page);
            if (bounds.isNull())
                continue;
            // Pages are matched by object identity. The linear search keeps the order of first
            // appearance, which a map keyed by pointer would lose.
            auto entry = std::find_if(plan.begin(), plan.end(), [&](const PlanEntry &e) { return e.page == page; });
            if (entry == plan.end())
                entry = plan.insert(plan.end(), PlanEntry{page, {}});
            // A negative inset grows the box on all four sides: 100 × 12 points becomes 103 × 15.
            entry->rectangles << bounds.insetBy(-kRedactionMargin, -kRedactionMargin);
        }
    }
    return plan;
}

bool confirmRedaction()
{
    AlertRequest request;
    request.messageText = QStringLiteral("Permanently redact the selected text?");
    request.informativeText = QStringLiteral(
        "Each affected page is converted to a flat image with the selection painted over in black. The covered "
        "text cannot be recovered from that page afterwards, and the page will no longer have selectable text "
        "(Make Searchable (OCR) can add it back for the rest of the page).\n\nOther pages, document properties "
        "and metadata are not changed. You can undo this until you save.");
    request.style = AlertStyle::warning;
    request.buttons = {QStringLiteral("Redact"), QStringLiteral("Cancel")};
    // Buttons are numbered in the order listed above, so only "Redact" goes ahead.
    return Alert::run(request).button == 0;
}

QString plural(qsizetype count, const QString &suffix)
{
    return count == 1 ? QString() : suffix;
}

// Pixels for `points` at `scale`, rounded up; the small allowance keeps an exact product
// (4800 / side × side) from growing a pixel through rounding error.
int pixelsFor(double points, double scale)
{
    // A product of 3300.0000000005 stays 3300, while 3300.2 becomes 3301. The lower bound of 1
    // keeps a very thin box from giving an empty picture.
    return std::max(1, int(std::ceil(points * scale - 1e-6)));
}

} // namespace

double redactionScale(const Rect &cropBox)
{
    // The two caps meet at 4800 / (300 / 72) = 1152 points. A 792-point side is drawn at full
    // scale, 3300 pixels; a 2400-point side gets scale 2 and 4800 pixels. A box without size gets
    // the full scale instead of a division by zero.
    const double longer = std::max(cropBox.width(), cropBox.height());
    return longer > 0 ? std::min(kRedactionMaxSide / longer, kRedactionMaxScale) : kRedactionMaxScale;
}

QImage renderRedactedImage(const PdfPage &page, const QList<Rect> &rectangles, double scale, const Rect &box)
{
    // Written as a negated comparison so that a NaN scale is refused too.
    if (!(scale > 0) || box.isEmpty())
        return {};
    const QSize size(pixelsFor(box.width(), scale), pixelsFor(box.height(), scale));
    PdfRenderOptions options = PdfRenderOptions::atPixelSize(size, PdfDisplayBox::Crop);
    // The rectangles are in unrotated page space, so the picture must be drawn unturned for them
    // to land on their words.
    options.applyRotation = false;
    options.background = Qt::white;
    // The crop box is what is drawn: a box elsewhere would not line up with the picture.
    if (page.bounds(PdfDisplayBox::Crop) != box)
        return {};
    QImage image = page.render(options);
    // The factors below are derived from the requested size; a picture of another size would put
    // the boxes in the wrong place.
    if (image.isNull() || image.size() != size)
        return {};
    QPainter painter(&image);
    // Without smoothing, the box edges are full black rather than a blend with the glyphs beneath.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Rounding up to whole pixels makes the real factor differ a little from the scale, and by
    // axis: 100.1 points at scale 2 give 201 pixels, a factor of about 2.008.
    const double sx = size.width() / box.width();
    const double sy = size.height() / box.height();
    for (const Rect &rect : rectangles) {
        // Page space has y up; picture rows run down from the box's top. Outward rounding so
        // no sliver of a covered glyph stays at the edge.
        const double left = std::floor((rect.minX() - box.minX()) * sx);
        const double right = std::ceil((rect.maxX() - box.minX()) * sx);
        // On a 792-point box drawn 3300 pixels high, a rectangle from y 697 to 712 lies 80 to 95
        // points below the top: 333.3 to 395.8, widened to rows 333 to 396.
        const double top = std::floor((box.maxY() - rect.maxY()) * sy);
        const double bottom = std::ceil((box.maxY() - rect.minY()) * sy);
        painter.fillRect(QRectF(left, top, right - left, bottom - top), Qt::black);
    }
    painter.end();
    return image;
}

std::shared_ptr<PdfPage> redactedPage(const PdfPage &page, const QList<Rect> &rectangles)
{
    const Rect crop = page.bounds(PdfDisplayBox::Crop);
    if (!(crop.width() > 1) || !(crop.height() > 1))
        return nullptr;
    const QImage image = renderRedactedImage(page, rectangles, redactionScale(crop), crop);
    if (image.isNull())
        return nullptr;
    PdfImagePageOptions options;
    // The new page keeps the crop box's size but not its offset: a crop box from (50, 50) to (450,
    // 650) becomes 400 × 600 at the origin.
    options.mediaBox = Rect(0, 0, crop.width(), crop.height());
    options.jpegQuality = kRedactionJpegQuality;
    return PdfPage::fromImage(image, options);
}

// An outcome with an empty refusal and no pages means there was nothing to do or the user
// cancelled; a refusal carries the text already shown in an alert.
RedactionOutcome redactSelection(AppState &state, bool confirm)
{
    const std::shared_ptr<PDFTabDocument> tab = state.activeTab();
    PdfView *view = state.activePDFView();
    const std::shared_ptr<PdfDocument> document = tab ? tab->pdfDocument() : nullptr;
    if (!document || !view)
        return {};
    const PdfSelection selection = view->currentSelection();
    // Going line by line keeps the boxes close to the selected words; one box around several lines
    // would also cover words outside the selection.
    const std::vector<PdfSelection> lines = selection.isEmpty() ? std::vector<PdfSelection>()
                                                                : selection.selectionsByLine();
    if (lines.empty()) {
        // A plain drag with the Select tool moves text; the modifier selects it.
        const QString text = QStringLiteral("Drag across the text you want to remove while holding Alt or Ctrl+Alt "
                                            "(with the Select tool), then choose Redact Selection again.");
        showAlert(QStringLiteral("Select Text to Redact"), text, AlertStyle::informational);
        return {false, text, {}};
    }
    if (confirm && !confirmRedaction())
        return {};

    // Every new page is made before any is installed, so a refusal leaves the document whole.
    std::vector<PendingPage> pending;
    for (const PlanEntry &entry : redactionPlan(lines)) {
        // A page that is not in this document has no place to be swapped into, so it is passed
        // over.
        const std::optional<int> index = document->index(*entry.page);
        if (!index)
            continue;
        const QString number = QString::number(*index + 1);
        // The picture is drawn unturned and the new page is given no rotation, so a rotated page
        // would come out turned differently from before.
        if (entry.page->rotation() != 0) {
            const QString text =
                QStringLiteral("Page %1 is rotated, which redaction doesn't support yet. Nothing was changed.")
                    .arg(number);
            showAlert(QStringLiteral("Page Is Rotated"), text);
            return {false, text, {}};
        }
        std::shared_ptr<PdfPage> flat = redactedPage(*entry.page, entry.rectangles);
        if (!flat) {
            const QString text = QStringLiteral("Page %1 could not be redacted. Nothing was changed.").arg(number);
            showAlert(QStringLiteral("Redaction Failed"), text);
            return {false, text, {}};
        }
        pending.push_back(PendingPage{*index, std::move(flat)});
    }
    if (pending.empty())
        return {};
    // From here on the document changes. The selection is cleared afterwards because it refers to
    // text on the pages just replaced.
    std::vector<PageSwap> swaps = installPages(state, *tab, pending, false);
    view->clearSelection();
    RedactionOutcome outcome{!swaps.empty(), {}, {}};
    // The indices are copied out before the swaps are moved into the undo registration.
    for (const PageSwap &swap : swaps)
        outcome.pages.push_back(swap.index);
    registerPageSwaps(state, tab, QStringLiteral("Redact"), std::move(swaps), false);
    return outcome;
}

void findAndRedact(AppState &state)
{
    const std::shared_ptr<PDFTabDocument> tab = state.activeTab();
    PdfView *view = state.activePDFView();
    const std::shared_ptr<PdfDocument> document = tab ? tab->pdfDocument() : nullptr;
    if (!document || !view)
        return;
    AlertRequest request;
    request.messageText = QStringLiteral("Find and Redact");
    request.informativeText = QStringLiteral("Every place this text appears in the document will be permanently "
                                             "removed.");
    request.style = AlertStyle::warning;
    request.buttons = {QStringLiteral("Find Matches"), QStringLiteral("Cancel")};
    request.accessories = {AlertAccessory::textField({}, QStringLiteral("Text to redact"), 280),
                           AlertAccessory::checkBox(QStringLiteral("Match case"), false)};
    const AlertResponse response = Alert::run(request);
    if (response.button != 0)
        return;
    // Answers are read by accessory position: 0 is the text field, 1 the check box. Spaces around
    // the text are not searched for, and blank input ends quietly.
    const QString text = response.text(0).trimmed();
    if (text.isEmpty())
        return;
    const std::vector<PdfSelection> matches =
        document->findString(text, response.checked(1) ? PdfFindOption::Literal : PdfFindOption::CaseInsensitive);
    if (matches.empty()) {
        showAlert(QStringLiteral("No Matches"), QStringLiteral("\"%1\" was not found in this document.").arg(text),
                  AlertStyle::informational);
        return;
    }
    // A set, so a page with several matches counts once: three matches on one page and one on
    // another are reported as 4 matches on 2 pages.
    std::set<int> pageIndices;
    for (const PdfSelection &match : matches) {
        for (const std::shared_ptr<PdfPage> &page : match.pages()) {
            if (const std::optional<int> index = page ? document->index(*page) : std::nullopt)
                pageIndices.insert(*index);
        }
    }
    const qsizetype count = qsizetype(matches.size());
    const qsizetype pages = qsizetype(pageIndices.size());
    AlertRequest question;
    // The searched text is filled in last, so a "%1" typed by the user is not taken for a
    // placeholder by a later arg().
    question.messageText = QStringLiteral("Redact %1 match%2 of \"%3\"?")
                               .arg(count)
                               .arg(plural(count, QStringLiteral("es")))
                               .arg(text);
    question.informativeText =
        QStringLiteral("Found on %1 page%2. Each of those pages is converted to a flat image with the matches "
                       "painted over in black, so the text cannot be recovered from it. The pages will no longer "
                       "have selectable text. You can undo this until you save.")
            .arg(pages)
            .arg(plural(pages, QStringLiteral("s")));
    question.style = AlertStyle::warning;
    question.buttons = {QStringLiteral("Redact All"), QStringLiteral("Cancel")};
    if (Alert::run(question).button != 0)
        return;
    // redactSelection() reads its input from the view, so the matches are joined into one
    // selection and set there first. That also makes the whole run a single undo step.
    PdfSelection all;
    for (const PdfSelection &match : matches)
        all.add(match);
    view->setCurrentSelection(all);
    redactSelection(state, false);
}

} // namespace qmd
