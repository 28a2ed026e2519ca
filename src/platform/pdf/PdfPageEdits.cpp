/*
 * Copies one page of an open MuPDF document into a small document, and later merges an edited
 * version of that copy back by object number. copyOut keeps the bytes it returned and a map from
 * the copy's numbers to the document's own. takeBack opens those bytes beside the edited ones,
 * walks what the edited page reaches, sorts objects into added and changed, and writes both into
 * the document with their references renumbered. Only the last copied page is remembered, so
 * takeBack has to follow copyOut of the same page before another is copied out.
 */
#include "platform/pdf/PdfPageEdits.h"

#include "platform/pdf/PdfInternal.h"

#include <cstring>

namespace qmd {

struct PdfPageEdits::Data {
    PdfOwned<pdf_document> doc;
    // The page last copied out, the copy's bytes, and copy object -> own object.
    int outIndex = -1;
    // The baseline takeBack compares the edited bytes with to find what changed.
    QByteArray outBytes;
    // If own object 57 became object 4 of the copy, this holds 4 -> 57. A number missing here
    // counts as added by the edits.
    std::unordered_map<int, int> ownFromCopy;
};

namespace {

// Goes by /Type alone, so a dictionary without that entry does not count as a page or tree node.
bool isPageTreeNode(fz_context *ctx, pdf_obj *obj)
{
    pdf_obj *type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
    return pdf_name_eq(ctx, type, PDF_NAME(Page)) || pdf_name_eq(ctx, type, PDF_NAME(Pages))
        || pdf_name_eq(ctx, type, PDF_NAME(Catalog));
}

// The objects `obj` reaches, in the order first met; pages, the page tree and `pageNum`
// itself are not entered. Throws (MuPDF) on failure.
void reach(fz_context *ctx, pdf_obj *obj, int pageNum, std::unordered_set<int> &seen, std::vector<int> &order,
           int depth)
{
    // The seen set ends loops, but a long chain of distinct objects would still recurse once or
    // more per link. Throwing, instead of stopping short, keeps takeBack from working with an
    // incomplete list.
    if (depth > kMaxCopyDepth)
        fz_throw(ctx, FZ_ERROR_GENERIC, "objects nested too deeply");
    if (pdf_is_indirect(ctx, obj)) {
        const int num = pdf_to_num(ctx, obj);
        // The number is marked before its contents are walked, so an object that refers back to
        // itself ends here.
        if (num == pageNum || !seen.insert(num).second)
            return;
        pdf_obj *resolved = pdf_resolve_indirect(ctx, obj);
        // Stops a link or destination from pulling in other pages. The number stays in seen but is
        // not put in order, so takeBack neither compares nor copies it.
        if (pdf_is_dict(ctx, resolved) && isPageTreeNode(ctx, resolved))
            return;
        order.push_back(num);
        reach(ctx, resolved, pageNum, seen, order, depth + 1);
    } else if (pdf_is_dict(ctx, obj)) {
        for (int i = 0, n = pdf_dict_len(ctx, obj); i < n; ++i)
            reach(ctx, pdf_dict_get_val(ctx, obj, i), pageNum, seen, order, depth + 1);
    } else if (pdf_is_array(ctx, obj)) {
        for (int i = 0, n = pdf_array_len(ctx, obj); i < n; ++i)
            reach(ctx, pdf_array_get(ctx, obj, i), pageNum, seen, order, depth + 1);
    }
}

// `obj` of another document as an object of `dst`, its references through `numbers`
// (unknown ones become null). Throws (MuPDF) on failure.
pdf_obj *translated(fz_context *ctx, pdf_document *dst, pdf_obj *obj, const std::unordered_map<int, int> &numbers,
                    int depth)
{
    if (depth > kMaxCopyDepth)
        fz_throw(ctx, FZ_ERROR_GENERIC, "objects nested too deeply");
    if (pdf_is_indirect(ctx, obj)) {
        // With 4 -> 57 in the map, a /Font entry of 4 0 R comes out as 57 0 R.
        const auto found = numbers.find(pdf_to_num(ctx, obj));
        return found != numbers.end() ? pdf_new_indirect(ctx, dst, found->second, 0) : PDF_NULL;
    }
    const bool dict = pdf_is_dict(ctx, obj);
    // Keeping the object gives the caller a reference of its own, as the branches that build a new
    // one do, so every result can be dropped the same way.
    if (!dict && !pdf_is_array(ctx, obj))
        return pdf_keep_obj(ctx, obj); // names, numbers, strings and null belong to no document
    const int n = dict ? pdf_dict_len(ctx, obj) : pdf_array_len(ctx, obj);
    pdf_obj *out = dict ? pdf_new_dict(ctx, dst, n) : pdf_new_array(ctx, dst, n);
    fz_try(ctx)
    {
        for (int i = 0; i < n; ++i) {
            if (dict)
                pdf_dict_put_drop(ctx, out, pdf_dict_get_key(ctx, obj, i),
                                  translated(ctx, dst, pdf_dict_get_val(ctx, obj, i), numbers, depth + 1));
            else
                pdf_array_push_drop(ctx, out, translated(ctx, dst, pdf_array_get(ctx, obj, i), numbers, depth + 1));
        }
    }
    fz_catch(ctx)
    {
        // Drops the half-built container together with the children already put in it.
        pdf_drop_obj(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}

bool sameBuffers(fz_context *ctx, fz_buffer *a, fz_buffer *b)
{
    unsigned char *x = nullptr;
    unsigned char *y = nullptr;
    const size_t n = fz_buffer_storage(ctx, a, &x);
    // The length test comes first, so memcmp stays within both buffers; n == 0 skips it because an
    // empty buffer may have no storage to point to.
    return n == fz_buffer_storage(ctx, b, &y) && (n == 0 || std::memcmp(x, y, n) == 0);
}

// Whether object `num` is the same in both documents, streams byte for byte; references
// compare by number. Throws (MuPDF) on failure.
bool sameObject(fz_context *ctx, pdf_document *a, pdf_document *b, int num)
{
    // A number outside the other document's table counts as different instead of making the load
    // throw.
    if (num <= 0 || num >= pdf_xref_len(ctx, b))
        return false;
    pdf_obj *x = nullptr;
    pdf_obj *y = nullptr;
    fz_buffer *rawX = nullptr;
    fz_buffer *rawY = nullptr;
    bool same = false;
    // fz_try is built on setjmp, so locals changed inside it need fz_var to keep their values for
    // the clean-up after a throw.
    fz_var(x);
    fz_var(y);
    fz_var(rawX);
    fz_var(rawY);
    fz_var(same);
    fz_try(ctx)
    {
        x = pdf_load_object(ctx, a, num);
        y = pdf_load_object(ctx, b, num);
        const bool stream = pdf_obj_num_is_stream(ctx, a, num);
        // A stream loads as its dictionary alone, so both the kind and, below, the data have to be
        // compared separately. Comparing references by number works because the edited bytes
        // descend from the baseline and share its numbering.
        same = x && y && pdf_objcmp(ctx, x, y) == 0 && stream == bool(pdf_obj_num_is_stream(ctx, b, num));
        if (same && stream) {
            rawX = pdf_load_raw_stream_number(ctx, a, num);
            rawY = pdf_load_raw_stream_number(ctx, b, num);
            same = sameBuffers(ctx, rawX, rawY);
        }
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, rawY);
        fz_drop_buffer(ctx, rawX);
        pdf_drop_obj(ctx, y);
        pdf_drop_obj(ctx, x);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return same;
}

// Object `num` of `from` written over object `target` of `to`. Throws (MuPDF) on failure.
void putObject(fz_context *ctx, pdf_document *from, int num, pdf_document *to, int target,
               const std::unordered_map<int, int> &numbers)
{
    pdf_obj *source = nullptr;
    pdf_obj *copy = nullptr;
    pdf_obj *ref = nullptr;
    fz_buffer *raw = nullptr;
    fz_var(source);
    fz_var(copy);
    fz_var(ref);
    fz_var(raw);
    fz_try(ctx)
    {
        const bool stream = pdf_obj_num_is_stream(ctx, from, num);
        // A stream's data would stay with its number: a stream never turns into another kind.
        if (!stream && pdf_obj_num_is_stream(ctx, to, target))
            fz_throw(ctx, FZ_ERROR_GENERIC, "a stream became another kind of object");
        source = pdf_load_object(ctx, from, num);
        copy = translated(ctx, to, source, numbers, 0);
        // The dictionary goes in first, because pdf_update_stream then attaches the data to the
        // object already standing at target.
        pdf_update_object(ctx, to, target, copy);
        if (stream) {
            raw = pdf_load_raw_stream_number(ctx, from, num);
            ref = pdf_new_indirect(ctx, to, target, 0);
            // The final 1 says the data is still encoded, so the /Filter copied with the
            // dictionary is kept and matches the raw bytes.
            pdf_update_stream(ctx, to, ref, raw, 1);
        }
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, raw);
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, copy);
        pdf_drop_obj(ctx, source);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

} // namespace

PdfPageEdits::PdfPageEdits(std::unique_ptr<Data> data) : d_(std::move(data)) {}
// Defined here because unique_ptr can delete Data only where the type is complete.
PdfPageEdits::~PdfPageEdits() = default;

std::unique_ptr<PdfPageEdits> PdfPageEdits::open(const QByteArray &pdf)
{
    fz_context *ctx = pdfContext();
    if (!ctx || pdf.isEmpty())
        return nullptr;
    PdfOwned<pdf_document> doc(openBytes(ctx, pdf));
    // Starts as true, so a document counts as open only after the password check has run and said
    // so.
    bool locked = true;
    if (!doc || !pdfTry(ctx, [&] { locked = pdf_needs_password(ctx, doc.get()); }) || locked)
        return nullptr;
    auto data = std::make_unique<Data>();
    data->doc = std::move(doc);
    return std::unique_ptr<PdfPageEdits>(new PdfPageEdits(std::move(data)));
}

int PdfPageEdits::pageCount() const
{
    // Stays 0 when counting fails, which makes copyOut refuse any index.
    int count = 0;
    fz_context *ctx = pdfContext();
    pdfTry(ctx, [&] { count = pdf_count_pages(ctx, d_->doc.get()); });
    return count;
}

std::optional<QByteArray> PdfPageEdits::copyOut(int index)
{
    fz_context *ctx = pdfContext();
    pdf_document *doc = d_->doc.get();
    // Forgotten before anything can fail, so after a failed copy takeBack refuses the page copied
    // out earlier.
    d_->outIndex = -1;
    d_->ownFromCopy.clear();
    if (index < 0 || index >= pageCount())
        return std::nullopt;
    int pageNum = 0;
    pdf_document *created = nullptr;
    if (!pdfTry(ctx, [&] {
            pageNum = pdf_to_num(ctx, pdf_lookup_page_obj(ctx, doc, index));
            // Created last in the block, so no later throw can lose the new document before
            // PdfOwned takes it over. A page without an object number of its own is refused below.
            created = pdf_create_document(ctx);
        })
        || !created || pageNum <= 0)
        return std::nullopt;
    PdfOwned<pdf_document> copy(created);
    PdfGraft graft;
    graft.src = doc;
    graft.dst = copy.get();
    graft.srcPageNum = pageNum;
    // Annotations are not the page's content; they stay as they are.
    graft.skipAnnots = true;
    const int num = graftPage(ctx, graft);
    if (num <= 0)
        return std::nullopt;
    pdf_obj *layers = nullptr;
    pdfTry(ctx, [&] { layers = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/OCProperties"); });
    // Content in optional layers reads as it does in the document.
    pdf_obj *copiedLayers = layers ? graftObject(ctx, graft, layers) : nullptr;
    pdf_obj *ref = nullptr;
    const bool ok = pdfTry(ctx, [&] {
        ref = pdf_new_indirect(ctx, copy.get(), num, 0);
        pdf_insert_page(ctx, copy.get(), 0, ref);
        if (copiedLayers)
            pdf_dict_put(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, copy.get()), PDF_NAME(Root)), PDF_NAME(OCProperties),
                         copiedLayers);
    });
    pdf_drop_obj(ctx, ref);
    pdf_drop_obj(ctx, copiedLayers);
    // Losing the layer settings counts as failure, since content in a hidden layer could otherwise
    // read as visible.
    if (!ok || (layers && !copiedLayers))
        return std::nullopt;
    std::optional<QByteArray> bytes = editedBytes(ctx, copy.get());
    if (!bytes)
        return std::nullopt;
    // graft.map runs from own to copied number and is turned round here. The numbers are those of
    // the copy in memory, so takeBack depends on editedBytes keeping them in the bytes it writes.
    for (const auto &[own, copied] : graft.map) {
        if (copied > 0)
            d_->ownFromCopy[copied] = own;
    }
    d_->outIndex = index;
    d_->outBytes = *bytes;
    return bytes;
}

bool PdfPageEdits::takeBack(int index, const QByteArray &edited)
{
    fz_context *ctx = pdfContext();
    pdf_document *doc = d_->doc.get();
    if (index != d_->outIndex)
        return false;
    PdfOwned<pdf_document> after(openBytes(ctx, edited));
    PdfOwned<pdf_document> before(openBytes(ctx, d_->outBytes));
    if (!after || !before)
        return false;
    pdf_obj *page = nullptr;
    pdf_obj *was = nullptr;
    pdf_obj *own = nullptr;
    int pageNum = 0;
    if (!pdfTry(ctx, [&] {
            page = pdf_lookup_page_obj(ctx, after.get(), 0);
            was = pdf_lookup_page_obj(ctx, before.get(), 0);
            own = pdf_lookup_page_obj(ctx, doc, index);
            // The page must have the same object number in both versions; otherwise the number map
            // would not fit the edited bytes.
            pageNum = pdf_to_num(ctx, page);
        })
        || !page || !was || !own || pageNum != pdf_to_num(ctx, was))
        return false;

    std::unordered_set<int> seen;
    std::vector<int> reached;
    std::vector<int> changed;
    std::vector<int> added;
    std::unordered_map<int, int> numbers = d_->ownFromCopy;
    // Lets references back to the page, which reach does not enter, land on the document's own
    // page.
    numbers[pageNum] = pdf_to_num(ctx, own);
    const bool compared = pdfTry(ctx, [&] {
        for (int i = 0, n = pdf_dict_len(ctx, page); i < n; ++i) {
            if (!pdf_name_eq(ctx, pdf_dict_get_key(ctx, page, i), PDF_NAME(Parent)))
                reach(ctx, pdf_dict_get_val(ctx, page, i), pageNum, seen, reached, 0);
        }
        // Only objects the edited page still reaches are considered. With 4 -> 57 in the map and
        // objects 4 and 9 reached, 9 is added, while 4 is compared with the baseline and written
        // over 57 only if it differs.
        for (const int num : reached) {
            if (!d_->ownFromCopy.count(num))
                added.push_back(num);
            else if (!sameObject(ctx, after.get(), before.get(), num))
                changed.push_back(num);
        }
    });
    if (!compared)
        return false;
    // Everything above only reads, so a failure up to here leaves no edits in the document; from
    // here on a throw can leave some objects written and others not.
    return pdfTry(ctx, [&] {
        // New objects get numbers first, so references among them translate.
        for (const int num : added)
            numbers[num] = pdf_create_object(ctx, doc);
        for (const int num : changed)
            putObject(ctx, after.get(), num, doc, numbers.at(num), numbers);
        for (const int num : added)
            putObject(ctx, after.get(), num, doc, numbers.at(num), numbers);
        // The page's own entries: those the edits set or changed, and those they removed.
        for (int i = 0, n = pdf_dict_len(ctx, page); i < n; ++i) {
            pdf_obj *key = pdf_dict_get_key(ctx, page, i);
            // /Parent points into the copy's own page tree, and annotations were left out of the
            // copy, so the document keeps its own values for both.
            if (pdf_name_eq(ctx, key, PDF_NAME(Parent)) || pdf_name_eq(ctx, key, PDF_NAME(Annots)))
                continue;
            pdf_obj *value = pdf_dict_get_val(ctx, page, i);
            // Compared with the baseline, not with own, whose references carry other numbers. If
            // /Contents is 4 0 R in both versions, own keeps 57 0 R, and a change inside object 4
            // has already been written to 57.
            pdf_obj *old = pdf_dict_get(ctx, was, key);
            if (!old || pdf_objcmp(ctx, value, old) != 0)
                pdf_dict_put_drop(ctx, own, key, translated(ctx, doc, value, numbers, 0));
        }
        for (int i = pdf_dict_len(ctx, was) - 1; i >= 0; --i) {
            pdf_obj *key = pdf_dict_get_key(ctx, was, i);
            // Going by the baseline's keys means an entry of own that was not in the copy is left
            // alone, not taken for one the edits removed.
            if (!pdf_name_eq(ctx, key, PDF_NAME(Parent)) && !pdf_name_eq(ctx, key, PDF_NAME(Annots))
                && !pdf_dict_get(ctx, page, key))
                pdf_dict_del(ctx, own, key);
        }
    });
}

std::optional<QByteArray> PdfPageEdits::write() const
{
    return editedBytes(pdfContext(), d_->doc.get());
}

} // namespace qmd
