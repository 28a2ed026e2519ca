// Derived copies: each works on its own MuPDF document opened from the given bytes, page by
// page, asking before every page whether to go on, and writes it as the layer writes every
// document (collected and compressed).

#include "platform/pdf/PdfDerivedCopy.h"

#include "platform/pdf/PdfInternal.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace qmd {

namespace {

// Page resources are depth 0, so forms nested up to 32 deep are searched. Visiting a form once
// already ends cycles; this limit bounds the recursion on a long chain of distinct forms.
constexpr int kMaxFormDepth = 32;
constexpr double kMaxRecognitionSide = 3000;

// Fixed notation with four decimals: PDF content streams have no exponent form, so a value like
// 1e-05 must come out as 0.0000.
QByteArray number(double value) { return QByteArray::number(value, 'f', 4); }

// The six operands in the order that both cm and Tm expect.
QByteArray matrixOperands(const fz_matrix &m)
{
    return number(m.a) + ' ' + number(m.b) + ' ' + number(m.c) + ' ' + number(m.d) + ' ' + number(m.e) + ' ' +
           number(m.f);
}

// The page's own resources dictionary, made from the inherited one (or empty) when the page
// has none of its own, so that what a copy adds reaches this page only.
pdf_obj *ownResources(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj)
{
    pdf_obj *resources = nullptr;
    // The pointer is borrowed from the page and stays null when MuPDF throws, which addResource
    // takes as failure.
    pdfTry(ctx, [&] {
        resources = pdf_dict_get(ctx, pageObj, PDF_NAME(Resources));
        if (resources)
            return;
        pdf_obj *inherited = pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(Resources));
        pdf_obj *made = inherited ? pdf_copy_dict(ctx, inherited) : pdf_new_dict(ctx, doc, 4);
        // The dictionary put takes a reference of its own, so `made` is dropped whether or not the
        // put succeeds. The rethrow then passes the error on to the surrounding pdfTry.
        fz_try(ctx) { pdf_dict_put(ctx, pageObj, PDF_NAME(Resources), made); }
        fz_always(ctx) { pdf_drop_obj(ctx, made); }
        fz_catch(ctx) { fz_rethrow(ctx); }
        resources = pdf_dict_get(ctx, pageObj, PDF_NAME(Resources));
    });
    return resources;
}

// Puts `object` into the resources' `kind` dictionary under a new name starting with
// `stem`; the name, or empty on failure.
QByteArray addResource(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, pdf_obj *kind, const char *stem,
                       pdf_obj *object)
{
    pdf_obj *resources = ownResources(ctx, doc, pageObj);
    if (!resources)
        return {};
    pdf_obj *names = nullptr;
    // A missing entry, or one that is not a dictionary, is replaced by a new dictionary. `names`
    // is borrowed from the resources.
    pdfTry(ctx, [&] {
        names = pdf_dict_get(ctx, resources, kind);
        if (!pdf_is_dict(ctx, names))
            names = pdf_dict_put_dict(ctx, resources, kind, 4);
    });
    if (!names)
        return {};
    // Numbers are tried from 1 upwards: with QmdAnnot1 and QmdAnnot2 present, the third object
    // becomes QmdAnnot3.
    for (int n = 1; n < 100000; ++n) {
        const QByteArray name = QByteArray(stem) + QByteArray::number(n);
        // Starts as true so that a lookup that throws counts as a taken name and the next number
        // is tried, instead of overwriting an entry.
        bool taken = true;
        pdfTry(ctx, [&] { taken = pdf_dict_gets(ctx, names, name.constData()) != nullptr; });
        if (taken)
            continue;
        const bool ok = pdfTry(ctx, [&] { pdf_dict_puts(ctx, names, name.constData(), object); });
        return ok ? name : QByteArray();
    }
    return {};
}

