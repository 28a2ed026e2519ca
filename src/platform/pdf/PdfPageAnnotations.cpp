// The page side of annotations: reading a page's annotations into objects, and binding an
// annotation to a page's /Annots and back.

#include "platform/pdf/PdfPageAnnotations.h"

#include "platform/pdf/PdfAnnotationPrivate.h"
#include "platform/pdf/PdfDocument.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace qmd {

namespace {

// Keys that point at other annotations of the same page and are followed by object.
const char *const kLinkKeys[] = {"Popup", "Parent", "IRT"};

// Two references match by object number. If either is a direct dictionary, only the very same
// object in memory matches; equal contents are not enough.
bool sameEntry(fz_context *ctx, pdf_obj *a, pdf_obj *b)
{
    if (pdf_is_indirect(ctx, a) && pdf_is_indirect(ctx, b))
        return pdf_to_num(ctx, a) == pdf_to_num(ctx, b);
    return pdf_resolve_indirect(ctx, a) == pdf_resolve_indirect(ctx, b);
}

std::weak_ptr<PdfPage> weakPage(const PdfPage &page)
{
    std::shared_ptr<const PdfPage> p = page.weak_from_this().lock();
    return std::const_pointer_cast<PdfPage>(p);
}

// --- Copying a dictionary out of its document ---

// Objects a copy must not carry along: they belong to the document's structure, and
// following them would copy whole page trees.
bool isStructural(fz_context *ctx, pdf_obj *dict)
{
    static const char *const types[] = {"Page", "Pages", "Annot", "Catalog", "StructElem", "StructTreeRoot", "Outlines"};
    const char *type = pdf_to_name(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Type)));
    for (const char *t : types)
        if (!strcmp(type, t))
            return true;
    // Form fields and tree nodes often carry no /Type; /FT or /Kids gives them away.
    if (pdf_dict_get(ctx, dict, PDF_NAME(FT)) || pdf_dict_get(ctx, dict, PDF_NAME(Kids)))
        return true;
    // An annotation may lack /Type too, so /Subtype with /Rect counts as one. /BBox marks a form
    // XObject, which has to be copied because appearances are made of them.
    return pdf_dict_get(ctx, dict, PDF_NAME(Subtype)) && pdf_dict_get(ctx, dict, PDF_NAME(Rect)) &&
           !pdf_dict_get(ctx, dict, PDF_NAME(BBox));
}

// State of one search: object numbers already seen and the steps left. It is passed by reference,
// so all branches of the recursion draw on the same budget.
struct Walk {
    int visited[1024];
    int visitedCount = 0;
    int budget = 4096;
};

// Whether `obj` leads to a structural object. Bounded: a walk that runs out of budget
// answers yes, so the key is left out rather than copying too much.
bool reachesStructure(fz_context *ctx, pdf_obj *obj, Walk &walk)
{
    if (--walk.budget < 0)
        return true;
    if (pdf_is_indirect(ctx, obj)) {
        const int num = pdf_to_num(ctx, obj);
        // An object seen before has been searched or is being searched further up the call stack,
        // so it adds nothing; this also ends cycles.
        for (int i = 0; i < walk.visitedCount; ++i)
            if (walk.visited[i] == num)
                return false;
        if (walk.visitedCount == int(sizeof walk.visited / sizeof walk.visited[0]))
            return true;
        walk.visited[walk.visitedCount++] = num;
        obj = pdf_resolve_indirect(ctx, obj);
        if (pdf_is_dict(ctx, obj) && isStructural(ctx, obj))
            return true;
    }
    if (pdf_is_array(ctx, obj)) {
        const int n = pdf_array_len(ctx, obj);
        for (int i = 0; i < n; ++i)
            if (reachesStructure(ctx, pdf_array_get(ctx, obj, i), walk))
                return true;
    } else if (pdf_is_dict(ctx, obj)) {
        const int n = pdf_dict_len(ctx, obj);
        for (int i = 0; i < n; ++i)
            if (reachesStructure(ctx, pdf_dict_get_val(ctx, obj, i), walk))
                return true;
    }
    return false;
}

