// Appearance streams. MuPDF draws markup, notes, ink, shapes, lines and named stamps well, so
// those use its generator; free text (any standard font face, alignment, background, and
// embedded fallback faces for what the standard fonts lack) and picture stamps get streams
// written here, and links an empty one.
//
// MuPDF's generator works on its page objects (pdf_page) and their annotation lists, which
// it builds when a page is loaded and never refreshes. Whenever we change /Annots we rebuild
// those lists on every loaded page of that page dictionary, with the same internal functions
// MuPDF uses when it loads a page.

#include "platform/pdf/PdfAnnotationPrivate.h"
#include "platform/pdf/PdfFallbackFaces.h"
#include "platform/pdf/PdfFontSubset.h"
#include "platform/pdf/PdfFreeTextLayout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

extern "C" {
// MuPDF 1.21 internals (exported, not in the installed headers).
void pdf_load_annots(fz_context *ctx, pdf_page *page, pdf_obj *annots);
void pdf_drop_annots(fz_context *ctx, pdf_annot *annot_list);
void pdf_drop_widgets(fz_context *ctx, pdf_annot *widget_list);
}

namespace qmd {

namespace {

// Two indirect references match when their object numbers agree, whatever their generations. In
// the other cases the resolved pointers are compared, so a direct dictionary matches itself but
// not an equal copy.
bool sameEntry(fz_context *ctx, pdf_obj *a, pdf_obj *b)
{
    if (pdf_is_indirect(ctx, a) && pdf_is_indirect(ctx, b))
        return pdf_to_num(ctx, a) == pdf_to_num(ctx, b);
    return pdf_resolve_indirect(ctx, a) == pdf_resolve_indirect(ctx, b);
}

// Rebuilds one loaded page's annotation, widget and link lists from its /Annots. May throw.
void resyncPage(fz_context *ctx, pdf_document *doc, pdf_page *page)
{
    // The drop calls take only the head of a list, so the page's own pointers are reset here. Each
    // tail must point back at its head field, where the next load appends its first element. Doing
    // this before anything is loaded means an error further down leaves the page with empty lists
    // instead of freed ones. Annotation pointers borrowed from this page earlier must not be used
    // after this.
    pdf_drop_annots(ctx, page->annots);
    page->annots = nullptr;
    page->annot_tailp = &page->annots;
    pdf_drop_widgets(ctx, page->widgets);
    page->widgets = nullptr;
    page->widget_tailp = &page->widgets;
    fz_drop_link(ctx, page->links);
    page->links = nullptr;
    pdf_obj *annots = pdf_dict_get(ctx, page->obj, PDF_NAME(Annots));
    pdf_load_annots(ctx, page, annots);
    // Link areas are kept in MuPDF's page space, not in the PDF coordinates of /Rect, so loading
    // them needs the page transform.
    fz_matrix ctm;
    pdf_page_transform(ctx, page, nullptr, &ctm);
    page->links = pdf_load_link_annots(ctx, doc, page, annots, page->super.number, ctm);
}

// A loaded MuPDF page of `pageObj`, kept for the caller: one already open when there is one,
// else loaded now. Null when the page can't be found. May throw.
pdf_page *keepLoadedPage(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj)
{
    const int num = pdf_to_num(ctx, pageObj);
    for (fz_page *p = doc->super.open; p; p = p->next) {
        // The cast works because a pdf_page begins with its fz_page, the member `super`.
        pdf_page *pp = reinterpret_cast<pdf_page *>(p);
        // Pages are matched by object number. The caller gets a reference of its own on either
        // path and must release it with fz_drop_page.
        if (pdf_to_num(ctx, pp->obj) == num)
            return reinterpret_cast<pdf_page *>(fz_keep_page(ctx, p));
    }
    const int index = pdf_lookup_page_number(ctx, doc, pageObj);
    if (index < 0)
        return nullptr;
    pdf_page *page = pdf_load_page(ctx, doc, index);
    // The page was loaded by index, so check that it really is the dictionary asked for; drawing
    // from or editing another page's annotations would be worse than finding none.
    if (pdf_to_num(ctx, page->obj) != num) {
        fz_drop_page(ctx, &page->super);
        return nullptr;
    }
    return page;
}

// Searches the list as it stood when the page was loaded or last resynced, so an entry added to
// /Annots since then is not found. Widgets are kept in a list of their own and are not searched.
// The result is borrowed from the page and lasts no longer than its list.
pdf_annot *findAnnot(fz_context *ctx, pdf_page *page, pdf_obj *entry)
{
    for (pdf_annot *a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a))
        if (sameEntry(ctx, pdf_annot_obj(ctx, a), entry))
            return a;
    return nullptr;
}

// Standardizing first puts the smaller coordinate in x0 and y0 even when the rectangle was given
// with negative sides. The y axis is not flipped: the result stays in PDF coordinates.
fz_rect toFzRect(const Rect &r)
{
    const Rect s = r.standardized();
    return fz_make_rect(float(s.minX()), float(s.minY()), float(s.maxX()), float(s.maxY()));
}

// Plain minimum and maximum, so a rectangle without width or height, such as the bounds of a level
// line, still stretches the result.
fz_rect unionOf(fz_rect a, fz_rect b)
{
    return fz_make_rect(std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1));
}

