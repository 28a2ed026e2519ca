/*
 * Reduces a picture's edits to cache keys and a rotation test, both built on the normalized angle,
 * so 370 and 10 degrees count as the same turn.
 */
#include "workspace/ImageEdits.h"

#include <cmath>

namespace qmd {

double ImageEdits::normalizedRotation() const
{
    // fmod keeps the sign and stays within one turn, so a single correction is enough: 270 becomes
    // -90, and -180 becomes 180.
    double r = std::fmod(rotation, 360.0);
    if (r > 180)
        r -= 360;
    if (r <= -180)
        r += 360;
    return r;
}

QString ImageEdits::cacheKey() const
{
    return QString::asprintf("%.4f|%.4f|%.4f|%.4f|%.2f|%d|%d|", cropLeft, cropTop, cropRight, cropBottom,
                             normalizedRotation(), flipH ? 1 : 0, flipV ? 1 : 0)
        + rawValue(quality);
}

QString ImageEdits::variantCacheKey(double scaleX, double scaleY) const
{
    // std::llround rounds halves away from zero.
    return cacheKey() + QStringLiteral("|x%1|y%2").arg(std::llround(10000 * scaleX)).arg(std::llround(10000 * scaleY));
}

bool ImageEdits::isQuarterTurn() const
{
    const double a = std::fabs(normalizedRotation());
    return a < 0.01 || std::fabs(a - 90) < 0.01 || std::fabs(a - 180) < 0.01;
}

} // namespace qmd
