#include "platform/images/ImageDecoding.h"

#include "platform/loader/OnDemandLibrary.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace qmd {

namespace {

ImageDecodeResult refused(ImageDecodeFailure failure, const QString &message)
{
    ImageDecodeResult result;
    result.failure = failure;
    result.message = message;
    return result;
}

ImageDecodeResult tooLarge()
{
    return refused(ImageDecodeFailure::tooLarge, QStringLiteral("The picture is too large to open."));
}

ImageDecodeResult damaged()
{
    return refused(ImageDecodeFailure::damaged, QStringLiteral("The picture is damaged and cannot be opened."));
}

bool declaredSizeAllowed(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= kMaxImageDeclaredSide && height <= kMaxImageDeclaredSide &&
           width * height <= kMaxImageDeclaredPixels;
}

// The size with the longer side brought down to `maxSide`, aspect kept, never scaled up.
QSize boundedSize(QSize size, int maxSide)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= maxSide)
        return size;
    const double k = double(maxSide) / double(longer);
    return QSize(std::max(1, int(size.width() * k)), std::max(1, int(size.height() * k)));
}

// One pixel layout for every caller, in sRGB, no larger than `maxSide`.
ImageDecodeResult finished(QImage image, int maxSide)
{
    if (image.isNull())
        return damaged();
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace::SRgb);
    const QSize bounded = boundedSize(image.size(), maxSide);
    if (bounded != image.size())
        image = image.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return damaged();
    ImageDecodeResult result;
    result.image = std::move(image);
    return result;
}

// libheif and the codecs it brings are opened on the first HEIC picture, not at start.
struct Heif {
    QMD_ON_DEMAND_FUNCTION(heif_check_filetype);
    QMD_ON_DEMAND_FUNCTION(heif_context_alloc);
    QMD_ON_DEMAND_FUNCTION(heif_context_free);
    QMD_ON_DEMAND_FUNCTION(heif_context_set_maximum_image_size_limit);
    QMD_ON_DEMAND_FUNCTION(heif_context_read_from_memory_without_copy);
    QMD_ON_DEMAND_FUNCTION(heif_context_get_primary_image_handle);
    QMD_ON_DEMAND_FUNCTION(heif_image_handle_release);
    QMD_ON_DEMAND_FUNCTION(heif_image_handle_get_width);
    QMD_ON_DEMAND_FUNCTION(heif_image_handle_get_height);
    QMD_ON_DEMAND_FUNCTION(heif_image_handle_has_alpha_channel);
    QMD_ON_DEMAND_FUNCTION(heif_decode_image);
    QMD_ON_DEMAND_FUNCTION(heif_image_release);
    QMD_ON_DEMAND_FUNCTION(heif_image_get_width);
    QMD_ON_DEMAND_FUNCTION(heif_image_get_height);
    QMD_ON_DEMAND_FUNCTION(heif_image_get_plane_readonly);
};

std::optional<Heif> bindHeif()
{
    DynamicLibrary::OpenResult opened = openOnDemandLibrary(QStringLiteral("libheif.so.1"));
    if (!opened.library)
        return std::nullopt;
    const DynamicLibrary &library = *opened.library;
    Heif h;
    const bool bound = QMD_BIND_ON_DEMAND(library, h, heif_check_filetype)
        && QMD_BIND_ON_DEMAND(library, h, heif_context_alloc) && QMD_BIND_ON_DEMAND(library, h, heif_context_free)
        && QMD_BIND_ON_DEMAND(library, h, heif_context_set_maximum_image_size_limit)
        && QMD_BIND_ON_DEMAND(library, h, heif_context_read_from_memory_without_copy)
        && QMD_BIND_ON_DEMAND(library, h, heif_context_get_primary_image_handle)
        && QMD_BIND_ON_DEMAND(library, h, heif_image_handle_release)
        && QMD_BIND_ON_DEMAND(library, h, heif_image_handle_get_width)
        && QMD_BIND_ON_DEMAND(library, h, heif_image_handle_get_height)
        && QMD_BIND_ON_DEMAND(library, h, heif_image_handle_has_alpha_channel)
        && QMD_BIND_ON_DEMAND(library, h, heif_decode_image) && QMD_BIND_ON_DEMAND(library, h, heif_image_release)
        && QMD_BIND_ON_DEMAND(library, h, heif_image_get_width) && QMD_BIND_ON_DEMAND(library, h, heif_image_get_height)
        && QMD_BIND_ON_DEMAND(library, h, heif_image_get_plane_readonly);
    if (!bound)
        return std::nullopt;
    return h;
}

// Null when libheif is missing: HEIC files are then not pictures the program can open.
const Heif *heif()
{
    static const std::optional<Heif> bound = bindHeif();
    return bound ? &*bound : nullptr;
}

bool overLibraryLimit(const heif_error &error)
{
    return error.subcode == heif_suberror_Security_limit_exceeded;
}

// HEIC: a HEIF file of the HEVC brands or of the generic ones HEIC writers use. Other HEIF
// codings (AV1 and later) are not pictures the program takes. The brand is read first, so
// other pictures never open the library.
bool looksLikeHeic(const QByteArray &bytes)
{
    if (bytes.size() < 12)
        return false;
    static const QByteArrayList kBrands = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1"};
    if (!kBrands.contains(bytes.mid(8, 4))) // the main brand of the leading file type box
        return false;
    const Heif *h = heif();
    if (!h)
        return false;
    const heif_filetype_result kind =
        h->heif_check_filetype(reinterpret_cast<const uint8_t *>(bytes.constData()), int(std::min<qsizetype>(bytes.size(), 64)));
    return kind == heif_filetype_yes_supported || kind == heif_filetype_yes_unsupported;
}

