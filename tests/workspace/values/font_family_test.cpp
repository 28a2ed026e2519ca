/*
 * Pins the text form of the standard font families: a raw string is found only on an exact match,
 * and each listed family survives the way to text and back.
 */
#include "workspace/FontFamilyList.h"

#include <gtest/gtest.h>

using namespace qmd;

TEST(FontFamilyList, RawValuesAreWholeCaseSensitiveNames)
{
    const struct {
        const char *raw;
        std::optional<StandardFontFamily> family;
    } cases[] = {
        {"Trebuchet MS", StandardFontFamily::trebuchet},
        {"Comic Sans MS", StandardFontFamily::comicSans},
        {"Andale Mono", StandardFontFamily::andaleMono},
        {"trebuchet", std::nullopt},
        {"Trebuchet", std::nullopt},
        {"helvetica", std::nullopt},
        {"Helvetica ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fromRawValue<StandardFontFamily>(QString::fromUtf8(c.raw)), c.family) << c.raw;
}

TEST(FontFamilyList, EveryFamilyRoundTripsInListOrder)
{
    // ASSERT ends the test on a wrong count before the first and last entries are read.
    ASSERT_EQ(allStandardFontFamilies.size(), 12u);
    EXPECT_EQ(allStandardFontFamilies.front(), StandardFontFamily::helvetica);
    EXPECT_EQ(allStandardFontFamilies.back(), StandardFontFamily::andaleMono);
    for (StandardFontFamily family : allStandardFontFamilies) {
        EXPECT_EQ(fromRawValue<StandardFontFamily>(rawValue(family)), family) << rawValue(family).toStdString();
        // The display name equals the raw value, so a name taken from display text can be looked
        // up as well.
        EXPECT_EQ(displayName(family), rawValue(family));
    }
}
