/*
 * Cuts a fallback face down to a small TrueType program with HarfBuzz, then writes it into a PDF
 * as a Type 0 font over a CIDFontType2 descendant. The first half fills a FontSubset without
 * touching MuPDF; the second turns that FontSubset into PDF objects and can throw. What ties them
 * together is the subset's own glyph numbering: the widths, the ToUnicode entries and the codes in
 * page text all use the new glyph ids, so text has to be written through newGlyph, not with the
 * face's original ids.
 */
#include "platform/pdf/PdfFontSubset.h"

#include "platform/pdf/PdfFallbackFaces.h"

#include <QCryptographicHash>

#include <hb-subset.h>
#include <hb.h>

#include <cmath>

namespace qmd {

namespace {

// Pads to at least four digits but never shortens: 0x41 gives "0041", while a value above 0xFFFF
// would give five digits and fall outside the two-byte code space declared in the CMap.
QByteArray hex4(std::uint32_t v)
{
    return QByteArray::number(v, 16).toUpper().rightJustified(4, '0');
}

// Works on UTF-16 code units, as ToUnicode targets require, so a ligature's text "fi" becomes
// 00660069 and U+1F600 becomes its surrogate pair D83DDE00.
QByteArray utf16Hex(const QString &text)
{
    QByteArray out;
    for (QChar c : text)
        out += hex4(c.unicode());
    return out;
}

QByteArray toUnicodeCMap(const std::map<std::uint32_t, QString> &cidText)
{
    QByteArray out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<std::uint32_t, QString>> entries(cidText.begin(), cidText.end());
    // A bfchar block may hold at most 100 entries, so 250 glyphs come out as blocks of 100, 100
    // and 50. With no entries the loop writes no block at all.
    for (size_t i = 0; i < entries.size(); i += 100) {
        const size_t n = std::min<size_t>(100, entries.size() - i);
        out += QByteArray::number(qulonglong(n)) + " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k)
            out += '<' + hex4(entries[k].first) + "> <" + utf16Hex(entries[k].second) + ">\n";
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// Six capitals naming this subset of the face: the same glyphs give the same name.
QByteArray subsetTag(const QByteArray &name, const std::map<std::uint32_t, QString> &glyphText)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(name);
    // The comma keeps glyph lists apart that would otherwise run together, such as 1,23 and 12,3.
    // The map iterates in ascending order, so the tag doesn't depend on the order glyphs were
    // collected.
    for (const auto &[glyph, text] : glyphText)
        hash.addData(QByteArray::number(glyph) + ',');
    const QByteArray digest = hash.result();
    QByteArray tag;
    // The cast to unsigned matters where char is signed: a negative remainder would land below
    // 'A'. A byte of 27 gives 1, hence 'B'.
    for (int i = 0; i < 6; ++i)
        tag += char('A' + static_cast<unsigned char>(digest[i]) % 26);
    return tag;
}

// Font units to thousandths of an em, rounded to nearest: 1229 units at 2048 per em give 600.
int thousandths(double value, int unitsPerEm)
{
    return int(std::lround(value * 1000.0 / unitsPerEm));
}

} // namespace

std::optional<FontSubset> makeFontSubset(const FallbackFace &face, const std::map<std::uint32_t, QString> &glyphText)
{
    hb_subset_input_t *input = hb_subset_input_create_or_fail();
    if (!input)
        return std::nullopt;
    hb_set_t *glyphs = hb_subset_input_glyph_set(input);
    hb_set_add(glyphs, 0);
    for (const auto &entry : glyphText)
        hb_set_add(glyphs, entry.first);
    // The text is shaped already: the subset needs outlines and metrics, not layout rules.
    hb_set_t *drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                         HB_TAG('k', 'e', 'r', 'n'), HB_TAG('m', 'o', 'r', 'x'), HB_TAG('B', 'A', 'S', 'E'),
                         HB_TAG('J', 'S', 'T', 'F'), HB_TAG('D', 'S', 'I', 'G')})
        hb_set_add(drop, tag);
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    hb_subset_plan_t *plan = hb_subset_plan_create_or_fail(face.face, input);
    hb_subset_input_destroy(input);
    if (!plan)
        return std::nullopt;
    FontSubset subset;
    // The mapping belongs to the plan, so it has to be read before the plan is destroyed below.
    const hb_map_t *oldToNew = hb_subset_plan_old_to_new_glyph_mapping(plan);
    std::map<std::uint32_t, QString> cidText;
    for (const auto &[glyph, text] : glyphText) {
        const hb_codepoint_t mapped = hb_map_get(oldToNew, glyph);
        // A glyph the plan did not keep gets no newGlyph entry, so callers can't assume every
        // requested glyph is present.
        if (mapped == HB_MAP_VALUE_INVALID)
            continue;
        subset.newGlyph[glyph] = mapped;
        if (!text.isEmpty())
            cidText[mapped] = text;
    }
    // Glyph 0 keeps its number and is present even when no text asked for it, so the width table
    // below has at least one entry.
    subset.newGlyph[0] = 0;
    hb_face_t *cut = hb_subset_plan_execute_or_fail(plan);
    hb_subset_plan_destroy(plan);
    if (!cut)
        return std::nullopt;
    hb_blob_t *blob = hb_face_reference_blob(cut);
    unsigned length = 0;
    const char *data = hb_blob_get_data(blob, &length);
    // Copies the bytes, since the blob's data goes away with the blob and the cut face.
    subset.program = QByteArray(data, qsizetype(length));
    hb_blob_destroy(blob);
    hb_face_destroy(cut);
    if (subset.program.isEmpty())
        return std::nullopt;

