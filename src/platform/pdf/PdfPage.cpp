/*
 * Ties a page to its MuPDF object, reads and edits its boxes and rotation, and records the
 * snapshots that rendering uses. Reads and edits reach the page dictionary through the reference
 * rawPageObject makes on first use; an edit that is written ends in notePageContentChanged, which
 * drops the cached snapshot and then tells the listeners. The next snapshot() on the main thread
 * records fresh display lists and puts them in the page's cache. A list shared by the pages of all
 * documents bounds how many keep one, and its mutex guards it separately from each page's
 * cacheMutex.
 */
#include "platform/pdf/PdfInternal.h"
#include "platform/pdf/PdfTextPage.h"
#include "platform/pdf/PdfPageAnnotations.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>

namespace qmd {

namespace {

// How many pages keep a render snapshot (display lists and text) at once, over all
// documents; the least recently used page gives its up first.
constexpr size_t kSnapshotPages = 40;

// Holds plain pointers, so PdfPageData's destructor must take its entry out. Each page remembers
// its own position, which lets it be moved or removed without a search.
struct SnapshotLru {
    std::mutex mutex;
    std::list<PdfPageData *> order; // most recent first
};

SnapshotLru &lru()
{
    static SnapshotLru *instance = new SnapshotLru; // outlives every page
    return *instance;
}

// Moves the page to the front, taking out its old entry first so that it is listed once, then
// evicts from the back. With 40 pages listed, a 41st makes the count 41 and the last page loses
// its snapshot; a page already listed leaves the count at 40.
void touchLru(PdfPageData *page)
{
    SnapshotLru &l = lru();
    std::lock_guard lock(l.mutex);
    if (page->inLru)
        l.order.erase(page->lruPosition);
    l.order.push_front(page);
    page->lruPosition = l.order.begin();
    page->inLru = true;
    while (l.order.size() > kSnapshotPages) {
        PdfPageData *victim = l.order.back();
        l.order.pop_back();
        victim->inLru = false;
        // Swapped out under the lock but released after it, so freeing the display lists does not
        // hold cacheMutex. Whoever still holds the snapshot keeps it alive.
        std::shared_ptr<PdfPageSnapshot> dropped;
        {
            std::lock_guard cacheLock(victim->cacheMutex);
            dropped.swap(victim->snapshot);
        }
    }
}

void leaveLru(PdfPageData *page)
{
    SnapshotLru &l = lru();
    std::lock_guard lock(l.mutex);
    if (page->inLru) {
        l.order.erase(page->lruPosition);
        page->inLru = false;
    }
}

const char *boxKey(PdfDisplayBox box)
{
    switch (box) {
    case PdfDisplayBox::Media: return "MediaBox";
    case PdfDisplayBox::Crop: return "CropBox";
    case PdfDisplayBox::Bleed: return "BleedBox";
    case PdfDisplayBox::Trim: return "TrimBox";
    case PdfDisplayBox::Art: return "ArtBox";
    }
    return "CropBox";
}

// Runs the page into a fresh display list; whatever was recorded before an error is kept,
// so a damaged page shows what could be read.
fz_display_list *recordList(fz_context *ctx, pdf_page *page, fz_rect bounds, bool annotations)
{
    fz_display_list *list = nullptr;
    fz_device *device = nullptr;
    pdfTry(ctx, [&] {
        list = fz_new_display_list(ctx, bounds);
        device = fz_new_list_device(ctx, list);
        if (annotations) {
            pdf_run_page_annots(ctx, page, device, fz_identity, nullptr);
            pdf_run_page_widgets(ctx, page, device, fz_identity, nullptr);
        } else {
            pdf_run_page_contents(ctx, page, device, fz_identity, nullptr);
        }
        fz_close_device(ctx, device);
    });
    // After a failed run the device is still open and is closed here; after a good run this second
    // close does nothing. It has its own pdfTry so that an error in closing cannot skip the drop.
    if (device) {
        pdfTry(ctx, [&] { fz_close_device(ctx, device); });
        fz_drop_device(ctx, device);
    }
    return list;
}

} // namespace

// Rounds to the nearest quarter turn within 0 to 270: -90 becomes 270, 44 gives 0 and 45 gives 90.
// 350 rounds up to 360, which the last line turns into 0.
int normalisedRotation(int degrees)
{
    int r = degrees % 360;
    if (r < 0)
        r += 360;
    r = 90 * ((r + 45) / 90);
    return r >= 360 ? 0 : r;
}

// The boxes as MuPDF uses them: a missing or empty media box is US Letter, the other boxes
// are clipped to the media box and fall back to the crop box (the crop box to the media box).
void readPageBoxes(fz_context *ctx, pdf_obj *pageObj, fz_rect boxes[5], int *rotation)
{
    // Set before the try, so an error part-way still leaves a usable value for each box.
    fz_rect media = fz_make_rect(0, 0, 612, 792);
    fz_rect crop = media;
    fz_rect others[3] = {media, media, media};
    int rotate = 0;
    pdfTry(ctx, [&] {
        fz_rect m = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(MediaBox)));
        if (!fz_is_empty_rect(m))
            media = m;
        crop = media;
        pdf_obj *c = pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(CropBox));
        if (pdf_is_array(ctx, c)) {
            // With a media box of 0 0 612 792, a crop box of 100 100 700 900 becomes 100 100 612
            // 792. One wholly outside gives an empty rectangle and the media box stays.
            fz_rect r = fz_intersect_rect(pdf_to_rect(ctx, c), media);
            if (!fz_is_empty_rect(r))
                crop = r;
        }
        pdf_obj *keys[3] = {PDF_NAME(BleedBox), PDF_NAME(TrimBox), PDF_NAME(ArtBox)};
        for (int i = 0; i < 3; ++i) {
            others[i] = crop;
            // Unlike the media box, crop box and rotation, these three are not inherited from the
            // page tree.
            pdf_obj *b = pdf_dict_get(ctx, pageObj, keys[i]);
            if (pdf_is_array(ctx, b)) {
                fz_rect r = fz_intersect_rect(pdf_to_rect(ctx, b), media);
                if (!fz_is_empty_rect(r))
                    others[i] = r;
            }
        }
        rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(Rotate)));
    });
    boxes[int(PdfDisplayBox::Media)] = media;
    boxes[int(PdfDisplayBox::Crop)] = crop;
    boxes[int(PdfDisplayBox::Bleed)] = others[0];
    boxes[int(PdfDisplayBox::Trim)] = others[1];
    boxes[int(PdfDisplayBox::Art)] = others[2];
    if (rotation)
        *rotation = normalisedRotation(rotate);
}

