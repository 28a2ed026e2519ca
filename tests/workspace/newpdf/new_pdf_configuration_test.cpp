// The new-document configuration as a value: defaults, raw values, paper sizes in every
// unit, margins and the background's two colours.

#include "workspace/NewPDFConfiguration.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>

using namespace qmd;

namespace {

using Config = NewPDFConfiguration;

// Lists the raw values in array order, so one joined string checks names, order and completeness
// together.
template <typename E, size_t N>
QStringList titles(const std::array<E, N> &cases)
{
    QStringList list;
    for (E value : cases)
        list << rawValue(value);
    return list;
}

TEST(NewPDFConfiguration, DefaultsAreOneWhitePlainA4PortraitPageWithInchMargins)
{
    const Config c;
    EXPECT_EQ(c.pageSizePreset, Config::PageSizePreset::a4);
    // The custom size starts as A4 in points, so changing only the preset to custom keeps the page
    // the same.
    EXPECT_EQ(c.customWidth, 595.28);
    EXPECT_EQ(c.customHeight, 841.89);
    EXPECT_EQ(c.customUnit, Config::SizeUnit::points);
    EXPECT_EQ(c.orientation, Config::Orientation::portrait);
    EXPECT_EQ(c.pageCount, 1);
    EXPECT_EQ(c.background, Config::BackgroundKind::white());
    EXPECT_EQ(c.backgroundStyle, Config::BackgroundStyle::plain);
    EXPECT_EQ(c.gridSpacing, 20);
    EXPECT_EQ(c.ruleSpacing, 24);
    EXPECT_EQ(c.dotSpacing, 18);
    EXPECT_EQ(c.marginPreset, Config::MarginPreset::normal);
    EXPECT_EQ(c.customMarginTop, 72);
    EXPECT_EQ(c.customMarginBottom, 72);
    EXPECT_EQ(c.customMarginLeft, 72);
    EXPECT_EQ(c.customMarginRight, 72);
}

TEST(NewPDFConfiguration, RawValuesAreTheTitlesInOrderAndMatchExactly)
{
    // A case that is added, renamed or moved changes the joined string and fails here.
    EXPECT_EQ(titles(Config::allPageSizePresets).join(','), "A4,A3,A5,Letter,Legal,Tabloid,Custom");
    EXPECT_EQ(titles(Config::allOrientations).join(','), "Portrait,Landscape");
    EXPECT_EQ(titles(Config::allSizeUnits).join(','), "Points,Inches,Millimeters,Centimeters");
    EXPECT_EQ(titles(Config::allBackgroundStyles).join(','), "Plain,Grid,Ruled,Dotted");
    EXPECT_EQ(titles(Config::allMarginPresets).join(','), "None,Normal,Narrow,Custom");

    // Every title must lead back to its own case, which would fail if two cases shared a title.
    for (auto value : Config::allPageSizePresets)
        EXPECT_EQ(fromRawValue<Config::PageSizePreset>(rawValue(value)), value);
    for (auto value : Config::allSizeUnits)
        EXPECT_EQ(fromRawValue<Config::SizeUnit>(rawValue(value)), value);
    // Lookup is case-sensitive and does not trim: "a4" and "Dotted " with its trailing space both
    // find nothing.
    EXPECT_EQ(fromRawValue<Config::PageSizePreset>("a4"), std::nullopt);
    EXPECT_EQ(fromRawValue<Config::Orientation>("Landscape"), Config::Orientation::landscape);
    EXPECT_EQ(fromRawValue<Config::BackgroundStyle>("Dotted "), std::nullopt);
    // "None" is a real margin preset, which must not be confused with the empty result of a failed
    // lookup.
    EXPECT_EQ(fromRawValue<Config::MarginPreset>("None"), Config::MarginPreset::none);
    EXPECT_EQ(fromRawValue<Config::MarginPreset>(""), std::nullopt);
}

TEST(NewPDFConfiguration, PresetSizesTurnWithTheOrientation)
{
    // The expected size is the one after turning, so landscape rows carry the longer side as the
    // width.
    struct Case {
        Config::PageSizePreset preset;
        Config::Orientation orientation;
        double width;
        double height;
    };
    using P = Config::PageSizePreset;
    using O = Config::Orientation;
    for (const Case &c : {Case{P::a4, O::portrait, 595.28, 841.89}, Case{P::a4, O::landscape, 841.89, 595.28},
                          Case{P::a3, O::portrait, 841.89, 1190.55}, Case{P::a5, O::landscape, 595.28, 419.53},
                          Case{P::letter, O::portrait, 612, 792}, Case{P::legal, O::landscape, 1008, 612},
                          Case{P::tabloid, O::portrait, 792, 1224}}) {
        SCOPED_TRACE(rawValue(c.preset).toStdString() + " " + rawValue(c.orientation).toStdString());
        Config config;
        config.pageSizePreset = c.preset;
        config.orientation = c.orientation;
        // The custom size is ignored for presets.
        config.customWidth = 10;
        config.customHeight = 10;
        // Compared exactly: preset sizes are swapped but not calculated, so no rounding comes in.
        EXPECT_EQ(config.pageSize().width, c.width);
        EXPECT_EQ(config.pageSize().height, c.height);
    }
}

TEST(NewPDFConfiguration, CustomSizesConvertTheUnitClampAndIgnoreTheOrientation)
{
    // The expected size is in points, after conversion and clamping to the range from 1 to 14400.
    struct Case {
        double width;
        double height;
        Config::SizeUnit unit;
        Config::Orientation orientation;
        double expectedWidth;
        double expectedHeight;
    };
    using U = Config::SizeUnit;
    using O = Config::Orientation;
    for (const Case &c : {
             // 210 mm is 210 * 72 / 25.4 = 595.2756 points. The next row asks for landscape and
             // gets the same size: a custom size is taken as entered. Clamping follows the
             // conversion and treats each side alone: 300 inches are 21600 points and become
             // 14400, while 150 inches stay at 10800. 0.2 mm is about 0.57 points and is raised to
             // 1, and an infinite side ends at the upper limit.
             Case{210, 297, U::millimeters, O::portrait, 595.2756, 841.8898},
             Case{210, 297, U::millimeters, O::landscape, 595.2756, 841.8898},
             Case{21, 29.7, U::centimeters, O::portrait, 595.2756, 841.8898},
             Case{8.5, 11, U::inches, O::landscape, 612, 792},
             Case{400, 300, U::points, O::portrait, 400, 300},
             Case{0, 0, U::points, O::portrait, 1, 1},
             Case{-5, 0.2, U::millimeters, O::portrait, 1, 1},
             Case{300, 150, U::inches, O::portrait, 14400, 10800},
             Case{1e9, HUGE_VAL, U::centimeters, O::portrait, 14400, 14400},
         }) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " " << rawValue(c.unit).toStdString());
        Config config;
        config.pageSizePreset = Config::PageSizePreset::custom;
        config.customWidth = c.width;
        config.customHeight = c.height;
        config.customUnit = c.unit;
        config.orientation = c.orientation;
        // The expected numbers are rounded to four decimals, so the tolerance matches their last
        // digit.
        EXPECT_NEAR(config.pageSize().width, c.expectedWidth, 1e-4);
        EXPECT_NEAR(config.pageSize().height, c.expectedHeight, 1e-4);
    }
    // 72 / 25.4, and ten times that for a centimetre.
    EXPECT_DOUBLE_EQ(Config::pointsPerUnit(U::millimeters), 2.834645669291339);
    EXPECT_DOUBLE_EQ(Config::pointsPerUnit(U::centimeters), 28.34645669291339);
}

