#pragma once
// How strongly a placed picture is reduced when it is drawn and stored.

#include "workspace/RawValue.h"

#include <array>

namespace qmd {

enum class ImageQuality { compact, balanced, sharp, original };

inline constexpr std::array<ImageQuality, 4> allImageQualities = {
    ImageQuality::compact, ImageQuality::balanced, ImageQuality::sharp, ImageQuality::original};

inline QString rawValue(ImageQuality quality)
{
    switch (quality) {
    case ImageQuality::compact: return QStringLiteral("compact");
    case ImageQuality::balanced: return QStringLiteral("balanced");
    case ImageQuality::sharp: return QStringLiteral("sharp");
    case ImageQuality::original: return QStringLiteral("original");
    }
    return {};
}

template <>
inline std::optional<ImageQuality> fromRawValue<ImageQuality>(const QString &raw)
{
    return findRawValue<ImageQuality>(allImageQualities, raw);
}

// The largest pixel density a picture is drawn at; none for no limit.
inline std::optional<double> maxPixelsPerPoint(ImageQuality quality)
{
    switch (quality) {
    case ImageQuality::compact: return 110.0 / 72.0;
    case ImageQuality::balanced: return 170.0 / 72.0;
    case ImageQuality::sharp: return 250.0 / 72.0;
    case ImageQuality::original: return std::nullopt;
    }
    return std::nullopt;
}

// The JPEG compression quality opaque pictures are re-encoded with; none keeps the pixels
// as rendered.
inline std::optional<double> jpegCompressionQuality(ImageQuality quality)
{
    switch (quality) {
    case ImageQuality::compact: return 0.6;
    case ImageQuality::balanced: return 0.8;
    case ImageQuality::sharp: return 0.9;
    case ImageQuality::original: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace qmd
