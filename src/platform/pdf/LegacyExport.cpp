// Pages drawn through MuPDF's PDF-writing device into new pages: the page's own drawing is
// recorded as vector content, pictures and invisible text are added through the same device.

#include "platform/pdf/LegacyExport.h"

#include "platform/pdf/PdfInternal.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace qmd::LegacyExport {

namespace {

constexpr double kMaxPictureSide = 3000;

// Helvetica for the invisible text, loaded once per copy.
struct TextFont {
    fz_font *font = nullptr;
    ~TextFont()
    {
        if (font)
            fz_drop_font(pdfContext(), font);
    }
};

// The page as displayed at `dpi`, at most 3000 pixels on its longer side, on white.
QImage renderPageImage(fz_context *ctx, pdf_page *page, double width, double height, double dpi)
{
    // Pixels per point. At 150 dpi an 842-point side takes 150 / 72 = 2.08, below the cap of 3000
    // / 842 = 3.56; the cap takes over once a side passes 1440 points.
    const double scale = std::min(kMaxPictureSide / std::max(width, height), dpi / 72);
    fz_point origin{};
    return renderPage(ctx, page, scale, &origin);
}

// The recognised lines of a page picture as (text, rectangle in page points from the lower
// left), the picture covering the page's width × height.
struct RecognizedItem {
    QString text;
    Rect rect;
};

// Runs the recogniser on a page picture and scales its 0…1 boxes to points. An empty picture and a
// recogniser that could not run both give an empty list.
std::vector<RecognizedItem> recognizeText(const PdfPageRecognizer &recognize, const QImage &image, double width,
                                          double height)
{
    std::vector<RecognizedItem> items;
    if (image.isNull())
        return items;
    // Worked out from the picture, not from the dpi asked for, because the size cap may have
    // lowered it: 1275 pixels over 612 points is 150 pixels per inch.
    const std::optional<std::vector<RecognizedText>> lines = recognize(image, image.width() / width * 72);
    if (!lines)
        return items;
    for (const RecognizedText &line : *lines) {
        if (line.text.isEmpty())
            continue;
        const Rect &box = line.boundingBox;
        // Both spaces start at the lower left, so no flip is needed: y 0.5 on a 792-point page
        // becomes 396.
        items.push_back({line.text, Rect(box.origin.x * width, box.origin.y * height, box.size.width * width,
                                         box.size.height * height)});
    }
    return items;
}

bool pageHasText(fz_context *ctx, pdf_page *page)
{
    // A page with a few stray characters still counts as having no text, so it goes to
    // recognition.
    return pageText(ctx, page).trimmed().size() > kPdfScantTextLength;
}

// Invisible text stretched over `rect` (page points from the lower left of a page `height`
// high), drawn on a device whose space runs from the top left.
void drawInvisibleText(fz_context *ctx, fz_device *device, TextFont &font, const QString &text, const Rect &rect,
                       double height)
{
    // Written as negated comparisons so that NaN sizes are turned away too.
    if (!(rect.width() > 1) || !(rect.height() > 1) || text.isEmpty())
        return;
    // Loaded at the first text that needs it and reused for later pages. If loading fails this
    // text is left out and the next call tries again.
    if (!font.font && !pdfTry(ctx, [&] { font.font = fz_new_base14_font(ctx, "Helvetica"); }))
        return;
    // A 20-point box gives 17-point text; a 4-point box would give 3.4 and is raised to 4.
    const double fontSize = std::max(4.0, 0.85 * rect.height());
    double advance = 0;
    for (const char32_t u : text.toUcs4()) {
        float glyphAdvance = 0;
        // Advances are fractions of the font size, so their sum times fontSize is the natural
        // width in points. A glyph that fails adds nothing.
        pdfTry(ctx, [&] { glyphAdvance = fz_advance_glyph(ctx, font.font, fz_encode_character(ctx, font.font, int(u)), 0); });
        advance += glyphAdvance;
    }
    const double lineWidth = advance * fontSize;
    if (!(lineWidth > 0))
        return;
    // The baseline sits 15% of the box height above its bottom, then is flipped to top-down: a
    // 20-point box at y 700 on a 792-point page gives 792 - 703 = 89.
    const double baseline = height - (rect.minY() + 0.15 * rect.height());
    // The horizontal scale makes the text as wide as the box: 17-point text naturally 80 points
    // wide in a 100-point box gets 21.25. The vertical scale is negative because glyphs point up
    // while the device's y runs down.
    const fz_matrix trm = fz_make_matrix(float(fontSize * rect.width() / lineWidth), 0, 0, float(-fontSize),
                                         float(rect.minX()), float(baseline));
    const QByteArray utf8 = text.toUtf8();
    fz_text *drawn = nullptr;
    pdfTry(ctx, [&] {
        drawn = fz_new_text(ctx);
        fz_show_string(ctx, drawn, font.font, trm, utf8.constData(), 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
        fz_ignore_text(ctx, device, drawn, fz_identity);
    });
    // Declared outside the guarded block, so the text is released even when showing or recording
    // it failed.
    if (drawn)
        fz_drop_text(ctx, drawn);
}

// The page's crop box drawn as it is, annotations included.
bool drawPage(fz_context *ctx, pdf_page *page, fz_device *device, const fz_rect &bounds)
{
    // Moves the page's top left corner to the new page's origin; bounds starting at (10, 20) shift
    // everything by (-10, -20).
    return pdfTry(ctx, [&] { fz_run_page(ctx, &page->super, device, fz_translate(-bounds.x0, -bounds.y0), nullptr); });
}

// The lines of the page's own text with their rectangles (page points from the lower left).
std::vector<RecognizedItem> textLines(fz_context *ctx, pdf_page *page, const fz_rect &bounds, double height)
{
    std::vector<RecognizedItem> items;
    PdfOwned<fz_stext_page> text;
    if (!pdfTry(ctx, [&] { text.reset(fz_new_stext_page_from_page(ctx, &page->super, nullptr)); }) || !text)
        return items;
    for (fz_stext_block *block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
            QString string;
            for (fz_stext_char *c = line->first_char; c; c = c->next)
                string += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c->c), 1);
            if (string.trimmed().isEmpty())
                continue;
            const fz_rect r = line->bbox;
            // The line's box is top-down, so its lower edge is y1: with bounds at 0 and height
            // 792, a line from 80 to 92 gets y 700 and height 12.
            items.push_back({string, Rect(r.x0 - bounds.x0, height - (r.y1 - bounds.y0), r.x1 - r.x0, r.y1 - r.y0)});
        }
    }
    return items;
}

