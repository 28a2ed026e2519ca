// Copying a page with everything it references from one MuPDF document into another (or
// within one). MuPDF's own graft follows every reference, so an annotation's /P or a link to
// another page would pull in the whole source document; this copy stops at other pages.

#include "platform/pdf/PdfInternal.h"

#include <cstring>

namespace qmd {

namespace {

// Rebuilds an object graph from g.src inside g.dst: copy() dispatches on the kind of object, and
// copyIndirect() decides for each reference whether to reuse, share, drop or create an object.
// graftObject copies a single value, graftPage makes a page, and graftOntoPage refills an existing
// one; all three run a GraftRun over the caller's PdfGraft. The shared state is g.map, from source
// number to destination number, where 0 means "leave out". Entries are made before an object's
// contents are visited, so cycles end. MuPDF errors travel up to those three functions, which turn
// them into null, 0 or false.
struct GraftRun {
    fz_context *ctx;
    PdfGraft &g;
    bool sameDoc;
    // Set by copyEntry while /Annots is copied. It turns off the search for an equal object in the
    // destination and makes comeHome write contents back instead of only pointing at them.
    bool underAnnots = false;
    bool sharedBranch = false; // under an annotation's /Parent or /P

    // The caller owns the returned reference and has to drop it or hand it on.
    pdf_obj *indirect(int num) { return pdf_new_indirect(ctx, g.dst, num, 0); }

    // Copies obj into dst. `deep` is false only for the shared parts of a same-document copy
    // (content and resources stay shared; annotations must be distinct objects).
    pdf_obj *copy(pdf_obj *obj, bool deep, int depth)
    {
        // A null result means "leave this out": copyDict omits the key and copyArray stores a PDF
        // null. Depth grows by one for each container and each followed reference, so very deep
        // nesting is cut off here rather than exhausting the call stack.
        if (!obj || depth > kMaxCopyDepth)
            return nullptr;
        // This test has to come first, because pdf_is_dict and pdf_is_array look through
        // references. Otherwise a referenced dictionary would be copied inline, and neither
        // sharing nor cycles would be noticed.
        if (pdf_is_indirect(ctx, obj))
            return copyIndirect(obj, deep, depth);
        if (pdf_is_dict(ctx, obj))
            return copyDict(obj, deep, depth, nullptr);
        if (pdf_is_array(ctx, obj))
            return copyArray(obj, deep, depth);
        // Names, numbers, strings and null belong to no document.
        return pdf_keep_obj(ctx, obj);
    }