// The page's content becomes: its old content inside q … Q, then `drawing`; the old content
// cannot leave a changed graphics state for what follows.
bool appendContent(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, const QByteArray &drawing)
{
    // The leading newline keeps Q a separate token, however the old content ends.
    const QByteArray after = "\nQ\n" + drawing;
    // The owners stand outside the lambda because MuPDF reports errors with longjmp, which runs no
    // destructors on its way out. Out here they release whatever was made before a failure.
    PdfOwned<fz_buffer> head;
    PdfOwned<fz_buffer> tail;
    PdfOwned<pdf_obj> list;
    PdfOwned<pdf_obj> headRef;
    PdfOwned<pdf_obj> tailRef;
    return pdfTry(ctx, [&] {
        head.reset(fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>("q\n"), 2));
        tail.reset(fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(after.constData()),
                                                  size_t(after.size())));
        headRef.reset(pdf_add_stream(ctx, doc, head.get(), nullptr, 0));
        tailRef.reset(pdf_add_stream(ctx, doc, tail.get(), nullptr, 0));
        list.reset(pdf_new_array(ctx, doc, 3));
        pdf_array_push(ctx, list.get(), headRef.get());
        pdf_obj *old = pdf_dict_get(ctx, pageObj, PDF_NAME(Contents));
        if (pdf_is_array(ctx, old)) {
            // The entries are copied one by one, since a Contents array may hold only streams and
            // not another array. Contents of [5 0 R 6 0 R] become head, 5 0 R, 6 0 R, tail.
            for (int i = 0; i < pdf_array_len(ctx, old); ++i)
                pdf_array_push(ctx, list.get(), pdf_array_get(ctx, old, i));
        } else if (old) {
            pdf_array_push(ctx, list.get(), old);
        }
        pdf_array_push(ctx, list.get(), tailRef.get());
        // Contents is replaced as the last step, so a failure in any step above leaves the page
        // drawing its old content.
        pdf_dict_put(ctx, pageObj, PDF_NAME(Contents), list.get());
    });
}

// ---- Burning in annotations

struct BurntAppearance {
    pdf_obj *appearance = nullptr; // borrowed from the document
    // Takes the appearance to the annotation's rectangle on the page. It is written as the cm
    // before Do; the form's own Matrix is applied by Do itself.
    fz_matrix placement;
};

// MuPDF keeps widgets in a list apart from the other annotations; passing the step function lets
// one walk serve both. An annotation that throws is skipped on its own and the walk goes on.
void collectAppearances(fz_context *ctx, pdf_annot *first, pdf_annot *(*next)(fz_context *, pdf_annot *),
                        std::vector<BurntAppearance> &out)
{
    for (pdf_annot *annot = first; annot; annot = next(ctx, annot)) {
        BurntAppearance burnt;
        pdfTry(ctx, [&] {
            const int flags = pdf_annot_flags(ctx, annot);
            // Returning here leaves `appearance` null, so the annotation is not drawn. It still
            // disappears from the copy when burnInAnnotations deletes Annots.
            if ((flags & (PDF_ANNOT_IS_HIDDEN | PDF_ANNOT_IS_NO_VIEW)) || pdf_annot_type(ctx, annot) == PDF_ANNOT_POPUP)
                return;
            // Annotations without an appearance get the one a viewer would draw.
            pdf_update_annot(ctx, annot);
            burnt.appearance = pdf_annot_ap(ctx, annot);
            if (burnt.appearance)
                burnt.placement = pdf_annot_transform(ctx, annot);
        });
        if (burnt.appearance)
            out.push_back(burnt);
    }
}

// Turns each appearance into a form XObject of the page and draws them after the page's content,
// widgets last and so on top. Any failure returns false, on which writeDerivedCopy gives up the
// whole copy.
bool burnInAnnotations(fz_context *ctx, pdf_document *doc, pdf_page *page)
{
    std::vector<BurntAppearance> appearances;
    pdf_annot *firstAnnot = nullptr;
    pdf_annot *firstWidget = nullptr;
    pdfTry(ctx, [&] {
        firstAnnot = pdf_first_annot(ctx, page);
        firstWidget = pdf_first_widget(ctx, page);
    });
    collectAppearances(ctx, firstAnnot, pdf_next_annot, appearances);
    collectAppearances(ctx, firstWidget, pdf_next_widget, appearances);
    QByteArray drawing;
    for (const BurntAppearance &burnt : appearances) {
        const QByteArray name = addResource(ctx, doc, page->obj, PDF_NAME(XObject), "QmdAnnot", burnt.appearance);
        if (name.isEmpty())
            return false;
        // An appearance that is only moved by (100, 200) gives "q 1.0000 0.0000 0.0000 1.0000
        // 100.0000 200.0000 cm /QmdAnnot1 Do Q". The q and Q keep one placement from adding to the
        // next.
        drawing += "q " + matrixOperands(burnt.placement) + " cm /" + name + " Do Q\n";
    }
    if (!drawing.isEmpty() && !appendContent(ctx, doc, page->obj, drawing))
        return false;
    // Must come after the drawing is in the content, or a failure in between would lose the
    // annotations. A page with nothing to draw loses its Annots too, including hidden ones and
    // popups.
    return pdfTry(ctx, [&] { pdf_dict_del(ctx, page->obj, PDF_NAME(Annots)); });
}