bool isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// ---------------------------------------------------------------------------------------

PdfPageData::~PdfPageData()
{
    leaveLru(this);
    if (pageRef)
        pdf_drop_obj(pdfContext(), pageRef);
}

// Makes the page stand for another object. The old reference belongs to the old document, so it is
// dropped while raw still holds that one; rawPageObject makes the new one when next asked.
void PdfPageData::setLocation(PdfDocRef doc, int num)
{
    if (pageRef) {
        pdf_drop_obj(pdfContext(), pageRef);
        pageRef = nullptr;
    }
    raw = std::move(doc);
    objectNumber = num;
    dropCaches();
}

void PdfPageData::dropCaches()
{
    std::shared_ptr<PdfPageSnapshot> dropped;
    {
        std::lock_guard lock(cacheMutex);
        dropped.swap(snapshot);
    }
    leaveLru(this);
}

PdfPageSnapshotData::~PdfPageSnapshotData()
{
    fz_context *ctx = pdfContext();
    if (contents)
        fz_drop_display_list(ctx, contents);
    if (annotations)
        fz_drop_display_list(ctx, annotations);
}

PdfPageSnapshot::PdfPageSnapshot(std::unique_ptr<PdfPageSnapshotData> data) : data_(std::move(data)) {}
// Defined here because the header only forward-declares PdfPageSnapshotData, and unique_ptr needs
// the whole type to delete it.
PdfPageSnapshot::~PdfPageSnapshot() = default;

