/*
 * Encodes a QImage as a HEIC file in memory, calling libheif through function pointers looked up
 * at run time. loadApi fills the pointer table, encodeHeic copies the pixels in and runs the
 * encoder, and writeToArray collects the finished file. Failures reported by the loader, encoder
 * or writer end as an empty optional with a reason in whyNot, which must not be null. The libheif
 * objects have no destructors, so encodeHeic releases them by hand.
 */
#include "HeifFixture.h"

#include <libheif/heif.h>

#include <dlfcn.h>

#include <cstring>

namespace qmd::test {

namespace {

// decltype takes the signatures from the libheif header without using the functions, so no link
// dependency arises.
struct HeifApi {
    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_get_encoder_for_format) encoderForFormat = nullptr;
    decltype(&heif_encoder_set_lossless) setLossless = nullptr;
    decltype(&heif_encoder_set_lossy_quality) setQuality = nullptr;
    decltype(&heif_encoder_release) encoderRelease = nullptr;
    decltype(&heif_image_create) imageCreate = nullptr;
    decltype(&heif_image_add_plane) addPlane = nullptr;
    decltype(&heif_image_get_plane) getPlane = nullptr;
    decltype(&heif_image_release) imageRelease = nullptr;
    decltype(&heif_context_encode_image) encodeImage = nullptr;
    decltype(&heif_image_handle_release) handleRelease = nullptr;
    decltype(&heif_context_write) write = nullptr;
    decltype(&heif_encoding_options_alloc) optionsAlloc = nullptr;
    decltype(&heif_encoding_options_free) optionsFree = nullptr;
};

template <typename F>
bool bind(void *lib, const char *name, F &out)
{
    // F is deduced from the table field, so the cast gets the field's own type. A missing symbol
    // leaves null and makes loadApi give up.
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
}

std::optional<HeifApi> loadApi()
{
    // The handle is not closed on success, because the returned pointers are valid only while the
    // library stays loaded.
    void *lib = dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return std::nullopt;
    HeifApi api;
    const bool ok = bind(lib, "heif_context_alloc", api.contextAlloc) && bind(lib, "heif_context_free", api.contextFree) &&
                    bind(lib, "heif_context_get_encoder_for_format", api.encoderForFormat) &&
                    bind(lib, "heif_encoder_set_lossless", api.setLossless) &&
                    bind(lib, "heif_encoder_set_lossy_quality", api.setQuality) &&
                    bind(lib, "heif_encoder_release", api.encoderRelease) && bind(lib, "heif_image_create", api.imageCreate) &&
                    bind(lib, "heif_image_add_plane", api.addPlane) && bind(lib, "heif_image_get_plane", api.getPlane) &&
                    bind(lib, "heif_image_release", api.imageRelease) &&
                    bind(lib, "heif_context_encode_image", api.encodeImage) &&
                    bind(lib, "heif_image_handle_release", api.handleRelease) && bind(lib, "heif_context_write", api.write) &&
                    bind(lib, "heif_encoding_options_alloc", api.optionsAlloc) &&
                    bind(lib, "heif_encoding_options_free", api.optionsFree);
    if (!ok)
        return std::nullopt;
    return api;
}

// Receives the address of encodeHeic's output array as userdata. It appends, so output delivered
// in several pieces is joined in order.
heif_error writeToArray(heif_context *, const void *data, size_t size, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

} // namespace

std::optional<QByteArray> encodeHeic(const QImage &source, QString *whyNot, bool rotateClockwise)
{
    const std::optional<HeifApi> api = loadApi();
    if (!api) {
        *whyNot = QStringLiteral("the HEIF library could not be loaded for encoding");
        return std::nullopt;
    }
    heif_context *ctx = api->contextAlloc();
    heif_encoder *encoder = nullptr;
    // No encoder was handed out on this path, so the context is the one thing to free.
    if (api->encoderForFormat(ctx, heif_compression_HEVC, &encoder).code != heif_error_Ok || !encoder) {
        api->contextFree(ctx);
        *whyNot = QStringLiteral("the HEIF library here has no HEVC encoder");
        return std::nullopt;
    }
    api->setLossless(encoder, 1);
    api->setQuality(encoder, 100);

    // Three bytes per pixel in red, green, blue order, which is the interleaved layout requested
    // below.
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_image *image = nullptr;
    api->imageCreate(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    api->addPlane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t *plane = api->getPlane(image, heif_channel_interleaved, &stride);
    // Goes row by row because the two sides may pad rows differently. QImage aligns rows to 4
    // bytes, so a width of 5 has 15 pixel bytes in a 16-byte row, and just those 15 are copied.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);

    heif_image_handle *handle = nullptr;
    QByteArray out;
    heif_encoding_options *options = api->optionsAlloc();
    // The container's rotation box, which readers apply when decoding.
    if (rotateClockwise && options->version >= 5)
        options->image_orientation = heif_orientation_rotate_90_cw;
    // The orientation field exists from version 5 of the options structure, so it is left alone in
    // an older one. A requested turn then skips the encoding and fails, and no unrotated fixture
    // is passed off as a turned one.
    const bool canRotate = options->version >= 5;
    bool ok = (!rotateClockwise || canRotate) && api->encodeImage(ctx, image, encoder, options, &handle).code == heif_error_Ok;
    api->optionsFree(options);
    if (ok) {
        heif_writer writer{1, &writeToArray};
        ok = api->write(ctx, &writer, &out).code == heif_error_Ok;
    }
    // Still null when the encoding was skipped or failed before producing a handle.
    if (handle)
        api->handleRelease(handle);
    api->imageRelease(image);
    api->encoderRelease(encoder);
    api->contextFree(ctx);
    if (!ok || out.isEmpty()) {
        *whyNot = QStringLiteral("the HEVC encoder refused the fixture");
        return std::nullopt;
    }
    return out;
}

} // namespace qmd::test