// ---- Compressing pictures

// The picture objects a page draws, directly or through its forms.
void collectPictures(fz_context *ctx, pdf_obj *resources, std::vector<int> &pictures, std::unordered_set<int> &masks,
                     std::unordered_set<int> &forms, int depth)
{
    if (depth > kMaxFormDepth)
        return;
    // Nested forms are gathered first and followed after the pdfTry, so the recursion does not
    // pile up MuPDF error frames, and an error part way still leaves the forms found so far to be
    // searched.
    std::vector<pdf_obj *> nested;
    pdfTry(ctx, [&] {
        pdf_obj *xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
        const int count = pdf_dict_len(ctx, xobjects);
        for (int i = 0; i < count; ++i) {
            pdf_obj *object = pdf_dict_get_val(ctx, xobjects, i);
            // Pictures are known by object number from here on; a value that is not an indirect
            // reference has none and is passed over.
            const int num = pdf_to_num(ctx, object);
            if (num <= 0)
                continue;
            pdf_obj *subtype = pdf_dict_get(ctx, object, PDF_NAME(Subtype));
            if (pdf_name_eq(ctx, subtype, PDF_NAME(Image))) {
                // The same number may be added more than once; compressPictures filters repeats
                // with its `done` set.
                pictures.push_back(num);
                if (const int mask = pdf_to_num(ctx, pdf_dict_get(ctx, object, PDF_NAME(SMask))); mask > 0)
                    masks.insert(mask);
            } else if (pdf_name_eq(ctx, subtype, PDF_NAME(Form)) && forms.insert(num).second) {
                // Reached only the first time a form is met, so a form that draws itself, directly
                // or through others, ends the search.
                nested.push_back(pdf_dict_get(ctx, object, PDF_NAME(Resources)));
            }
        }
    });
    for (pdf_obj *inner : nested)
        collectPictures(ctx, inner, pictures, masks, forms, depth + 1);
}