// Compares each edge with a tolerance of 0.01 points, so numbers that differ only by rounding
// count as equal.
bool near(fz_rect a, fz_rect b)
{
    const float e = 0.01f;
    return std::abs(a.x0 - b.x0) < e && std::abs(a.y0 - b.y0) < e && std::abs(a.x1 - b.x1) < e &&
           std::abs(a.y1 - b.y1) < e;
}

// Sets the dictionary's normal appearance to a new form XObject. May throw.
// `bbox` is also the annotation's /Rect unless a turned form gives one of its own: the
// form's box turned by `matrix` lands on `rect`.
void putAppearance(fz_context *ctx, pdf_document *doc, pdf_obj *dict, const fz_rect &bbox, pdf_obj *res,
                   const QByteArray &content, const fz_matrix &matrix = fz_identity,
                   const std::optional<fz_rect> &rect = {})
{
    // Made before fz_try: if this throws there is nothing yet to release, and from here on the
    // fz_always block drops it.
    fz_buffer *buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(content.constData()),
                                                    size_t(content.size()));
    pdf_obj *form = nullptr;
    fz_try(ctx)
    {
        form = pdf_new_xobject(ctx, doc, bbox, matrix, res, buf);
        // This puts a fresh /AP in place of the old one, so earlier rollover or pressed
        // appearances go with it.
        pdf_obj *ap = pdf_dict_put_dict(ctx, dict, PDF_NAME(AP), 1);
        pdf_dict_put(ctx, ap, PDF_NAME(N), form);
        // /AS picks one of several named states under /N. With a single stream there, no state is
        // left to pick.
        pdf_dict_del(ctx, dict, PDF_NAME(AS));
        pdf_dict_put_rect(ctx, dict, PDF_NAME(Rect), rect.value_or(bbox));
    }
    fz_always(ctx)
    {
        // The /AP dictionary holds its own reference to the form by now, so this gives up only the
        // local one.
        pdf_drop_obj(ctx, form);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

// Writes a number for a content stream, where exponents are not allowed: fixed notation with four
// decimals, and 0 for infinities and NaN. Trailing zeros are cut only while a point is left, so
// 12.5000 becomes 12.5 and 100.0000 becomes 100, not 1.
QByteArray num(double v)
{
    if (!std::isfinite(v))
        v = 0;
    QByteArray s = QByteArray::number(v, 'f', 4);
    while (s.contains('.') && (s.endsWith('0') || s.endsWith('.')))
        s.chop(1);
    return s.isEmpty() || s == "-" ? QByteArray("0") : s;
}

// Writes the three colour components and the given operator, `rg` for fills or `RG` for strokes.
// Alpha is not part of it; opacity has to come from a graphics state.
QByteArray colorOp(const QColor &c, const char *op)
{
    const QColor r = c.toRgb();
    return num(r.redF()) + ' ' + num(r.greenF()) + ' ' + num(r.blueF()) + ' ' + op + '\n';
}

// --- MuPDF's generator ---

bool mupdfAppearance(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, pdf_obj *entry,
                     const PdfAnnotationValues &v)
{
    const fz_rect bounds = toFzRect(v.bounds);
    // Notes and named stamps are icons scaled into /Rect; the others draw in page
    // coordinates and may reach past the bounds (line ends, stroke width).
    const bool iconLike = v.kind == PdfAnnotationKind::text || v.kind == PdfAnnotationKind::stamp;
    // Declared outside the lambda so that the cleanup below it runs whether or not MuPDF raised an
    // error.
    pdf_page *page = nullptr;
    pdf_obj *oldDate = nullptr;
    bool found = false;
    const bool ok = pdfTry(ctx, [&] {
        page = keepLoadedPage(ctx, doc, pageObj);
        if (!page)
            return;
        pdf_annot *annot = findAnnot(ctx, page, entry);
        // A miss can mean the entry joined /Annots after this page was loaded. Rebuilding throws
        // away the page's annotation objects, so it is done only then, and the search is repeated
        // once.
        if (!annot) {
            resyncPage(ctx, doc, page);
            annot = findAnnot(ctx, page, entry);
        }
        // Leaving here is no MuPDF error, so `ok` will be true; `found` is what turns this into a
        // failure for the caller.
        if (!annot)
            return;
        found = true;
        pdf_obj *dict = pdf_annot_obj(ctx, annot);
        // Our own reference keeps the old date alive if the generator replaces it, and lets the
        // pointer comparison below detect the replacement. It is null when there was no date, in
        // which case a new one is deleted again.
        oldDate = pdf_keep_obj(ctx, pdf_dict_get(ctx, dict, PDF_NAME(M)));
        // Without this request, the update could keep an appearance that already exists instead of
        // drawing the changed values.
        pdf_annot_request_resynthesis(ctx, annot);
        pdf_update_annot(ctx, annot);
        // The generator may stamp a modification date; the date is the program's to set.
        if (pdf_dict_get(ctx, dict, PDF_NAME(M)) != oldDate) {
            if (oldDate)
                pdf_dict_put(ctx, dict, PDF_NAME(M), oldDate);
            else
                pdf_dict_del(ctx, dict, PDF_NAME(M));
        }
        // The generator may have written a /Rect of its own, so it is read back before being
        // adjusted.
        const fz_rect generated = pdf_dict_get_rect(ctx, dict, PDF_NAME(Rect));
        if (iconLike) {
            pdf_dict_put_rect(ctx, dict, PDF_NAME(Rect), bounds);
        } else {
            // /Rect has to hold both the bounds and the drawing. With bounds from 10 to 50 and a
            // drawing from 8 to 55 it becomes 8 to 55; with a drawing from 12 to 48 it stays 10 to
            // 50.
            const fz_rect all = unionOf(bounds, generated);
            pdf_dict_put_rect(ctx, dict, PDF_NAME(Rect), all);
            pdf_obj *n = pdf_dict_getp(ctx, dict, "AP/N");
            if (pdf_is_stream(ctx, n)) {
                const fz_matrix m = pdf_dict_get_matrix(ctx, n, PDF_NAME(Matrix));
                const bool identity = m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
                // Readers scale the form's box to fill /Rect, so enlarging /Rect alone would
                // stretch the drawing: a box from 12 to 48 shown in 10 to 50 would grow by 40/36.
                // Where the box matched the generated /Rect, both grow together and the scale
                // stays 1.
                if (identity && near(pdf_dict_get_rect(ctx, n, PDF_NAME(BBox)), generated))
                    pdf_dict_put_rect(ctx, n, PDF_NAME(BBox), all);
            }
        }
    });
    pdf_drop_obj(ctx, oldDate);
    if (page)
        fz_drop_page(ctx, &page->super);
    return ok && found;
}

// --- Free text ---

struct FontMetrics {
    // Advance widths by character code, as fractions of the font size, like the two heights below.
    float widths[256] = {};
    float ascender = 0.8f;
    float descender = -0.2f;
};

// Fills the widths by the byte that will stand in the text string, so they must follow the
// encoding the font dictionary declares. Symbol and ZapfDingbats are asked by the code itself; the
// other fonts go through Windows-1252, where byte 0x80 is the euro sign, U+20AC.
bool loadMetrics(fz_context *ctx, const QByteArray &baseFont, FontMetrics &m)
{
    fz_font *font = nullptr;
    const bool symbolic = baseFont == "Symbol" || baseFont == "ZapfDingbats";
    const bool ok = pdfTry(ctx, [&] {
        font = fz_new_base14_font(ctx, baseFont.constData());
        for (int c = 0; c < 256; ++c) {
            const int u = symbolic ? c : fz_unicode_from_windows_1252[c];
            const int gid = fz_encode_character(ctx, font, u);
            m.widths[c] = fz_advance_glyph(ctx, font, gid, 0);
        }
        m.ascender = fz_font_ascender(ctx, font);
        m.descender = fz_font_descender(ctx, font);
    });
    fz_drop_font(ctx, font);
    // These limits keep ascender minus descender between 0.6 and 1.6, which bounds the line height
    // derived from them.
    m.ascender = std::clamp(m.ascender, 0.6f, 1.1f);
    m.descender = std::clamp(m.descender, -0.5f, 0.0f);
    return ok;
}

// Makes a PDF literal string. Brackets and backslashes are escaped, and bytes outside printable
// ASCII become octal. The octal form has three digits so that a following digit is not read into
// it: byte 0xE9 and then "1" gives \3511.
QByteArray pdfLiteral(const QByteArray &bytes)
{
    QByteArray out = "(";
    for (char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '(' || c == ')' || c == '\\')
            out.append('\\').append(c);
        else if (u < 32 || u > 126)
            out.append('\\').append(QByteArray::number(u, 8).rightJustified(3, '0'));
        else
            out.append(c);
    }
    return out.append(')');
}