    pdf_obj *copyIndirect(pdf_obj *ref, bool deep, int depth)
    {
        // The map is keyed by the number in the reference itself, before any resolving.
        const int num = pdf_to_num(ctx, ref);
        // An object reached twice is copied once, and a reference back to an object still being
        // copied ends here. With 12 mapped to 40, a later reference to 12 becomes one to 40; with
        // 12 mapped to 0 it is dropped.
        auto found = g.map.find(num);
        if (found != g.map.end())
            return found->second ? indirect(found->second) : nullptr;
        // Asked before the sharing and candidate rules, so an object with a known home in the
        // destination goes back there and not to a lookalike.
        if (const auto home = g.origins.find(num); home != g.origins.end())
            return comeHome(num, home->second, deep, depth);
        // Within one document the reference is valid as it stands. Nothing is put in the map, so a
        // later deep visit to the same object can still make a copy of it.
        if (sameDoc && !deep)
            return pdf_keep_obj(ctx, ref);

        // The resolved object is borrowed from the document, so it is not dropped here.
        pdf_obj *resolved = pdf_resolve_indirect_chain(ctx, ref);
        if (!resolved)
            return nullptr;
        if (pdf_is_dict(ctx, resolved)) {
            pdf_obj *type = pdf_dict_get(ctx, resolved, PDF_NAME(Type));
            if (pdf_name_eq(ctx, type, PDF_NAME(Page))) {
                // The callback may name a destination page to stand for this one; without a
                // callback, or with 0 as its answer, the reference is dropped. The answer goes
                // into the map, so it is asked once per page. The page being grafted was mapped
                // beforehand and does not get this far.
                const int mapped = g.foreignPage ? g.foreignPage(num) : 0;
                g.map[num] = mapped;
                return mapped ? indirect(mapped) : nullptr;
            }
            // Page tree nodes and the catalog lead to the whole document, so they are dropped and
            // remembered as 0.
            if (pdf_name_eq(ctx, type, PDF_NAME(Pages)) || pdf_name_eq(ctx, type, PDF_NAME(Catalog))) {
                g.map[num] = 0;
                return nullptr;
            }
        }
        if (sameDoc && !pdf_is_dict(ctx, resolved) && !pdf_is_array(ctx, resolved)
            && !pdf_obj_num_is_stream(ctx, g.src, num)) {
            // An indirect number or string: share it.
            return pdf_keep_obj(ctx, ref);
        }
        // The candidate is only a suggestion, and matches() has to confirm it. Annotations are
        // excluded, since two that look alike must still be separate objects. On success matches()
        // has already recorded the pair in the map.
        if (g.candidate && !underAnnots) {
            const int other = g.candidate(num);
            if (other > 0 && matches(num, other, depth))
                return indirect(other);
        }

        // The number is reserved and mapped before the contents are copied. If object 12 refers to
        // itself through a child, that child finds the new number instead of starting the copy
        // again.
        const int newNum = pdf_create_object(ctx, g.dst);
        g.map[num] = newNum;
        pdf_obj *copied = copy(resolved, deep, depth + 1);
        fz_try(ctx)
        {
            // The number may already have been handed out to references inside the copy, so it
            // gets a PDF null even when nothing was copied.
            pdf_update_object(ctx, g.dst, newNum, copied ? copied : PDF_NULL);
        }
        fz_always(ctx)
        {
            // pdf_update_object keeps its own reference, so this one is released on success and on
            // error.
            pdf_drop_obj(ctx, copied);
        }
        fz_catch(ctx)
        {
            fz_rethrow(ctx);
        }
        pdf_obj *result = indirect(newNum);
        // The dictionary copied above does not carry the stream's bytes; they are fetched by
        // object number.
        if (pdf_obj_num_is_stream(ctx, g.src, num)) {
            fz_buffer *raw = nullptr;
            // fz_try reports errors with longjmp, after which a changed local may hold a stale
            // value. fz_var makes sure the drop below sees the real pointer.
            fz_var(raw);
            fz_try(ctx)
            {
                raw = pdf_load_raw_stream_number(ctx, g.src, num);
                // The bytes stay encoded as they were stored. The final 1 tells MuPDF so, which
                // keeps the copied /Filter and /DecodeParms in force.
                pdf_update_stream(ctx, g.dst, result, raw, 1);
            }
            fz_always(ctx)
            {
                fz_drop_buffer(ctx, raw);
            }
            fz_catch(ctx)
            {
                // A stream that cannot be read becomes an empty one rather than failing the page.
                fz_buffer *empty = nullptr;
                fz_var(empty);
                fz_try(ctx)
                {
                    // The 1 is a capacity; the length remains 0.
                    empty = fz_new_buffer(ctx, 1);
                    pdf_obj *dict = pdf_resolve_indirect(ctx, result);
                    // The filters must go too, because zero bytes are not valid input for a
                    // decoder such as Flate.
                    pdf_dict_del(ctx, dict, PDF_NAME(Filter));
                    pdf_dict_del(ctx, dict, PDF_NAME(DecodeParms));
                    pdf_update_stream(ctx, g.dst, result, empty, 0);
                }
                fz_always(ctx)
                {
                    fz_drop_buffer(ctx, empty);
                }
                fz_catch(ctx)
                {
                    // The reference has not been returned yet, so this is the last place that can
                    // release it.
                    pdf_drop_obj(ctx, result);
                    fz_rethrow(ctx);
                }
            }
        }
        return result;
    }

