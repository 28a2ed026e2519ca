/*
 * Keeps, for one attached document, what was read from each page: text blocks and pictures in one
 * cache, shapes in another, filled when first asked for or by a short warm-up after attaching.
 * Text and shapes come from an engine document opened on a snapshot of the bytes, which stays in
 * use while the page list matches the signature taken with it. Pages that look scanned are
 * recognised on a background queue and their text is added to the cache later. A generation
 * counter, raised whenever all caches are dropped, lets late work notice that it is out of date.
 */
#include "engine/EditableComponentStore.h"

#include "engine/PDFiumDocument.h"
#include "engine/PDFiumLibrary.h"
#include "engine/PDFiumTextBlocks.h"
#include "engine/PageBitmap.h"
#include "engine/PictureScan.h"
#include "engine/TextLayerAnalysis.h"
#include "engine/TextRecognition.h"
#include "platform/dispatch/BackgroundQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/PageIdentity.h"

#include <cmath>

namespace qmd {

namespace {

// The cached value of the page, or the map's end: a key whose page is gone stands for nothing,
// even when a new page now lives at that address.
template <typename Map>
auto findLive(Map &map, const PdfPage &page)
{
    // The maps are keyed by raw address, so the weak pointer stored in the entry has to confirm
    // that it still belongs to this page. A stale entry is not erased here; it stays until it is
    // overwritten or the map is cleared.
    const auto found = map.find(&page);
    return found != map.end() && found->second.page.lock().get() == &page ? found : map.end();
}

} // namespace

// Deferred work holds self_ only weakly. Once the store is destroyed the lock fails and the work
// does nothing, instead of calling through a dangling pointer.
EditableComponentStore::EditableComponentStore() : self_(std::make_shared<EditableComponentStore *>(this))
{
}

EditableComponentStore::~EditableComponentStore()
{
    for (const QMetaObject::Connection &connection : documentObservers_)
        QObject::disconnect(connection);
}

// ---------------------------------------------------------------------------------------
// Attaching and throwing away

void EditableComponentStore::attach(const std::shared_ptr<PdfDocument> &document)
{
    // Warm-up steps and recognitions begun for the previous document compare this number and stop.
    // Attaching null leaves an empty store with no observers and no warm-up.
    ++generation_;
    entries_.clear();
    shapeEntries_.clear();
    hidden.clear();
    hiddenKeys.clear();
    pdfiumDocument_.reset();
    pdfiumUnavailable_ = false;
    seedData.reset();
    document_ = document;
    // Two signatures are kept: this one is what pagesChanged() compares, the snapshot one is what
    // engineDocument() compares.
    lastPageSignature_ = pageSignature();
    snapshotSignature_ = lastPageSignature_;
    for (const QMetaObject::Connection &connection : documentObservers_)
        QObject::disconnect(connection);
    documentObservers_.clear();
    if (document) {
        // Handled on a later main-queue turn, after the whole insertion or removal.
        const auto notice = [this] {
            MainQueue::async([weak = std::weak_ptr<EditableComponentStore *>(self_)] {
                if (const auto alive = weak.lock())
                    (*alive)->pagesChanged();
            });
        };
        documentObservers_.push_back(QObject::connect(document.get(), &PdfDocument::pageInserted, this, notice));
        documentObservers_.push_back(QObject::connect(document.get(), &PdfDocument::pageRemoved, this, notice));
    }
    scheduleWarmUp();
}

// Runs once per queued notice. When three pages go in during one turn, the first call resets and
// the other two find the signature unchanged, so the caches are dropped once.
void EditableComponentStore::pagesChanged()
{
    // The stored signature is left as it was, so a notice handled after the flag is cleared still
    // sees the change.
    if (suppressInvalidation)
        return;
    Signature current = pageSignature();
    if (sameSignature(current, lastPageSignature_))
        return;
    lastPageSignature_ = std::move(current);
    reset();
}

// Unlike attach(), this keeps the document and what is hidden. Components read again get fresh
// ids, so only hiddenKeys can still match them. A warm-up in progress ends here, as the generation
// moves on, and is not restarted.
void EditableComponentStore::reset()
{
    ++generation_;
    entries_.clear();
    shapeEntries_.clear();
    pdfiumDocument_.reset();
    pdfiumUnavailable_ = false;
    seedData.reset();
}

// Takes over rewritten bytes without a full reset: only the given pages lose their entries, and
// the generation stays, so other pages keep their caches and running work goes on. Call it once
// the document holds its final page list, because both signatures are taken from it here.
void EditableComponentStore::adoptRewrite(const std::vector<const PdfPage *> &pages, const QByteArray &bytes)
{
    for (const PdfPage *page : pages) {
        entries_.erase(page);
        shapeEntries_.erase(page);
    }
    // The page notices of the swap then find the page list they expect.
    lastPageSignature_ = pageSignature();
    snapshotSignature_ = lastPageSignature_;
    pdfiumDocument_.reset();
    pdfiumUnavailable_ = false;
    // The next engineDocument() opens these bytes instead of asking the document to serialise
    // itself; reset() or attach() drops them.
    seedData = bytes;
}

EditableComponentStore::Signature EditableComponentStore::pageSignature() const
{
    Signature signature;
    const std::shared_ptr<PdfDocument> document = document_.lock();
    if (!document)
        return signature;
    // Identities, not page objects: making every page would walk the page tree for each.
    return document->pageIdentities();
}

bool EditableComponentStore::sameSignature(const Signature &a, const Signature &b)
{
    return a == b;
}

// ---------------------------------------------------------------------------------------
// The engine document

bool EditableComponentStore::exceedsEnginePages() const
{
    const std::shared_ptr<PdfDocument> document = document_.lock();
    return document && document->pageCount() > kMaxEnginePages;
}

// The pointer belongs to the store and ends with the next reset(), attach() or adoptRewrite(). A
// changed page list is noticed here even before its notice arrives, and the reset then empties
// both caches, so no Entry pointer may be held across this call.
PDFiumDocument *EditableComponentStore::engineDocument()
{
    Signature signature = pageSignature();
    const bool same = sameSignature(signature, snapshotSignature_);
    if (pdfiumDocument_ && same)
        return pdfiumDocument_.get();
    if (!same)
        reset();
    // A failed opening is remembered, so later calls don't serialise the whole document again just
    // to fail; reset(), attach() and adoptRewrite() allow another try.
    if (pdfiumUnavailable_)
        return nullptr;

    const std::shared_ptr<PdfDocument> document = document_.lock();
    if (PDFiumLibrary::shared().functions() && document && document->pageCount() <= kMaxEnginePages) {
        if (const std::optional<QByteArray> bytes = seedData ? seedData : document->dataRepresentation())
            pdfiumDocument_ = PDFiumDocument::open(*bytes);
    }
    snapshotSignature_ = std::move(signature);
    pdfiumUnavailable_ = !pdfiumDocument_;
    return pdfiumDocument_.get();
}

// ---------------------------------------------------------------------------------------
// Items and shapes

EditableComponentStore::Entry *EditableComponentStore::entryFor(const PdfPage &page)
{
    const auto found = findLive(entries_, page);
    return found == entries_.end() ? nullptr : &found->second;
}

// Also the guard against pages of another document: they have no index here, and components()
// returns nothing for them.
std::optional<int> EditableComponentStore::attachedIndex(const PdfPage &page) const
{
    const std::shared_ptr<PdfDocument> document = document_.lock();
    if (!document || page.document() != document)
        return std::nullopt;
    return document->index(page);
}

QList<EditableComponent> EditableComponentStore::components(const std::shared_ptr<PdfPage> &page,
                                                            bool allowRecognition)
{
    if (!page || !attachedIndex(*page))
        return {};
    Entry *entry = entryFor(*page);
    // An entry counts only for the rotation it was read at, so turning a page makes it be read
    // again. An entry left by the warm-up, which doesn't allow recognition, gets its recognition
    // started here on the first call that does.
    if (entry && entry->rotation == page->rotation()) {
        if (entry->looksScanned && allowRecognition && !entry->ocrRequested)
            requestRecognition(page);
    } else {
        QList<EditableComponent> text;
        if (page->rotation() == 0) {
            if (PDFiumDocument *engine = engineDocument()) {
                if (const std::optional<int> index = attachedIndex(*page))
                    text = PDFiumTextEngine::components(*engine, *index);
            }
        }
        // Reached for rotated pages, when no engine document could be opened, and when the engine
        // found no text on the page.
        if (text.isEmpty())
            text = PDFContentAnalyzer::textLayerComponents(*page);
        const QList<EditableComponent> pictures = PDFContentAnalyzer::imageComponents(*page);

        Entry built;
        built.page = page;
        // A page with neither text nor pictures is simply blank and is not sent to recognition.
        built.looksScanned = text.isEmpty() && !pictures.isEmpty();
        built.components = text + pictures;
        built.rotation = page->rotation();
        // The engine document may have thrown the caches away above: store afresh.
        entries_.insert_or_assign(page.get(), std::move(built));
        entry = &entries_.at(page.get());
        if (allowRecognition && entry->looksScanned)
            requestRecognition(page);
    }

    // Hiding filters only the returned list. The cache keeps every component, so showing one again
    // needs no new reading.
    QList<EditableComponent> visible;
    visible.reserve(entry->components.size());
    for (const EditableComponent &component : entry->components) {
        if (!hidden.isEmpty() && hidden.contains(component.id()))
            continue;
        if (!hiddenKeys.isEmpty() && hiddenKeys.contains(componentKey(component, *page)))
            continue;
        visible.push_back(component);
    }
    return visible;
}

QList<PDFiumShapeInfo> EditableComponentStore::shapes(const std::shared_ptr<PdfPage> &page)
{
    if (!page || page->rotation() != 0)
        return {};
    if (const auto found = findLive(shapeEntries_, *page); found != shapeEntries_.end())
        return found->second.shapes;
    if (!PDFiumLibrary::shared().functions())
        return {};
    if (!attachedIndex(*page))
        return {};
    PDFiumDocument *engine = engineDocument();
    if (!engine)
        return {};
    const std::optional<int> index = attachedIndex(*page);
    if (!index)
        return {};
    QList<PDFiumShapeInfo> listed = engine->shapes(*index, page->bounds(PdfDisplayBox::Crop));
    // An empty list is stored too, so a page without shapes is not searched again; the early
    // returns above store nothing and are tried afresh on the next call.
    shapeEntries_.insert_or_assign(page.get(), ShapeEntry{page, listed});
    return listed;
}

// Names a component across readings, where its id changes. Bounds at 71.6, 700.2 sized 120.5 by
// 12.4 give "72,700,121,12" between the page id and the text. Components of a page with equal text
// and equal rounded bounds share a key and are hidden together.
QString EditableComponentStore::componentKey(const EditableComponent &component, PdfPage &page)
{
    // std::lround rounds halves away from zero.
    const Rect &b = component.bounds;
    return pageStableID(page).toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('|')
           + QString::number(std::lround(b.minX())) + QLatin1Char(',') + QString::number(std::lround(b.minY()))
           + QLatin1Char(',') + QString::number(std::lround(b.width())) + QLatin1Char(',')
           + QString::number(std::lround(b.height())) + QLatin1Char('|') + component.text;
}

void EditableComponentStore::removeEntries(const PdfPage &page)
{
    entries_.erase(&page);
    shapeEntries_.erase(&page);
}

bool EditableComponentStore::hasEntry(const PdfPage &page) const
{
    return findLive(entries_, page) != entries_.end();
}

bool EditableComponentStore::hasShapeEntry(const PdfPage &page) const
{
    return findLive(shapeEntries_, page) != shapeEntries_.end();
}

// ---------------------------------------------------------------------------------------
// Recognition of scanned pages

void EditableComponentStore::requestRecognition(const std::shared_ptr<PdfPage> &page)
{
    Entry *entry = entryFor(*page);
    if (!entry || entry->ocrRequested)
        return;
    // Set before the checks below, so a page that is rotated or yields no bitmap is not tried on
    // every call; a newly built entry starts with a fresh flag.
    entry->ocrRequested = true;
    if (page->rotation() != 0)
        return;
    const std::shared_ptr<PageBitmap> bitmap = PageBitmap::make(*page, kRecognitionSide);
    if (!bitmap || bitmap->image().isNull())
        return;

    const qint64 started = generation_;
    // A deep copy, so the background work has its own pixels and does not depend on the bitmap,
    // which is released when this method returns.
    const QImage image = bitmap->image().copy();
    const Rect box = bitmap->box();
    PDFContentAnalyzer::RecognitionCompletion completion =
        [weak = std::weak_ptr<EditableComponentStore *>(self_), weakPage = std::weak_ptr<PdfPage>(page),
         started](QList<EditableComponent> recognized) {
            const auto alive = weak.lock();
            const std::shared_ptr<PdfPage> target = weakPage.lock();
            if (alive && target)
                (*alive)->mergeRecognition(target, started, recognized);
        };
    // The recognizer is copied into the task, so replacing it later doesn't affect a recognition
    // already queued.
    BackgroundQueue::async([recognize = recognizer, image, box, completion = std::move(completion)] {
        recognize(image, box, completion);
    });
}

void EditableComponentStore::mergeRecognition(const std::shared_ptr<PdfPage> &page, qint64 startedGeneration,
                                              const QList<EditableComponent> &recognized)
{
    // Results from before a reset are dropped. An empty result changes nothing and calls no
    // onChange; ocrRequested stays set, so the page isn't recognised again while its entry lasts.
    if (!page || startedGeneration != generation_ || recognized.isEmpty())
        return;
    Entry *entry = entryFor(*page);
    if (!entry)
        return;
    entry->components += recognized;
    if (onChange)
        onChange();
}

// ---------------------------------------------------------------------------------------
// Warm-up

void EditableComponentStore::scheduleWarmUp()
{
    const std::shared_ptr<PdfDocument> document = document_.lock();
    if (!document)
        return;
    const qint64 started = generation_;
    // The stated count: checking it walks the whole page tree, no work for a document's first
    // moments; a page that isn't there is not found and ends the warm-up.
    const int limit = std::min(document->statedPageCount(), kWarmUpPages);
    // It starts once the first pages are likely drawn: each step reads a page's text on the
    // main thread, which would hold their pictures back.
    MainQueue::asyncAfter(kAfterFirstPagesMs, [weak = std::weak_ptr<EditableComponentStore *>(self_), started, limit] {
        if (const auto alive = weak.lock())
            (*alive)->warmUpStep(0, started, limit);
    });
}

// Reads one page and queues the next, so the main queue can do other work between pages. If
// reading a page resets the store, the generation no longer matches and the following step ends
// the chain.
void EditableComponentStore::warmUpStep(int index, qint64 startedGeneration, int limit)
{
    if (startedGeneration != generation_ || index >= limit)
        return;
    const std::shared_ptr<PdfDocument> document = document_.lock();
    if (!document || index >= document->statedPageCount())
        return;
    const std::shared_ptr<PdfPage> page = document->page(index);
    if (!page)
        return;
    // Called only to fill the cache; the list is discarded, and recognition waits until a caller
    // that allows it asks for the page.
    components(page, false);
    MainQueue::asyncAfter(kWarmUpStepMs, [weak = std::weak_ptr<EditableComponentStore *>(self_), index,
                                          startedGeneration, limit] {
        if (const auto alive = weak.lock())
            (*alive)->warmUpStep(index + 1, startedGeneration, limit);
    });
}

} // namespace qmd
