#pragma once
// The non-destructive edits of one placed picture. The source pixels never change; a
// rendered variant is cached under the edits' key and the scale it was drawn at.

#include "workspace/ImageQuality.h"

#include <QString>

namespace qmd {

struct ImageEdits {
    // Fractions of the source size cut away on each side (as seen); clamped to 0...0.95
    // where the edits are applied, stored as given.
    double cropLeft = 0;
    double cropTop = 0;
    double cropRight = 0;
    double cropBottom = 0;
    // Degrees; positive turns clockwise as seen on the page.
    double rotation = 0;
    bool flipH = false;
    bool flipV = false;
    // Applied when the annotation draws, so it is not part of the rendered variant.
    double opacity = 1;
    ImageQuality quality = ImageQuality::balanced;

    friend bool operator==(const ImageEdits &, const ImageEdits &) = default;

    // `rotation` brought into (-180, 180].
    double normalizedRotation() const;
    // Identifies the rendered variant these edits give, whatever the opacity.
    QString cacheKey() const;
    // The key of the variant drawn at the given scales.
    QString variantCacheKey(double scaleX, double scaleY) const;
    // Unrotated, or turned by a quarter or a half turn (within 0.01 degrees).
    bool isQuarterTurn() const;
};

} // namespace qmd