// A copy of an annotation dictionary in `holder`, without /P, links to other annotations,
// and keys that reach pages or other structure. May throw.
pdf_obj *copyOut(fz_context *ctx, pdf_document *holder, pdf_obj *dict, bool isLink)
{
    // A shallow copy: deleting its keys leaves the annotation in the file as it was. The graft
    // below then copies what the remaining values reach into holder.
    pdf_obj *copy = pdf_copy_dict(ctx, dict);
    pdf_obj *result = nullptr;
    Walk *walk = nullptr;
    fz_try(ctx)
    {
        pdf_dict_del(ctx, copy, PDF_NAME(P));
        for (const char *key : kLinkKeys)
            pdf_dict_dels(ctx, copy, key);
        if (isLink) {
            // Destinations are written again from the link's properties.
            pdf_dict_del(ctx, copy, PDF_NAME(Dest));
            // Of a link's actions only /URI stays; a missing /A also fails the test, and deleting
            // an absent key does nothing.
            if (!pdf_name_eq(ctx, pdf_dict_getp(ctx, copy, "A/S"), PDF_NAME(URI)))
                pdf_dict_del(ctx, copy, PDF_NAME(A));
        }
        // fz_malloc runs no initialisers, so the counters are set in the loop. Each key gets a
        // full budget of its own, and one costly key does not cost the others.
        walk = static_cast<Walk *>(fz_malloc(ctx, sizeof(Walk)));
        // Runs backwards, so a deletion can only move entries that were already checked.
        for (int i = pdf_dict_len(ctx, copy) - 1; i >= 0; --i) {
            walk->visitedCount = 0;
            walk->budget = 4096;
            if (reachesStructure(ctx, pdf_dict_get_val(ctx, copy, i), *walk))
                pdf_dict_del(ctx, copy, pdf_dict_get_key(ctx, copy, i));
        }
        result = pdf_graft_object(ctx, holder, copy);
    }
    fz_always(ctx)
    {
        fz_free(ctx, walk);
        pdf_drop_obj(ctx, copy);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return result;
}

// Reference updates between partner annotations, prepared outside pdfTry.
struct LinkEdit {
    pdf_obj *dict = nullptr;   // where to write
    QByteArray key;
    pdf_obj *value = nullptr;  // null: delete the key
};

// The vector is filled before pdfTry because a MuPDF error leaves by longjmp and would skip the
// destructors of C++ objects made inside. An error here stops the remaining edits; those already
// made stay.
void applyLinkEdits(fz_context *ctx, const std::vector<LinkEdit> &edits)
{
    pdfTry(ctx, [&] {
        for (const LinkEdit &e : edits) {
            if (e.value)
                pdf_dict_puts(ctx, e.dict, e.key.constData(), e.value);
            else
                pdf_dict_dels(ctx, e.dict, e.key.constData());
        }
    });
}

pdf_obj *boundDict(fz_context *ctx, const PdfAnnotationPrivate &d)
{
    if (!d.binding)
        return nullptr;
    pdf_obj *dict = nullptr;
    pdfTry(ctx, [&] { dict = pdf_resolve_indirect(ctx, d.binding->entry.get()); });
    return dict;
}

bool boundTo(const PdfAnnotationPrivate &d, pdf_document *doc)
{
    return d.binding && d.binding->doc && d.binding->doc->doc == doc;
}

// After `a` joined `state`: its links to partners, and the partners' links to it, point at
// the entries now in the file; links to partners not in this document are dropped.
void relink(fz_context *ctx, pdf_document *doc, PdfPageAnnotations &state, const std::shared_ptr<PdfAnnotation> &a)
{
    // Works in both directions. Say a note and its pop-up were both removed: when the note
    // returns, its /Popup is deleted because the pop-up is unbound; when the pop-up returns, its
    // /Parent is set to the note's entry, and the note's remembered link puts /Popup back.
    std::vector<LinkEdit> edits;
    PdfAnnotationPrivate &d = a->data();
    pdf_obj *dict = boundDict(ctx, d);
    if (!dict)
        return;
    for (const PdfAnnotationLink &link : d.links) {
        std::shared_ptr<PdfAnnotation> target = link.target.lock();
        // A partner counts when bound anywhere in this document, on another page too.
        const bool present = target && boundTo(target->data(), doc);
        edits.push_back({dict, link.key, present ? target->data().binding->entry.get() : nullptr});
    }
    for (const auto &other : state.annotations) {
        if (other == a)
            continue;
        for (const PdfAnnotationLink &link : other->data().links) {
            if (link.target.lock() != a)
                continue;
            if (pdf_obj *otherDict = boundDict(ctx, other->data()))
                edits.push_back({otherDict, link.key, d.binding->entry.get()});
        }
    }
    applyLinkEdits(ctx, edits);
}

// Before `a` leaves: partners on the page stop pointing at it.
void unlinkFromPartners(fz_context *ctx, PdfPageAnnotations &state, const std::shared_ptr<PdfAnnotation> &a)
{
    // Only the keys in the file go. The links remembered in the partner objects stay, so relink
    // can restore them if the annotation comes back.
    std::vector<LinkEdit> edits;
    for (const auto &other : state.annotations) {
        if (other == a)
            continue;
        for (const PdfAnnotationLink &link : other->data().links) {
            if (link.target.lock() != a)
                continue;
            if (pdf_obj *otherDict = boundDict(ctx, other->data()))
                edits.push_back({otherDict, link.key, nullptr});
        }
    }
    applyLinkEdits(ctx, edits);
}

void clearImageCache(PdfAnnotationPrivate &d)
{
    d.imageRef.reset();
    d.imageDoc.reset();
    d.imageFor.reset();
}

} // namespace

