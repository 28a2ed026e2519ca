// Page geometry without page objects: a long document is laid out from its page dictionaries
// read in one walk of the page tree, which costs the same for every page, where looking each
// page up by number walks the tree again (slow on the flat trees most writers make).

#include "platform/pdf/PdfInternal.h"

namespace qmd {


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

// The walk goes only as far as a page asked for, so that the first page of a long document
// costs no more than that page. An entry it read is handed out once MuPDF's lookup of that
// number is sure to give the same page: every node on the way whose count is not yet checked
// claims the page (the nodes before it were checked as the walk left them). A walk that finds
// the tree unsound (a /Pages node whose /Count is not the pages under it, a kid that is
// neither a page nor a node, a loop, or another number of pages than `count`) keeps what it
// had handed out and leaves the rest to MuPDF's lookup.
void PdfPageGeometryCache::startWalk(fz_context *ctx, pdf_document *doc, int count)
{
    dropPath(ctx);
    entries_.assign(size_t(count), Entry{});
    source_ = Source::tree;
    walked_ = 0;
    settled_ = 0;
    repairedAtStart_ = pdf_was_repaired(ctx, doc);
    builtAfterRepair_ = repairedAtStart_;
    count_ = count;
    bool ok = false;
    pdfTry(ctx, [&] {
        pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
        if (!pdf_is_dict(ctx, root))
            return;
        pdf_obj *kids = pdf_dict_get(ctx, root, PDF_NAME(Kids));
        path_.push_back({pdf_keep_obj(ctx, root), pdf_keep_obj(ctx, kids), 0, pdf_array_len(ctx, kids), 0, 0, false});
        ok = true;
    });
    if (!ok)
        giveUpWalk(ctx);
}

void PdfPageGeometryCache::dropPath(fz_context *ctx)
{
    for (const TreeLevel &level : path_) {
        pdf_drop_obj(ctx, level.node);
        pdf_drop_obj(ctx, level.kids);
    }
    path_.clear();
}

void PdfPageGeometryCache::giveUpWalk(fz_context *ctx)
{
    dropPath(ctx);
    source_ = Source::lookup;
    for (size_t i = size_t(settled_); i < entries_.size(); ++i)
        entries_[i] = Entry{};
}

// One step of the walk: a kid met, or a node left. False once the walk is over.
bool PdfPageGeometryCache::walkStep(fz_context *ctx)
{
    if (path_.empty())
        return false;
    bool sound = true;
    bool finished = false;
    const bool stepped = pdfTry(ctx, [&] {
        TreeLevel &level = path_.back();
        if (level.next == level.length) {
            if (level.checksCount && walked_ - level.pagesBefore != level.declaredCount)
                sound = false;
            pdf_drop_obj(ctx, level.node);
            pdf_drop_obj(ctx, level.kids);
            path_.pop_back();
            if (path_.empty())
                finished = true;
            return;
        }
        pdf_obj *kid = pdf_array_get(ctx, level.kids, level.next++);
        pdf_obj *type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
        if (pdf_name_eq(ctx, type, PDF_NAME(Pages))) {
            pdf_obj *node = pdf_resolve_indirect(ctx, kid);
            for (const TreeLevel &above : path_) {
                if (above.node == node)
                    sound = false;
            }
            pdf_obj *nodeKids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            path_.push_back({pdf_keep_obj(ctx, node), pdf_keep_obj(ctx, nodeKids), 0, pdf_array_len(ctx, nodeKids),
                             pdf_dict_get_int(ctx, node, PDF_NAME(Count)), walked_, true});
        } else if (pdf_name_eq(ctx, type, PDF_NAME(Page)) && walked_ < count_) {
            Entry &entry = entries_[size_t(walked_++)];
            entry.objectNumber = pdf_to_num(ctx, kid);
            readEntry(ctx, pdf_resolve_indirect(ctx, kid), entry);
        } else {
            sound = false;
        }
    });
    if (!stepped || !sound || (finished && walked_ != count_)) {
        giveUpWalk(ctx);
        return false;
    }
    // What the nodes still open claim decides how far the lookup is sure to agree.
    int sure = walked_;
    for (const TreeLevel &level : path_) {
        if (level.checksCount)
            sure = std::min(sure, level.pagesBefore + std::max(level.declaredCount, 0));
    }
    settled_ = std::max(settled_, sure);
    return !finished;
}

void PdfPageGeometryCache::walkThrough(pdf_document *doc, int index)
{
    fz_context *ctx = pdfContext();
    while (source_ == Source::tree && settled_ <= index && walkStep(ctx)) {
    }
    // Reading a page dictionary had MuPDF mend the file: nothing read before can be trusted.
    if (source_ != Source::none && pdf_was_repaired(ctx, doc) != repairedAtStart_) {
        dropPath(ctx);
        entries_.assign(entries_.size(), Entry{});
        source_ = Source::lookup;
        settled_ = 0;
        builtAfterRepair_ = true;
        repairedAtStart_ = true;
    }
}

PdfPageGeometry PdfPageGeometryCache::geometry(pdf_document *doc, int index, int count)
{
    PdfPageGeometry result;
    if (!doc || index < 0 || index >= count)
        return result;
    if (source_ == Source::none || stale(doc) || int(entries_.size()) != count)
        startWalk(pdfContext(), doc, count);
    if (source_ == Source::tree && index >= settled_)
        walkThrough(doc, index);
    Entry &entry = entries_[size_t(index)];
    if (!entry.read || (source_ == Source::tree && index >= settled_)) {
        // Looked up the way the page object is.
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
    if (index < 0 || index >= int(entries_.size()) || stale(doc) || !entries_[size_t(index)].read
        || (source_ == Source::tree && index >= settled_))
        return std::nullopt;
    return entries_[size_t(index)].objectNumber;
}

void PdfPageGeometryCache::pageInserted(pdf_document *doc, int index, int objectNumber)
{
    if (!walkedWhole() || index < 0 || index > int(entries_.size())) {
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
    if (!walkedWhole() || index < 0 || index >= int(entries_.size())) {
        clear();
        return;
    }
    entries_.erase(entries_.begin() + index);
}

void PdfPageGeometryCache::pageMoved(int from, int to)
{
    if (!walkedWhole() || from < 0 || from >= int(entries_.size()) || to < 0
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

bool PdfPageGeometryCache::walkedWhole() const
{
    return source_ == Source::tree && path_.empty();
}

PdfPageGeometryCache::~PdfPageGeometryCache()
{
    dropPath(pdfContext());
}

void PdfPageGeometryCache::clear()
{
    dropPath(pdfContext());
    entries_.clear();
    source_ = Source::none;
    builtAfterRepair_ = false;
}

// ---------------------------------------------------------------------------------------

PdfPageGeometry PdfDocument::pageGeometry(int index) const
{
    if (!data_->raw || isLocked())
        return {};
    return data_->geometry.geometry(data_->raw->doc, index, statedPageCount());
}

} // namespace qmd
