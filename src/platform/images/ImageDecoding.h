#pragma once
// Picture files read into bitmaps: PNG, JPEG, TIFF, GIF, BMP and WebP through Qt's readers,
// HEIC through libheif (opened on the first HEIC file; without it HEIC is not a picture
// that can be opened); the format is told from the bytes, and anything else (whatever its
// name, and whatever other readers are installed) is not a picture. The first picture of a
// file is read, its stored orientation applied, and it is reduced to a largest side.
// Everything is checked before memory is taken for it, so a damaged or hostile file is a
// refusal, never a crash or a giant allocation. Safe to call from any thread.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace qmd {

enum class ImageDecodeFailure {
    unreadable,  // the file could not be read
    notAPicture, // not one of the formats above
    tooLarge,    // the file or its declared pixel size is over the limits below
    damaged,     // a reader knows the format but could not decode it
};

struct ImageDecodeResult {
    // Null when refused; otherwise ARGB32 premultiplied with an alpha channel, RGB32 without.
    QImage image;
    std::optional<ImageDecodeFailure> failure;
    // Why it was refused, for the user.
    QString message;

    bool ok() const { return !failure.has_value(); }
};

// Files larger than this are not read at all.
inline constexpr qint64 kMaxImageFileBytes = 256LL * 1024 * 1024;
// Pictures declaring more pixels than this (or a side longer than kMaxImageDeclaredSide) are
// refused before they are decoded.
inline constexpr qint64 kMaxImageDeclaredPixels = 64LL * 1024 * 1024; // 256 MB at 4 bytes a pixel
inline constexpr int kMaxImageDeclaredSide = 65'535;
// HEIC pictures with a side longer than this are refused. A tiled HEIC picture is allocated
// at the size its tile layout gives, which its declared size does not bound, so only a side
// limit the HEIF library enforces keeps it within kMaxImageDeclaredPixels.
inline constexpr int kMaxHeifSide = 8192;
// The longer side of what decoding returns, unless the caller asks for less.
inline constexpr int kDefaultImageMaxPixelSize = 4096;

// `maxPixelSize`: the longer side of the result is brought down to this when larger (never
// scaled up); values below 1 count as 1.
ImageDecodeResult decodeImage(const QByteArray &bytes, int maxPixelSize = kDefaultImageMaxPixelSize);
ImageDecodeResult decodeImageFile(const QString &path, int maxPixelSize = kDefaultImageMaxPixelSize);

} // namespace qmd