// Detaches an annotation from its page but keeps two ways back: its original entry, for a return
// to the same document, and a self-contained copy in a document of its own, for any other. Without
// a binding it does nothing, so an earlier snapshot is not overwritten.
void snapshotAndUnbind(PdfAnnotationPrivate &d, fz_context *ctx)
{
    if (!d.binding)
        return;
    PdfAnnotationSnapshot snap;
    pdf_obj *entry = d.binding->entry.get();
    pdf_obj *originEntry = nullptr, *originDict = nullptr, *holderDict = nullptr;
    pdf_document *holder = nullptr;
    const bool isLink = d.values.kind == PdfAnnotationKind::link;
    bool hadPageKey = false;
    const bool ok = pdfTry(ctx, [&] {
        // The entry and the dictionary it leads to are kept as a pair, so that addAnnotation can
        // tell whether the number still stands for the same dictionary.
        originEntry = pdf_keep_obj(ctx, entry);
        originDict = pdf_keep_obj(ctx, pdf_resolve_indirect(ctx, entry));
        hadPageKey = pdf_dict_get(ctx, originDict, PDF_NAME(P)) != nullptr;
        holder = pdf_create_document(ctx);
        holderDict = copyOut(ctx, holder, originDict, isLink);
    });
    // Handed over even when the try failed, so that whatever was made before the error is released
    // with snap.
    snap.originEntry.reset(originEntry);
    snap.originDict.reset(originDict);
    snap.holder.reset(holder);
    snap.holderDict.reset(holderDict);
    snap.hadPageKey = hadPageKey;
    if (ok) {
        snap.origin = d.binding->doc;
        d.snapshot = std::move(snap);
    } else {
        // Nothing kept: the next binding writes every property into a new dictionary.
        d.snapshot.reset();
        d.pending = propAll;
        d.writtenBounds.reset();
    }
    d.binding.reset();
    clearImageCache(d);
}

PdfPageAnnotations::~PdfPageAnnotations()
{
    fz_context *ctx = pdfContext();
    for (const auto &a : annotations) {
        PdfAnnotationPrivate &d = a->data();
        // A count above one means someone besides this list holds the annotation and may add it to
        // a page again, so it gets a snapshot. The loop takes a reference and adds no count of its
        // own. For the others the copy would be wasted.
        if (a.use_count() > 1)
            snapshotAndUnbind(d, ctx);
        else
            d.binding.reset();
    }
}