// The picture decoded at no more than about `maxSide` pixels a side, as 8-bit grey or RGB.
QImage decodePicture(fz_context *ctx, pdf_document *doc, int num, double maxSide, qint64 *storedLength)
{
    PdfOwned<pdf_obj> ref;
    PdfOwned<fz_image> image;
    PdfOwned<fz_pixmap> decoded;
    PdfOwned<fz_pixmap> converted;
    // Returning early from the lambda still counts as success for pdfTry, so this flag tells a
    // picture left out on purpose from one fully converted.
    bool usable = false;
    const bool ok = pdfTry(ctx, [&] {
        ref.reset(pdf_new_indirect(ctx, doc, num, 0));
        // Stencil masks and colour-keyed pictures depend on their exact samples.
        if (pdf_dict_get_bool(ctx, ref.get(), PDF_NAME(ImageMask)) || pdf_is_array(ctx, pdf_dict_get(ctx, ref.get(), PDF_NAME(Mask))))
            return;
        *storedLength = pdf_dict_get_int(ctx, ref.get(), PDF_NAME(Length));
        image.reset(pdf_load_image(ctx, doc, ref.get()));
        const double longer = std::max(image->w, image->h);
        // Only ever shrinks: a 4000 by 3000 picture with `maxSide` 2000 gets 0.5, while a 1000 by
        // 800 one keeps 1.0.
        const double scale = longer > maxSide ? maxSide / longer : 1.0;
        // The decoder may subsample by powers of two to reach about this size.
        const fz_matrix wanted = fz_scale(float(image->w * scale), float(image->h * scale));
        decoded.reset(fz_get_pixmap_from_image(ctx, image.get(), nullptr, const_cast<fz_matrix *>(&wanted), nullptr, nullptr));
        // One component stays grey, everything else, CMYK included, becomes RGB, so the result
        // fits one of the two QImage formats below.
        fz_colorspace *target = fz_colorspace_n(ctx, decoded->colorspace) == 1 ? fz_device_gray(ctx) : fz_device_rgb(ctx);
        converted.reset(fz_convert_pixmap(ctx, decoded.get(), target, nullptr, nullptr, fz_default_color_params, 0));
        usable = true;
    });
    if (!ok || !usable)
        return {};
    const fz_pixmap *pix = converted.get();
    const QImage::Format format = pix->n == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
    // The QImage first only points into the pixmap's samples; copy() gives it its own before
    // `converted` is released on return.
    QImage picture = QImage(pix->samples, pix->w, pix->h, int(pix->stride), format).copy();
    const double longer = std::max(picture.width(), picture.height());
    // Subsampling can stop above the limit: a side of 5000 with `maxSide` 2000 may arrive as 2500
    // and is brought to 2000 here. The lower bound of 1 keeps a very thin picture from rounding to
    // a side of 0.
    if (longer > maxSide)
        picture = picture.scaled(QSize(std::max(1, int(std::lround(picture.width() * maxSide / longer))),
                                       std::max(1, int(std::lround(picture.height() * maxSide / longer)))),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

// Empty when the writer fails, which makes compressPictures keep the stored picture.
QByteArray encodeJpeg(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kPdfScreenJpegQuality);
    return writer.write(picture) ? bytes : QByteArray();
}

// Replaces the picture's stream by the JPEG when that is smaller; its soft mask stays.
void replacePicture(fz_context *ctx, pdf_document *doc, int num, const QImage &picture, const QByteArray &jpeg)
{
    PdfOwned<pdf_obj> ref;
    PdfOwned<fz_buffer> buffer;
    pdfTry(ctx, [&] {
        ref.reset(pdf_new_indirect(ctx, doc, num, 0));
        buffer.reset(fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                                                    size_t(jpeg.size())));
        // The final 1 says the data is already encoded, so MuPDF stores it as given and the
        // entries describing it have to be set below.
        pdf_update_stream(ctx, doc, ref.get(), buffer.get(), 1);
        pdf_obj *dict = ref.get();
        pdf_dict_put(ctx, dict, PDF_NAME(Filter), PDF_NAME(DCTDecode));
        // DecodeParms, Decode and DL describe the old coding and samples; left in place, a reader
        // would apply them to the JPEG.
        pdf_dict_del(ctx, dict, PDF_NAME(DecodeParms));
        pdf_dict_del(ctx, dict, PDF_NAME(Decode));
        pdf_dict_del(ctx, dict, PDF_NAME(DL));
        // The picture may have been scaled down, so the size, depth and colour space must follow
        // the JPEG and no longer the old stream.
        pdf_dict_put_int(ctx, dict, PDF_NAME(Width), picture.width());
        pdf_dict_put_int(ctx, dict, PDF_NAME(Height), picture.height());
        pdf_dict_put_int(ctx, dict, PDF_NAME(BitsPerComponent), 8);
        pdf_dict_put(ctx, dict, PDF_NAME(ColorSpace),
                     picture.format() == QImage::Format_Grayscale8 ? PDF_NAME(DeviceGray) : PDF_NAME(DeviceRGB));
    });
}

// `done` is shared by all pages of the copy: a picture used on several pages is handled once, with
// the size limit of the first page that shows it.
void compressPictures(fz_context *ctx, pdf_document *doc, pdf_page *page, std::unordered_set<int> &done)
{
    std::vector<int> pictures;
    std::unordered_set<int> masks;
    std::unordered_set<int> forms;
    pdf_obj *resources = nullptr;
    fz_rect bounds = fz_empty_rect;
    pdfTry(ctx, [&] {
        resources = pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(Resources));
        bounds = pdf_bound_page(ctx, page);
    });
    collectPictures(ctx, resources, pictures, masks, forms, 0);
    // A picture never shows more than the whole page.
    const double maxSide = std::ceil(std::max(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0) * kPdfScreenImageDpi / 72);
    // A page 842 points long gives 842 / 72, about 11.7 inches, times kPdfScreenImageDpi. Written
    // as a negation so that a NaN size is turned away along with an empty page.
    if (!(maxSide >= 1))
        return;
    for (int num : pictures) {
        // Soft masks stay as they are, and being tested first they are not entered in `done`. A
        // picture is entered before it is decoded, so one that fails is not tried again on later
        // pages.
        if (masks.count(num) || !done.insert(num).second)
            continue;
        qint64 storedLength = 0;
        const QImage picture = decodePicture(ctx, doc, num, maxSide, &storedLength);
        if (picture.isNull())
            continue;
        const QByteArray jpeg = encodeJpeg(picture);
        // Compared with the encoded length in the file, not the decoded size: a 90 kB JPEG
        // replaces a 250 kB stream, but a 90 kB stream stays even if the JPEG would have fewer
        // pixels.
        if (!jpeg.isEmpty() && jpeg.size() < storedLength)
            replacePicture(ctx, doc, num, picture, jpeg);
    }
}

