// Palette resolution in the light and dark appearance, and the named fonts.
#include "theme/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using qmd::Theme::Appearance;
using qmd::Theme::DynamicColor;

// Checks theme colours and fonts against values written out in tables, one row per case, with the
// row's label printed when a check fails. Colours are resolved along three routes: from an
// appearance given outright, from a palette, and from a widget, whose current palette or, for a
// null widget, the application's palette decides. This helper supplies the palettes: it copies the
// application's and changes the window colour alone, so the window colour is what moves a result
// between light and dark.
QPalette paletteWithWindow(const QColor &window)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    return palette;
}

TEST(ThemePalette, AppearanceIsReadFromTheWindowColour)
{
    struct Case {
        const char *what;
        QPalette palette;
        Appearance expected;
    };
    QPalette noWindow = QApplication::palette();
    // A brush made from a style alone is black in Qt, so judging by its colour would say dark. The
    // expected answer is light: a window without a brush has to be recognised before its colour is
    // used.
    noWindow.setBrush(QPalette::Window, Qt::NoBrush);
    // The two greys pin the border: 0x80 (128) must still read as light and 0x7F (127) as dark, so
    // a threshold moved by one step fails here.
    const Case cases[] = {
        {"white window", paletteWithWindow(Qt::white), Appearance::light},
        {"light grey window", paletteWithWindow(QColor(0xEF, 0xEF, 0xEF)), Appearance::light},
        {"just above mid-grey", paletteWithWindow(QColor(0x80, 0x80, 0x80)), Appearance::light},
        {"just below mid-grey", paletteWithWindow(QColor(0x7F, 0x7F, 0x7F)), Appearance::dark},
        {"dark desktop window", paletteWithWindow(QColor(0x16, 0x17, 0x1B)), Appearance::dark},
        {"black window", paletteWithWindow(Qt::black), Appearance::dark},
        {"no window brush", noWindow, Appearance::light},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qmd::Theme::appearanceOf(c.palette), c.expected) << c.what;
}

TEST(ThemePalette, EveryRoleResolvesToItsOwnOpaquePair)
{
    struct Case {
        const char *role;
        DynamicColor color;
        const char *light;
        const char *dark;
    };
    namespace T = qmd::Theme;
    const Case cases[] = {
        {"panelBackground", T::panelBackground, "#f3f4f8", "#16171b"},
        {"surface", T::surface, "#ffffff", "#1f2024"},
        {"surfacePressed", T::surfacePressed, "#f6f7fa", "#2a2b31"},
        {"border", T::border, "#e4e6ec", "#34353c"},
        {"divider", T::divider, "#eceef3", "#2b2c32"},
        {"accent", T::accent, "#2563eb", "#4c8dff"},
        {"accentSoft", T::accentSoft, "#e3ebfd", "#23345c"},
        {"textPrimary", T::textPrimary, "#1b1f2a", "#f1f2f5"},
        // 6B7280 is both the light secondary and the dark tertiary; each keeps its pair.
        {"textSecondary", T::textSecondary, "#6b7280", "#9ca3af"},
        {"textTertiary", T::textTertiary, "#9aa1ae", "#6b7280"},
        {"danger", T::danger, "#e5484d", "#ff6369"},
        {"warning", T::warning, "#f59e0b", "#fbbf24"},
        {"success", T::success, "#16a34a", "#4ade80"},
        {"previewBackdrop", T::previewBackdrop(), "#6b6e78", "#2b2c31"},
    };
    for (const Case &c : cases) {
        const QColor light = c.color.resolve(Appearance::light);
        const QColor dark = c.color.resolve(Appearance::dark);
        // QColor::name() gives #rrggbb without the alpha, so a translucent colour would pass this
        // comparison; the alpha is therefore checked separately.
        EXPECT_EQ(light.name(), c.light) << c.role;
        EXPECT_EQ(dark.name(), c.dark) << c.role;
        EXPECT_EQ(light.alpha(), 255) << c.role;
        EXPECT_EQ(dark.alpha(), 255) << c.role;
    }
}

TEST(ThemePalette, ColourResolvesForTheWidgetItIsPaintedInWithoutRebuilding)
{
    QWidget window;
    // The child gets no palette of its own, so it takes on the window's, including later changes.
    // The window owns it and deletes it.
    auto *child = new QWidget(&window);
    window.setPalette(paletteWithWindow(QColor(0xF3, 0xF4, 0xF8)));
    EXPECT_EQ(qmd::Theme::accent.resolve(child).name(), "#2563eb");

    // The same colour value, asked again after the desktop turned dark.
    window.setPalette(paletteWithWindow(QColor(0x16, 0x17, 0x1B)));
    EXPECT_EQ(qmd::Theme::accent.resolve(child).name(), "#4c8dff");
    // The palette overload must agree with the widget overload for the same child.
    EXPECT_EQ(qmd::Theme::accent.resolve(child->palette()).name(), "#4c8dff");
}

TEST(ThemePalette, WithoutAWidgetTheApplicationPaletteDecides)
{
    // The application palette is shared by the tests in this process, so it is put back at the
    // end. The checks between are EXPECTs, which let the test run on to that line after a failure.
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(paletteWithWindow(Qt::black));
    // The cast selects the widget overload with a null pointer.
    EXPECT_EQ(qmd::Theme::appearanceOf(static_cast<const QWidget *>(nullptr)), Appearance::dark);
    QApplication::setPalette(paletteWithWindow(Qt::white));
    EXPECT_EQ(qmd::Theme::appearanceOf(static_cast<const QWidget *>(nullptr)), Appearance::light);
    QApplication::setPalette(saved);
}

TEST(ThemeFonts, NamedFontsHaveTheirSizeAndWeight)
{
    struct Case {
        const char *name;
        QFont font;
        int pixelSize;
        QFont::Weight weight;
    };
    namespace T = qmd::Theme;
    const Case cases[] = {
        {"titleFont", T::titleFont(), 14, QFont::Bold},
        {"labelFont", T::labelFont(), 14, QFont::Medium},
        {"bodyFont", T::bodyFont(), 13, QFont::Medium},
        {"badgeFont", T::badgeFont(), 11, QFont::DemiBold},
        {"captionFont", T::captionFont(), 11, QFont::Normal},
        {"systemFont 15 medium", T::systemFont(15, QFont::Medium), 15, QFont::Medium},
    };
    // No family name is fixed here: the named fonts are compared with whatever systemFont gives on
    // this machine.
    const QString family = T::systemFont(12, QFont::Normal).family();
    for (const Case &c : cases) {
        // QFont::pixelSize() returns -1 for a font sized in points, so this also requires the size
        // to have been set in pixels.
        EXPECT_EQ(c.font.pixelSize(), c.pixelSize) << c.name;
        EXPECT_EQ(c.font.weight(), c.weight) << c.name;
        EXPECT_FALSE(c.font.italic()) << c.name;
        EXPECT_EQ(c.font.family(), family) << c.name;
    }
}

} // namespace
