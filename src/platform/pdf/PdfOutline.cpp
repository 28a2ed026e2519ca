// Outline items, read from and written to the document's /Outlines tree.

#include "platform/pdf/PdfOutline.h"
#include "platform/pdf/PdfInternal.h"

#include <cmath>
#include <unordered_set>

namespace qmd {

// Builds items only inside a shared_ptr because insertChild stores weak_from_this() as the child's
// parent link, which would be empty for an item no shared_ptr owns. The label is set directly, as
// a fresh item has no parent or document to notify.
std::shared_ptr<PdfOutline> PdfOutline::create(const QString &label)
{
    auto item = std::shared_ptr<PdfOutline>(new PdfOutline());
    item->label_ = label;
    return item;
}

void PdfOutline::setLabel(const QString &label)
{
    label_ = label;
    noteEdited();
}

void PdfOutline::setDestination(const std::optional<PdfDestination> &destination)
{
    destination_ = destination;
    noteEdited();
}

// Walks this item and its whole subtree, pointing destinations at `from` to `to` instead. Pages
// are compared by address, and outlineEdited is not touched here.
void PdfOutline::followPage(const PdfPage *from, const std::shared_ptr<PdfPage> &to)
{
    if (destination_ && destination_->page.lock().get() == from)
        destination_->page = to;
    for (const std::shared_ptr<PdfOutline> &child : children_)
        child->followPage(from, to);
}

void PdfOutline::setOpen(bool open)
{
    open_ = open;
    noteEdited();
}

std::shared_ptr<PdfOutline> PdfOutline::child(int index) const
{
    if (index < 0 || index >= numberOfChildren())
        return nullptr;
    return children_[size_t(index)];
}

// Puts the child before whatever stands at `index`, counted before the child is taken from its old
// place. A negative or too large index appends. Returns false, with nothing changed, for null, for
// the item itself and for one of its ancestors.
bool PdfOutline::insertChild(const std::shared_ptr<PdfOutline> &child, int index)
{
    if (!child || child.get() == this)
        return false;
    // An item cannot become its own descendant.
    for (std::shared_ptr<PdfOutline> up = parent(); up; up = up->parent()) {
        if (up == child)
            return false;
    }
    // Holds the item through the erase below: the old parent's list may be its last other owner,
    // and `child` may refer to the very slot being erased.
    const std::shared_ptr<PdfOutline> keep = child;
    // A move within the same list shifts later items down by one. Moving A of A, B, C to index 2
    // erases slot 0, lowers the index to 1 and gives B, A, C.
    if (child->parent().get() == this) {
        const int at = child->index();
        children_.erase(children_.begin() + at);
        if (at < index)
            --index;
    } else {
        // This marks the document the item leaves as edited; noteEdited below marks the one it
        // joins, which may be another.
        child->removeFromParent();
    }
    if (index < 0 || index > numberOfChildren())
        index = numberOfChildren();
    children_.insert(children_.begin() + index, keep);
    keep->parent_ = weak_from_this();
    noteEdited();
    return true;
}

// Does nothing for an item without a parent. The caller must hold a shared_ptr to the item, since
// the parent's list may otherwise be its last owner.
void PdfOutline::removeFromParent()
{
    std::shared_ptr<PdfOutline> up = parent();
    if (!up)
        return;
    const int at = index();
    if (at >= 0)
        up->children_.erase(up->children_.begin() + at);
    parent_.reset();
    // Called on the old parent: with its link reset, this item no longer leads to that document.
    up->noteEdited();
}

// Searches the parent's list, so the cost grows with the number of siblings; -1 without a parent.
int PdfOutline::index() const
{
    std::shared_ptr<PdfOutline> up = parent();
    if (!up)
        return -1;
    for (size_t i = 0; i < up->children_.size(); ++i) {
        if (up->children_[i].get() == this)
            return int(i);
    }
    return -1;
}

// Only the topmost item's owner_ counts, so a subtree changes document by being relinked, with
// nothing to update in its items.
std::shared_ptr<PdfDocument> PdfOutline::owner() const
{
    const PdfOutline *root = this;
    std::shared_ptr<PdfOutline> up = parent();
    while (up) {
        root = up.get();
        up = up->parent();
    }
    return root->owner_.lock();
}

// Without an owning document this does nothing, so readOutline can use the ordinary setters on its
// new tree without marking the outline as edited.
void PdfOutline::noteEdited()
{
    if (std::shared_ptr<PdfDocument> document = owner())
        document->data().outlineEdited = true;
}

// ---------------------------------------------------------------------------------------
// Reading

namespace {

// Limits for damaged or hostile files: the item limit is for the whole tree, the depth limit
// bounds the recursion of readChildren.
constexpr int kMaxOutlineItems = 100000;
constexpr int kMaxOutlineDepth = 64;

// A null, missing or non-numeric coordinate becomes kPdfUnspecified, which writeOutline turns back
// into null.
double number(fz_context *ctx, pdf_obj *obj)
{
    return pdf_is_number(ctx, obj) ? pdf_to_real(ctx, obj) : kPdfUnspecified;
}

struct OutlineReader {
    fz_context *ctx;
    const PdfDocument &document;
    pdf_document *doc;
    std::unordered_set<int> seen;
    int items = 0;

