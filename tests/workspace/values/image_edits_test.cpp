/*
 * Checks the image edit values: how rotation is normalised, what goes into the cache keys, how
 * edits compare, and which limits belong to a quality. Rotation links the first tests, because the
 * key contains the normalised angle and not the stored one.
 */
#include "workspace/ImageEdits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qmd;

namespace {

ImageEdits rotated(double degrees)
{
    ImageEdits edits;
    edits.rotation = degrees;
    return edits;
}

} // namespace

TEST(ImageEdits, RotationNormalisesIntoHalfOpenTurn)
{
    // The range excludes -180 and includes 180. So 190 becomes 190 - 360 = -170, and 725 loses two
    // full turns to give 5.
    const struct {
        double rotation, normalized;
    } cases[] = {
        {0, 0}, {540, 180}, {-180, 180}, {190, -170}, {-190, 170}, {360, 0}, {-540, 180}, {725, 5}, {180, 180},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(rotated(c.rotation).normalizedRotation(), c.normalized) << c.rotation;
}

TEST(ImageEdits, QuarterTurnsWithinATolerance)
{
    // Being 0.005 off a quarter turn passes and 0.02 off fails, so the tolerance lies between
    // them.
    const struct {
        double rotation;
        bool quarter;
    } cases[] = {
        {0, true}, {89.995, true}, {-90, true}, {270, true}, {180.005, true}, {-179.995, true},
        {45, false}, {0.02, false}, {90.02, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rotated(c.rotation).isQuarterTurn(), c.quarter) << c.rotation;
}

TEST(ImageEdits, CacheKeyFormatsEveryFieldButOpacity)
{
    EXPECT_EQ(ImageEdits().variantCacheKey(0.5, 0.5), "0.0000|0.0000|0.0000|0.0000|0.00|0|0|balanced|x5000|y5000");

    ImageEdits edits;
    edits.cropLeft = 0.125;
    edits.cropTop = 1.2; // kept as stored, not clamped
    edits.cropRight = 0.33333;
    edits.cropBottom = 0.05;
    edits.rotation = 450;
    edits.flipH = true;
    edits.quality = ImageQuality::sharp;
    // The stored 450 appears as 90.00, so angles a whole turn apart share a key.
    EXPECT_EQ(edits.cacheKey(), "0.1250|1.2000|0.3333|0.0500|90.00|1|0|sharp");
    // Both arguments are scaled by 10000 and rounded: 1.23456 gives 12345.6 and then 12346.
    EXPECT_EQ(edits.variantCacheKey(0.25, 1.23456), edits.cacheKey() + "|x2500|y12346");

    // Opacity counts for equality but not for the key, so edits that differ only in opacity share
    // one key.
    ImageEdits faded = edits;
    faded.opacity = 0.3;
    EXPECT_NE(faded, edits);
    EXPECT_EQ(faded.cacheKey(), edits.cacheKey());
}

TEST(ImageEdits, EqualityIsFieldByField)
{
    EXPECT_EQ(ImageEdits(), ImageEdits());
    ImageEdits flipped;
    flipped.flipV = true;
    EXPECT_NE(flipped, ImageEdits());
    ImageEdits other;
    other.quality = ImageQuality::original;
    EXPECT_NE(other, ImageEdits());
    ImageEdits broken;
    broken.cropLeft = std::numeric_limits<double>::quiet_NaN();
    // NaN differs from itself, so a shortcut that treats the same object as equal would fail here.
    EXPECT_NE(broken, broken);
}

TEST(ImageEdits, QualityRawValuesAndTable)
{
    EXPECT_EQ(fromRawValue<ImageQuality>("compact"), ImageQuality::compact);
    EXPECT_EQ(fromRawValue<ImageQuality>("original"), ImageQuality::original);
    EXPECT_EQ(fromRawValue<ImageQuality>("Compact"), std::nullopt);
    EXPECT_EQ(fromRawValue<ImageQuality>("best"), std::nullopt);
    EXPECT_EQ(allImageQualities.front(), ImageQuality::compact);
    EXPECT_EQ(allImageQualities.back(), ImageQuality::original);

    // The limit is per point, and 72 points make an inch, so this reads as 110 pixels per inch.
    EXPECT_DOUBLE_EQ(*maxPixelsPerPoint(ImageQuality::compact) * 72, 110);
    EXPECT_DOUBLE_EQ(*maxPixelsPerPoint(ImageQuality::sharp) * 72, 250);
    EXPECT_EQ(maxPixelsPerPoint(ImageQuality::original), std::nullopt);
    EXPECT_DOUBLE_EQ(*jpegCompressionQuality(ImageQuality::balanced), 0.8);
    EXPECT_EQ(jpegCompressionQuality(ImageQuality::original), std::nullopt);
}