PdfPageAnnotations &PdfPageAnnotations::of(const PdfPage &page)
{
    if (page.annotationState_)
        return *page.annotationState_;
    // Stored before anything is read: if reading fails the page keeps an empty list, and later
    // calls return it without trying again.
    page.annotationState_ = std::make_unique<PdfPageAnnotations>();
    PdfPageAnnotations &state = *page.annotationState_;

    fz_context *ctx = pdfContext();
    pdf_document *doc = rawDocument(page);
    pdf_obj *pageObj = rawPageObject(page);
    if (!ctx || !doc || !pageObj)
        return state;
    const PdfDocRef docRef = page.data().raw;
    const std::weak_ptr<PdfPage> self = weakPage(page);
    const std::shared_ptr<PdfDocument> document = page.document();

    pdf_obj *annots = nullptr;
    int count = 0;
    if (!pdfTry(ctx, [&] {
            annots = pdf_dict_get(ctx, pageObj, PDF_NAME(Annots));
            count = std::min(pdf_array_len(ctx, annots), kMaxAnnotationsPerPage);
        }))
        return state;

    PdfAnnotationReadBudget budget;
    std::unordered_map<int, std::shared_ptr<PdfAnnotation>> byNumber;
    for (int i = 0; i < count; ++i) {
        pdf_obj *entry = nullptr;
        bool isDict = false;
        if (!pdfTry(ctx, [&] {
                entry = pdf_array_get(ctx, annots, i);
                isDict = pdf_is_dict(ctx, entry);
            }) ||
            !isDict)
            continue;
        PdfAnnotationValues values;
        if (!readAnnotation(ctx, doc, pageObj, entry, values, budget))
            continue;
        auto a = std::make_shared<PdfAnnotation>(values.kind, values.bounds);
        PdfAnnotationPrivate &d = a->data();
        // The values carry the target page as an index; it becomes a page object only when this
        // page has a document and the index is in range.
        if (values.destinationPageIndex >= 0 && document && values.destinationPageIndex < document->pageCount())
            values.destination = PdfDestination(document->page(values.destinationPageIndex), values.destinationPoint,
                                                values.destinationZoom);
        d.values = std::move(values);
        d.binding = PdfAnnotationBinding{self, docRef, PdfOwned<pdf_obj>(pdf_keep_obj(ctx, entry))};
        // The values were just read from the file, so nothing waits to be written.
        d.pending = 0;
        d.writtenBounds = d.values.bounds;
        d.fileAppearance = true;
        d.self = a;
        if (pdf_is_indirect(ctx, entry))
            byNumber.emplace(pdf_to_num(ctx, entry), a);
        state.annotations.push_back(std::move(a));
    }

    // Links between annotations of this page (a note and its pop-up, replies).
    for (const auto &a : state.annotations) {
        // A second pass, since a note may stand before its pop-up in /Annots.
        pdf_obj *dict = boundDict(ctx, a->data());
        for (const char *key : kLinkKeys) {
            int target = 0;
            pdfTry(ctx, [&] {
                pdf_obj *v = pdf_dict_gets(ctx, dict, key);
                if (pdf_is_indirect(ctx, v))
                    target = pdf_to_num(ctx, v);
            });
            // If the note's /Popup is 13 0 R, target is 13 and the annotation read from object 13
            // is remembered under that key. 0 means no reference; targets outside this page's list
            // and links to itself are ignored.
            auto found = byNumber.find(target);
            if (target > 0 && found != byNumber.end() && found->second != a)
                a->data().links.push_back({QByteArray(key), found->second});
        }
    }
    return state;
}