    // Takes /Dest, or else the /D of a GoTo action, resolves a named destination and reads the
    // resulting array. [page /XYZ 72 700 0] gives x 72, y 700 and no zoom. Returns nothing when
    // the target is not a page of this document.
    std::optional<PdfDestination> destination(pdf_obj *item)
    {
        pdf_obj *dest = nullptr;
        pdf_obj *target = nullptr;
        int pageIndex = -1;
        double x = kPdfUnspecified, y = kPdfUnspecified, zoom = kPdfUnspecified;
        pdfTry(ctx, [&] {
            dest = pdf_dict_get(ctx, item, PDF_NAME(Dest));
            if (!dest) {
                pdf_obj *action = pdf_dict_get(ctx, item, PDF_NAME(A));
                if (pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(GoTo)))
                    dest = pdf_dict_get(ctx, action, PDF_NAME(D));
            }
            if (pdf_is_name(ctx, dest) || pdf_is_string(ctx, dest))
                dest = pdf_lookup_dest(ctx, doc, dest);
            if (pdf_is_dict(ctx, dest))
                dest = pdf_dict_get(ctx, dest, PDF_NAME(D));
            // This return leaves only the lambda. Returning directly out of an fz_try block would
            // skip the cleanup of MuPDF's exception stack.
            if (!pdf_is_array(ctx, dest))
                return;
            target = pdf_array_get(ctx, dest, 0);
            if (!pdf_is_indirect(ctx, target))
                return;
            pageIndex = pdf_lookup_page_number(ctx, doc, target);
            pdf_obj *kind = pdf_array_get(ctx, dest, 1);
            if (pdf_name_eq(ctx, kind, PDF_NAME(XYZ))) {
                x = number(ctx, pdf_array_get(ctx, dest, 2));
                y = number(ctx, pdf_array_get(ctx, dest, 3));
                zoom = number(ctx, pdf_array_get(ctx, dest, 4));
                // In PDF a zoom of 0 means the same as null: keep the current zoom.
                if (zoom == 0)
                    zoom = kPdfUnspecified;
            } else if (pdf_name_eq(ctx, kind, PDF_NAME(FitH)) || pdf_name_eq(ctx, kind, PDF_NAME(FitBH))) {
                y = number(ctx, pdf_array_get(ctx, dest, 2));
            } else if (pdf_name_eq(ctx, kind, PDF_NAME(FitV)) || pdf_name_eq(ctx, kind, PDF_NAME(FitBV))) {
                // The number after /FitV is the left edge, while /FitH above has the top. /FitR
                // lists left, bottom, right, top, so the top is at index 5.
                x = number(ctx, pdf_array_get(ctx, dest, 2));
            } else if (pdf_name_eq(ctx, kind, PDF_NAME(FitR))) {
                x = number(ctx, pdf_array_get(ctx, dest, 2));
                y = number(ctx, pdf_array_get(ctx, dest, 5));
            }
        });
        if (pageIndex < 0)
            return std::nullopt;
        // Done outside pdfTry because the shared_ptr has a destructor that a MuPDF error would
        // jump over.
        std::shared_ptr<PdfPage> page = document.page(pageIndex);
        if (!page)
            return std::nullopt;
        return PdfDestination(page, Point{x, y}, zoom);
    }

