// The one road of every content change to a page: the document's bytes, one engine
// operation, the result opened again, the damage guard, the swap of the page objects that
// keeps each page's identity and annotations, and one named undo step. A refused rewrite
// changes nothing at all: not the document, not the history, not the caches.

#include "editing/ComponentEditingController.h"

#include "canvas/MarkupPDFView.h"
#include "engine/ContentTokens.h"
#include "engine/PDFiumLibrary.h"
#include "engine/RenderDifference.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfPageContent.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Beep.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/PDFViewState.h"
#include "workspace/PageIdentity.h"
#include "workspace/PageReplacement.h"

#include <algorithm>

namespace qmd {

namespace {

// Where the page's own content places its inline pictures, in content order. Forms keep their
// content through any change of the page, so only the page's own streams count.
QList<Rect> inlinePictures(const PdfPage &page)
{
    struct Finder : PdfContentVisitor {
        QList<Rect> placed;
        void drawInlineImage(const Rect &bounds) override { placed.append(bounds); }
    } finder;
    page.scanContents(finder);
    return finder.placed;
}

// Each inline picture (BI … EI) of the page's own content streams in `pdf`, as written.
std::optional<QList<QByteArray>> inlinePictureBytes(const QByteArray &pdf, int pageIndex)
{
    const std::unique_ptr<PdfPageContent> content = PdfPageContent::open(pdf, pageIndex);
    const std::optional<QList<QByteArray>> streams = content ? content->streams() : std::nullopt;
    if (!streams)
        return std::nullopt;
    QList<QByteArray> pictures;
    for (int s = 0; s < streams->size(); ++s) {
        const std::optional<QList<ContentOperation>> operations = contentOperations(streams->at(s), s);
        if (!operations)
            return std::nullopt;
        for (const ContentOperation &op : *operations) {
            if (op.op == "BI")
                pictures.append(streams->at(s).mid(op.begin, op.end - op.begin));
        }
    }
    return pictures;
}

// Whether every inline picture of the page outside the changed areas is still in its content
// byte for byte: the content writer keeps them, a change that writes the page again would drop
// them.
bool keepsInlinePictures(const QList<Rect> &placed, const QByteArray &before, const QByteArray &after, int pageIndex,
                         const QList<Rect> &changeRects)
{
    const std::optional<QList<QByteArray>> was = inlinePictureBytes(before, pageIndex);
    std::optional<QList<QByteArray>> is = inlinePictureBytes(after, pageIndex);
    if (!was || !is || was->size() != placed.size())
        return false;
    for (qsizetype i = 0; i < placed.size(); ++i) {
        const bool changed = std::any_of(changeRects.begin(), changeRects.end(),
                                         [&](const Rect &change) { return placed[i].intersects(change); });
        if (!changed && !is->removeOne(was->at(i)))
            return false;
    }
    return true;
}

const QString kDamageText = QStringLiteral(
    "Making this change would damage other text on this page (it would come out as empty boxes or with missing "
    "letters), so Quill Mark Desk left the page exactly as it was.\n\nThis can happen with PDFs whose fonts can't be "
    "rewritten safely.");

bool guardRefusesForTesting = false;

const QString kInlineImagesText = QStringLiteral(
    "This page holds pictures stored inside its content, which this change would have removed, so Quill Mark Desk "
    "left the page exactly as it was.");

} // namespace

// ---------------------------------------------------------------------------------------
// Bytes and checks

std::optional<QByteArray> ComponentEditingController::engineBytes() const
{
    const std::shared_ptr<PDFTabDocument> tab = host_ && host_->toolDelegate() ? host_->toolDelegate()->tab() : nullptr;
    if (pdfiumBytes_) {
        if (tab ? tab->history().contentRevision() == pdfiumBytes_->revision : pdfiumBytes_->revision == -1)
            return pdfiumBytes_->data;
    }
    const std::shared_ptr<PdfDocument> document = host_ ? host_->document() : nullptr;
    return document ? document->dataRepresentationForRewrite() : std::nullopt;
}

QList<Rect> ComponentEditingController::otherTextRects(const std::shared_ptr<PdfPage> &page,
                                                       const QList<Rect> &changeRects)
{
    QList<Rect> rects;
    for (const EditableComponent &component : store_.components(page, false)) {
        if (component.kind() != EditableComponentKind::text || component.pdfiumRefs.isEmpty())
            continue;
        const bool touched = std::any_of(changeRects.begin(), changeRects.end(),
                                         [&](const Rect &change) { return component.bounds.intersects(change); });
        if (!touched)
            rects.push_back(component.bounds);
    }
    return rects;
}

bool ComponentEditingController::passesDamageGuard(const std::shared_ptr<PdfPage> &oldPage,
                                                   const std::shared_ptr<PdfPage> &newPage,
                                                   const QList<Rect> &changeRects, bool &notice)
{
    if (guardRefusesForTesting)
        return false;
    const QList<Rect> protectedRects = otherTextRects(oldPage, changeRects);
    const double fraction = changedPixelFraction(*oldPage, *newPage, changeRects);
    if (!protectedRects.isEmpty() && rewriteDamagesText(*oldPage, *newPage, changeRects, protectedRects))
        return false;
    if (fraction > kRewriteNoticeFraction)
        notice = true;
    return true;
}

void ComponentEditingController::setGuardRefusesForTesting(bool refuses)
{
    guardRefusesForTesting = refuses;
}

std::optional<QString> ComponentEditingController::unsafeChangeText() const
{
    return rewriteBlockedByInlineImages_ ? std::optional<QString>(kInlineImagesText) : std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Rewrites

std::shared_ptr<PdfPage> ComponentEditingController::rewritePage(const std::shared_ptr<PdfPage> &page,
                                                                 const QString &actionName,
                                                                 const QList<Rect> &changeRects,
                                                                 const PageOperation &operation)
{
    const std::vector<std::shared_ptr<PdfPage>> pages = rewritePages(
        {page}, actionName, {changeRects},
        [&operation](const QByteArray &bytes, const QList<int> &indices) -> std::optional<QByteArray> {
            return indices.size() == 1 ? operation(bytes, indices.front()) : std::nullopt;
        });
    return pages.size() == 1 ? pages.front() : nullptr;
}

std::vector<std::shared_ptr<PdfPage>> ComponentEditingController::rewritePages(
    const std::vector<std::shared_ptr<PdfPage>> &pages, const QString &actionName,
    const QList<QList<Rect>> &changeRects, const PagesOperation &operation)
{
    rewriteBlockedByGuard_ = false;
    rewriteBlockedByInlineImages_ = false;
    if (!host_ || !host_->toolDelegate() || !PDFiumLibrary::shared().functions() || !host_->document()
        || pages.empty() || changeRects.size() != qsizetype(pages.size()))
        return {};
    MarkupPDFView &canvas = *host_;
    MarkupPDFViewDelegate &delegate = *canvas.toolDelegate();
    const std::shared_ptr<PdfDocument> document = canvas.document();

    std::vector<std::shared_ptr<PdfPage>> oldPages;
    QList<int> indices;
    for (const std::shared_ptr<PdfPage> &given : pages) {
        const std::shared_ptr<PdfPage> live = given ? livePage(given) : nullptr;
        const std::optional<int> index =
            live && live->document() == document ? document->index(*live) : std::nullopt;
        if (!index)
            return {};
        oldPages.push_back(live);
        indices.push_back(*index);
    }
    const std::optional<QByteArray> bytes = engineBytes();
    if (!bytes)
        return {};
    // The guard reads the page's other text through the store's engine copy; the same bytes
    // spare it serialising the document again.
    if (!store_.hasEngineDocument() && !store_.seedData)
        store_.seedData = *bytes;
    const std::optional<QByteArray> rewritten = operation(*bytes, indices);
    if (!rewritten)
        return {};
    const std::shared_ptr<PdfDocument> opened = PdfDocument::fromData(*rewritten).document;
    if (!opened)
        return {};
    std::vector<std::shared_ptr<PdfPage>> newPages;
    for (const int index : indices) {
        // The rewrite wrote the page tree itself: the count it states needs no walk of it.
        std::shared_ptr<PdfPage> fresh = opened->page(index);
        if (!fresh)
            return {};
        newPages.push_back(std::move(fresh));
    }
    // The guard draws the new pages: the fonts they kept come along loaded.
    for (std::size_t i = 0; i < oldPages.size(); ++i)
        shareLoadedFonts(*oldPages[i], *newPages[i]);

    for (std::size_t i = 0; i < oldPages.size(); ++i) {
        const QList<Rect> placed = inlinePictures(*oldPages[i]);
        if (!placed.isEmpty()
            && !keepsInlinePictures(placed, *bytes, *rewritten, indices[qsizetype(i)], changeRects[qsizetype(i)])) {
            rewriteBlockedByGuard_ = true;
            rewriteBlockedByInlineImages_ = true;
            return {};
        }
    }
    bool notice = false;
    for (std::size_t i = 0; i < oldPages.size(); ++i) {
        if (!passesDamageGuard(oldPages[i], newPages[i], changeRects[qsizetype(i)], notice)) {
            rewriteBlockedByGuard_ = true;
            return {};
        }
    }

    const PDFViewState viewState = captureViewState(canvas);
    // The canvas follows each removal and insertion at once; the hover it would update
    // meanwhile would find a page list the store does not know yet and make it start over.
    swappingPages_ = true;
    std::vector<std::shared_ptr<PdfPage>> installed;
    for (std::size_t i = 0; i < oldPages.size(); ++i) {
        std::shared_ptr<PdfPage> page = replacePage(*document, indices[qsizetype(i)], newPages[i], true);
        if (!page) {
            // All or nothing: a move whose second page cannot be swapped would lose the item.
            for (std::size_t j = installed.size(); j-- > 0;)
                replacePage(*document, indices[qsizetype(j)], oldPages[j], true);
            store_.seedData.reset();
            restoreViewState(canvas, viewState);
            swappingPages_ = false;
            return {};
        }
        installed.push_back(std::move(page));
    }
    // The guard's pictures of the checked pages are the pictures of the installed ones: the
    // next change of these pages compares against them without drawing them again.
    for (std::size_t i = 0; i < installed.size(); ++i)
        carryRenders(*newPages[i], *installed[i]);
    std::vector<const PdfPage *> replaced;
    for (const std::shared_ptr<PdfPage> &page : oldPages)
        replaced.push_back(page.get());
    for (const std::shared_ptr<PdfPage> &page : installed)
        replaced.push_back(page.get());
    store_.adoptRewrite(replaced, *rewritten);
    restoreViewState(canvas, viewState);
    swappingPages_ = false;

    const std::shared_ptr<PDFTabDocument> tab = delegate.tab();
    if (tab) {
        const QPointer<ComponentEditingController> weak(this);
        tab->history().registerChange(
            actionName,
            [weak, indices, document, oldPages] {
                if (weak)
                    weak->restorePages(indices, document, oldPages);
            },
            [weak, indices, document, installed] {
                if (weak)
                    weak->restorePages(indices, document, installed);
            });
    }
    delegate.markDocumentEdited();
    pdfiumBytes_ = EngineBytes{*rewritten, tab ? tab->history().contentRevision() : -1};
    canvas.viewport()->update();

    hover_.reset();
    refreshHoverAtMouse();
    refreshOverlay();
    if (notice)
        delegate.showRewriteNotice();
    return installed;
}

// ---------------------------------------------------------------------------------------
// Undo and redo

void ComponentEditingController::restorePage(const std::shared_ptr<PdfDocument> &document, int index,
                                             const std::shared_ptr<PdfPage> &page)
{
    restorePages({index}, document, {page});
}

void ComponentEditingController::restorePages(const QList<int> &indices, const std::shared_ptr<PdfDocument> &document,
                                              const std::vector<std::shared_ptr<PdfPage>> &pages)
{
    pdfiumBytes_.reset();
    clearGroup(false);
    if (!host_ || !document)
        return;
    const PDFViewState viewState = captureViewState(*host_);
    store_.seedData.reset();
    swappingPages_ = true;
    std::vector<std::shared_ptr<PdfPage>> installed;
    for (qsizetype i = 0; i < indices.size() && std::size_t(i) < pages.size(); ++i) {
        if (std::shared_ptr<PdfPage> page = replacePage(*document, indices[i], pages[std::size_t(i)], true))
            installed.push_back(std::move(page));
    }
    restoreViewState(*host_, viewState);
    swappingPages_ = false;
    host_->viewport()->update();
    for (const std::shared_ptr<PdfPage> &page : installed)
        store_.removeEntries(*page);
    clearSelection();
    hover_.reset();
    refreshHoverAtMouse();
    refreshOverlay();
}

// ---------------------------------------------------------------------------------------
// Refusal alerts

void ComponentEditingController::showRewriteFailure(const QString &title) const
{
    beep();
    const QString text = rewriteBlockedByGuard_
                             ? (rewriteBlockedByInlineImages_
                                    ? kInlineImagesText
                                    : QStringLiteral("Making this change would damage other text on the page (empty "
                                                     "boxes or missing letters), so the page was left exactly as it "
                                                     "was."))
                             : QStringLiteral("PDFium couldn't rewrite this page, so nothing was changed.");
    Alert::showMessage(title, text, AlertStyle::warning, host_);
}

void ComponentEditingController::alertRefusedRewrite(const QString &unsafeTitle, const QString &failureTitle)
{
    if (rewriteBlockedByGuard_)
        showUnsafeChangeAlert(unsafeTitle, QStringLiteral("OK"), unsafeChangeText());
    else
        showRewriteFailure(failureTitle);
}

bool ComponentEditingController::showUnsafeChangeAlert(const QString &title, const QString &buttonTitle,
                                                       const std::optional<QString> &text)
{
    beep();
    AlertRequest request;
    request.messageText = title;
    request.informativeText = text.value_or(kDamageText);
    request.style = AlertStyle::warning;
    request.buttons = {buttonTitle};
    Alert::run(request);
    return false;
}

} // namespace qmd
