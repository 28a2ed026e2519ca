// Pages made from a picture: the picture fills the media box of a new one-page document.

#include "platform/pdf/PdfInternal.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace qmd {

namespace {

// The picture as MuPDF pixmaps: colour without alpha, and the alpha as a grey mask when the
// picture has any transparency. Made outside MuPDF's error handling.
struct PixelPlanes {
    // Null when the picture goes through the JPEG path, which does not split it.
    QImage rgb;
    // Null for an opaque picture, which then gets no mask.
    QImage alpha;
};

// An alpha channel alone does not produce a mask. If each pixel has alpha 255 the mask is
// discarded; one pixel at 254 is enough to keep it.
PixelPlanes splitPlanes(const QImage &image)
{
    PixelPlanes planes;
    planes.rgb = image.convertToFormat(QImage::Format_RGB888);
    if (image.hasAlphaChannel()) {
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        QImage alpha(rgba.size(), QImage::Format_Grayscale8);
        bool opaque = true;
        for (int y = 0; y < rgba.height(); ++y) {
            const uchar *src = rgba.constScanLine(y);
            uchar *dst = alpha.scanLine(y);
            for (int x = 0; x < rgba.width(); ++x) {
                // RGBA8888 stores red, green, blue and alpha bytes in that order, so pixel 2 has
                // its alpha at byte 11.
                dst[x] = src[4 * x + 3];
                opaque = opaque && dst[x] == 255;
            }
        }
        if (!opaque)
            planes.alpha = alpha;
    }
    return planes;
}

// The plane's format must have as many bytes per pixel as cs has components: 3 for RGB888, 1 for
// Grayscale8. The caller owns the pixmap.
fz_pixmap *pixmapFrom(fz_context *ctx, const QImage &plane, fz_colorspace *cs)
{
    const int n = fz_colorspace_n(ctx, cs);
    fz_pixmap *pix = fz_new_pixmap(ctx, cs, plane.width(), plane.height(), nullptr, 0);
    // Copied row by row because the two sides may pad rows differently. An RGB row 5 pixels wide
    // has 15 bytes of pixels, but QImage aligns its rows to 4 bytes and uses 16.
    for (int y = 0; y < plane.height(); ++y)
        std::memcpy(pix->samples + ptrdiff_t(y) * pix->stride, plane.constScanLine(y), size_t(plane.width() * n));
    return pix;
}

} // namespace