// ---- Recognised text

// Helvetica in the copy, shared by every page that gets recognised text.
struct TextFont {
    // `ref` is the font object that page resources point to; `font` is the MuPDF font used to
    // measure glyphs, owned here and dropped with the context of the current thread.
    PdfOwned<pdf_obj> ref;
    fz_font *font = nullptr;
    ~TextFont()
    {
        if (font)
            fz_drop_font(pdfContext(), font);
    }
};

bool loadTextFont(fz_context *ctx, pdf_document *doc, TextFont &out)
{
    return pdfTry(ctx, [&] {
        out.font = fz_new_base14_font(ctx, "Helvetica");
        // The Latin encoding matches the Windows-1252 codes that invisibleText writes; the two
        // must change together.
        out.ref.reset(pdf_add_simple_font(ctx, doc, out.font, PDF_SIMPLE_ENCODING_LATIN));
    });
}

// Invisible text filling `box`: its corners in page space (lower left, lower right, upper
// left), so the text runs along the recognised word whatever the page's rotation.
QByteArray invisibleText(fz_context *ctx, const TextFont &font, const QByteArray &fontName, const QString &text,
                         fz_point lowerLeft, fz_point lowerRight, fz_point upperLeft)
{
    // Lengths are measured along the box's own edges, so they hold for a box turned by the page's
    // rotation.
    const double width = std::hypot(lowerRight.x - lowerLeft.x, lowerRight.y - lowerLeft.y);
    const double height = std::hypot(upperLeft.x - lowerLeft.x, upperLeft.y - lowerLeft.y);
    if (width <= 1 || height <= 1 || text.isEmpty())
        return {};
    // The text takes 85% of the box height and its baseline sits 15% up, leaving room for
    // descenders: a 12 point box gives size 10.2 and a baseline 1.8 above the lower edge.
    const double fontSize = std::max(4.0, 0.85 * height);
    QByteArray encoded;
    double advance = 0;
    // Goes by code points, so a character outside the basic plane becomes one question mark and
    // not two.
    for (const char32_t u : text.toUcs4()) {
        int code = fz_windows_1252_from_unicode(int(u));
        int unicode = int(u);
        // A character without a Windows-1252 code is both written and measured as a question mark,
        // so the computed width matches the bytes shown.
        if (code <= 0) {
            code = '?';
            unicode = '?';
        }
        float glyphAdvance = 0;
        pdfTry(ctx, [&] { glyphAdvance = fz_advance_glyph(ctx, font.font, fz_encode_character(ctx, font.font, unicode), 0); });
        // Advances are in units of the font size, hence the multiplication by `fontSize` below. A
        // glyph that cannot be measured adds nothing.
        advance += glyphAdvance;
        encoded += char(code);
    }
    const double lineWidth = advance * fontSize;
    if (!(lineWidth > 0))
        return {};
    const double ux = (lowerRight.x - lowerLeft.x) / width, uy = (lowerRight.y - lowerLeft.y) / width;
    const double vx = (upperLeft.x - lowerLeft.x) / height, vy = (upperLeft.y - lowerLeft.y) / height;
    // Stretches the line along the word to the box's exact width: with an advance sum of 2.5 at
    // size 10.2 the line is 25.5 wide, so a box 60 wide gives about 2.35. The height is not
    // stretched.
    const double stretch = width / lineWidth;
    const fz_matrix tm = {float(ux * stretch), float(uy * stretch), float(vx), float(vy),
                          float(lowerLeft.x + vx * 0.15 * height), float(lowerLeft.y + vy * 0.15 * height)};
    // Rendering mode 3 paints nothing but keeps the text searchable and selectable. The hex string
    // spares escaping parentheses and backslashes.
    return "BT 3 Tr /" + fontName + ' ' + number(fontSize) + " Tf " + matrixOperands(tm) + " Tm <" + encoded.toHex() +
           "> Tj ET\n";
}