    std::uint32_t count = 0;
    // Sized by the highest new id, not by the number of entries: ids 0, 1 and 3 need four widths.
    // A gap, such as a component pulled in by a composite glyph, keeps width 0.
    for (const auto &entry : subset.newGlyph)
        count = std::max(count, entry.second + 1);
    subset.widths.assign(count, 0);
    // Measured on the original face, hence the old glyph id; its font is scaled to font units,
    // which thousandths() expects.
    for (const auto &[glyph, mapped] : subset.newGlyph)
        subset.widths[mapped] = thousandths(hb_font_get_glyph_h_advance(face.font, glyph), face.unitsPerEm);
    subset.ascent = thousandths(face.ascender, face.unitsPerEm);
    subset.descent = thousandths(face.descender, face.unitsPerEm);
    for (int i = 0; i < 4; ++i)
        subset.bbox[i] = thousandths(face.bbox[i], face.unitsPerEm);
    subset.baseFont = subsetTag(face.postScriptName, glyphText) + '+' + face.postScriptName;
    subset.toUnicode = toUnicodeCMap(cidText);
    return subset;
}

pdf_obj *addSubsetFont(fz_context *ctx, pdf_document *doc, const FontSubset &subset)
{
    pdf_obj *type0 = nullptr;
    pdf_obj *cidFont = nullptr;
    pdf_obj *descriptor = nullptr;
    fz_buffer *program = nullptr;
    fz_buffer *cmap = nullptr;
    // These are assigned inside fz_try and read after a possible longjmp, so without fz_var their
    // values could be stale in the cleanup.
    fz_var(type0);
    fz_var(cidFont);
    fz_var(descriptor);
    fz_var(program);
    fz_var(cmap);
    fz_try(ctx)
    {
        program = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(subset.program.constData()),
                                                 size_t(subset.program.size()));
        pdf_obj *file = pdf_add_stream(ctx, doc, program, nullptr, 0);
        pdf_dict_put_int(ctx, file, PDF_NAME(Length1), subset.program.size());
        descriptor = pdf_add_new_dict(ctx, doc, 10);
        pdf_dict_put(ctx, descriptor, PDF_NAME(Type), PDF_NAME(FontDescriptor));
        pdf_dict_put_name(ctx, descriptor, PDF_NAME(FontName), subset.baseFont.constData());
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(Flags), 4);
        pdf_dict_put_rect(ctx, descriptor, PDF_NAME(FontBBox),
                          fz_make_rect(float(subset.bbox[0]), float(subset.bbox[1]), float(subset.bbox[2]),
                                       float(subset.bbox[3])));
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(ItalicAngle), 0);
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(Ascent), subset.ascent);
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(Descent), subset.descent);
        // FontSubset carries no cap height, so the ascent stands in for it.
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(CapHeight), subset.ascent);
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(StemV), 80);
        pdf_dict_put_drop(ctx, descriptor, PDF_NAME(FontFile2), file);

        cidFont = pdf_add_new_dict(ctx, doc, 8);
        pdf_dict_put(ctx, cidFont, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(ctx, cidFont, PDF_NAME(Subtype), PDF_NAME(CIDFontType2));
        pdf_dict_put_name(ctx, cidFont, PDF_NAME(BaseFont), subset.baseFont.constData());
        pdf_obj *info = pdf_dict_put_dict(ctx, cidFont, PDF_NAME(CIDSystemInfo), 3);
        pdf_dict_put_text_string(ctx, info, PDF_NAME(Registry), "Adobe");
        pdf_dict_put_text_string(ctx, info, PDF_NAME(Ordering), "Identity");
        pdf_dict_put_int(ctx, info, PDF_NAME(Supplement), 0);
        pdf_dict_put(ctx, cidFont, PDF_NAME(FontDescriptor), descriptor);
        // CIDs are the subset's glyph ids already, so no translation table is needed.
        pdf_dict_put(ctx, cidFont, PDF_NAME(CIDToGIDMap), PDF_NAME(Identity));
        // The form is a first CID followed by a list of consecutive widths: [0 [600 0 550]] covers
        // CIDs 0 to 2.
        pdf_obj *w = pdf_dict_put_array(ctx, cidFont, PDF_NAME(W), 2);
        pdf_array_push_int(ctx, w, 0);
        pdf_obj *list = pdf_array_push_array(ctx, w, int(subset.widths.size()));
        for (int width : subset.widths)
            pdf_array_push_int(ctx, list, width);

        cmap = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(subset.toUnicode.constData()),
                                              size_t(subset.toUnicode.size()));
        type0 = pdf_add_new_dict(ctx, doc, 6);
        pdf_dict_put(ctx, type0, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(ctx, type0, PDF_NAME(Subtype), PDF_NAME(Type0));
        pdf_dict_put_name(ctx, type0, PDF_NAME(BaseFont), subset.baseFont.constData());
        // Each two-byte code in the text is taken directly as a CID, matching the four-digit codes
        // in the CMap.
        pdf_dict_put(ctx, type0, PDF_NAME(Encoding), PDF_NAME(Identity_H));
        pdf_obj *descendants = pdf_dict_put_array(ctx, type0, PDF_NAME(DescendantFonts), 1);
        pdf_array_push(ctx, descendants, cidFont);
        pdf_dict_put_drop(ctx, type0, PDF_NAME(ToUnicode), pdf_add_stream(ctx, doc, cmap, nullptr, 0));
    }
    fz_always(ctx)
    {
        // The dictionaries that refer to these hold their own references, so the local ones are
        // dropped on success and failure alike.
        pdf_drop_obj(ctx, descriptor);
        pdf_drop_obj(ctx, cidFont);
        fz_drop_buffer(ctx, program);
        fz_drop_buffer(ctx, cmap);
    }
    fz_catch(ctx)
    {
        // Dropped only on failure; on success this reference passes to the caller.
        pdf_drop_obj(ctx, type0);
        fz_rethrow(ctx);
    }
    return type0;
}

} // namespace qmd
