#include "platform/pdf/PdfAnnotationPrivate.h"
#include "platform/pdf/PdfInternal.h"
#include "platform/pdf/PdfOutline.h"
#include "platform/pdf/PdfPageAnnotations.h"
#include "platform/pdf/PdfTextPage.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <unordered_set>

namespace qmd {

namespace {

// Outline items and links name a page by its dictionary. When the dictionary takes another
// page's content it stays in the tree and another page object stands for it: those already
// read follow it, so they still lead there in the window.
void followPageObject(const PdfDocumentData &d, const PdfPage *from, const std::shared_ptr<PdfPage> &to)
{
    if (d.outline)
        d.outline->followPage(from, to);
    for (const std::shared_ptr<PdfPage> &page : d.pages) {
        if (!page || !page->annotationState_)
            continue;
        for (const std::shared_ptr<PdfAnnotation> &annotation : page->annotationState_->annotations) {
            std::optional<PdfDestination> &destination = annotation->data().values.destination;
            if (destination && destination->page.lock().get() == from)
                destination->page = to;
        }
    }
}

const char *const kUnreadable = "The file may be corrupted, or isn't a valid PDF.";
const char *const kCannotOpen = "The file could not be opened.";

// Deeper than any real page tree; the walk below stops there.
constexpr int kMaxPageTreeDepth = 64;

enum class PageTreeNode { inner, page, other };

// What a page tree node is, as MuPDF's page lookup sees it.
PageTreeNode pageTreeNode(fz_context *ctx, pdf_obj *node)
{
    pdf_obj *type = pdf_dict_get(ctx, node, PDF_NAME(Type));
    if (pdf_name_eq(ctx, type, PDF_NAME(Pages)) || (!type && pdf_is_array(ctx, pdf_dict_get(ctx, node, PDF_NAME(Kids)))))
        return PageTreeNode::inner;
    if (pdf_name_eq(ctx, type, PDF_NAME(Page)) || (!type && pdf_dict_get(ctx, node, PDF_NAME(MediaBox))))
        return PageTreeNode::page;
    return PageTreeNode::other;
}

// Pages below the inner node `node`, with its /Count and that of every inner node below set
// to the pages it really holds. Nodes met before (a tree that loops) count nothing.
int recountPageTree(fz_context *ctx, pdf_obj *node, std::unordered_set<int> &seen, int depth)
{
    const int num = pdf_to_num(ctx, node);
    if (depth > kMaxPageTreeDepth || (num > 0 && !seen.insert(num).second))
        return 0;
    pdf_obj *kids = nullptr;
    int kidCount = 0;
    pdfTry(ctx, [&] {
        kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
        kidCount = pdf_array_len(ctx, kids);
    });
    int pages = 0;
    for (int i = 0; i < kidCount; ++i) {
        pdf_obj *kid = nullptr;
        PageTreeNode kind = PageTreeNode::other;
        pdfTry(ctx, [&] {
            kid = pdf_array_get(ctx, kids, i);
            kind = pageTreeNode(ctx, kid);
        });
        if (kind == PageTreeNode::inner)
            pages += recountPageTree(ctx, kid, seen, depth + 1);
        else if (kind == PageTreeNode::page)
            ++pages;
    }
    pdfTry(ctx, [&] { pdf_dict_put_int(ctx, node, PDF_NAME(Count), pages); });
    return pages;
}

// A catalog whose /Pages is a page itself rather than a tree (some writers make one-page
// files so) reads as no pages. The page is put under a page tree node made in memory, so it
// reads, and saves, as the one-page document other readers see.
void adoptLonePage(fz_context *ctx, pdf_document *doc)
{
    pdf_obj *page = nullptr; // kept
    pdf_obj *tree = nullptr; // kept
    pdfTry(ctx, [&] {
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
        pdf_obj *pages = pdf_dict_get(ctx, root, PDF_NAME(Pages));
        if (!pdf_is_dict(ctx, pages) || pageTreeNode(ctx, pages) != PageTreeNode::page)
            return;
        page = pdf_is_indirect(ctx, pages) ? pdf_keep_obj(ctx, pages) : pdf_add_object(ctx, doc, pages);
        tree = pdf_add_new_dict(ctx, doc, 3);
        pdf_dict_put(ctx, tree, PDF_NAME(Type), PDF_NAME(Pages));
        pdf_array_push(ctx, pdf_dict_put_array(ctx, tree, PDF_NAME(Kids), 1), page);
        pdf_dict_put_int(ctx, tree, PDF_NAME(Count), 1);
        pdf_dict_put(ctx, page, PDF_NAME(Parent), tree);
        pdf_dict_put(ctx, root, PDF_NAME(Pages), tree);
    });
    pdf_drop_obj(ctx, tree);
    pdf_drop_obj(ctx, page);
}

} // namespace

// The page count the document's page tree states; -1 when MuPDF cannot tell. MuPDF takes
// the tree's /Count on trust, and some files lie there: no number at all (no pages, although
// the tree has kids), more pages than the file has objects (one made-up count asked for room
// for billions of pages), or a last page that isn't there. The first two are seen at once, and
// such a tree is counted by walking it and mended in memory, so that finding a page by its
// number works too. The last takes a walk over every page dictionary of a flat tree, so it is
// left to the caller: `checked` tells whether the count needs no more checking.
int statedPageCount(fz_context *ctx, pdf_document *doc, bool *checked)
{
    adoptLonePage(ctx, doc);
    int count = -1;
    bool lies = false;
    pdf_obj *tree = nullptr;
    *checked = true;
    if (!pdfTry(ctx, [&] {
            count = pdf_count_pages(ctx, doc);
            tree = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
            const bool hasKids = pdf_array_len(ctx, pdf_dict_get(ctx, tree, PDF_NAME(Kids))) > 0;
            lies = hasKids && pageTreeNode(ctx, tree) == PageTreeNode::inner
                && (!pdf_is_int(ctx, pdf_dict_get(ctx, tree, PDF_NAME(Count))) || count > pdf_xref_len(ctx, doc)
                    || count <= 0);
        }))
        return -1;
    if (!lies) {
        *checked = count <= 0;
        return count;
    }
    std::unordered_set<int> seen;
    return recountPageTree(ctx, tree, seen, 0);
}

bool lastPageIsThere(fz_context *ctx, pdf_document *doc, int count)
{
    return count <= 0 || pdfTry(ctx, [&] { pdf_lookup_page_obj(ctx, doc, count - 1); });
}

int trustedPageCount(fz_context *ctx, pdf_document *doc)
{
    bool checked = true;
    const int count = statedPageCount(ctx, doc, &checked);
    if (checked || lastPageIsThere(ctx, doc, count))
        return count;
    pdf_obj *tree = nullptr;
    pdfTry(ctx, [&] { tree = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"); });
    std::unordered_set<int> seen;
    return recountPageTree(ctx, tree, seen, 0);
}

namespace {

// Opens a MuPDF document from a stream and checks that it can be used; a document that
// needs a password is only checked once it is unlocked. `source` opens the same bytes again,
// for the check for damage.
PdfOpenResult finishOpen(fz_context *ctx, pdf_document *doc, std::shared_ptr<PdfReopen> source)
{
    PdfOpenResult result;
    if (!doc) {
        result.failureReason = QString::fromUtf8(kUnreadable);
        return result;
    }
    PdfDocRef raw = std::make_shared<PdfDocHandle>(doc);
    bool locked = false;
    if (!pdfTry(ctx, [&] { locked = pdf_needs_password(ctx, doc); })) {
        result.failureReason = QString::fromUtf8(kUnreadable);
        return result;
    }
    int count = -1;
    bool countChecked = true;
    if (!locked) {
        // Opening reads no page dictionary beyond what the first page needs: whether the last
        // page is there is found with the check for damage (or when the count is asked first).
        count = statedPageCount(ctx, doc, &countChecked);
        bool ok = count >= 0;
        if (ok && count == 0 && !pdf_was_repaired(ctx, doc)) {
            // No pages: a genuinely empty document has a page tree; otherwise the
            // cross-reference data misled MuPDF, and a repair scan may find the pages.
            bool hasTree = false;
            pdfTry(ctx, [&] {
                pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
                hasTree = pdf_is_dict(ctx, pdf_dict_get(ctx, root, PDF_NAME(Pages)));
            });
            if (!hasTree) {
                ok = pdfTry(ctx, [&] {
                    pdf_repair_xref(ctx, doc);
                    pdf_repair_obj_stms(ctx, doc);
                });
                if (ok)
                    count = statedPageCount(ctx, doc, &countChecked);
                if (ok && count == 0)
                    ok = false;
            }
        }
        if (!ok || (count == 0 && pdf_was_repaired(ctx, doc))) {
            result.failureReason = QString::fromUtf8(kUnreadable);
            return result;
        }
    }
    std::shared_ptr<PdfDocument> document = PdfDocumentData::adopt(raw);
    PdfDocumentData &d = document->data();
    d.wasEncrypted = doc->crypt != nullptr;
    d.locked = locked;
    d.countChecked = countChecked;
    d.pages.assign(size_t(std::max(count, 0)), nullptr);
    d.pageIds = PdfDocumentData::newPageIds(d.pages.size());
    if (locked)
        d.reopen = std::move(source);
    else
        d.checkForDamage(std::move(source));
    // A file mended as it opened has its count checked at once; pages it claimed and doesn't
    // hold leave nothing to show, as with a mended file that states no pages.
    if (!locked && count > 0 && d.countChecked && d.pages.empty() && pdf_was_repaired(ctx, doc)) {
        result.failureReason = QString::fromUtf8(kUnreadable);
        return result;
    }
    result.document = document;
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------

PdfDocument::PdfDocument() : data_(std::make_unique<PdfDocumentData>())
{
    data_->self = this;
    // Page pointers travel in signals, also through queued connections.
    static const int registered = qRegisterMetaType<qmd::PdfPage *>();
    (void)registered;
}

PdfDocument::~PdfDocument()
{
    data_->stopDamageCheck();
    // Page objects held elsewhere keep the MuPDF document alive through their own handle;
    // they just no longer belong to a document.
    for (auto &page : data_->pages) {
        if (page)
            page->data().owner.reset();
    }
}

std::shared_ptr<PdfDocument> PdfDocumentData::adopt(PdfDocRef raw)
{
    std::shared_ptr<PdfDocument> document(new PdfDocument());
    document->data_->raw = std::move(raw);
    return document;
}

std::shared_ptr<PdfDocument> PdfDocument::create()
{
    fz_context *ctx = pdfContext();
    pdf_document *doc = nullptr;
    if (ctx)
        pdfTry(ctx, [&] { doc = pdf_create_document(ctx); });
    return PdfDocumentData::adopt(doc ? std::make_shared<PdfDocHandle>(doc) : nullptr);
}

PdfOpenResult PdfDocument::open(const QString &path)
{
    PdfOpenResult result;
    fz_context *ctx = pdfContext();
    QFile file(path);
    if (!ctx || !file.exists() || !file.open(QIODevice::ReadOnly)) {
        result.failureReason = QString::fromUtf8(kCannotOpen);
        return result;
    }
    file.close();
    const QByteArray utf8 = QFile::encodeName(path);
    const char *name = utf8.constData();
    fz_stream *stream = nullptr;
    pdf_document *doc = nullptr;
    auto source = std::make_shared<PdfReopen>();
    const bool ok = pdfTry(ctx, [&] {
        stream = openFileStream(ctx, name);
        source->fd = duplicateFileDescriptor(stream);
        doc = pdf_open_document_with_stream(ctx, stream);
    });
    if (stream)
        fz_drop_stream(ctx, stream);
    if (!ok) {
        if (doc)
            pdf_drop_document(ctx, doc);
        result.failureReason = QString::fromUtf8(stream ? kUnreadable : kCannotOpen);
        return result;
    }
    return finishOpen(ctx, doc, std::move(source));
}

PdfOpenResult PdfDocument::fromData(const QByteArray &bytes)
{
    PdfOpenResult result;
    fz_context *ctx = pdfContext();
    if (!ctx || bytes.isEmpty()) {
        result.failureReason = QString::fromUtf8(kUnreadable);
        return result;
    }
    fz_buffer *buffer = nullptr;
    fz_stream *stream = nullptr;
    pdf_document *doc = nullptr;
    const bool ok = pdfTry(ctx, [&] {
        buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                size_t(bytes.size()));
        stream = fz_open_buffer(ctx, buffer);
        doc = pdf_open_document_with_stream(ctx, stream);
    });
    if (stream)
        fz_drop_stream(ctx, stream);
    auto source = std::make_shared<PdfReopen>();
    source->buffer = buffer; // the source drops it
    if (!ok) {
        if (doc)
            pdf_drop_document(ctx, doc);
        result.failureReason = QString::fromUtf8(kUnreadable);
        return result;
    }
    return finishOpen(ctx, doc, std::move(source));
}

// ---------------------------------------------------------------------------------------
// Protection

bool PdfDocument::isEncrypted() const
{
    return data_->raw && data_->raw->doc->crypt != nullptr;
}

bool PdfDocument::isLocked() const
{
    return data_->locked;
}

bool PdfDocument::unlock(const QString &password)
{
    fz_context *ctx = pdfContext();
    if (!data_->raw || !ctx)
        return false;
    pdf_document *doc = data_->raw->doc;
    if (!data_->locked)
        return true;
    const QByteArray utf8 = password.toUtf8();
    int granted = 0;
    if (!pdfTry(ctx, [&] { granted = pdf_authenticate_password(ctx, doc, utf8.constData()); }) || !granted)
        return false;
    const int count = trustedPageCount(ctx, doc);
    if (count < 0)
        return false;
    data_->locked = false;
    data_->countChecked = true;
    data_->password = password;
    data_->pages.assign(size_t(count), nullptr);
    data_->pageIds = PdfDocumentData::newPageIds(size_t(count));
    data_->geometry.clear();
    data_->checkForDamage(std::exchange(data_->reopen, nullptr));
    emit unlocked();
    return true;
}

bool PdfDocument::allowsPrinting() const
{
    fz_context *ctx = pdfContext();
    return data_->raw && ctx && pdf_has_permission(ctx, data_->raw->doc, FZ_PERMISSION_PRINT);
}

bool PdfDocument::allowsCopying() const
{
    fz_context *ctx = pdfContext();
    return data_->raw && ctx && pdf_has_permission(ctx, data_->raw->doc, FZ_PERMISSION_COPY);
}

// ---------------------------------------------------------------------------------------
// Pages

int PdfDocument::pageCount() const
{
    data_->checkPageCount();
    return statedPageCount();
}

int PdfDocument::statedPageCount() const
{
    return isLocked() ? 0 : int(data_->pages.size());
}

std::vector<quint64> PdfDocumentData::newPageIds(size_t count)
{
    static std::atomic<quint64> next{1};
    const quint64 first = next.fetch_add(count);
    std::vector<quint64> ids(count);
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

quint64 PdfDocumentData::idOf(PdfPage &page)
{
    quint64 &id = page.data().listId;
    if (id == 0)
        id = newPageIds(1).front();
    return id;
}

std::shared_ptr<PdfPage> PdfDocumentData::makePage(int num, bool isDetached) const
{
    auto pageData = std::make_unique<PdfPageData>();
    pageData->raw = raw;
    pageData->objectNumber = num;
    pageData->detached = isDetached;
    if (!isDetached)
        pageData->owner = self->weak_from_this();
    return std::make_shared<PdfPage>(std::move(pageData));
}

std::shared_ptr<PdfPage> PdfDocument::page(int index) const
{
    // A page past the tree's end is not found by the lookup below.
    if (index < 0 || index >= statedPageCount())
        return nullptr;
    auto &slot = data_->pages[size_t(index)];
    if (slot)
        return slot;
    fz_context *ctx = pdfContext();
    pdf_document *doc = data_->raw->doc;
    // Looking a page up walks the page tree; the geometry read for the view knows where it is.
    int num = data_->geometry.knownObjectNumber(doc, index).value_or(0);
    if (num <= 0) {
        // The geometry's walk of the tree goes on to this page: pages asked for in order cost
        // one walk in all, where a lookup walks the tree from its root for each.
        data_->geometry.geometry(doc, index, statedPageCount());
        num = data_->geometry.knownObjectNumber(doc, index).value_or(0);
    }
    if (num <= 0)
        pdfTry(ctx, [&] { num = pdf_to_num(ctx, pdf_lookup_page_obj(ctx, doc, index)); });
    if (num <= 0)
        return nullptr;
    slot = data_->makePage(num, false);
    slot->data().listId = data_->pageIds[size_t(index)];
    return slot;
}

bool PdfDocument::pageMayHoldAnnotation(int index, const QByteArray &subtype) const
{
    if (index < 0 || index >= statedPageCount())
        return false;
    if (data_->pages[size_t(index)])
        return true;
    fz_context *ctx = pdfContext();
    pdf_document *doc = data_->raw->doc;
    data_->geometry.geometry(doc, index, statedPageCount());
    const int num = data_->geometry.knownObjectNumber(doc, index).value_or(0);
    if (!ctx || num <= 0)
        return true;
    bool holds = false;
    pdf_obj *ref = nullptr;
    const bool read = pdfTry(ctx, [&] {
        ref = pdf_new_indirect(ctx, doc, num, 0);
        pdf_obj *annots = pdf_dict_get(ctx, pdf_resolve_indirect(ctx, ref), PDF_NAME(Annots));
        for (int i = 0, count = pdf_array_len(ctx, annots); i < count && !holds; ++i)
            holds = subtype == pdf_to_name(ctx, pdf_dict_get(ctx, pdf_array_get(ctx, annots, i), PDF_NAME(Subtype)));
    });
    pdf_drop_obj(ctx, ref);
    return !read || holds;
}

std::vector<quint64> PdfDocument::pageIdentities() const
{
    return isLocked() ? std::vector<quint64>() : data_->pageIds;
}

std::optional<int> PdfDocument::index(const PdfPage &page) const
{
    const auto &pages = data_->pages;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].get() == &page)
            return int(i);
    }
    return std::nullopt;
}

int pageObjectNumberIn(const PdfPage &page, pdf_document *doc)
{
    const PdfPageData &pd = page.data();
    if (pd.raw && pd.raw->doc == doc && !pd.detached)
        return pd.objectNumber;
    const std::shared_ptr<PdfDocHandle> origin = pd.origin.lock();
    if (!origin || origin->doc != doc || pd.originObjectNumber <= 0)
        return 0;
    fz_context *ctx = pdfContext();
    int index = -1;
    pdf_obj *ref = nullptr;
    pdfTry(ctx, [&] {
        ref = pdf_new_indirect(ctx, doc, pd.originObjectNumber, 0);
        index = pdf_lookup_page_number(ctx, doc, ref);
    });
    pdf_drop_obj(ctx, ref);
    return index >= 0 ? pd.originObjectNumber : 0;
}

bool PdfDocumentData::comesHome(const PdfPageData &pd) const
{
    return (pd.detached || pd.owner.expired()) && pd.origin.lock() == raw;
}

void PdfDocumentData::prepareGraft(PdfGraft &graft, const PdfPageData &pd) const
{
    graft.src = pd.raw->doc;
    graft.dst = raw->doc;
    graft.srcPageNum = pd.objectNumber;
    const bool detachedPage = pd.detached || pd.owner.expired();
    if (detachedPage) {
        // A page coming home takes back the objects it was copied from (its annotations
        // too), and its references to other pages are restored; anywhere else they go.
        const bool home = comesHome(pd);
        for (const auto &[placeholder, original] : pd.placeholders)
            graft.map[placeholder] = home ? original : 0;
        if (home)
            graft.origins = pd.originObjects;
    } else if (graft.src == graft.dst) {
        graft.foreignPage = [](int num) { return num; };
    } else {
        // Bytes written from this document (for the page engine) keep its object numbers:
        // whatever came back unchanged is this document's own object again, so a picture or
        // font shared by many pages stays one object.
        graft.candidate = [](int num) { return num; };
    }
}

bool PdfDocumentData::detach(PdfPage &page, bool withoutAnnots)
{
    fz_context *ctx = pdfContext();
    PdfPageData &pd = page.data();
    pdf_document *doc = raw->doc;
    pdf_document *priv = nullptr;
    if (!pdfTry(ctx, [&] { priv = pdf_create_document(ctx); }) || !priv)
        return false;
    PdfDocRef privRef = std::make_shared<PdfDocHandle>(priv);
    std::unordered_map<int, int> placeholders;
    PdfGraft graft;
    graft.src = doc;
    graft.dst = priv;
    graft.srcPageNum = pd.objectNumber;
    graft.skipAnnots = withoutAnnots;
    graft.foreignPage = [&](int num) {
        // Stands for a page of the document left behind; an empty dictionary to anyone
        // reading the detached page.
        int placeholder = 0;
        pdfTry(ctx, [&] {
            pdf_obj *dict = pdf_add_new_dict(ctx, priv, 1);
            placeholder = pdf_to_num(ctx, dict);
            pdf_drop_obj(ctx, dict);
        });
        if (placeholder > 0)
            placeholders[placeholder] = num;
        return placeholder;
    };
    const int num = graftPage(ctx, graft);
    if (num <= 0)
        return false;
    pdf_obj *ref = nullptr;
    const bool inserted = pdfTry(ctx, [&] {
        ref = pdf_new_indirect(ctx, priv, num, 0);
        pdf_insert_page(ctx, priv, 0, ref);
    });
    if (ref)
        pdf_drop_obj(ctx, ref);
    if (!inserted)
        return false;
    std::unordered_map<int, int> originObjects;
    for (const auto &[original, copied] : graft.map) {
        if (copied > 0 && !placeholders.count(copied))
            originObjects[copied] = original;
    }
    pd.setLocation(privRef, num);
    pd.detached = true;
    pd.owner.reset();
    pd.origin = raw;
    pd.originObjectNumber = graft.srcPageNum;
    pd.placeholders = std::move(placeholders);
    pd.originObjects = std::move(originObjects);
    return true;
}

void PdfDocumentData::attachAt(PdfPageData &pd, int num)
{
    pd.setLocation(raw, num);
    pd.detached = false;
    pd.owner = self->weak_from_this();
    pd.origin.reset();
    pd.originObjectNumber = 0;
    pd.placeholders.clear();
    pd.originObjects.clear();
}

// A page removed from this document gets its own dictionary and objects back, so links,
// bookmarks and form fields reach it again. Form widgets that come in join /AcroForm, except
// on a copy of a page of this document, which leaves them behind (a field has one name and
// one value); a removed page's widgets leave it.
std::shared_ptr<PdfPage> PdfDocument::insertPage(const std::shared_ptr<PdfPage> &page, int index)
{
    // Both documents: the page's is read through, this one changed.
    data_->mendBeforeEditing();
    if (page)
        mendBeforeEditing(*page);
    fz_context *ctx = pdfContext();
    if (!page || !ctx || !data_->raw || isLocked() || index < 0 || index > pageCount())
        return nullptr;
    PdfPageData &pd = page->data();
    if (!pd.raw)
        return nullptr;
    pdf_document *dst = data_->raw->doc;
    pdf_document *src = pd.raw->doc;
    // A page that belongs to no document (removed earlier, made from a picture, or left
    // behind by a closed document) goes in as itself; a page of a document is copied.
    const bool sameObject = pd.detached || pd.owner.expired();
    const bool copyWithin = !sameObject && src == dst;

    PdfGraft graft;
    data_->prepareGraft(graft, pd);
    // A detached page coming home gets its old object number back, so references to it
    // from other pages work again.
    if (data_->comesHome(pd) && data_->removedPageObjects.count(pd.originObjectNumber))
        graft.reuseNum = pd.originObjectNumber;
    const int num = graftPage(ctx, graft);
    if (num <= 0)
        return nullptr;
    pdf_obj *ref = nullptr;
    std::vector<int> widgets;
    const bool inserted = pdfTry(ctx, [&] {
        ref = pdf_new_indirect(ctx, dst, num, 0);
        pdf_insert_page(ctx, dst, index, ref);
    });
    if (inserted) {
        pdf_obj *dict = nullptr;
        pdfTry(ctx, [&] { dict = pdf_resolve_indirect(ctx, ref); });
        widgets = pageWidgets(ctx, dict);
        if (copyWithin && !widgets.empty()) {
            // A field has one value and one name: a copy of a page of this document leaves
            // its form widgets behind rather than holding fields nothing reaches.
            pdfTry(ctx, [&] {
                pdf_obj *annots = pdf_dict_get(ctx, dict, PDF_NAME(Annots));
                for (int i = pdf_array_len(ctx, annots) - 1; i >= 0; --i) {
                    pdf_obj *entry = pdf_array_get(ctx, annots, i);
                    if (pdf_name_eq(ctx, pdf_dict_get(ctx, entry, PDF_NAME(Subtype)), PDF_NAME(Widget)))
                        pdf_array_delete(ctx, annots, i);
                }
            });
            widgets.clear();
        }
    }
    if (ref)
        pdf_drop_obj(ctx, ref);
    if (!inserted)
        return nullptr;
    formWidgetsArrived(ctx, dst, widgets, src == dst ? nullptr : src);

    std::shared_ptr<PdfPage> result;
    data_->removedPageObjects.erase(num);
    if (sameObject) {
        data_->attachAt(pd, num);
        result = page;
    } else {
        result = data_->makePage(num, false);
    }
    data_->pages.insert(data_->pages.begin() + index, result);
    data_->pageIds.insert(data_->pageIds.begin() + index, PdfDocumentData::idOf(*result));
    data_->geometry.pageInserted(dst, index, num);
    ++data_->pageListVersion;
    if (sameObject)
        notePageMoved(*result);
    emit pageInserted(result.get(), index);
    return result;
}

bool PdfDocument::removePage(int index)
{
    data_->mendBeforeEditing();
    fz_context *ctx = pdfContext();
    if (!ctx || index < 0 || index >= pageCount())
        return false;
    pdf_document *doc = data_->raw->doc;
    std::shared_ptr<PdfPage> page = data_->pages[size_t(index)];
    int num = 0;
    std::vector<int> widgets;
    pdfTry(ctx, [&] {
        pdf_obj *dict = pdf_lookup_page_obj(ctx, doc, index);
        num = pdf_to_num(ctx, dict);
        widgets = pageWidgets(ctx, dict);
    });
    // Only a page object someone else holds needs to live on; it moves into a private
    // one-page document, since its dictionary is about to leave the page tree.
    const bool lives = page && page.use_count() > 1;
    if (lives && !data_->detach(*page, false))
        return false;
    if (!pdfTry(ctx, [&] { pdf_delete_page(ctx, doc, index); }))
        return false;
    // The dictionary stays in the file's objects, so outline items and links that point at
    // it find the page again when it comes back.
    data_->removedPageObjects.insert(num);
    formWidgetsLeft(ctx, doc, widgets);
    data_->pages.erase(data_->pages.begin() + index);
    data_->pageIds.erase(data_->pageIds.begin() + index);
    if (lives) {
        notePageMoved(*page);
    } else if (page) {
        page->data().dropCaches();
        page->data().owner.reset();
    }
    data_->geometry.pageRemoved(index);
    ++data_->pageListVersion;
    emit pageRemoved(page.get(), index);
    return true;
}

std::shared_ptr<PdfPage> PdfDocument::replacePage(int index, const std::shared_ptr<PdfPage> &incoming,
                                                  bool keepAnnotations)
{
    data_->mendBeforeEditing();
    if (incoming)
        mendBeforeEditing(*incoming);
    fz_context *ctx = pdfContext();
    if (!incoming || !ctx || !data_->raw || isLocked() || index < 0 || index >= pageCount())
        return nullptr;
    const std::shared_ptr<PdfPage> old = page(index);
    PdfPageData &in = incoming->data();
    if (!old || !in.raw || incoming == old)
        return nullptr;
    pdf_document *doc = data_->raw->doc;
    const int num = old->data().objectNumber;
    const bool sameObject = in.detached || in.owner.expired();
    // The incoming page may hold the last reference to its document, and attaching it here
    // lets go of that; its form is still read below.
    const PdfDocRef source = in.raw;

    // A detached page that goes in drops what it carries when the old page's annotations stay.
    if (keepAnnotations && sameObject) {
        for (const auto &annotation : incoming->annotations())
            incoming->removeAnnotation(annotation);
    }
    std::vector<int> leaving;
    if (!keepAnnotations) {
        pdf_obj *ref = rawPageObject(*old);
        pdfTry(ctx, [&] { leaving = pageWidgets(ctx, pdf_resolve_indirect(ctx, ref)); });
    }

    // The old page object keeps what it showed, detached; the dictionary in the page tree
    // takes the new content.
    if (!data_->detach(*old, keepAnnotations))
        return nullptr;
    PdfGraft graft;
    data_->prepareGraft(graft, in);
    if (!graftOntoPage(ctx, graft, num, keepAnnotations)) {
        // The old page's own objects go back where they were.
        PdfGraft back;
        data_->prepareGraft(back, old->data());
        graftOntoPage(ctx, back, num, keepAnnotations);
        data_->attachAt(old->data(), num);
        notePageMoved(*old);
        return nullptr;
    }
    std::shared_ptr<PdfPage> result = sameObject ? incoming : data_->makePage(num, false);
    if (sameObject)
        data_->attachAt(in, num);
    if (keepAnnotations) {
        // The annotation objects stay bound to the same dictionaries, now of the new page.
        result->annotationState_ = std::move(old->annotationState_);
        old->annotationState_.reset();
    } else {
        std::vector<int> arrived;
        pdf_obj *dict = rawPageObject(*result);
        pdfTry(ctx, [&] { arrived = pageWidgets(ctx, pdf_resolve_indirect(ctx, dict)); });
        std::vector<int> gone;
        for (int widget : leaving) {
            if (std::find(arrived.begin(), arrived.end(), widget) == arrived.end())
                gone.push_back(widget);
        }
        formWidgetsLeft(ctx, doc, gone);
        formWidgetsArrived(ctx, doc, arrived, graft.src == doc ? nullptr : graft.src);
    }
    pdfTry(ctx, [&] { resyncLoadedPages(ctx, doc, rawPageObject(*result)); });

    data_->pages[size_t(index)] = result;
    data_->pageIds[size_t(index)] = PdfDocumentData::idOf(*result);
    followPageObject(*data_, old.get(), result);
    data_->geometry.pageRemoved(index);
    data_->geometry.pageInserted(doc, index, num);
    data_->pageListVersion += 2;
    notePageMoved(*old);
    notePageMoved(*result);
    emit pageRemoved(old.get(), index);
    emit pageInserted(result.get(), index);
    return result;
}

bool PdfDocument::movePage(int from, int to)
{
    data_->mendBeforeEditing();
    fz_context *ctx = pdfContext();
    const int count = pageCount();
    if (!ctx || from < 0 || from >= count || to < 0 || to >= count)
        return false;
    pdf_document *doc = data_->raw->doc;
    std::shared_ptr<PdfPage> page = this->page(from);
    if (!page)
        return false;
    pdf_obj *ref = nullptr;
    const bool ok = pdfTry(ctx, [&] {
        ref = pdf_keep_obj(ctx, pdf_lookup_page_obj(ctx, doc, from));
        pdf_delete_page(ctx, doc, from);
        pdf_insert_page(ctx, doc, to, ref);
    });
    if (ref)
        pdf_drop_obj(ctx, ref);
    if (!ok) {
        // The page may have left the tree without coming back: read the geometry afresh.
        data_->geometry.clear();
        return false;
    }
    data_->pages.erase(data_->pages.begin() + from);
    data_->pages.insert(data_->pages.begin() + to, page);
    data_->pageIds.erase(data_->pageIds.begin() + from);
    data_->pageIds.insert(data_->pageIds.begin() + to, PdfDocumentData::idOf(*page));
    data_->geometry.pageMoved(from, to);
    data_->pageListVersion += 2;
    emit pageRemoved(page.get(), from);
    emit pageInserted(page.get(), to);
    return true;
}

bool PdfDocument::exchangePage(int indexA, int indexB)
{
    data_->mendBeforeEditing();
    const int count = pageCount();
    if (indexA < 0 || indexA >= count || indexB < 0 || indexB >= count)
        return false;
    if (indexA == indexB)
        return true;
    const int low = std::min(indexA, indexB);
    const int high = std::max(indexA, indexB);
    // The lower page goes to the higher place; the page that slid down goes back up.
    return movePage(low, high) && movePage(high - 1, low);
}

// ---------------------------------------------------------------------------------------
// Bytes

std::optional<QByteArray> PdfDocument::dataRepresentation() const
{
    PdfWriteOptions options;
    return writeDocumentBytes(*this, options, /*keepProtection=*/false);
}

std::optional<QByteArray> PdfDocument::dataRepresentationForRewrite() const
{
    PdfWriteOptions options;
    return writeDocumentBytes(*this, options, /*keepProtection=*/false, /*keepNumbers=*/true);
}

std::optional<QByteArray> PdfDocument::dataRepresentation(const PdfWriteOptions &options) const
{
    return writeDocumentBytes(*this, options, /*keepProtection=*/true);
}

bool PdfDocument::write(const QString &path, const PdfWriteOptions &options) const
{
    const std::optional<QByteArray> bytes = dataRepresentation(options);
    if (!bytes)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(*bytes) == bytes->size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

// ---------------------------------------------------------------------------------------
// Information

namespace {

struct InfoKey {
    std::optional<QString> PdfDocumentAttributes::*text;
    std::optional<QDateTime> PdfDocumentAttributes::*date;
    const char *name;
};

const InfoKey kInfoKeys[] = {
    {&PdfDocumentAttributes::title, nullptr, "Title"},
    {&PdfDocumentAttributes::author, nullptr, "Author"},
    {&PdfDocumentAttributes::subject, nullptr, "Subject"},
    {&PdfDocumentAttributes::keywords, nullptr, "Keywords"},
    {&PdfDocumentAttributes::creator, nullptr, "Creator"},
    {&PdfDocumentAttributes::producer, nullptr, "Producer"},
    {nullptr, &PdfDocumentAttributes::creationDate, "CreationDate"},
    {nullptr, &PdfDocumentAttributes::modificationDate, "ModDate"},
};

} // namespace

PdfDocumentAttributes PdfDocument::documentAttributes() const
{
    PdfDocumentAttributes attributes;
    fz_context *ctx = pdfContext();
    if (!ctx || !data_->raw || isLocked())
        return attributes;
    pdf_document *doc = data_->raw->doc;
    for (const InfoKey &key : kInfoKeys) {
        const char *text = nullptr;
        bool present = false;
        int64_t time = -1;
        pdfTry(ctx, [&] {
            pdf_obj *info = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info));
            pdf_obj *value = pdf_dict_gets(ctx, info, key.name);
            present = pdf_is_string(ctx, value);
            if (present) {
                text = pdf_to_text_string(ctx, value);
                if (key.date)
                    time = pdf_to_date(ctx, value);
            }
        });
        if (!present)
            continue;
        if (key.text) {
            attributes.*key.text = QString::fromUtf8(text ? text : "");
        } else if (time >= 0) {
            attributes.*key.date = QDateTime::fromSecsSinceEpoch(time, Qt::UTC);
        }
    }
    return attributes;
}

void PdfDocument::setDocumentAttributes(const PdfDocumentAttributes &attributes)
{
    data_->mendBeforeEditing();
    fz_context *ctx = pdfContext();
    if (!ctx || !data_->raw || isLocked())
        return;
    pdf_document *doc = data_->raw->doc;
    for (const InfoKey &key : kInfoKeys) {
        QByteArray text;
        bool present = false;
        int64_t time = 0;
        if (key.text && (attributes.*key.text)) {
            present = true;
            text = (attributes.*key.text)->toUtf8();
        } else if (key.date && (attributes.*key.date)) {
            present = true;
            time = (attributes.*key.date)->toSecsSinceEpoch();
        }
        const char *utf8 = text.constData();
        pdfTry(ctx, [&] {
            pdf_obj *info = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info));
            if (!pdf_is_dict(ctx, info)) {
                if (!present)
                    return;
                info = pdf_add_new_dict(ctx, doc, 8);
                // Adding an object may start a new section with its own trailer: ask again.
                pdf_dict_put_drop(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info), info);
            }
            if (!present)
                pdf_dict_dels(ctx, info, key.name);
            else if (key.text)
                pdf_dict_puts_drop(ctx, info, key.name, pdf_new_text_string(ctx, utf8));
            else
                pdf_dict_puts_drop(ctx, info, key.name, pdf_new_date(ctx, doc, time));
        });
    }
}