    // An object of a page coming home is its own object again. The page's own annotations
    // may have changed while it was away, so they are written back into their objects; what
    // they share with the document (form fields, pages) is taken back as it is.
    pdf_obj *comeHome(int num, int original, bool deep, int depth)
    {
        // Mapped before any recursion, so an annotation that refers back to itself, for instance
        // through its popup, finds its home number.
        g.map[num] = original;
        // Outside the annotations, and below /Parent or /P, the destination's own version stands
        // and only a reference to it is returned.
        if (!underAnnots || sharedBranch)
            return indirect(original);
        // pdf_load_object returns an owned object, unlike the resolve calls, so both source and
        // target are dropped below.
        pdf_obj *source = pdf_load_object(ctx, g.src, num);
        pdf_obj *copied = nullptr;
        pdf_obj *target = nullptr;
        fz_var(copied);
        fz_var(target);
        fz_try(ctx)
        {
            copied = copy(source, deep, depth + 1);
            target = pdf_load_object(ctx, g.dst, original);
            // Both sides have to be dictionaries for an in-place refill. Keys are deleted from the
            // last index down, so a removal does not disturb the entries still to be visited.
            if (pdf_is_dict(ctx, target) && pdf_is_dict(ctx, copied)) {
                // In place: whoever holds the dictionary holds the annotation still.
                for (int i = pdf_dict_len(ctx, target) - 1; i >= 0; --i)
                    pdf_dict_del(ctx, target, pdf_dict_get_key(ctx, target, i));
                // pdf_dict_put takes its own references, so the temporary copy can be dropped
                // afterwards.
                const int n = pdf_dict_len(ctx, copied);
                for (int i = 0; i < n; ++i)
                    pdf_dict_put(ctx, target, pdf_dict_get_key(ctx, copied, i), pdf_dict_get_val(ctx, copied, i));
            } else {
                // Anything other than a pair of dictionaries is replaced whole under the same
                // number, so existing references to that number still resolve.
                pdf_update_object(ctx, g.dst, original, copied ? copied : PDF_NULL);
            }
            if (pdf_obj_num_is_stream(ctx, g.src, num)) {
                fz_buffer *raw = pdf_load_raw_stream_number(ctx, g.src, num);
                // pdf_update_stream wants an object rather than a number, hence the temporary
                // reference.
                pdf_obj *ref = indirect(original);
                fz_try(ctx)
                {
                    pdf_update_stream(ctx, g.dst, ref, raw, 1);
                }
                fz_always(ctx)
                {
                    pdf_drop_obj(ctx, ref);
                    fz_drop_buffer(ctx, raw);
                }
                fz_catch(ctx)
                {
                    fz_rethrow(ctx);
                }
            }
        }
        fz_always(ctx)
        {
            pdf_drop_obj(ctx, target);
            pdf_drop_obj(ctx, copied);
            pdf_drop_obj(ctx, source);
        }
        fz_catch(ctx)
        {
            fz_rethrow(ctx);
        }
        return indirect(original);
    }

    // Whether src object `num` holds what dst object `other` holds, references included
    // (followed through the map, decided the same way on first meeting). Records the pair in
    // the map when it does; a pair met again while it is being compared counts as equal.
    bool matches(int num, int other, int depth)
    {
        // An earlier decision is final. With 7 mapped to 30, comparing 7 with 30 gives true and
        // comparing it with 31 gives false.
        auto found = g.map.find(num);
        if (found != g.map.end())
            return found->second == other;
        // A number past the end of the destination's table names no object, so it is refused
        // before loading.
        if (depth > kMaxCopyDepth || other >= pdf_xref_len(ctx, g.dst))
            return false;
        pdf_obj *mine = pdf_load_object(ctx, g.src, num);
        pdf_obj *theirs = nullptr;
        bool same = false;
        fz_var(theirs);
        fz_var(same);
        fz_try(ctx)
        {
            theirs = pdf_load_object(ctx, g.dst, other);
            const bool stream = pdf_obj_num_is_stream(ctx, g.src, num);
            // Pages, page tree nodes and the catalog are not matched, and a stream can only equal
            // another stream.
            if (!isPage(mine) && !isPage(theirs) && stream == pdf_obj_num_is_stream(ctx, g.dst, other)) {
                // Assumes equality while comparing. If 7 and 30 each contain a reference to
                // themselves, the inner comparison finds 7 mapped to 30 and returns true instead
                // of recursing without end. The assumption is withdrawn when a difference turns
                // up.
                g.map[num] = other;
                // The dictionaries are compared first, so stream data is loaded only when they
                // agree.
                same = equal(mine, theirs, depth + 1, stream) && (!stream || sameStreamBytes(num, other));
                if (!same)
                    g.map.erase(num);
            }
        }
        fz_always(ctx)
        {
            pdf_drop_obj(ctx, theirs);
            pdf_drop_obj(ctx, mine);
        }
        fz_catch(ctx)
        {
            // An object that cannot be read counts as different, which sends the caller on to make
            // a real copy.
            g.map.erase(num);
            same = false;
        }
        return same;
    }