Rect PdfPageSnapshot::bounds(PdfDisplayBox box) const { return data_->boxes[int(box)]; }
int PdfPageSnapshot::rotation() const { return data_->rotation; }

// ---------------------------------------------------------------------------------------
// Bridge functions of the annotation code

pdf_document *rawDocument(const PdfPage &page)
{
    const PdfPageData &d = page.data();
    return d.raw ? d.raw->doc : nullptr;
}

// Returns a borrowed reference that the page data owns: callers must not drop it, and it is gone
// after setLocation. Null without a document or a positive object number.
pdf_obj *rawPageObject(const PdfPage &page)
{
    PdfPageData &d = page.data();
    if (!d.raw || d.objectNumber <= 0)
        return nullptr;
    if (!d.pageRef) {
        fz_context *ctx = pdfContext();
        pdfTry(ctx, [&] { d.pageRef = pdf_new_indirect(ctx, d.raw->doc, d.objectNumber, 0); });
    }
    return d.pageRef;
}

// The caches go first, since a listener may call snapshot() at once and would get the old picture.
// The strong owner pointer keeps the document alive through both signals; a detached page has no
// owner and sends only its own.
void notePageContentChanged(PdfPage &page)
{
    page.data().dropCaches();
    std::shared_ptr<PdfDocument> owner = page.document();
    if (owner)
        owner->data().geometry.pageChanged(rawDocument(page), page.data().objectNumber);
    emit page.changed();
    if (owner)
        emit owner->pageChanged(&page);
}

// The page must already point at its new object, because rebind reads /Annots from there.
void notePageMoved(PdfPage &page)
{
    page.data().dropCaches();
    // The /Annots array moved with the page, in order; the annotation objects follow it.
    if (page.annotationState_)
        PdfPageAnnotations::rebind(page);
    emit page.changed();
}

// A detached page is page 0 of its own document, an owned one asks its document for the index, and
// one whose owner is gone is looked up in the page tree. When none of these finds it, or loading
// fails, the result is null; otherwise the caller must drop the page.
pdf_page *loadRawPage(fz_context *ctx, const PdfPage &page)
{
    PdfPageData &d = page.data();
    if (!ctx || !d.raw)
        return nullptr;
    pdf_document *doc = d.raw->doc;
    int index = -1;
    if (d.detached) {
        index = 0;
    } else if (std::shared_ptr<PdfDocument> owner = d.owner.lock()) {
        index = owner->index(page).value_or(-1);
    } else {
        pdf_obj *ref = rawPageObject(page);
        pdfTry(ctx, [&] { index = pdf_lookup_page_number(ctx, doc, ref); });
    }
    if (index < 0)
        return nullptr;
    pdf_page *loaded = nullptr;
    pdfTry(ctx, [&] { loaded = pdf_load_page(ctx, doc, index); });
    return loaded;
}

// ---------------------------------------------------------------------------------------

PdfPage::PdfPage(std::unique_ptr<PdfPageData> data) : data_(std::move(data)) {}
PdfPage::~PdfPage() = default;

std::shared_ptr<PdfDocument> PdfPage::document() const
{
    return data_->detached ? nullptr : data_->owner.lock();
}

std::optional<int> PdfPage::index() const
{
    if (std::shared_ptr<PdfDocument> owner = document())
        return owner->index(*this);
    return std::nullopt;
}

QVariant PdfPage::attachedValue(const QString &key) const
{
    return attached_.value(key);
}

void PdfPage::setAttachedValue(const QString &key, const QVariant &value)
{
    if (value.isValid())
        attached_.insert(key, value);
    else
        attached_.remove(key);
}

Rect PdfPage::bounds(PdfDisplayBox box) const
{
    fz_context *ctx = pdfContext();
    fz_rect boxes[5];
    pdf_obj *dict = nullptr;
    pdf_obj *ref = rawPageObject(*this);
    if (!ctx || !ref)
        return Rect(0, 0, 612, 792);
    pdfTry(ctx, [&] { dict = pdf_resolve_indirect(ctx, ref); });
    readPageBoxes(ctx, dict, boxes, nullptr);
    return toRect(boxes[int(box)]);
}