void PdfPageAnnotations::rebind(PdfPage &page)
{
    PdfPageAnnotations *state = page.annotationState_.get();
    if (!state)
        return;
    fz_context *ctx = pdfContext();
    pdf_obj *pageObj = rawPageObject(page);
    const PdfDocRef docRef = page.data().raw;
    const std::weak_ptr<PdfPage> self = weakPage(page);

    std::vector<pdf_obj *> entries;
    // Room for the most that can be collected, so push_back does not allocate inside pdfTry.
    entries.reserve(state->annotations.size());
    pdfTry(ctx, [&] {
        pdf_obj *annots = pdf_dict_get(ctx, pageObj, PDF_NAME(Annots));
        const int n = pdf_array_len(ctx, annots);
        for (int i = 0; i < n && entries.size() < state->annotations.size(); ++i) {
            pdf_obj *e = pdf_array_get(ctx, annots, i);
            if (pdf_is_dict(ctx, e))
                entries.push_back(pdf_keep_obj(ctx, e));
        }
    });

    std::vector<std::shared_ptr<PdfAnnotation>> kept;
    for (size_t i = 0; i < state->annotations.size(); ++i) {
        const std::shared_ptr<PdfAnnotation> &a = state->annotations[i];
        PdfAnnotationPrivate &d = a->data();
        clearImageCache(d);
        if (i < entries.size()) {
            // The binding takes over the reference kept above. No more entries are collected than
            // there are annotations, so each finds an owner here.
            d.binding = PdfAnnotationBinding{self, docRef, PdfOwned<pdf_obj>(entries[i])};
            kept.push_back(a);
        } else {
            // Its dictionary did not come along: it starts over as a new annotation.
            d.binding.reset();
            d.snapshot.reset();
            d.pending = propAll;
            d.writtenBounds.reset();
        }
    }
    state->annotations = std::move(kept);
}

std::vector<std::shared_ptr<PdfAnnotation>> PdfPage::annotations() const
{
    if (!isMainThread())
        return {};
    // The caller gets its own copy of the list, which later additions and removals do not change.
    return PdfPageAnnotations::of(*this).annotations;
}