    // True for page tree nodes and the catalog as well as for pages. An object that is not a
    // dictionary has no /Type and gives false.
    bool isPage(pdf_obj *obj)
    {
        pdf_obj *type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
        return pdf_name_eq(ctx, type, PDF_NAME(Page)) || pdf_name_eq(ctx, type, PDF_NAME(Pages))
            || pdf_name_eq(ctx, type, PDF_NAME(Catalog));
    }

    // How a stream is stored (its filters and length) is left out of the comparison of
    // its dictionary: a writer may compress what was stored plain. Its data decides.
    static bool storageKey(fz_context *ctx, pdf_obj *key)
    {
        return pdf_name_eq(ctx, key, PDF_NAME(Length)) || pdf_name_eq(ctx, key, PDF_NAME(Filter))
            || pdf_name_eq(ctx, key, PDF_NAME(DecodeParms)) || pdf_name_eq(ctx, key, PDF_NAME(DL));
    }

    // Counts the keys that take part in a comparison. A stream dictionary with /Type, /Length and
    // /Filter counts as 1; with streamDict false the same dictionary counts as 3.
    int keyCount(pdf_obj *dict, bool streamDict)
    {
        int n = 0;
        for (int i = 0; i < pdf_dict_len(ctx, dict); ++i)
            n += !(streamDict && storageKey(ctx, pdf_dict_get_key(ctx, dict, i)));
        return n;
    }

    // streamDict applies to the outermost dictionary only. The recursive calls leave it false, so
    // a /Length key further down is compared like any other.
    bool equal(pdf_obj *a, pdf_obj *b, int depth, bool streamDict = false)
    {
        // A reference and a direct value count as different even when they hold the same thing.
        // Two references are compared by content in matches(), since their numbers belong to
        // different tables.
        if (pdf_is_indirect(ctx, a) || pdf_is_indirect(ctx, b)) {
            return pdf_is_indirect(ctx, a) && pdf_is_indirect(ctx, b)
                && matches(pdf_to_num(ctx, a), pdf_to_num(ctx, b), depth);
        }
        if (pdf_is_dict(ctx, a)) {
            const int n = pdf_dict_len(ctx, a);
            // With equal key counts, finding each key of a in b is enough: b has no room for an
            // extra one.
            if (!pdf_is_dict(ctx, b) || keyCount(a, streamDict) != keyCount(b, streamDict))
                return false;
            for (int i = 0; i < n; ++i) {
                if (streamDict && storageKey(ctx, pdf_dict_get_key(ctx, a, i)))
                    continue;
                pdf_obj *other = pdf_dict_get(ctx, b, pdf_dict_get_key(ctx, a, i));
                if (!other || !equal(pdf_dict_get_val(ctx, a, i), other, depth + 1))
                    return false;
            }
            return true;
        }
        if (pdf_is_array(ctx, a)) {
            const int n = pdf_array_len(ctx, a);
            if (!pdf_is_array(ctx, b) || pdf_array_len(ctx, b) != n)
                return false;
            for (int i = 0; i < n; ++i) {
                if (!equal(pdf_array_get(ctx, a, i), pdf_array_get(ctx, b, i), depth + 1))
                    return false;
            }
            return true;
        }
        // Here a is neither a dictionary nor an array, so a container on the other side settles
        // the question.
        if (pdf_is_dict(ctx, b) || pdf_is_array(ctx, b))
            return false;
        return pdf_objcmp(ctx, a, b) == 0;
    }

    bool sameBytes(fz_buffer *x, fz_buffer *y)
    {
        unsigned char *a = nullptr;
        unsigned char *b = nullptr;
        const size_t na = fz_buffer_storage(ctx, x, &a);
        const size_t nb = fz_buffer_storage(ctx, y, &b);
        // The length test comes first, so memcmp stays within both buffers; the zero test keeps it
        // from being called on buffers that may have no storage.
        return na == nb && (na == 0 || memcmp(a, b, na) == 0);
    }

