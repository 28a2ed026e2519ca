// A page opened again from an edit's bytes names the same fonts as the page it replaces.
// MuPDF keeps loaded fonts per document, so without this it would read and prepare each of
// them again (glyph name lookups, font programs parsed) and draw its glyphs afresh.

#include "platform/pdf/PdfInternal.h"

#include <cstring>
#include <set>

namespace qmd {

namespace {

constexpr int kMaxDepth = 12;
constexpr int kMaxObjects = 64; // a font is a handful of objects

// Whether two objects of different documents hold the same, references followed and streams
// compared as stored. A pair met again while it is being compared counts as equal.
struct SameAcrossDocuments {
    explicit SameAcrossDocuments(fz_context *context) : ctx(context) {}

    fz_context *ctx;
    int budget = kMaxObjects;
    std::set<std::pair<int, int>> meeting;

    bool streamsMatch(pdf_obj *a, pdf_obj *b)
    {
        fz_buffer *x = nullptr, *y = nullptr;
        bool same = false;
        fz_var(x);
        fz_var(y);
        fz_var(same);
        fz_try(ctx)
        {
            x = pdf_load_raw_stream(ctx, a);
            y = pdf_load_raw_stream(ctx, b);
            unsigned char *px = nullptr, *py = nullptr;
            const size_t nx = fz_buffer_storage(ctx, x, &px), ny = fz_buffer_storage(ctx, y, &py);
            same = nx == ny && (nx == 0 || std::memcmp(px, py, nx) == 0);
        }
        fz_always(ctx)
        {
            fz_drop_buffer(ctx, x);
            fz_drop_buffer(ctx, y);
        }
        fz_catch(ctx)
        {
            same = false;
        }
        return same;
    }

    bool operator()(pdf_obj *a, pdf_obj *b, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        const bool indirect = pdf_is_indirect(ctx, a);
        if (indirect != pdf_is_indirect(ctx, b))
            return false;
        if (indirect) {
            const std::pair<int, int> pair{pdf_to_num(ctx, a), pdf_to_num(ctx, b)};
            if (meeting.count(pair))
                return true;
            if (--budget < 0)
                return false;
            meeting.insert(pair);
            const bool stream = pdf_is_stream(ctx, a);
            if (stream != pdf_is_stream(ctx, b))
                return false;
            return (*this)(pdf_resolve_indirect(ctx, a), pdf_resolve_indirect(ctx, b), depth + 1)
                && (!stream || streamsMatch(a, b));
        }
        if (pdf_is_dict(ctx, a)) {
            const int n = pdf_dict_len(ctx, a);
            if (!pdf_is_dict(ctx, b) || n != pdf_dict_len(ctx, b))
                return false;
            for (int i = 0; i < n; ++i) {
                pdf_obj *theirs = pdf_dict_get(ctx, b, pdf_dict_get_key(ctx, a, i));
                if (!theirs || !(*this)(pdf_dict_get_val(ctx, a, i), theirs, depth + 1))
                    return false;
            }
            return true;
        }
        if (pdf_is_array(ctx, a)) {
            const int n = pdf_array_len(ctx, a);
            if (!pdf_is_array(ctx, b) || n != pdf_array_len(ctx, b))
                return false;
            for (int i = 0; i < n; ++i) {
                if (!(*this)(pdf_array_get(ctx, a, i), pdf_array_get(ctx, b, i), depth + 1))
                    return false;
            }
            return true;
        }
        return !pdf_is_dict(ctx, b) && !pdf_is_array(ctx, b) && pdf_objcmp(ctx, a, b) == 0;
    }
};

pdf_obj *pageFonts(fz_context *ctx, const PdfPage &page, pdf_obj **resources)
{
    pdf_obj *dict = pdf_resolve_indirect(ctx, rawPageObject(page));
    *resources = pdf_dict_get_inheritable(ctx, dict, PDF_NAME(Resources));
    return pdf_dict_get(ctx, *resources, PDF_NAME(Font));
}

} // namespace

void shareLoadedFonts(const PdfPage &from, const PdfPage &to)
{
    fz_context *ctx = pdfContext();
    pdf_document *fromDoc = rawDocument(from);
    if (!ctx || !fromDoc || fromDoc == rawDocument(to) || !rawPageObject(from) || !rawPageObject(to))
        return;
    pdf_obj *fromResources = nullptr, *toResources = nullptr;
    pdf_obj *fromFonts = nullptr, *toFonts = nullptr;
    int count = 0;
    if (!pdfTry(ctx, [&] {
            fromFonts = pageFonts(ctx, from, &fromResources);
            toFonts = pageFonts(ctx, to, &toResources);
            count = pdf_dict_len(ctx, toFonts);
        }))
        return;
    for (int i = 0; i < count; ++i) {
        pdf_obj *mine = nullptr, *theirs = nullptr;
        pdfTry(ctx, [&] {
            mine = pdf_dict_get_val(ctx, toFonts, i);
            theirs = pdf_dict_get(ctx, fromFonts, pdf_dict_get_key(ctx, toFonts, i));
        });
        // Only a font object is a key MuPDF keeps a loaded font under; a Type 3 font draws
        // with its own document's objects.
        bool share = false;
        pdfTry(ctx, [&] {
            share = pdf_is_indirect(ctx, mine) && pdf_is_indirect(ctx, theirs)
                && !pdf_name_eq(ctx, pdf_dict_get(ctx, theirs, PDF_NAME(Subtype)), PDF_NAME(Type3));
        });
        SameAcrossDocuments same(ctx);
        if (!share || !pdfTry(ctx, [&] { share = same(theirs, mine, 0); }) || !share)
            continue;
        pdf_font_desc *font = nullptr;
        pdfTry(ctx, [&] {
            font = pdf_load_font(ctx, fromDoc, fromResources, theirs);
            if (void *held = pdf_find_item(ctx, font->storable.drop, mine))
                pdf_drop_font(ctx, static_cast<pdf_font_desc *>(held));
            else
                pdf_store_item(ctx, mine, font, font->size);
        });
        pdf_drop_font(ctx, font);
    }
}

} // namespace qmd