void PdfPage::addAnnotation(const std::shared_ptr<PdfAnnotation> &annotation)
{
    if (!annotation || !isMainThread())
        return;
    mendBeforeEditing(*this);
    PdfPageAnnotations &state = PdfPageAnnotations::of(*this);
    PdfAnnotationPrivate &d = annotation->data();
    fz_context *ctx = pdfContext();
    if (d.binding) {
        // Already on this page: nothing happens, so it is not listed twice. On another page it is
        // removed there first, and if that page is gone it is unbound directly; both ways try to
        // leave a snapshot to build from.
        std::shared_ptr<PdfPage> current = d.binding->page.lock();
        if (current.get() == this)
            return;
        if (current)
            current->removeAnnotation(annotation);
        else
            snapshotAndUnbind(d, ctx);
    }
    pdf_document *doc = rawDocument(*this);
    pdf_obj *pageObj = rawPageObject(*this);
    if (!ctx || !doc || !pageObj)
        return;

    // The dictionary: the same object when it returns to its unchanged document, else the
    // kept copy, else a new one.
    pdf_obj *entry = nullptr;
    bool fresh = false;
    // copyOut strips /P, so a returning annotation gets the key back only if it had one.
    const bool wantsPageKey = d.snapshot && d.snapshot->hadPageKey;
    if (d.snapshot) {
        std::shared_ptr<PdfDocHandle> origin = d.snapshot->origin.lock();
        if (origin && origin->doc == doc) {
            pdf_obj *originEntry = d.snapshot->originEntry.get();
            pdf_obj *originDict = d.snapshot->originDict.get();
            pdfTry(ctx, [&] {
                // The object number may stand for something else by now; then the copy is used.
                if (pdf_resolve_indirect(ctx, originEntry) == originDict)
                    entry = pdf_keep_obj(ctx, originEntry);
            });
        }
        if (!entry && d.snapshot->holderDict) {
            pdf_obj *holderDict = d.snapshot->holderDict.get();
            pdf_obj *grafted = nullptr;
            pdfTry(ctx, [&] {
                // Grafted under a new object number. If this fails, entry stays null and a new
                // dictionary is built below.
                grafted = pdf_graft_object(ctx, doc, holderDict);
                entry = pdf_add_object(ctx, doc, grafted);
            });
            pdf_drop_obj(ctx, grafted);
        }
    }
    if (!entry) {
        pdf_obj *dict = nullptr;
        pdfTry(ctx, [&] {
            dict = newAnnotationDict(ctx, doc, d.values);
            entry = pdf_add_object(ctx, doc, dict);
        });
        pdf_drop_obj(ctx, dict);
        if (!entry)
            return;
        fresh = true;
    }
    PdfOwned<pdf_obj> owned(entry);

    const bool placed = pdfTry(ctx, [&] {
        pdf_obj *dict = pdf_resolve_indirect(ctx, entry);
        if (fresh || wantsPageKey)
            pdf_dict_put(ctx, dict, PDF_NAME(P), pageObj);
        pdf_obj *annots = pdf_dict_get(ctx, pageObj, PDF_NAME(Annots));
        if (!pdf_is_array(ctx, annots))
            annots = pdf_dict_put_array(ctx, pageObj, PDF_NAME(Annots), 1);
        // Comes last, so an error before it leaves /Annots without this entry and the annotation
        // unbound.
        pdf_array_push(ctx, annots, entry);
    });
    if (!placed)
        return;

    if (fresh) {
        // A new dictionary needs every property written; for a reused or copied one pending stays
        // as it stands.
        d.pending = propAll;
        d.writtenBounds.reset();
    }
    d.snapshot.reset();
    // Must be in place before relink, which returns at once for an unbound annotation and takes
    // the entry from here.
    d.binding = PdfAnnotationBinding{weakPage(*this), data().raw, std::move(owned)};
    d.self = annotation;
    state.annotations.push_back(annotation);
    relink(ctx, doc, state, annotation);
    resyncLoadedPages(ctx, doc, pageObj);
    flushAnnotation(d, ctx, doc, pageObj);
    // Sent last, so listeners find the finished dictionary and the updated list.
    notePageContentChanged(*this);
}

// The annotation object lives on unbound, with a snapshot addAnnotation can start from.
void PdfPage::removeAnnotation(const std::shared_ptr<PdfAnnotation> &annotation)
{
    if (!annotation || !isMainThread())
        return;
    mendBeforeEditing(*this);
    PdfPageAnnotations &state = PdfPageAnnotations::of(*this);
    auto it = std::find(state.annotations.begin(), state.annotations.end(), annotation);
    if (it == state.annotations.end())
        return;
    PdfAnnotationPrivate &d = annotation->data();
    fz_context *ctx = pdfContext();
    pdf_document *doc = rawDocument(*this);
    pdf_obj *pageObj = rawPageObject(*this);

    unlinkFromPartners(ctx, state, annotation);
    // snapshotAndUnbind gives up the binding and its reference, yet the entry is still needed to
    // find its place in /Annots.
    pdf_obj *entry = d.binding ? pdf_keep_obj(ctx, d.binding->entry.get()) : nullptr;
    snapshotAndUnbind(d, ctx);
    if (entry && doc && pageObj) {
        pdfTry(ctx, [&] {
            pdf_obj *annots = pdf_dict_get(ctx, pageObj, PDF_NAME(Annots));
            const int n = pdf_array_len(ctx, annots);
            for (int i = 0; i < n; ++i) {
                // Only the array entry goes; an indirect object stays in the document, so
                // addAnnotation can put the same one back.
                if (sameEntry(ctx, pdf_array_get(ctx, annots, i), entry)) {
                    pdf_array_delete(ctx, annots, i);
                    break;
                }
            }
        });
    }
    pdf_drop_obj(ctx, entry);
    state.annotations.erase(it);
    if (doc && pageObj)
        resyncLoadedPages(ctx, doc, pageObj);
    notePageContentChanged(*this);
}

} // namespace qmd