    bool sameStreamBytes(int num, int other)
    {
        fz_buffer *mine = nullptr;
        fz_buffer *theirs = nullptr;
        bool same = false;
        fz_var(mine);
        fz_var(theirs);
        fz_try(ctx)
        {
            // Stored bytes come first because they need no decoding.
            mine = pdf_load_raw_stream_number(ctx, g.src, num);
            theirs = pdf_load_raw_stream_number(ctx, g.dst, other);
            same = sameBytes(mine, theirs);
            // Different stored bytes can still be the same data, for example plain on one side and
            // Flate on the other, so both are decoded and compared again.
            if (!same) {
                fz_drop_buffer(ctx, mine);
                // Cleared at once, because a throw from the next load runs the always block, which
                // would otherwise drop the same buffer twice.
                mine = nullptr;
                fz_drop_buffer(ctx, theirs);
                theirs = nullptr;
                mine = pdf_load_stream_number(ctx, g.src, num);
                theirs = pdf_load_stream_number(ctx, g.dst, other);
                same = sameBytes(mine, theirs);
            }
        }
        fz_always(ctx)
        {
            fz_drop_buffer(ctx, mine);
            fz_drop_buffer(ctx, theirs);
        }
        fz_catch(ctx)
        {
            // The error ends up in the catch of matches(), where it means "not equal".
            fz_rethrow(ctx);
        }
        return same;
    }

    // `skip` names a key left out (the page's /Parent).
    pdf_obj *copyDict(pdf_obj *dict, bool deep, int depth, pdf_obj *skip)
    {
        const int n = pdf_dict_len(ctx, dict);
        pdf_obj *out = pdf_new_dict(ctx, g.dst, n);
        fz_try(ctx)
        {
            for (int i = 0; i < n; ++i) {
                pdf_obj *key = pdf_dict_get_key(ctx, dict, i);
                if (skip && pdf_name_eq(ctx, key, skip))
                    continue;
                // True only for the outermost /Parent or /P below an annotation. A nested /Parent
                // finds sharedBranch already set, so it does not clear the flag while the outer
                // branch is still being copied.
                const bool enters = underAnnots && !sharedBranch
                    && (pdf_name_eq(ctx, key, PDF_NAME(Parent)) || pdf_name_eq(ctx, key, PDF_NAME(P)));
                if (enters)
                    sharedBranch = true;
                pdf_obj *val = copy(pdf_dict_get_val(ctx, dict, i), deep, depth + 1);
                if (enters)
                    sharedBranch = false;
                // A value that was left out takes its key with it. pdf_dict_put_drop takes over
                // the reference to val.
                if (val)
                    pdf_dict_put_drop(ctx, out, key, val);
            }
        }
        fz_catch(ctx)
        {
            // The half-built dictionary has no other owner yet.
            pdf_drop_obj(ctx, out);
            fz_rethrow(ctx);
        }
        return out;
    }

    pdf_obj *copyArray(pdf_obj *array, bool deep, int depth)
    {
        const int n = pdf_array_len(ctx, array);
        pdf_obj *out = pdf_new_array(ctx, g.dst, n);
        fz_try(ctx)
        {
            for (int i = 0; i < n; ++i) {
                pdf_obj *val = copy(pdf_array_get(ctx, array, i), deep, depth + 1);
                // Null fills the slot so that later entries keep their positions. A destination
                // [page /XYZ 0 0 1] whose page was dropped becomes [null /XYZ 0 0 1].
                pdf_array_push_drop(ctx, out, val ? val : PDF_NULL);
            }
        }
        fz_catch(ctx)
        {
            pdf_drop_obj(ctx, out);
            fz_rethrow(ctx);
        }
        return out;
    }

    // One entry of a page dictionary: /Annots always deep and never shared with what the
    // destination already holds, the rest shared within one document.
    pdf_obj *copyEntry(pdf_obj *page, pdf_obj *key)
    {
        const bool annots = pdf_name_eq(ctx, key, PDF_NAME(Annots));
        // Null makes copyPage leave the key out altogether.
        if (annots && g.skipAnnots)
            return nullptr;
        underAnnots = annots;
        pdf_obj *val = nullptr;
        fz_try(ctx)
        {
            // Between documents every entry is copied deep; within one document only /Annots is.
            // Depth starts at 1 because the page dictionary itself is level 0.
            val = copy(pdf_dict_get(ctx, page, key), !sameDoc || annots, 1);
        }
        // Both flags are reset even after an error, since a throw can leave copyDict before it
        // clears sharedBranch.
        fz_always(ctx)
        {
            underAnnots = false;
            sharedBranch = false;
        }
        fz_catch(ctx)
        {
            fz_rethrow(ctx);
        }
        return val;
    }

