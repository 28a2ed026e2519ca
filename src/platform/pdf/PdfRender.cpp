// Rendering page snapshots into RGBA pictures, on any thread.

#include "platform/pdf/PdfInternal.h"

#include <atomic>
#include <cmath>

namespace qmd {

struct PdfRenderCancel::Cookie {
    fz_cookie cookie{};
};

PdfRenderCancel::PdfRenderCancel() : cookie_(std::make_unique<Cookie>()) {}
PdfRenderCancel::~PdfRenderCancel() = default;

void PdfRenderCancel::cancel()
{
    // The cookie's abort field is a plain int that MuPDF polls while it draws; atomic_ref lets
    // another thread set it during a render without a data race.
    std::atomic_ref<int>(cookie_->cookie.abort).store(1);
}

bool PdfRenderCancel::isCancelled() const
{
    return std::atomic_ref<int>(cookie_->cookie.abort).load() != 0;
}

namespace {

// Page space -> display space of `box`: y down, origin at the box's top-left corner, turned
// clockwise by `rotation`.
fz_matrix displayTransform(const Rect &box, int rotation)
{
    // For a 612 x 792 box at the origin turned by 90, the page's bottom-left corner (0, 0) is
    // flipped to (0, 792) and then turned to (0, 0), the top-left of the display.
    const float w = float(box.width());
    const float h = float(box.height());
    const fz_matrix flip = fz_make_matrix(1, 0, 0, -1, -float(box.minX()), float(box.maxY()));
    fz_matrix turn = fz_identity;
    // Each turn carries a shift by the unturned width or height, which brings the turned box back
    // to start at (0, 0).
    switch (rotation) {
    case 90: turn = fz_make_matrix(0, 1, -1, 0, h, 0); break;
    case 180: turn = fz_make_matrix(-1, 0, 0, -1, w, h); break;
    case 270: turn = fz_make_matrix(0, -1, 1, 0, 0, w); break;
    default: break;
    }
    return fz_concat(flip, turn);
}

} // namespace

QImage PdfPageSnapshot::render(const PdfRenderOptions &options, const PdfRenderCancel *cancel) const
{
    QImage image;
    return renderInto(image, options, cancel) ? image : QImage();
}

bool PdfPageSnapshot::renderInto(QImage &target, const PdfRenderOptions &options, const PdfRenderCancel *cancel) const
{
    const PdfPageSnapshotData &d = *data_;
    fz_context *ctx = pdfContext();
    if (!ctx || !d.contents)
        return false;
    const Rect box = options.region.isEmpty() ? d.boxes[int(options.box)] : options.region;
    if (box.isNull() || box.width() <= 0 || box.height() <= 0)
        return false;
    const int rotation = options.applyRotation ? d.rotation : 0;
    const bool turned = rotation == 90 || rotation == 270;
    // A quarter turn swaps the sides as shown, while `box` itself stays in unturned page space.
    const double shownWidth = turned ? box.height() : box.width();
    const double shownHeight = turned ? box.width() : box.height();

    double sx = options.scale;
    double sy = options.scale;
    double pixelWidth = 0;
    double pixelHeight = 0;
    if (options.pixelSize.isValid() && !options.pixelSize.isEmpty()) {
        pixelWidth = options.pixelSize.width();
        pixelHeight = options.pixelSize.height();
        sx = pixelWidth / shownWidth;
        sy = pixelHeight / shownHeight;
    } else {
        // A hair of tolerance so that 612 pt at 150/72 does not become one pixel wider.
        pixelWidth = std::ceil(shownWidth * sx - 1e-3);
        pixelHeight = std::ceil(shownHeight * sy - 1e-3);
    }
    // These checks come before the conversion to int, because converting a NaN or an out-of-range
    // double is undefined, and a NaN would pass the size comparisons below.
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx <= 0 || sy <= 0 || !std::isfinite(pixelWidth)
        || !std::isfinite(pixelHeight))
        return false;
    pixelWidth = std::max(1.0, pixelWidth);
    pixelHeight = std::max(1.0, pixelHeight);
    // The area is multiplied as doubles, so it can't overflow. 32,000 x 32,000 passes the side
    // limit but is refused here, being over 100 million pixels.
    if (pixelWidth > kPdfMaxRenderSide || pixelHeight > kPdfMaxRenderSide
        || pixelWidth * pixelHeight > double(kPdfMaxRenderPixels))
        return false;
    const int w = int(pixelWidth);
    const int h = int(pixelHeight);