// A 150 dpi JPEG of the page with its text (or recognised text) invisible over it; the page
// drawn as it is when the picture cannot be made.
void drawCompressedPage(fz_context *ctx, pdf_page *page, fz_device *device, const fz_rect &bounds, double width,
                        double height, const PdfPageRecognizer &recognize, TextFont &font, PdfCopyResult &result)
{
    const QImage picture = renderPageImage(ctx, page, width, height, kCompressedDpi);
    QByteArray jpeg;
    if (!picture.isNull()) {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(kJpegQuality);
        // A failed write may leave part of a JPEG behind; emptying it selects the fallback below.
        if (!writer.write(picture))
            jpeg.clear();
    }
    PdfOwned<fz_buffer> bytes;
    PdfOwned<fz_image> image;
    // The JPEG is decoded once more before use, so bytes that Qt cannot read back are not
    // embedded.
    const bool drawn = !jpeg.isEmpty() && !QImage::fromData(jpeg, "jpeg").isNull() && pdfTry(ctx, [&] {
        bytes.reset(fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                                                   size_t(jpeg.size())));
        image.reset(fz_new_image_from_buffer(ctx, bytes.get()));
        // The matrix stretches the image's unit square over the whole page, whatever its pixel
        // size.
        fz_fill_image(ctx, device, image.get(), fz_make_matrix(float(width), 0, 0, float(height), 0, 0), 1,
                      fz_default_color_params);
    });
    // The page's own drawing brings its own text, so no invisible layer is added and no
    // recognition is counted.
    if (!drawn) {
        drawPage(ctx, page, device, bounds);
        return;
    }
    std::vector<RecognizedItem> items;
    if (pageHasText(ctx, page)) {
        items = textLines(ctx, page, bounds, height);
    } else {
        items = recognizeText(recognize, picture, width, height);
        // Counts attempts, including those that found nothing; the next counter takes just the
        // pages that gave lines.
        ++result.pagesRecognized;
        result.pagesWithRecognizedText += items.empty() ? 0 : 1;
    }
    for (const RecognizedItem &item : items)
        drawInvisibleText(ctx, device, font, item.text, item.rect, height);
}