void PdfPage::setBounds(PdfDisplayBox box, const Rect &rect)
{
    mendBeforeEditing(*this);
    fz_context *ctx = pdfContext();
    pdf_obj *ref = rawPageObject(*this);
    if (!ctx || !ref || rect.isNull())
        return;
    const Rect r = rect.standardized();
    if (!std::isfinite(r.minX()) || !std::isfinite(r.minY()) || !std::isfinite(r.maxX()) || !std::isfinite(r.maxY()))
        return;
    const char *key = boxKey(box);
    const fz_rect value = toFz(r);
    // Goes into the page's own dictionary, so a box inherited from the page tree is overridden for
    // this page alone.
    pdfTry(ctx, [&] { pdf_dict_put_rect(ctx, pdf_resolve_indirect(ctx, ref), pdf_new_name(ctx, key), value); });
    notePageContentChanged(*this);
}

int PdfPage::rotation() const
{
    fz_context *ctx = pdfContext();
    pdf_obj *ref = rawPageObject(*this);
    int rotate = 0;
    if (ctx && ref)
        pdfTry(ctx, [&] {
            rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, pdf_resolve_indirect(ctx, ref), PDF_NAME(Rotate)));
        });
    return normalisedRotation(rotate);
}

bool PdfPage::setRotation(int degrees)
{
    // Tested before rounding could hide it: 45 is refused, while -90 passes and is stored as 270.
    if (degrees % 90 != 0)
        return false;
    fz_context *ctx = pdfContext();
    pdf_obj *ref = rawPageObject(*this);
    if (!ctx || !ref)
        return false;
    const int value = normalisedRotation(degrees);
    mendBeforeEditing(*this);
    if (!pdfTry(ctx, [&] { pdf_dict_put_int(ctx, pdf_resolve_indirect(ctx, ref), PDF_NAME(Rotate), value); }))
        return false;
    notePageContentChanged(*this);
    return true;
}

void PdfPage::invalidateRendering()
{
    notePageContentChanged(*this);
}

std::shared_ptr<const PdfPageSnapshot> PdfPage::snapshot() const
{
    {
        // Off the main thread the caller gets whatever is cached, perhaps null, because only the
        // main thread records. The lock ends with this block, so other threads can ask while the
        // page is being recorded.
        std::lock_guard lock(data_->cacheMutex);
        if (data_->snapshot || !isMainThread()) {
            std::shared_ptr<const PdfPageSnapshot> current = data_->snapshot;
            if (current && isMainThread())
                touchLru(data_.get());
            return current;
        }
    }
    fz_context *ctx = pdfContext();
    PdfOwned<pdf_page> page(loadRawPage(ctx, *this));
    if (!page)
        return nullptr;
    auto snap = std::make_unique<PdfPageSnapshotData>();
    snap->page = std::const_pointer_cast<PdfPage>(shared_from_this());
    fz_rect bounds = fz_empty_rect;
    pdfTry(ctx, [&] {
        fz_rect unused;
        pdf_page_transform(ctx, page.get(), &unused, &snap->pageCtm);
        bounds = pdf_bound_page(ctx, page.get());
    });
    fz_rect boxes[5];
    readPageBoxes(ctx, page->obj, boxes, &snap->rotation);
    for (int i = 0; i < 5; ++i)
        snap->boxes[i] = toRect(boxes[i]);
    snap->contents = recordList(ctx, page.get(), bounds, false);
    snap->annotations = recordList(ctx, page.get(), bounds, true);
    auto result = std::make_shared<PdfPageSnapshot>(std::move(snap));
    {
        std::lock_guard lock(data_->cacheMutex);
        data_->snapshot = result;
    }
    touchLru(data_.get());
    return result;
}

std::optional<QByteArray> PdfPage::dataRepresentation() const
{
    return writePageBytes(*this);
}

} // namespace qmd