    // A target that already has the right size and format keeps its buffer, so repeated renders of
    // one size needn't allocate.
    if (target.size() != QSize(w, h) || target.format() != QImage::Format_RGBA8888_Premultiplied)
        target = QImage(w, h, QImage::Format_RGBA8888_Premultiplied);
    QImage &image = target;
    if (image.isNull())
        return false;
    image.fill(options.background);

    // The recording is in the coordinates pageCtm produced, so that is undone first. fz_concat
    // applies its left matrix first: back to page space, then to display space, then to pixels.
    const fz_matrix toPage = fz_invert_matrix(d.pageCtm);
    const fz_matrix matrix =
        fz_concat(fz_concat(toPage, displayTransform(box, rotation)), fz_scale(float(sx), float(sy)));
    fz_cookie *cookie = cancel ? &cancel->cookie().cookie : nullptr;
    fz_display_list *contents = d.contents;
    fz_display_list *annotations = options.withAnnotations ? d.annotations : nullptr;
    // bits() detaches a shared image, so drawing can't alter other copies. The pixmap borrows this
    // memory and must be gone before the image is.
    unsigned char *samples = image.bits();
    const qsizetype stride = image.bytesPerLine();

    // Declared outside the guarded call so that, if it fails halfway, whichever of the two was
    // made is still dropped below.
    fz_pixmap *pixmap = nullptr;
    fz_device *device = nullptr;
    const bool ok = pdfTry(ctx, [&] {
        pixmap = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), w, h, nullptr, 1, int(stride), samples);
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
        const fz_rect area = fz_make_rect(0, 0, float(w), float(h));
        fz_run_display_list(ctx, contents, device, matrix, area, cookie);
        if (annotations)
            fz_run_display_list(ctx, annotations, device, matrix, area, cookie);
    });
    // A damaged page's recording may have been cut short with clips or groups still open;
    // closing the device then fails, but what was drawn stays.
    if (ok)
        pdfTry(ctx, [&] { fz_close_device(ctx, device); });
    if (device)
        fz_drop_device(ctx, device);
    if (pixmap)
        fz_drop_pixmap(ctx, pixmap);
    // A cancelled run may end without an error, so the flag is asked again. On false the target
    // may hold a partial picture.
    return ok && !(cancel && cancel->isCancelled());
}

QImage PdfPage::render(const PdfRenderOptions &options, const PdfRenderCancel *cancel) const
{
    std::shared_ptr<const PdfPageSnapshot> snap = snapshot();
    return snap ? snap->render(options, cancel) : QImage();
}

QImage PdfPageSnapshot::thumbnail(QSize size, PdfDisplayBox box) const
{
    if (size.isEmpty())
        return {};
    const Rect b = bounds(box);
    const bool turned = rotation() == 90 || rotation() == 270;
    const double w = turned ? b.height() : b.width();
    const double h = turned ? b.width() : b.height();
    if (w <= 0 || h <= 0)
        return {};
    // The smaller ratio keeps the proportions: 612 x 792 into 100 x 100 uses 100 / 792 and gives
    // 77 x 100.
    const double scale = std::min(size.width() / w, size.height() / h);
    // The small addition stops a product such as 99.9999999 from being floored to 99; at least one
    // pixel is kept for very thin pages.
    const QSize pixels(std::max(1, int(std::floor(w * scale + 1e-6))), std::max(1, int(std::floor(h * scale + 1e-6))));
    return render(PdfRenderOptions::atPixelSize(pixels, box));
}

QImage PdfPage::thumbnail(QSize size, PdfDisplayBox box) const
{
    std::shared_ptr<const PdfPageSnapshot> snap = snapshot();
    return snap ? snap->thumbnail(size, box) : QImage();
}

} // namespace qmd