// ---------------------------------------------------------------------------------------
// Search

std::vector<PdfSelection> PdfDocument::findString(const QString &text, PdfFindOption options) const
{
    std::vector<PdfSelection> found;
    if (text.isEmpty())
        return found;
    const Qt::CaseSensitivity cs =
        (unsigned(options) & unsigned(PdfFindOption::CaseInsensitive)) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const int count = pageCount();
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<PdfPage> page = this->page(i);
        if (!page)
            continue;
        std::shared_ptr<const PdfTextPage> textPage = page->textPage();
        if (!textPage || textPage->count() == 0)
            continue;
        for (int at : textPage->find(text, cs))
            found.push_back(textPage->selection(at, int(text.size())));
    }
    return found;
}

std::optional<QByteArray> PdfDocument::metadataXML() const
{
    fz_context *ctx = pdfContext();
    if (!ctx || !data_->raw || isLocked())
        return std::nullopt;
    pdf_document *doc = data_->raw->doc;
    fz_buffer *buffer = nullptr;
    const bool ok = pdfTry(ctx, [&] {
        pdf_obj *stream = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root)),
                                       PDF_NAME(Metadata));
        if (pdf_is_stream(ctx, stream))
            buffer = pdf_load_stream(ctx, stream);
    });
    const PdfOwned<fz_buffer> owned(buffer);
    if (!ok || !buffer)
        return std::nullopt;
    unsigned char *bytes = nullptr;
    const size_t length = fz_buffer_storage(ctx, buffer, &bytes);
    return QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(length));
}