// A fallback run: glyphs by their subset numbers, each at its shaped place: one array with
// small adjustments, and a raised or lowered mark as text rise, so it stays on its line for
// readers that extract the text.
QByteArray fallbackRunOps(const FreeTextRun &run, const FontSubset &subset, int unitsPerEm, double x, double y,
                          double size)
{
    // Shaped offsets and advances come in font units; this factor turns them into points at the
    // text size.
    const double scale = size / unitsPerEm;
    QByteArray out = "1 0 0 1 " + num(x) + ' ' + num(y) + " Tm [";
    // `pen` follows the shaper's advances, while `textX` is where the reader will be after the
    // glyphs written so far. Their difference is what the array's adjustments have to make up.
    double pen = x, textX = x, rise = 0;
    for (const FreeTextGlyph &g : run.glyphs) {
        const double gx = pen + g.xOffset * scale;
        const double gy = g.yOffset * scale;
        // Text rise is an operator and can't stand inside an array, so the array is closed, the
        // rise set and a new array opened.
        if (std::abs(gy - rise) > 0.0001) {
            rise = gy;
            out += "] TJ " + num(rise) + " Ts [";
        }
        // Adjustments are in thousandths of the font size and are subtracted from the position,
        // hence the sign. A gap of 0.6 points at size 12 gives -50.
        if (std::abs(gx - textX) > 0.001)
            out += num(-(gx - textX) * 1000 / size) + ' ';
        // A glyph that is not in the subset is written as number 0.
        const auto found = subset.newGlyph.find(g.glyph);
        const std::uint32_t cid = found == subset.newGlyph.end() ? 0 : found->second;
        // Each glyph is a two-byte code in four hex digits: number 26 becomes <001a>.
        out += '<' + QByteArray::number(cid, 16).rightJustified(4, '0') + '>';
        // Subset widths are in thousandths of the font size: a width of 500 at size 12 moves the
        // reader on by 6 points.
        textX = gx + (cid < subset.widths.size() ? subset.widths[cid] : 0) * size / 1000;
        pen += g.advance * scale;
    }
    out += "] TJ\n";
    // The rise is text state that a new text matrix does not reset, so without this the runs that
    // follow would stay shifted.
    if (rise != 0)
        out += "0 Ts\n";
    return out;
}