// Only after looksLikeHeic, so the library is open.
ImageDecodeResult decodeHeif(const QByteArray &bytes, int maxSide)
{
    const Heif &h = *heif();
    const auto freeContext = [&h](heif_context *ctx) { h.heif_context_free(ctx); };
    const auto releaseHandle = [&h](heif_image_handle *handle) { h.heif_image_handle_release(handle); };
    const auto releaseImage = [&h](heif_image *image) { h.heif_image_release(image); };
    std::unique_ptr<heif_context, decltype(freeContext)> ctx(h.heif_context_alloc(), freeContext);
    if (!ctx)
        return damaged();
    // The library refuses a side of this length or more before it allocates.
    h.heif_context_set_maximum_image_size_limit(ctx.get(), kMaxHeifSide + 1);
    const heif_error read =
        h.heif_context_read_from_memory_without_copy(ctx.get(), bytes.constData(), size_t(bytes.size()), nullptr);
    if (read.code != heif_error_Ok)
        return overLibraryLimit(read) ? tooLarge() : damaged();
    heif_image_handle *rawHandle = nullptr;
    if (h.heif_context_get_primary_image_handle(ctx.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        return damaged();
    std::unique_ptr<heif_image_handle, decltype(releaseHandle)> handle(rawHandle, releaseHandle);
    if (!declaredSizeAllowed(h.heif_image_handle_get_width(handle.get()), h.heif_image_handle_get_height(handle.get())))
        return tooLarge();

    const bool alpha = h.heif_image_handle_has_alpha_channel(handle.get());
    heif_image *rawImage = nullptr;
    // Decoding applies the stored rotation and mirroring.
    const heif_error decoded = h.heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                                                   alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
    if (decoded.code != heif_error_Ok || !rawImage) {
        h.heif_image_release(rawImage);
        return overLibraryLimit(decoded) ? tooLarge() : damaged();
    }
    std::unique_ptr<heif_image, decltype(releaseImage)> image(rawImage, releaseImage);
    const int width = h.heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = h.heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t *plane = h.heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    if (!plane || !declaredSizeAllowed(width, height) || stride < width * channels)
        return damaged();

    QImage out(width, height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (out.isNull())
        return tooLarge();
    for (int y = 0; y < height; ++y)
        std::memcpy(out.scanLine(y), plane + qsizetype(y) * stride, size_t(width) * size_t(channels));
    return finished(std::move(out), maxSide);
}

ImageDecodeResult notAPicture()
{
    return refused(ImageDecodeFailure::notAPicture, QStringLiteral("The file is not a picture that can be opened."));
}

// The Qt reader for the bytes, told from their signature; null for anything but the picture
// formats the program takes. Qt would otherwise hand the bytes to any reader installed
// (icons, vector drawings…), whatever the file is called.
const char *qtPictureFormat(const QByteArray &bytes)
{
    static constexpr struct {
        std::string_view signature;
        qsizetype at;
        const char *format;
    } kSignatures[] = {
        {"\x89PNG\r\n\x1a\n", 0, "png"},
        {"\xff\xd8\xff", 0, "jpeg"},
        {"GIF87a", 0, "gif"},
        {"GIF89a", 0, "gif"},
        {"BM", 0, "bmp"},
        {std::string_view("II*\0", 4), 0, "tiff"},
        {std::string_view("MM\0*", 4), 0, "tiff"},
        {"WEBP", 8, "webp"}, // after "RIFF" and the length, checked below
    };
    for (const auto &[signature, at, format] : kSignatures) {
        if (bytes.size() >= at + qsizetype(signature.size())
            && std::string_view(bytes.constData() + at, signature.size()) == signature
            && (at == 0 || bytes.startsWith("RIFF")))
            return format;
    }
    return nullptr;
}

ImageDecodeResult decodeWithQt(const QByteArray &bytes, const char *format, int maxSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return damaged();
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return damaged();
    // Every format taken declares its size before its pixels: the bound holds before anything
    // is allocated.
    const QSize declared = reader.size();
    if (!declared.isValid())
        return damaged();
    if (!declaredSizeAllowed(declared.width(), declared.height()))
        return tooLarge();
    // Readers that can decode smaller (JPEG) then never hold the full picture.
    const QSize bounded = boundedSize(declared, maxSide);
    if (bounded != declared)
        reader.setScaledSize(bounded);
    QImage image;
    if (!reader.read(&image))
        return damaged();
    return finished(std::move(image), maxSide);
}

} // namespace

ImageDecodeResult decodeImage(const QByteArray &bytes, int maxPixelSize)
{
    const int maxSide = std::max(1, maxPixelSize);
    if (bytes.size() > kMaxImageFileBytes)
        return tooLarge();
    if (looksLikeHeic(bytes))
        return decodeHeif(bytes, maxSide);
    if (const char *format = qtPictureFormat(bytes))
        return decodeWithQt(bytes, format, maxSide);
    return notAPicture();
}

ImageDecodeResult decodeImageFile(const QString &path, int maxPixelSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(ImageDecodeFailure::unreadable, QStringLiteral("The picture file could not be read."));
    if (file.size() > kMaxImageFileBytes)
        return tooLarge();
    const QByteArray bytes = file.read(kMaxImageFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return refused(ImageDecodeFailure::unreadable, QStringLiteral("The picture file could not be read."));
    return decodeImage(bytes, maxPixelSize);
}

} // namespace qmd