std::optional<std::vector<RecognizedText>> recognizeLines(const QImage &picture, double pixelsPerInch)
{
    return recognizeTextLines(picture, pixelsPerInch, RecognitionUnit::line);
}

} // namespace

// Copies the source page by page into a new document. The bytes are set only after the last page,
// so cancelling or a failure to write a page returns none, though the counters may already have
// moved.
PdfCopyResult write(Mode mode, const QByteArray &data, const PdfCopyRequest &request)
{
    PdfCopyResult result;
    fz_context *ctx = pdfContext();
    if (!ctx || data.isEmpty())
        return result;
    PdfOwned<pdf_document> source(openBytes(ctx, data));
    PdfOwned<pdf_document> copy;
    int pageCount = 0;
    if (!source || !pdfTry(ctx, [&] {
            pageCount = pdf_count_pages(ctx, source.get());
            copy.reset(pdf_create_document(ctx));
        }) || pageCount < 1 || !copy)
        return result;
    const PdfPageRecognizer recognize = request.recognize ? request.recognize : PdfPageRecognizer(recognizeLines);
    TextFont font;
    for (int i = 0; i < pageCount; ++i) {
        // Called with a zero-based index before the page is loaded, so pages that are then passed
        // over are announced too.
        if (request.beforePage && !request.beforePage(i, pageCount)) {
            result.cancelled = true;
            return result;
        }
        PdfOwned<pdf_page> page;
        fz_rect bounds = fz_empty_rect;
        // A page that cannot be read is passed over.
        if (!pdfTry(ctx, [&] {
                // Owned before its bounds are asked for, so a failure there still releases the
                // page.
                page.reset(pdf_load_page(ctx, source.get(), i));
                bounds = pdf_bound_page(ctx, page.get());
            }) || !page || fz_is_empty_rect(bounds))
            continue;
        const double width = bounds.x1 - bounds.x0, height = bounds.y1 - bounds.y0;
        const fz_rect mediaBox = fz_make_rect(0, 0, float(width), float(height));
        pdf_obj *resources = nullptr;
        fz_buffer *contents = nullptr;
        fz_device *device = nullptr;
        if (!pdfTry(ctx, [&] { device = pdf_page_write(ctx, copy.get(), mediaBox, &resources, &contents); }))
            return result;
        const PdfOwned<pdf_obj> ownedResources(resources);
        const PdfOwned<fz_buffer> ownedContents(contents);
        // Declared last and therefore released first, before the contents and resources it writes
        // to.
        const PdfOwned<fz_device> ownedDevice(device);
        switch (mode) {
        case Mode::compressed:
            drawCompressedPage(ctx, page.get(), device, bounds, width, height, recognize, font, result);
            break;
        case Mode::searchable:
            drawPage(ctx, page.get(), device, bounds);
            // Rendering and recognition are costly, so they run only for pages with too little
            // text of their own.
            if (!pageHasText(ctx, page.get())) {
                const std::vector<RecognizedItem> items =
                    recognizeText(recognize, renderPageImage(ctx, page.get(), width, height, kSearchableDpi), width, height);
                ++result.pagesRecognized;
                result.pagesWithRecognizedText += items.empty() ? 0 : 1;
                for (const RecognizedItem &item : items)
                    drawInvisibleText(ctx, device, font, item.text, item.rect, height);
            }
            break;
        case Mode::flattened:
            drawPage(ctx, page.get(), device, bounds);
            break;
        }
        const bool added = pdfTry(ctx, [&] {
            // Closing finishes the device's output, so it must come before the page is built from
            // contents.
            fz_close_device(ctx, device);
            pdf_obj *pageObject = pdf_add_page(ctx, copy.get(), mediaBox, 0, resources, contents);
            // Position -1 appends, which keeps the source order even when pages were passed over.
            fz_try(ctx) { pdf_insert_page(ctx, copy.get(), -1, pageObject); }
            // The page tree holds its own reference after the insert, so this one is dropped on
            // success and failure alike.
            fz_always(ctx) { pdf_drop_obj(ctx, pageObject); }
            fz_catch(ctx) { fz_rethrow(ctx); }
        });
        if (!added)
            return result;
    }
    PdfOwned<fz_buffer> out(serialiseFinal(ctx, copy.get(), finalOptions()));
    if (out)
        result.bytes = toByteArray(ctx, out.get());
    return result;
}

} // namespace qmd::LegacyExport