TEST(NewPDFConfiguration, MarginsComeFromThePresetOrTheCustomValuesWithoutNegatives)
{
    // In the custom row the first number is the top margin and the last the right one.
    struct Case {
        Config::MarginPreset preset;
        Config::Margins expected;
    };
    using M = Config::MarginPreset;
    for (const Case &c : {Case{M::none, {0, 0, 0, 0}}, Case{M::normal, {72, 72, 72, 72}},
                          Case{M::narrow, {36, 36, 36, 36}}, Case{M::custom, {10, 0, 0, 5.5}}}) {
        SCOPED_TRACE(rawValue(c.preset).toStdString());
        Config config;
        config.marginPreset = c.preset;
        // The same custom values are set for every preset, so the other rows also show that they
        // are ignored there. The bottom value of -10 becomes 0 and does not enlarge the content
        // beyond the page.
        config.customMarginTop = 10;
        config.customMarginBottom = -10;
        config.customMarginLeft = 0;
        config.customMarginRight = 5.5;
        EXPECT_EQ(config.margins(), c.expected);
    }
}

TEST(NewPDFConfiguration, BackgroundFillAndPatternColours)
{
    // The pattern colour is always a grey, so one number stands for its three channels.
    struct Case {
        const char *name;
        Config::BackgroundKind background;
        QColor fill;
        double patternGrey;
        double patternAlpha;
    };
    const QColor lightYellow = QColor::fromRgbF(1.0f, 1.0f, 0.8f);
    const QColor darkBlue = QColor::fromRgbF(0.0f, 0.0f, 0.4f);
    // White and black have fixed pattern colours. A custom fill picks by how light it is: black at
    // 0.25 on a light fill, white at 0.3 on a dark one. Pure red counts as dark, as does a grey of
    // 0.45. An invalid colour fills white but still takes the custom pattern, not the 0.75 grey of
    // the white case.
    for (const Case &c : {
             Case{"white", Config::BackgroundKind::white(), QColor(255, 255, 255), 0.75, 1.0},
             Case{"black", Config::BackgroundKind::black(), QColor(0, 0, 0), 1.0, 0.35},
             Case{"light yellow", Config::BackgroundKind::custom(lightYellow), lightYellow, 0.0, 0.25},
             Case{"dark blue", Config::BackgroundKind::custom(darkBlue), darkBlue, 1.0, 0.3},
             Case{"dark grey", Config::BackgroundKind::custom(QColor::fromRgbF(0.45f, 0.45f, 0.45f)),
                  QColor::fromRgbF(0.45f, 0.45f, 0.45f), 1.0, 0.3},
             Case{"a colour given another way", Config::BackgroundKind::custom(QColor::fromHsvF(0.0f, 1.0f, 1.0f)),
                  QColor(255, 0, 0), 1.0, 0.3},
             Case{"no colour", Config::BackgroundKind::custom(QColor()), QColor(255, 255, 255), 0.0, 0.25},
         }) {
        SCOPED_TRACE(c.name);
        const QColor fill = c.background.fillColor();
        // A colour given as HSV must come back as RGB, so callers can read its channels without
        // converting.
        EXPECT_EQ(fill.spec(), QColor::Rgb);
        // rgba() compares at 8 bits per channel, which hides tiny differences between colours
        // built from floats and from integers.
        EXPECT_EQ(fill.rgba(), c.fill.rgba());
        const QColor pattern = c.background.patternColor();
        EXPECT_NEAR(pattern.redF(), c.patternGrey, 1e-4);
        EXPECT_NEAR(pattern.greenF(), c.patternGrey, 1e-4);
        EXPECT_NEAR(pattern.blueF(), c.patternGrey, 1e-4);
        EXPECT_NEAR(pattern.alphaF(), c.patternAlpha, 1e-4);
    }
}

TEST(NewPDFConfiguration, BackgroundsAreEqualByCaseAndCustomColour)
{
    using B = Config::BackgroundKind;
    EXPECT_EQ(B::white(), B::white());
    EXPECT_EQ(B::black(), B::black());
    EXPECT_NE(B::white(), B::black());
    // Two ways to write the same red make equal backgrounds.
    EXPECT_EQ(B::custom(Qt::red), B::custom(QColor(255, 0, 0)));
    EXPECT_NE(B::custom(Qt::red), B::custom(Qt::blue));
    // The fill is the same, but the kind differs, and with it the pattern colour, so the two must
    // not be equal.
    EXPECT_NE(B::custom(Qt::white), B::white());
}

} // namespace