// Adds the recognised words of a page without text; true when the page got some.
bool addRecognizedText(fz_context *ctx, pdf_document *doc, pdf_page *page, const PdfPageRecognizer &recognize,
                       TextFont &font, bool *recognized)
{
    *recognized = false;
    // A little text, such as a lone page number, does not count: only a page with more than
    // kPdfScantTextLength characters is left alone.
    if (pageText(ctx, page).trimmed().size() > kPdfScantTextLength)
        return false;
    fz_rect bounds = fz_empty_rect;
    fz_matrix pageToFz = fz_identity;
    pdfTry(ctx, [&] {
        pdf_page_transform(ctx, page, nullptr, &pageToFz);
        bounds = pdf_bound_page(ctx, page);
    });
    const double longer = std::max(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0);
    if (!(longer > 1))
        return false;
    // The lower of the two scales wins. For a page 3370 points long the side limit gives about
    // 0.89, so the picture is at most about 3000 pixels long.
    const double scale = std::min(kMaxRecognitionSide / longer, kPdfRecognitionDpi / 72);
    fz_point origin{};
    const QImage picture = renderPage(ctx, page, scale, &origin);
    if (picture.isNull())
        return false;
    *recognized = true;
    // The page already counts as recognised here, whether or not words come back. A scale of 2.5
    // is passed on as 180 pixels per inch.
    const std::optional<std::vector<RecognizedText>> words = recognize(picture, scale * 72);
    if (!words || words->empty())
        return false;
    // Loaded for the first page that has words, so a copy that gets no text gets no font object
    // either.
    if (!font.font && !loadTextFont(ctx, doc, font))
        return false;
    const QByteArray fontName = addResource(ctx, doc, page->obj, PDF_NAME(Font), "QmdOcr", font.ref.get());
    if (fontName.isEmpty())
        return false;
    const fz_matrix fzToPage = fz_invert_matrix(pageToFz);
    // Back from pixels to points, using the picture's real size, which was rounded to whole
    // pixels.
    const double pictureWidth = picture.width() / scale, pictureHeight = picture.height() / scale;
    // A normalised picture point (origin lower left) in page space.
    const auto toPage = [&](double x, double y) {
        // MuPDF's y runs downwards, hence 1 - y. On an unrotated 600 by 800 page with its origin
        // at 0, the point (0.5, 0.25) becomes (300, 600) and then (300, 200) in page space.
        return fz_transform_point(fz_make_point(float(origin.x + x * pictureWidth), float(origin.y + (1 - y) * pictureHeight)),
                                  fzToPage);
    };
    QByteArray drawing;
    for (const RecognizedText &word : *words) {
        const Rect &box = word.boundingBox;
        drawing += invisibleText(ctx, font, fontName, word.text.trimmed(), toPage(box.minX(), box.minY()),
                                 toPage(box.maxX(), box.minY()), toPage(box.minX(), box.maxY()));
    }
    // Words whose boxes are too small add nothing; if that holds for all of them, the content
    // stays as it was and the page is not counted as having got text.
    return !drawing.isEmpty() && appendContent(ctx, doc, page->obj, drawing);
}

// The recogniser used when the request brings none. It asks for single words, so each gets a box
// of its own and its invisible text stays close to the picture.
std::optional<std::vector<RecognizedText>> recognizeWords(const QImage &picture, double pixelsPerInch)
{
    return recognizeTextLines(picture, pixelsPerInch, RecognitionUnit::word);
}

} // namespace

// Empty on failure as well as for a page without text, so addRecognizedText treats a page whose
// text cannot be read as one to recognise.
QString pageText(fz_context *ctx, pdf_page *page)
{
    PdfOwned<fz_stext_page> text;
    PdfOwned<fz_buffer> buffer;
    const bool ok = pdfTry(ctx, [&] {
        text.reset(fz_new_stext_page_from_page(ctx, &page->super, nullptr));
        buffer.reset(fz_new_buffer_from_stext_page(ctx, text.get()));
    });
    return ok ? QString::fromUtf8(toByteArray(ctx, buffer.get())) : QString();
}