    // Follows the /Next chain in a loop and recurses only into children, so a long flat list costs
    // no stack.
    void readChildren(pdf_obj *parentDict, const std::shared_ptr<PdfOutline> &parent, int depth)
    {
        if (depth > kMaxOutlineDepth)
            return;
        pdf_obj *item = nullptr;
        pdfTry(ctx, [&] { item = pdf_dict_get(ctx, parentDict, PDF_NAME(First)); });
        while (item && items < kMaxOutlineItems) {
            const int num = pdf_to_num(ctx, item);
            // `seen` covers the whole tree, so a link back to an ancestor or into another branch
            // ends the chain too. Direct objects have number 0 and are bounded only by the item
            // limit.
            if (num > 0 && !seen.insert(num).second)
                break; // a loop in the sibling chain
            ++items;
            const char *title = nullptr;
            bool hasTitle = false;
            int count = 0;
            pdfTry(ctx, [&] {
                hasTitle = pdf_dict_get(ctx, item, PDF_NAME(Title)) != nullptr;
                title = pdf_dict_get_text_string(ctx, item, PDF_NAME(Title));
                count = pdf_dict_get_int(ctx, item, PDF_NAME(Count));
            });
            // No /Title at all reads as no label (the list says "Untitled"); an empty one stays empty.
            const QString label = hasTitle ? QString::fromUtf8(title ? title : "", -1) : QString();
            std::shared_ptr<PdfOutline> entry =
                PdfOutline::create(hasTitle && label.isNull() ? QStringLiteral("") : label);
            if (auto dest = destination(item))
                entry->setDestination(dest);
            // A positive /Count means open; negative, zero or missing reads as closed.
            entry->setOpen(count > 0);
            parent->insertChild(entry, parent->numberOfChildren());
            readChildren(item, entry, depth + 1);
            pdf_obj *next = nullptr;
            // If this lookup throws, `next` stays null and the chain ends with the items read so
            // far.
            pdfTry(ctx, [&] { next = pdf_dict_get(ctx, item, PDF_NAME(Next)); });
            item = next;
        }
    }
};

} // namespace

// Returns null when there is no /Outlines dictionary, but an empty root when there is one without
// items. The root stands for that dictionary and is not an item itself.
std::shared_ptr<PdfOutline> readOutline(const PdfDocument &document)
{
    fz_context *ctx = pdfContext();
    const PdfDocumentData &d = document.data();
    if (!ctx || !d.raw)
        return nullptr;
    pdf_obj *outlines = nullptr;
    pdfTry(ctx, [&] {
        outlines = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, d.raw->doc), PDF_NAME(Root)),
                                PDF_NAME(Outlines));
    });
    if (!pdf_is_dict(ctx, outlines))
        return nullptr;
    std::shared_ptr<PdfOutline> root = PdfOutline::create();
    OutlineReader reader{ctx, document, d.raw->doc, {}, 0};
    // Seeded so that an item linking back to the /Outlines dictionary ends its chain.
    if (int num = pdf_to_num(ctx, outlines); num > 0)
        reader.seen.insert(num);
    reader.readChildren(outlines, root, 0);
    return root;
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

// The tree flattened before any MuPDF call, so nothing with a destructor is created while
// MuPDF may unwind.
struct FlatItem {
    // Owns the UTF-8 bytes, so the pointer given to MuPDF stays valid during the write.
    QByteArray title;
    int parent = -1; // -1: the /Outlines dictionary
    // Indices into the flat vector, -1 for none.
    int prev = -1, next = -1, first = -1, last = -1;
    int count = 0;   // 0: no /Count
    int pageNum = 0; // destination page object, 0 for none
    double values[3] = {kPdfUnspecified, kPdfUnspecified, kPdfUnspecified};
};

// Counts the rows shown below the item as if it were open itself. An open A with two leaves beside
// a closed B with three gives (1 + 2) + 1 = 4.
int visibleCount(const PdfOutline &item)
{
    int n = 0;
    for (int i = 0; i < item.numberOfChildren(); ++i) {
        const auto child = item.child(i);
        n += 1 + (child->isOpen() ? visibleCount(*child) : 0);
    }
    return n;
}

int descendantCount(const PdfOutline &item)
{
    int n = 0;
    for (int i = 0; i < item.numberOfChildren(); ++i)
        n += 1 + descendantCount(*item.child(i));
    return n;
}

// Appends items depth first. A with child A1, then B, become 0, 1 and 2: A1 has parent 0, B has
// prev 0 and A has next 2. `first` and `last` stay untouched when there are no children.
void flatten(const PdfOutline &parent, int parentIndex, const PdfDocument &document, std::vector<FlatItem> &items,
             int *first, int *last)
{
    int previous = -1;
    for (int i = 0; i < parent.numberOfChildren(); ++i) {
        const std::shared_ptr<PdfOutline> item = parent.child(i);
        const int at = int(items.size());
        // Entries are reached by index from here on, since the recursion grows the vector and may
        // move them.
        items.emplace_back();
        items[size_t(at)].title = item->label().toUtf8();
        items[size_t(at)].parent = parentIndex;
        items[size_t(at)].prev = previous;
        if (previous >= 0)
            items[size_t(previous)].next = at;
        if (i == 0)
            *first = at;
        *last = at;
        previous = at;
        if (const auto dest = item->destination()) {
            std::shared_ptr<PdfPage> page = dest->page.lock();
            // An expired page or one without an object in this document gives 0, and the item is
            // written without a destination.
            const int pageNum = page ? pageObjectNumberIn(*page, document.data().raw->doc) : 0;
            if (pageNum > 0) {
                items[size_t(at)].pageNum = pageNum;
                items[size_t(at)].values[0] = dest->point.x;
                items[size_t(at)].values[1] = dest->point.y;
                items[size_t(at)].values[2] = dest->zoom;
            }
        }
        if (item->numberOfChildren() > 0) {
            items[size_t(at)].count = item->isOpen() ? visibleCount(*item) : -descendantCount(*item);
            // Locals, because pointers into items[at] could dangle once the recursive call grows
            // the vector.
            int childFirst = -1, childLast = -1;
            flatten(*item, at, document, items, &childFirst, &childLast);
            items[size_t(at)].first = childFirst;
            items[size_t(at)].last = childLast;
        }
    }
}

} // namespace