std::shared_ptr<PdfPage> PdfPage::fromImage(const QImage &image, const PdfImagePageOptions &options)
{
    fz_context *ctx = pdfContext();
    if (!ctx || image.isNull() || image.width() > kPdfMaxRenderSide || image.height() > kPdfMaxRenderSide)
        return nullptr;
    // Without a given box one pixel becomes one PDF unit, so an 800 by 600 picture makes an 800 by
    // 600 page.
    const Rect media = (options.mediaBox ? *options.mediaBox : Rect(0, 0, image.width(), image.height())).standardized();
    // NaN passes the "<= 0" comparisons, so finiteness is tested separately.
    if (media.isNull() || media.width() <= 0 || media.height() <= 0 || !std::isfinite(media.width())
        || !std::isfinite(media.height()))
        return nullptr;

    QByteArray jpeg;
    PixelPlanes planes;
    if (options.jpegQuality) {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        // Maps 0..1 to Qt's 0..100: 0.85 becomes 85, and 1.7 is clamped to 100.
        writer.setQuality(int(std::lround(std::clamp(*options.jpegQuality, 0.0, 1.0) * 100)));
        QImage flat(image.size(), QImage::Format_RGB888);
        flat.fill(Qt::white); // JPEG has no alpha: transparency shows as paper
        {
            // The inner scope ends the painter before the writer reads the image.
            QPainter painter(&flat);
            painter.drawImage(0, 0, image);
        }
        if (!writer.write(flat))
            return nullptr;
    } else {
        planes = splitPlanes(image);
        if (planes.rgb.isNull())
            return nullptr;
    }
    // An image is drawn in the unit square, and cm stretches that square over the box. A 300 by
    // 200 box at the origin gives "q 300.0000 0 0 200.0000 0.0000 0.0000 cm /Im0 Do Q". Fixed
    // notation is needed because PDF numbers have no exponent form.
    const QByteArray content = QStringLiteral("q %1 0 0 %2 %3 %4 cm /Im0 Do Q\n")
                                   .arg(media.width(), 0, 'f', 4)
                                   .arg(media.height(), 0, 'f', 4)
                                   .arg(media.minX(), 0, 'f', 4)
                                   .arg(media.minY(), 0, 'f', 4)
                                   .toLatin1();

    // Declared outside the lambda, so whatever was created before an error can still be released
    // below.
    pdf_document *doc = nullptr;
    fz_buffer *jpegBuffer = nullptr;
    fz_buffer *contentBuffer = nullptr;
    fz_pixmap *rgb = nullptr;
    fz_pixmap *alpha = nullptr;
    fz_image *mask = nullptr;
    fz_image *picture = nullptr;
    pdf_obj *imageRef = nullptr;
    pdf_obj *resources = nullptr;
    pdf_obj *pageRef = nullptr;
    int pageNum = 0;
    const fz_rect box = toFz(media);
    const bool ok = pdfTry(ctx, [&] {
        doc = pdf_create_document(ctx);
        if (!jpeg.isEmpty()) {
            jpegBuffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                                                        size_t(jpeg.size()));
            // The image is built on the JPEG data itself, so the chosen quality is what ends up in
            // the document.
            picture = fz_new_image_from_buffer(ctx, jpegBuffer);
        } else {
            rgb = pixmapFrom(ctx, planes.rgb, fz_device_rgb(ctx));
            if (!planes.alpha.isNull()) {
                alpha = pixmapFrom(ctx, planes.alpha, fz_device_gray(ctx));
                // The grey plane becomes the picture's soft mask; for an opaque picture mask stays
                // null.
                mask = fz_new_image_from_pixmap(ctx, alpha, nullptr);
            }
            picture = fz_new_image_from_pixmap(ctx, rgb, mask);
        }
        imageRef = pdf_add_image(ctx, doc, picture);
        resources = pdf_new_dict(ctx, doc, 1);
        pdf_obj *xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1);
        // The name has to agree with the /Im0 used in the content string.
        pdf_dict_puts(ctx, xobjects, "Im0", imageRef);
        contentBuffer = fz_new_buffer_from_copied_data(
            ctx, reinterpret_cast<const unsigned char *>(content.constData()), size_t(content.size()));
        // pdf_add_page only creates the page object; pdf_insert_page then links it into the page
        // tree.
        pageRef = pdf_add_page(ctx, doc, box, 0, resources, contentBuffer);
        pdf_insert_page(ctx, doc, 0, pageRef);
        pageNum = pdf_to_num(ctx, pageRef);
    });
    // Runs after success and failure alike. MuPDF's drop functions accept null, and the document
    // holds its own references to what it uses.
    pdf_drop_obj(ctx, pageRef);
    pdf_drop_obj(ctx, resources);
    pdf_drop_obj(ctx, imageRef);
    fz_drop_image(ctx, picture);
    fz_drop_image(ctx, mask);
    fz_drop_pixmap(ctx, alpha);
    fz_drop_pixmap(ctx, rgb);
    fz_drop_buffer(ctx, contentBuffer);
    fz_drop_buffer(ctx, jpegBuffer);
    // The document is dropped here only on failure; on success it passes to the PdfDocHandle
    // below.
    if (!ok || pageNum <= 0) {
        if (doc)
            pdf_drop_document(ctx, doc);
        return nullptr;
    }
    auto data = std::make_unique<PdfPageData>();
    data->raw = std::make_shared<PdfDocHandle>(doc);
    data->objectNumber = pageNum;
    data->detached = true;
    return std::make_shared<PdfPage>(std::move(data));
}

} // namespace qmd