    // The page dictionary itself: inherited attributes are made its own, /Parent is left to
    // the page tree that receives it, /Annots is always copied deep.
    pdf_obj *copyPage(pdf_obj *page)
    {
        // The extra 4 leaves room for the inheritable attributes added below.
        pdf_obj *out = pdf_new_dict(ctx, g.dst, pdf_dict_len(ctx, page) + 4);
        fz_try(ctx)
        {
            const int n = pdf_dict_len(ctx, page);
            for (int i = 0; i < n; ++i) {
                pdf_obj *key = pdf_dict_get_key(ctx, page, i);
                if (pdf_name_eq(ctx, key, PDF_NAME(Parent)))
                    continue;
                pdf_obj *val = copyEntry(page, key);
                if (val)
                    pdf_dict_put_drop(ctx, out, key, val);
            }
            pdf_obj *inheritable[] = {PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox),
                                      PDF_NAME(Rotate)};
            for (pdf_obj *key : inheritable) {
                // A value on the page itself overrides an inherited one and was copied by the loop
                // above.
                if (pdf_dict_get(ctx, page, key))
                    continue;
                // Searches up the /Parent chain. The copy will have other ancestors or none, so
                // the value has to be written into the page.
                pdf_obj *inherited = pdf_dict_get_inheritable(ctx, page, key);
                if (!inherited)
                    continue;
                pdf_obj *val = copy(inherited, !sameDoc, 1);
                if (val)
                    pdf_dict_put_drop(ctx, out, key, val);
            }
            // Written even if the source lacks it, because copyIndirect and isPage recognise pages
            // by /Type.
            pdf_dict_put(ctx, out, PDF_NAME(Type), PDF_NAME(Page));
        }
        fz_catch(ctx)
        {
            pdf_drop_obj(ctx, out);
            fz_rethrow(ctx);
        }
        return out;
    }
};

} // namespace

// Copies deep even within one document. The caller owns the result; null stands both for an error
// and for an object that was left out.
pdf_obj *graftObject(fz_context *ctx, PdfGraft &graft, pdf_obj *obj)
{
    if (!ctx || !graft.src || !graft.dst)
        return nullptr;
    GraftRun run{ctx, graft, graft.src == graft.dst};
    pdf_obj *result = nullptr;
    fz_var(result);
    fz_try(ctx)
    {
        result = run.copy(obj, true, 0);
    }
    fz_catch(ctx)
    {
        result = nullptr;
    }
    return result;
}

// Returns the object number of the copy, or 0 on failure. The copy has no /Parent, so it still has
// to be put into a page tree.
int graftPage(fz_context *ctx, PdfGraft &graft)
{
    if (!ctx || !graft.src || !graft.dst || graft.srcPageNum <= 0)
        return 0;
    GraftRun run{ctx, graft, graft.src == graft.dst};
    int result = 0;
    pdf_obj *page = nullptr;
    pdf_obj *copied = nullptr;
    fz_var(page);
    fz_var(copied);
    fz_var(result);
    fz_try(ctx)
    {
        page = pdf_load_object(ctx, graft.src, graft.srcPageNum);
        if (!pdf_is_dict(ctx, page))
            fz_throw(ctx, FZ_ERROR_GENERIC, "not a page");
        // A positive reuseNum has the copy stored under an existing number, so references to that
        // number lead to the new page.
        const int dstNum = graft.reuseNum > 0 ? graft.reuseNum : pdf_create_object(ctx, graft.dst);
        // Mapped before copying, so an annotation's /P leads to the new page and is not passed to
        // foreignPage.
        graft.map[graft.srcPageNum] = dstNum;
        copied = run.copyPage(page);
        pdf_update_object(ctx, graft.dst, dstNum, copied);
        // Set last, so a failure in any earlier step reports 0.
        result = dstNum;
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, copied);
        pdf_drop_obj(ctx, page);
    }
    fz_catch(ctx)
    {
        result = 0;
    }
    return result;
}