// Renders as opaque RGB. `origin` receives the picture's top left corner in points, which need not
// be 0, and is left untouched when rendering fails.
QImage renderPage(fz_context *ctx, pdf_page *page, double scale, fz_point *origin)
{
    PdfOwned<fz_pixmap> pixmap;
    const bool ok = pdfTry(ctx, [&] {
        pixmap.reset(fz_new_pixmap_from_page(ctx, &page->super, fz_scale(float(scale), float(scale)), fz_device_rgb(ctx), 0));
    });
    if (!ok || !pixmap)
        return {};
    const fz_pixmap *pix = pixmap.get();
    *origin = fz_make_point(float(pix->x / scale), float(pix->y / scale));
    return QImage(pix->samples, pix->w, pix->h, int(pix->stride), QImage::Format_RGB888).copy();
}

// Edits a document opened from `source` in memory and serialises it only after the last page.
// `bytes` is filled at the very end, so it stays empty after a failure or a cancel, and
// `cancelled` tells the two apart.
PdfCopyResult writeDerivedCopy(const QByteArray &source, const PdfCopyRequest &request)
{
    PdfCopyResult result;
    fz_context *ctx = pdfContext();
    if (!ctx || source.isEmpty())
        return result;
    PdfOwned<pdf_document> doc(openBytes(ctx, source));
    if (!doc)
        return result;
    int pageCount = 0;
    if (!pdfTry(ctx, [&] { pageCount = pdf_count_pages(ctx, doc.get()); }) || pageCount < 1)
        return result;
    const PdfPageRecognizer recognize = request.recognize ? request.recognize : PdfPageRecognizer(recognizeWords);
    // Declared after `doc`, so it is destroyed first and its font object is released while the
    // document still exists.
    TextFont font;
    std::unordered_set<int> compressed;
    for (int i = 0; i < pageCount; ++i) {
        // Gets the zero-based page index and the page count; returning false drops the work done
        // so far.
        if (request.beforePage && !request.beforePage(i, pageCount)) {
            result.cancelled = true;
            return result;
        }
        // Owned by the loop body, so each page is released before the next one is loaded.
        PdfOwned<pdf_page> page;
        if (!pdfTry(ctx, [&] { page.reset(pdf_load_page(ctx, doc.get(), i)); }) || !page)
            return result;
        switch (request.option) {
        case PdfCopyOption::compressImages:
            compressPictures(ctx, doc.get(), page.get(), compressed);
            break;
        case PdfCopyOption::addRecognizedText: {
            bool recognized = false;
            if (addRecognizedText(ctx, doc.get(), page.get(), recognize, font, &recognized))
                ++result.pagesWithRecognizedText;
            // Counts pages that went to the recogniser, while the count above takes only those
            // that got text, so this one is never the smaller.
            result.pagesRecognized += recognized ? 1 : 0;
            break;
        }
        case PdfCopyOption::burnInAnnotations:
            // Unlike the other two options, where a picture or page that fails is left as it was,
            // a failure here ends the copy, which would otherwise miss annotations.
            if (!burnInAnnotations(ctx, doc.get(), page.get()))
                return result;
            break;
        }
    }
    if (request.option == PdfCopyOption::burnInAnnotations) {
        // The form's fields lost their widgets with the page annotations.
        pdfTry(ctx, [&] { pdf_dict_del(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc.get()), PDF_NAME(Root)), PDF_NAME(AcroForm)); });
    }
    PdfOwned<fz_buffer> out(serialiseFinal(ctx, doc.get(), finalOptions()));
    if (!out)
        return result;
    result.bytes = toByteArray(ctx, out.get());
    return result;
}

// Reads through a file stream instead of loading the whole file into a byte array first. Any
// failure to open or count gives nullopt.
std::optional<int> pdfFilePageCount(const QString &path)
{
    fz_context *ctx = pdfContext();
    if (!ctx)
        return std::nullopt;
    const QByteArray name = QFile::encodeName(path);
    // Declared before `doc`, so the document is closed before this reference to its stream goes.
    PdfOwned<fz_stream> stream;
    PdfOwned<pdf_document> doc;
    int count = -1;
    const bool ok = pdfTry(ctx, [&] {
        stream.reset(openFileStream(ctx, name.constData()));
        doc.reset(pdf_open_document_with_stream(ctx, stream.get()));
        count = pdf_count_pages(ctx, doc.get());
    });
    if (!ok || count < 0)
        return std::nullopt;
    return count;
}

} // namespace qmd