// The content stream and the font resources both take the name from here, by the face's index in
// fallbackFaces(), so they agree.
QByteArray fallbackResourceName(size_t face)
{
    return "FB" + QByteArray::number(qulonglong(face));
}

bool freeTextAppearance(fz_context *ctx, pdf_document *doc, pdf_obj *dict, const PdfAnnotationValues &v)
{
    // Turned text is laid out upright in a form of the box's size as it reads, which the
    // form's matrix turns onto the bounds.
    const Rect bounds = v.bounds.standardized();
    // Quarter turns swap the sides: bounds 50 wide and 200 high with a turn of 90 are laid out in
    // a box 200 wide and 50 high. Unturned text keeps page coordinates. The other boxes start at
    // the origin, which is enough because readers fit the turned box to /Rect.
    const int turn = v.textRotation;
    const Rect b = turn == 0    ? bounds
                   : turn == 180 ? Rect(0, 0, bounds.width(), bounds.height())
                                 : Rect(0, 0, bounds.height(), bounds.width());
    const fz_rect bbox = toFzRect(b);
    const QByteArray baseFont = standardFontName(v.fontName).toLatin1();
    const QByteArray resName = freeTextFontResourceName(v);
    const bool symbolic = baseFont == "Symbol" || baseFont == "ZapfDingbats";
    FontMetrics metrics;
    if (!loadMetrics(ctx, baseFont, metrics))
        return false;

    const double size = std::clamp(v.fontSize, 0.5, 1000.0);
    const double borderWidth = v.border ? std::clamp(v.border->lineWidth, 0.0, 100.0) : 0.0;
    const double pad = borderWidth + 2;
    // Keeps the wrapping width positive in tiny boxes: a box 4 points wide without a border would
    // leave 0 and gets 1.
    const double innerWidth = std::max(1.0, b.width() - 2 * pad);
    const FreeTextLayout layout = layoutFreeText(v.contents, metrics.widths, size, innerWidth);
    // At least 1.15 times the font size, so 13.8 points at size 12, and more for fonts whose
    // ascender and descender span more than that.
    const double lineHeight = size * std::max(1.15, double(metrics.ascender - metrics.descender));
    const QColor background = v.color;
    const bool fill = background.isValid() && background.alphaF() > 0;
    const QColor fontColor = v.fontColor.isValid() ? v.fontColor : QColor(0, 0, 0);

    // The lines that show, and the glyphs they need of each fallback face.
    std::vector<std::pair<const FreeTextLine *, double>> shown;
    // The baseline of the first line: with the box top at 100, no border, size 12 and an ascender
    // of 0.8, it is 100 - 2 - 9.6 = 88.4.
    double y = b.maxY() - pad - metrics.ascender * size;
    for (const FreeTextLine &line : layout.lines) {
        // Stops at the first line whose top lies below the box. A line that is partly inside is
        // kept and cut by the clip. `shown` points into `layout`, which therefore must stay
        // unchanged until the content is written.
        if (y + metrics.ascender * size < b.minY())
            break;
        shown.emplace_back(&line, y);
        y -= lineHeight;
    }
    // A run's `face` is an index into this list, and the glyph maps, subsets and resource names
    // below use the same index.
    const std::vector<FallbackFace> &faces = fallbackFaces();
    std::vector<std::map<std::uint32_t, QString>> glyphText(faces.size());
    for (const auto &[line, baseline] : shown)
        for (const FreeTextRun &run : line->runs)
            if (run.face != kStandardFace)
                for (const FreeTextGlyph &g : run.glyphs) {
                    // Looking the glyph up also inserts it, so it gets into the subset even
                    // without text. The first text that isn't empty is kept for it.
                    QString &text = glyphText[size_t(run.face)][g.glyph];
                    if (text.isEmpty())
                        text = g.text;
                }
    // Only faces with visible glyphs get a subset. A face that can't be subset ends the whole
    // attempt here, before the annotation's dictionary is touched.
    std::vector<std::optional<FontSubset>> subsets(faces.size());
    for (size_t i = 0; i < faces.size(); ++i) {
        if (glyphText[i].empty())
            continue;
        subsets[i] = makeFontSubset(faces[i], glyphText[i]);
        if (!subsets[i])
            return false;
    }

    QByteArray content = "q\n";
    if (fill) {
        if (background.alphaF() < 1)
            content += "/GSbg gs\n";
        content += colorOp(background, "rg");
        content += num(b.minX()) + ' ' + num(b.minY()) + ' ' + num(b.width()) + ' ' + num(b.height()) + " re f\n";
    }
    // Closes the background's graphics state so that its opacity does not carry over to the border
    // and the text.
    content += "Q q\n";
    if (borderWidth > 0) {
        content += num(borderWidth) + " w\n" + colorOp(fontColor, "RG");
        // A stroke lies half on each side of its path, so the path is moved in by half the line
        // width: a border 2 wide on a box from 0 to 100 runs along 1 and 99 and covers 0 to 2 and
        // 98 to 100.
        content += num(b.minX() + borderWidth / 2) + ' ' + num(b.minY() + borderWidth / 2) + ' ' +
                   num(std::max(0.0, b.width() - borderWidth)) + ' ' + num(std::max(0.0, b.height() - borderWidth)) +
                   " re S\n";
    }
    // Clips to the inside of the border, so lines or words that are too long can't draw over it or
    // outside the box.
    content += num(b.minX() + borderWidth) + ' ' + num(b.minY() + borderWidth) + ' ' +
               num(std::max(0.0, b.width() - 2 * borderWidth)) + ' ' + num(std::max(0.0, b.height() - 2 * borderWidth)) +
               " re W n\n";
    if (fontColor.alphaF() < 1)
        content += "/GSfg gs\n";
    content += "BT\n/" + resName + ' ' + num(size) + " Tf\n" + colorOp(fontColor, "rg");
    // Matches the font just set, so a font operator is written only where the face changes.
    int currentFace = kStandardFace;
    for (const auto &[line, baseline] : shown) {
        double x = b.minX() + pad;
        if (v.alignment == PdfTextAlignment::center)
            x = b.minX() + (b.width() - line->width) / 2;
        else if (v.alignment == PdfTextAlignment::right)
            x = b.maxX() - pad - line->width;
        for (const FreeTextRun &run : line->runs) {
            if (run.face != currentFace) {
                currentFace = run.face;
                content += '/' + (run.face == kStandardFace ? resName : fallbackResourceName(size_t(run.face))) + ' ' +
                           num(size) + " Tf\n";
            }
            // Each run sets an absolute text matrix, so its place does not depend on how far the
            // reader advanced in the run before.
            if (run.face == kStandardFace)
                content += "1 0 0 1 " + num(x + run.x) + ' ' + num(baseline) + " Tm " + pdfLiteral(run.bytes) + " Tj\n";
            else
                content += fallbackRunOps(run, *subsets[size_t(run.face)], faces[size_t(run.face)].unitsPerEm,
                                          x + run.x, baseline, size);
        }
        // An empty line keeps the standard font current, as a box without lines would.
    }
    content += "ET\nQ\n";
    const float bgAlpha = float(background.isValid() ? background.alphaF() : 1.0);
    const float fgAlpha = float(fontColor.alphaF());
    // Built before the MuPDF calls, because a MuPDF error leaves by longjmp, which runs no C++
    // destructors.
    std::vector<QByteArray> fallbackNames;
    for (size_t i = 0; i < faces.size(); ++i)
        fallbackNames.push_back(fallbackResourceName(i));

    pdf_obj *res = nullptr;
    const bool ok = pdfTry(ctx, [&] {
        res = pdf_new_dict(ctx, doc, 2);
        pdf_obj *fonts = pdf_dict_put_dict(ctx, res, PDF_NAME(Font), 1 + int(faces.size()));
        // An object of its own, never a dictionary inside the resources: the engine's font
        // cache compares direct dictionaries of different documents by looking one's numbers
        // up in the other's table, which writes past its end.
        pdf_obj *font = pdf_add_new_dict(ctx, doc, 4);
        // The font dictionary takes over our reference here; `font` stays usable below as a
        // borrowed pointer.
        pdf_dict_puts_drop(ctx, fonts, resName.constData(), font);
        pdf_dict_put(ctx, font, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(ctx, font, PDF_NAME(Subtype), PDF_NAME(Type1));
        pdf_dict_put_name(ctx, font, PDF_NAME(BaseFont), baseFont.constData());
        // This has to agree with the Windows-1252 table used for the widths. The two symbol fonts
        // keep their built-in encoding.
        if (!symbolic)
            pdf_dict_put(ctx, font, PDF_NAME(Encoding), PDF_NAME(WinAnsiEncoding));
        for (size_t i = 0; i < subsets.size(); ++i)
            if (subsets[i])
                pdf_dict_puts_drop(ctx, fonts, fallbackNames[i].constData(), addSubsetFont(ctx, doc, *subsets[i]));
        // Both states are defined in any case; the content names one only when its colour is
        // translucent.
        pdf_obj *gs = pdf_dict_put_dict(ctx, res, PDF_NAME(ExtGState), 2);
        pdf_obj *bg = pdf_dict_puts_dict(ctx, gs, "GSbg", 1);
        pdf_dict_put_real(ctx, bg, PDF_NAME(ca), bgAlpha);
        pdf_obj *fg = pdf_dict_puts_dict(ctx, gs, "GSfg", 1);
        pdf_dict_put_real(ctx, fg, PDF_NAME(ca), fgAlpha);
        // A positive angle turns anticlockwise with y pointing up. The form keeps its upright box,
        // while /Rect gets the real bounds.
        putAppearance(ctx, doc, dict, bbox, res, content, fz_rotate(float(turn)), toFzRect(bounds));
    });
    pdf_drop_obj(ctx, res);
    return ok;
}

// --- Picture stamps ---

// The picture's pixels as MuPDF wants them: RGB, or RGBA with premultiplied alpha.
QImage preparedImage(const QImage &source, bool *alpha)
{
    QImage img = source;
    // The longer side is brought to the limit and the proportions stay: 10000 by 5000 becomes 8192
    // by 4096.
    if (img.width() > kMaxAppearanceImageSide || img.height() > kMaxAppearanceImageSide)
        img = img.scaled(kMaxAppearanceImageSide, kMaxAppearanceImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    *alpha = img.hasAlphaChannel();
    return img.convertToFormat(*alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGB888);
}

// The file's own appearance stream as the normal appearance, copied over when it lives in
// another document; readers draw it into /Rect, so it follows moves and resizes.
bool fileAppearanceInto(fz_context *ctx, pdf_document *doc, pdf_obj *dict, const PdfFileAppearance &file,
                        const fz_rect &rect)
{
    if (!file.doc || !file.stream)
        return false;
    pdf_obj *stream = nullptr;
    const bool ok = pdfTry(ctx, [&] {
        // Within one document a further reference is enough. An object number means nothing in
        // another document, so there the stream is copied with what it refers to.
        stream = file.doc->doc == doc ? pdf_keep_obj(ctx, file.stream.get()) : pdf_graft_object(ctx, doc, file.stream.get());
        pdf_obj *ap = pdf_dict_put_dict(ctx, dict, PDF_NAME(AP), 1);
        pdf_dict_put(ctx, ap, PDF_NAME(N), stream);
        pdf_dict_del(ctx, dict, PDF_NAME(AS));
        pdf_dict_put_rect(ctx, dict, PDF_NAME(Rect), rect);
    });
    pdf_drop_obj(ctx, stream);
    return ok;
}

// Tries the sources in order: the file's own stream, the picture already stored in this document,
// the JPEG bytes as they are, and last the decoded pixels. If the file's stream can't be used, it
// goes on to the others. `customAppearance` must be set, which updateAppearance checks before
// calling.
bool imageAppearance(fz_context *ctx, pdf_document *doc, pdf_obj *dict, PdfAnnotationPrivate &a)
{
    const PdfAnnotationValues &v = a.values;
    const PdfCustomAppearance &custom = *v.customAppearance;
    const Rect b = v.bounds.standardized();
    const fz_rect bbox = toFzRect(b);
    // The picture's own rectangle is relative to the lower left corner of the bounds; without one,
    // the picture fills them.
    const Rect place = custom.rect ? custom.rect->standardized().offsetBy(b.minX(), b.minY()) : b;
    const double opacity = std::clamp(std::isfinite(custom.opacity) ? custom.opacity : 1.0, 0.0, 1.0);
    if (custom.fileAppearance && fileAppearanceInto(ctx, doc, dict, *custom.fileAppearance, bbox))
        return true;

    // The stored picture serves again only for the same appearance object in the same document. A
    // move, resize or new opacity then writes a new form around it without storing the pixels
    // twice.
    const bool reuse = a.imageRef && a.imageFor == v.customAppearance && a.binding && a.imageDoc == a.binding->doc;
    bool alpha = false;
    QImage pixels;
    bool useJpeg = false;
    if (!reuse && !custom.image.isNull()) {
        // JPEG has no alpha channel, so its bytes are used only when the decoded picture has none
        // either; otherwise the transparency would be lost.
        useJpeg = !custom.jpegData.isEmpty() && !custom.image.hasAlphaChannel();
        if (!useJpeg)
            pixels = preparedImage(custom.image, &alpha);
    }
    const bool haveImage = reuse || useJpeg || !pixels.isNull();

    QByteArray content = "q\n";
    if (opacity < 1)
        content += "/GS0 gs\n";
    // An image is drawn into the unit square, so the matrix scales that to the target size and
    // moves it: 200 by 100 at (10, 20) gives "200 0 0 100 10 20 cm". Without a picture the form is
    // still written, but draws nothing.
    if (haveImage)
        content += num(place.width()) + " 0 0 " + num(place.height()) + ' ' + num(place.minX()) + ' ' +
                   num(place.minY()) + " cm /Im0 Do\n";
    content += "Q\n";

    // A reference of our own in both cases; at the end it is either handed to the annotation or
    // dropped.
    pdf_obj *imageRef = reuse ? pdf_keep_obj(ctx, a.imageRef.get()) : nullptr;
    fz_pixmap *pix = nullptr;
    fz_image *image = nullptr;
    fz_buffer *jpeg = nullptr;
    pdf_obj *res = nullptr;
    const bool ok = pdfTry(ctx, [&] {
        if (!imageRef && useJpeg) {
            jpeg = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(custom.jpegData.constData()),
                                                  size_t(custom.jpegData.size()));
            image = fz_new_image_from_buffer(ctx, jpeg);
            imageRef = pdf_add_image(ctx, doc, image);
        } else if (!imageRef && !pixels.isNull()) {
            const int n = alpha ? 4 : 3;
            pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), pixels.width(), pixels.height(), nullptr, alpha ? 1 : 0);
            // Copied row by row because the two row lengths can differ: QImage pads rows to four
            // bytes, so five RGB pixels take 15 bytes in a row of 16.
            for (int y = 0; y < pixels.height(); ++y)
                memcpy(pix->samples + size_t(y) * size_t(pix->stride), pixels.constScanLine(y), size_t(pixels.width()) * size_t(n));
            image = fz_new_image_from_pixmap(ctx, pix, nullptr);
            imageRef = pdf_add_image(ctx, doc, image);
        }
        res = pdf_new_dict(ctx, doc, 2);
        if (imageRef) {
            pdf_obj *xobjects = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 1);
            pdf_dict_puts(ctx, xobjects, "Im0", imageRef);
        }
        pdf_obj *gs = pdf_dict_put_dict(ctx, res, PDF_NAME(ExtGState), 1);
        pdf_obj *g0 = pdf_dict_puts_dict(ctx, gs, "GS0", 2);
        pdf_dict_put_real(ctx, g0, PDF_NAME(ca), opacity);
        pdf_dict_put_real(ctx, g0, PDF_NAME(CA), opacity);
        putAppearance(ctx, doc, dict, bbox, res, content);
    });
    pdf_drop_obj(ctx, res);
    fz_drop_image(ctx, image);
    fz_drop_pixmap(ctx, pix);
    fz_drop_buffer(ctx, jpeg);
    // Remembers the picture for the next call only once the appearance was written and a binding
    // names its document. The reference passes to the annotation here, so it must not be dropped
    // as well.
    if (ok && imageRef && a.binding) {
        a.imageDoc = a.binding->doc;
        a.imageRef.reset(imageRef);
        a.imageFor = v.customAppearance;
    } else {
        pdf_drop_obj(ctx, imageRef);
    }
    return ok;
}