// Replaces the contents of page dstNum with a copy of the source page. The copy is finished before
// the target dictionary is touched, so an error while copying leaves that dictionary's entries in
// place. With keepAnnots the target's annotations stay and the source's are not copied.
bool graftOntoPage(fz_context *ctx, PdfGraft &graft, int dstNum, bool keepAnnots)
{
    if (!ctx || !graft.src || !graft.dst || graft.srcPageNum <= 0 || dstNum <= 0)
        return false;
    GraftRun run{ctx, graft, graft.src == graft.dst};
    pdf_obj *source = nullptr;
    pdf_obj *target = nullptr;
    pdf_obj *fresh = nullptr;
    bool ok = true;
    fz_var(source);
    fz_var(target);
    fz_var(fresh);
    fz_var(ok);
    fz_try(ctx)
    {
        source = pdf_load_object(ctx, graft.src, graft.srcPageNum);
        target = pdf_load_object(ctx, graft.dst, dstNum);
        if (!pdf_is_dict(ctx, source) || !pdf_is_dict(ctx, target))
            fz_throw(ctx, FZ_ERROR_GENERIC, "not a page");
        // References to the source page (an annotation's /P) are references to the target.
        graft.map[graft.srcPageNum] = dstNum;
        // The graft belongs to the caller, so its setting is borrowed for the copy and restored
        // even on error.
        const bool saveSkip = graft.skipAnnots;
        graft.skipAnnots = keepAnnots;
        fz_try(ctx)
        {
            fresh = run.copyPage(source);
        }
        fz_always(ctx)
        {
            graft.skipAnnots = saveSkip;
        }
        fz_catch(ctx)
        {
            fz_rethrow(ctx);
        }
        // What the page inherits from its place in the tree must not show through.
        pdf_obj *parent = pdf_dict_get(ctx, target, PDF_NAME(Parent));
        // An empty dictionary is enough to stop the lookup from reaching the parent's /Resources.
        if (!pdf_dict_get(ctx, fresh, PDF_NAME(Resources)))
            pdf_dict_put_dict(ctx, fresh, PDF_NAME(Resources), 0);
        // Under a parent with /Rotate 90, a source page without rotation would otherwise appear
        // turned.
        if (!pdf_dict_get(ctx, fresh, PDF_NAME(Rotate)))
            pdf_dict_put_int(ctx, fresh, PDF_NAME(Rotate), 0);
        // Without a /CropBox a page is shown in its whole /MediaBox. Writing that box explicitly
        // keeps the parent's crop from applying.
        if (!pdf_dict_get(ctx, fresh, PDF_NAME(CropBox)) && parent
            && pdf_dict_get_inheritable(ctx, parent, PDF_NAME(CropBox)))
            pdf_dict_put(ctx, fresh, PDF_NAME(CropBox), pdf_dict_get(ctx, fresh, PDF_NAME(MediaBox)));
        // The target dictionary changes in place: whoever holds it keeps holding the page.
        for (int i = pdf_dict_len(ctx, target) - 1; i >= 0; --i) {
            pdf_obj *key = pdf_dict_get_key(ctx, target, i);
            // /Parent holds the target's place in the page tree and /StructParents its key into
            // the destination's structure tree; neither may be replaced by the source's.
            if (pdf_name_eq(ctx, key, PDF_NAME(Parent)) || pdf_name_eq(ctx, key, PDF_NAME(StructParents))
                || (keepAnnots && pdf_name_eq(ctx, key, PDF_NAME(Annots))))
                continue;
            pdf_dict_del(ctx, target, key);
        }
        const int n = pdf_dict_len(ctx, fresh);
        for (int i = 0; i < n; ++i) {
            pdf_obj *key = pdf_dict_get_key(ctx, fresh, i);
            // The source's /StructParents refers to another page's entry in the structure tree. A
            // key still present in the target was kept on purpose by the loop above and wins.
            if (pdf_name_eq(ctx, key, PDF_NAME(StructParents)) || pdf_dict_get(ctx, target, key))
                continue;
            pdf_dict_put(ctx, target, key, pdf_dict_get_val(ctx, fresh, i));
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, fresh);
        pdf_drop_obj(ctx, target);
        pdf_drop_obj(ctx, source);
    }
    fz_catch(ctx)
    {
        ok = false;
    }
    return ok;
}

} // namespace qmd
