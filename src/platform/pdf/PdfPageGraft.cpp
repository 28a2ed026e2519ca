// Copying a page with everything it references from one MuPDF document into another (or
// within one). MuPDF's own graft follows every reference, so an annotation's /P or a link to
// another page would pull in the whole source document; this copy stops at other pages.

#include "platform/pdf/PdfInternal.h"

namespace qmd {

namespace {

constexpr int kMaxDepth = 200;

struct GraftRun {
    fz_context *ctx;
    PdfGraft &g;
    bool sameDoc;

    pdf_obj *indirect(int num) { return pdf_new_indirect(ctx, g.dst, num, 0); }

    // Copies obj into dst. `deep` is false only for the shared parts of a same-document copy
    // (content and resources stay shared; annotations must be distinct objects).
    pdf_obj *copy(pdf_obj *obj, bool deep, int depth)
    {
        if (!obj || depth > kMaxDepth)
            return nullptr;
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
        const int num = pdf_to_num(ctx, ref);
        auto found = g.map.find(num);
        if (found != g.map.end())
            return found->second ? indirect(found->second) : nullptr;
        if (sameDoc && !deep)
            return pdf_keep_obj(ctx, ref);

        pdf_obj *resolved = pdf_resolve_indirect_chain(ctx, ref);
        if (!resolved)
            return nullptr;
        if (pdf_is_dict(ctx, resolved)) {
            pdf_obj *type = pdf_dict_get(ctx, resolved, PDF_NAME(Type));
            if (pdf_name_eq(ctx, type, PDF_NAME(Page))) {
                const int mapped = g.foreignPage ? g.foreignPage(num) : 0;
                g.map[num] = mapped;
                return mapped ? indirect(mapped) : nullptr;
            }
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

        const int newNum = pdf_create_object(ctx, g.dst);
        g.map[num] = newNum;
        pdf_obj *copied = copy(resolved, deep, depth + 1);
        fz_try(ctx)
        {
            pdf_update_object(ctx, g.dst, newNum, copied ? copied : PDF_NULL);
        }
        fz_always(ctx)
        {
            pdf_drop_obj(ctx, copied);
        }
        fz_catch(ctx)
        {
            fz_rethrow(ctx);
        }
        pdf_obj *result = indirect(newNum);
        if (pdf_obj_num_is_stream(ctx, g.src, num)) {
            fz_buffer *raw = nullptr;
            fz_var(raw);
            fz_try(ctx)
            {
                raw = pdf_load_raw_stream_number(ctx, g.src, num);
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
                    empty = fz_new_buffer(ctx, 1);
                    pdf_obj *dict = pdf_resolve_indirect(ctx, result);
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
                    pdf_drop_obj(ctx, result);
                    fz_rethrow(ctx);
                }
            }
        }
        return result;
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
                pdf_obj *val = copy(pdf_dict_get_val(ctx, dict, i), deep, depth + 1);
                if (val)
                    pdf_dict_put_drop(ctx, out, key, val);
            }
        }
        fz_catch(ctx)
        {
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

    // The page dictionary itself: inherited attributes are made its own, /Parent is left to
    // the page tree that receives it, /Annots is always copied deep.
    pdf_obj *copyPage(pdf_obj *page)
    {
        pdf_obj *out = pdf_new_dict(ctx, g.dst, pdf_dict_len(ctx, page) + 4);
        fz_try(ctx)
        {
            const int n = pdf_dict_len(ctx, page);
            for (int i = 0; i < n; ++i) {
                pdf_obj *key = pdf_dict_get_key(ctx, page, i);
                if (pdf_name_eq(ctx, key, PDF_NAME(Parent)))
                    continue;
                const bool deep = !sameDoc || pdf_name_eq(ctx, key, PDF_NAME(Annots));
                pdf_obj *val = copy(pdf_dict_get_val(ctx, page, i), deep, 1);
                if (val)
                    pdf_dict_put_drop(ctx, out, key, val);
            }
            pdf_obj *inheritable[] = {PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox),
                                      PDF_NAME(Rotate)};
            for (pdf_obj *key : inheritable) {
                if (pdf_dict_get(ctx, page, key))
                    continue;
                pdf_obj *inherited = pdf_dict_get_inheritable(ctx, page, key);
                if (!inherited)
                    continue;
                pdf_obj *val = copy(inherited, !sameDoc, 1);
                if (val)
                    pdf_dict_put_drop(ctx, out, key, val);
            }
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
        const int dstNum = graft.reuseNum > 0 ? graft.reuseNum : pdf_create_object(ctx, graft.dst);
        graft.map[graft.srcPageNum] = dstNum;
        copied = run.copyPage(page);
        pdf_update_object(ctx, graft.dst, dstNum, copied);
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

} // namespace qmd