// A form with the size of the bounds and no content. It also sets /Rect, as putAppearance does for
// the other streams.
bool emptyAppearance(fz_context *ctx, pdf_document *doc, pdf_obj *dict, const PdfAnnotationValues &v)
{
    const fz_rect bbox = toFzRect(v.bounds);
    pdf_obj *res = nullptr;
    const bool ok = pdfTry(ctx, [&] {
        res = pdf_new_dict(ctx, doc, 0);
        putAppearance(ctx, doc, dict, bbox, res, QByteArray());
    });
    pdf_drop_obj(ctx, res);
    return ok;
}

} // namespace

QString PdfAnnotation::freeTextUnsupportedCharacters(const QString &text)
{
    return charactersWithoutFace(text);
}

QImage renderAnnotation(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, pdf_obj *entry, const Rect &bounds,
                        double scale)
{
    const Rect b = bounds.standardized();
    if (!std::isfinite(scale) || scale <= 0)
        return {};
    // Rounded up so the last partial pixel is kept: 10.2 points at scale 2 are 20.4 and give 21
    // pixels. The limits are checked on doubles, before the conversion to int could overflow.
    const double w = std::ceil(b.width() * scale), h = std::ceil(b.height() * scale);
    if (w < 1 || h < 1 || w > kPdfMaxRenderSide || h > kPdfMaxRenderSide || w * h > double(kPdfMaxRenderPixels))
        return {};
    QImage image(int(w), int(h), QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return {};
    pdf_page *page = nullptr;
    fz_pixmap *pix = nullptr;
    fz_device *dev = nullptr;
    bool found = false;
    const bool ok = pdfTry(ctx, [&] {
        page = keepLoadedPage(ctx, doc, pageObj);
        if (!page)
            return;
        // Unlike mupdfAppearance, this does not resync on a miss, so an already open page must
        // have current lists; resyncLoadedPages sees to that.
        pdf_annot *annot = findAnnot(ctx, page, entry);
        if (!annot)
            return;
        found = true;
        // pdf_run_annot draws in MuPDF's page space; undo that, then map page space (y up)
        // onto the picture of the bounds.
        fz_matrix pageCtm;
        pdf_page_transform(ctx, page, nullptr, &pageCtm);
        // Moves the top left corner of the bounds to the origin, then scales and flips y. With
        // that corner at (10, 100) and scale 2, the point (15, 90) becomes (5, -10) and then (10,
        // 20).
        const fz_matrix toPicture = fz_concat(fz_translate(float(-b.minX()), float(-b.maxY())),
                                              fz_scale(float(scale), float(-scale)));
        pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), int(w), int(h), nullptr, 1);
        // A new pixmap holds undefined data; clearing it makes the parts the annotation leaves
        // free transparent.
        fz_clear_pixmap(ctx, pix);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        pdf_run_annot(ctx, annot, dev, fz_concat(fz_invert_matrix(pageCtm), toPicture), nullptr);
        // Closing finishes any drawing still pending, so it must come before the pixels are read.
        fz_close_device(ctx, dev);
    });
    if (ok && found && pix) {
        // Both sides hold four bytes per pixel with premultiplied alpha, so rows can be copied as
        // they are; only the row lengths may differ.
        for (int y = 0; y < image.height(); ++y)
            memcpy(image.scanLine(y), pix->samples + size_t(y) * size_t(pix->stride), size_t(image.width()) * 4);
    }
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
    if (page)
        fz_drop_page(ctx, &page->super);
    if (!ok || !found)
        return {};
    return image;
}

