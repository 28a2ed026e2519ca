// Page geometry without page objects: a long document is laid out from its page dictionaries
// read in one walk of the page tree, which costs the same for every page, where looking each
// page up by number walks the tree again (slow on the flat trees most writers make).

#include "platform/pdf/PdfInternal.h"

namespace qmd {

namespace {

// A page tree node on the walk's path, kept alive in case MuPDF repairs the file meanwhile.
struct TreeLevel {
    pdf_obj *node = nullptr;
    pdf_obj *kids = nullptr;
    int next = 0;
    int length = 0;
    int declaredCount = 0;   // the node's /Count
    int pagesBefore = 0;     // pages met before the node
    bool checksCount = true; // the root's /Count is the document's page count, checked apart
};

} // namespace

bool PdfPageGeometryCache::stale(pdf_document *doc) const
{
    // A repair may rebuild the page tree behind everything read from it.
    return source_ != Source::none && !builtAfterRepair_ && pdf_was_repaired(pdfContext(), doc);
}

void PdfPageGeometryCache::readEntry(fz_context *ctx, pdf_obj *pageObj, Entry &entry)
{
    int rotation = 0;
    readPageBoxes(ctx, pageObj, entry.boxes, &rotation);
    entry.rotation = short(rotation);
    entry.read = true;
}

// Reads the page dictionary `objectNumber` the way its page object does.
void PdfPageGeometryCache::readEntry(fz_context *ctx, pdf_document *doc, int objectNumber, Entry &entry)
{
    entry.objectNumber = objectNumber;
    pdf_obj *ref = nullptr;
    pdf_obj *dict = nullptr;
    pdfTry(ctx, [&] {
        ref = pdf_new_indirect(ctx, doc, objectNumber, 0);
        dict = pdf_resolve_indirect(ctx, ref);
    });
    readEntry(ctx, dict, entry);
    pdf_drop_obj(ctx, ref);
}

// Succeeds only where MuPDF's lookup of page n gives the n-th page of the walk: every node
// below the root is a /Pages node whose /Count is the number of pages under it, every other
// kid is a /Page, there is no loop, and the pages add up to `count`.
bool PdfPageGeometryCache::walkTree(fz_context *ctx, pdf_document *doc, int count)
{
    entries_.assign(size_t(count), Entry{});
    std::vector<TreeLevel> path;
    int pages = 0;
    bool sound = true;
    const bool walked = pdfTry(ctx, [&] {
        pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
        if (!pdf_is_dict(ctx, root)) {
            sound = false;
            return;
        }
        pdf_obj *kids = pdf_dict_get(ctx, root, PDF_NAME(Kids));
        path.push_back({pdf_keep_obj(ctx, root), kids, 0, pdf_array_len(ctx, kids), 0, 0, false});
        while (sound && !path.empty()) {
            TreeLevel &level = path.back();
            if (level.next == level.length) {
                if (level.checksCount && pages - level.pagesBefore != level.declaredCount)
                    sound = false;
                pdf_drop_obj(ctx, level.node);
                path.pop_back();
                continue;
            }
            pdf_obj *kid = pdf_array_get(ctx, level.kids, level.next++);
            pdf_obj *type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
            if (pdf_name_eq(ctx, type, PDF_NAME(Pages))) {
                pdf_obj *node = pdf_resolve_indirect(ctx, kid);
                for (const TreeLevel &above : path) {
                    if (above.node == node)
                        sound = false;
                }
                pdf_obj *nodeKids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
                path.push_back({pdf_keep_obj(ctx, node), nodeKids, 0, pdf_array_len(ctx, nodeKids),
                                pdf_dict_get_int(ctx, node, PDF_NAME(Count)), pages, true});
            } else if (pdf_name_eq(ctx, type, PDF_NAME(Page)) && pages < count) {
                Entry &entry = entries_[size_t(pages++)];
                entry.objectNumber = pdf_to_num(ctx, kid);
                readEntry(ctx, pdf_resolve_indirect(ctx, kid), entry);
            } else {
                sound = false;
            }
        }
    });
    for (const TreeLevel &level : path)
        pdf_drop_obj(ctx, level.node);
    return walked && sound && pages == count;
}

void PdfPageGeometryCache::build(pdf_document *doc, int count)
{
    fz_context *ctx = pdfContext();
    const bool repairedBefore = pdf_was_repaired(ctx, doc);
    source_ = Source::tree;
    if (!walkTree(ctx, doc, count) || pdf_was_repaired(ctx, doc) != repairedBefore) {
        source_ = Source::lookup;
        entries_.assign(size_t(count), Entry{});
    }
    builtAfterRepair_ = pdf_was_repaired(ctx, doc);
}

PdfPageGeometry PdfPageGeometryCache::geometry(pdf_document *doc, int index, int count)
{
    PdfPageGeometry result;
    if (!doc || index < 0 || index >= count)
        return result;
    if (source_ == Source::none || stale(doc) || int(entries_.size()) != count)
        build(doc, count);
    Entry &entry = entries_[size_t(index)];
    if (!entry.read) {
        // Looked up the way the page object is (the walk either read every page or none).
        fz_context *ctx = pdfContext();
        pdf_obj *pageObj = nullptr;
        pdfTry(ctx, [&] { pageObj = pdf_lookup_page_obj(ctx, doc, index); });
        entry.objectNumber = pdf_to_num(ctx, pageObj);
        pdf_obj *dict = nullptr;
        pdfTry(ctx, [&] { dict = pdf_resolve_indirect(ctx, pageObj); });
        readEntry(ctx, dict, entry);
    }
    result.exists = entry.objectNumber > 0;
    if (!result.exists)
        return result;
    for (size_t i = 0; i < result.boxes.size(); ++i)
        result.boxes[i] = toRect(entry.boxes[i]);
    result.rotation = entry.rotation;
    return result;
}

std::optional<int> PdfPageGeometryCache::knownObjectNumber(pdf_document *doc, int index) const
{
    if (index < 0 || index >= int(entries_.size()) || stale(doc) || !entries_[size_t(index)].read)
        return std::nullopt;
    return entries_[size_t(index)].objectNumber;
}

void PdfPageGeometryCache::pageInserted(pdf_document *doc, int index, int objectNumber)
{
    if (source_ != Source::tree || index < 0 || index > int(entries_.size())) {
        // The lookup of other pages may change in a tree that was not sound: read them again.
        clear();
        return;
    }
    Entry entry;
    readEntry(pdfContext(), doc, objectNumber, entry);
    entries_.insert(entries_.begin() + index, entry);
}

void PdfPageGeometryCache::pageRemoved(int index)
{
    if (source_ != Source::tree || index < 0 || index >= int(entries_.size())) {
        clear();
        return;
    }
    entries_.erase(entries_.begin() + index);
}

void PdfPageGeometryCache::pageMoved(int from, int to)
{
    if (source_ != Source::tree || from < 0 || from >= int(entries_.size()) || to < 0
        || to >= int(entries_.size())) {
        clear();
        return;
    }
    const Entry entry = entries_[size_t(from)];
    entries_.erase(entries_.begin() + from);
    entries_.insert(entries_.begin() + to, entry);
}

void PdfPageGeometryCache::pageChanged(pdf_document *doc, int objectNumber)
{
    if (objectNumber <= 0)
        return;
    // A page dictionary listed twice in the tree changes in both places.
    for (Entry &entry : entries_) {
        if (entry.read && entry.objectNumber == objectNumber)
            readEntry(pdfContext(), doc, objectNumber, entry);
    }
}

void PdfPageGeometryCache::clear()
{
    entries_.clear();
    source_ = Source::none;
    builtAfterRepair_ = false;
}

// ---------------------------------------------------------------------------------------

PdfPageGeometry PdfDocument::pageGeometry(int index) const
{
    if (!data_->raw || isLocked())
        return {};
    return data_->geometry.geometry(data_->raw->doc, index, pageCount());
}

} // namespace qmd