void PdfDocument::setMetadataXML(const std::optional<QByteArray> &xml)
{
    data_->mendBeforeEditing();
    fz_context *ctx = pdfContext();
    if (!ctx || !data_->raw || isLocked())
        return;
    pdf_document *doc = data_->raw->doc;
    const QByteArray bytes = xml.value_or(QByteArray());
    const bool present = xml.has_value();
    fz_buffer *buffer = nullptr;
    pdfTry(ctx, [&] {
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
        if (!pdf_is_dict(ctx, root))
            return;
        if (!present) {
            pdf_dict_del(ctx, root, PDF_NAME(Metadata));
            return;
        }
        buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                size_t(bytes.size()));
        pdf_obj *stream = pdf_dict_get(ctx, root, PDF_NAME(Metadata));
        if (pdf_is_stream(ctx, stream)) {
            // Written as plain XML: the stream's old filter no longer applies.
            pdf_dict_del(ctx, stream, PDF_NAME(Filter));
            pdf_dict_del(ctx, stream, PDF_NAME(DecodeParms));
            pdf_update_stream(ctx, doc, stream, buffer, 0);
        } else {
            pdf_obj *dict = pdf_new_dict(ctx, doc, 2);
            pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(Metadata));
            pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(XML));
            pdf_obj *added = pdf_add_stream(ctx, doc, buffer, dict, 0);
            pdf_drop_obj(ctx, dict);
            pdf_dict_put_drop(ctx, root, PDF_NAME(Metadata), added);
        }
    });
    fz_drop_buffer(ctx, buffer);
}

// ---------------------------------------------------------------------------------------
// Outline

std::shared_ptr<PdfOutline> PdfDocument::outlineRoot() const
{
    if (!data_->outlineLoaded && !isLocked()) {
        data_->outlineLoaded = true;
        data_->outline = readOutline(*this);
        if (data_->outline)
            data_->outline->setOwner(const_cast<PdfDocument *>(this)->weak_from_this());
    }
    return data_->outline;
}

void PdfDocument::setOutlineRoot(const std::shared_ptr<PdfOutline> &root)
{
    data_->mendBeforeEditing();
    if (data_->outline)
        data_->outline->setOwner({});
    data_->outline = root;
    data_->outlineLoaded = true;
    data_->outlineEdited = true;
    if (root) {
        root->removeFromParent();
        root->setOwner(weak_from_this());
    }
}

} // namespace qmd