void resyncLoadedPages(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj)
{
    // The same page can be open more than once, so the loop goes on after a match. Errors stay
    // inside pdfTry and are not reported.
    pdfTry(ctx, [&] {
        const int num = pdf_to_num(ctx, pageObj);
        for (fz_page *p = doc->super.open; p; p = p->next) {
            pdf_page *page = reinterpret_cast<pdf_page *>(p);
            if (pdf_to_num(ctx, page->obj) == num)
                resyncPage(ctx, doc, page);
        }
    });
}

bool updateAppearance(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, pdf_obj *entry,
                      PdfAnnotationPrivate &annotation)
{
    const PdfAnnotationValues &v = annotation.values;
    pdf_obj *dict = nullptr;
    // Resolving an indirect entry may read the object from the file and so may throw. A direct
    // dictionary resolves to itself.
    if (!pdfTry(ctx, [&] { dict = pdf_resolve_indirect(ctx, entry); }) || !pdf_is_dict(ctx, dict))
        return false;
    bool ok = true;
    switch (v.kind) {
    // These two are left as they are, and returning here also leaves `fileAppearance` unchanged.
    case PdfAnnotationKind::popup:
    case PdfAnnotationKind::widget:
        return true;
    case PdfAnnotationKind::freeText:
        ok = freeTextAppearance(ctx, doc, dict, v);
        break;
    case PdfAnnotationKind::link:
    case PdfAnnotationKind::unknown:
        ok = emptyAppearance(ctx, doc, dict, v);
        break;
    case PdfAnnotationKind::stamp:
        // A stamp with a picture of its own is drawn here; a named one goes to MuPDF's generator.
        if (v.customAppearance) {
            ok = imageAppearance(ctx, doc, dict, annotation);
            break;
        }
        ok = mupdfAppearance(ctx, doc, pageObj, entry, v);
        break;
    default:
        ok = mupdfAppearance(ctx, doc, pageObj, entry, v);
        break;
    }
    // The stream has been made again from the values, so it no longer counts as the file's own.
    // After a failure the flag stays as it was.
    if (ok)
        annotation.fileAppearance = false;
    return ok;
}

} // namespace qmd