// Replaces the document's outline with newly made dictionaries. `outline` must already hold the
// loaded tree, since a null one removes /Outlines just as an empty root does.
void PdfDocumentData::writeOutline()
{
    fz_context *ctx = pdfContext();
    if (!ctx || !raw)
        return;
    pdf_document *doc = raw->doc;
    std::vector<FlatItem> items;
    int first = -1, last = -1;
    if (outline)
        flatten(*outline, -1, *self, items, &first, &last);
    const int total = outline ? visibleCount(*outline) : 0;
    std::vector<pdf_obj *> refs(items.size(), nullptr);
    pdf_obj *top = nullptr;
    // Item dictionaries are new objects; after a failure they are unreferenced and the
    // written copy collects them.
    pdfTry(ctx, [&] {
        pdf_obj *catalog = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
        if (items.empty()) {
            pdf_dict_del(ctx, catalog, PDF_NAME(Outlines));
            return;
        }
        top = pdf_add_new_dict(ctx, doc, 4);
        pdf_dict_put(ctx, top, PDF_NAME(Type), PDF_NAME(Outlines));
        // All dictionaries are made before any is filled, because /Next, /First and /Last point
        // forward to later items.
        for (size_t i = 0; i < items.size(); ++i)
            refs[i] = pdf_add_new_dict(ctx, doc, 6);
        auto ref = [&](int i) { return i < 0 ? top : refs[size_t(i)]; };
        for (size_t i = 0; i < items.size(); ++i) {
            const FlatItem &item = items[i];
            pdf_obj *dict = refs[i];
            pdf_dict_put_text_string(ctx, dict, PDF_NAME(Title), item.title.constData());
            pdf_dict_put(ctx, dict, PDF_NAME(Parent), ref(item.parent));
            if (item.prev >= 0)
                pdf_dict_put(ctx, dict, PDF_NAME(Prev), ref(item.prev));
            if (item.next >= 0)
                pdf_dict_put(ctx, dict, PDF_NAME(Next), ref(item.next));
            if (item.first >= 0) {
                pdf_dict_put(ctx, dict, PDF_NAME(First), ref(item.first));
                pdf_dict_put(ctx, dict, PDF_NAME(Last), ref(item.last));
                pdf_dict_put_int(ctx, dict, PDF_NAME(Count), item.count);
            }
            if (item.pageNum > 0) {
                // Written as /XYZ whatever kind was read: a /FitH at 500 becomes null 500 null.
                pdf_obj *array = pdf_dict_put_array(ctx, dict, PDF_NAME(Dest), 5);
                pdf_array_push_drop(ctx, array, pdf_new_indirect(ctx, doc, item.pageNum, 0));
                pdf_array_push(ctx, array, PDF_NAME(XYZ));
                for (double v : item.values) {
                    if (v == kPdfUnspecified || !std::isfinite(v))
                        pdf_array_push(ctx, array, PDF_NULL);
                    else
                        pdf_array_push_real(ctx, array, v);
                }
            }
        }
        pdf_dict_put(ctx, top, PDF_NAME(First), ref(first));
        pdf_dict_put(ctx, top, PDF_NAME(Last), ref(last));
        pdf_dict_put_int(ctx, top, PDF_NAME(Count), total);
        // Linked last, so a failure before this leaves the catalog with its previous outline.
        pdf_dict_put(ctx, catalog, PDF_NAME(Outlines), top);
    });
    // Runs after success and failure alike. It releases only our own references, and entries not
    // reached before an error are null.
    for (pdf_obj *r : refs) {
        if (r)
            pdf_drop_obj(ctx, r);
    }
    if (top)
        pdf_drop_obj(ctx, top);
    outlineEdited = false;
}

} // namespace qmd
