#pragma once
// The application's palette and fonts. Every panel, sheet and shared control takes its
// colours and fonts from here by role name, never from the desktop's own colours, so the
// look is the same on every desktop theme; only the light/dark choice follows the desktop.

#include <QColor>
#include <QFont>
#include <QtGlobal>

class QPalette;
class QWidget;

namespace qmd {

namespace Theme {

enum class Appearance { light, dark };

// Qt 6.4 offers no colour-scheme query, so the appearance is read from a palette: a
// window colour darker than mid-grey means the desktop (or a widget forced into one
// look) is dark. A palette without a usable window colour counts as light.
Appearance appearanceOf(const QPalette &palette);
// The appearance a widget is drawn in (its own palette); the application's palette
// when there is no widget.
Appearance appearanceOf(const QWidget *widget);

// An opaque sRGB colour from a 24-bit RRGGBB value.
QColor rgb24(quint32 value);

// A colour with one value for the light and one for the dark appearance. It is resolved
// when painting, with the appearance of what is being painted, so a change of the
// desktop's scheme repaints with the other value and nothing is rebuilt.
struct DynamicColor {
    quint32 light;
    quint32 dark;

    QColor resolve(Appearance appearance) const;
    QColor resolve(const QWidget *widget) const;
    QColor resolve(const QPalette &palette) const;
};

constexpr DynamicColor dynamicColor(quint32 light, quint32 dark) { return {light, dark}; }

// Background behind whole areas (main content, pages panel, document bar).
inline constexpr DynamicColor panelBackground = dynamicColor(0xF3F4F8, 0x16171B);
// Raised surfaces: cards, inspector and sidebar backgrounds, resting secondary button.
inline constexpr DynamicColor surface = dynamicColor(0xFFFFFF, 0x1F2024);
// Fields, menus, steppers, option cells, wells; a secondary button while pressed.
inline constexpr DynamicColor surfacePressed = dynamicColor(0xF6F7FA, 0x2A2B31);
// 1-point outlines of cards, fields and secondary buttons.
inline constexpr DynamicColor border = dynamicColor(0xE4E6EC, 0x34353C);
// 1-point separating rules, the bottom rule of every section.
inline constexpr DynamicColor divider = dynamicColor(0xECEEF3, 0x2B2C32);
// Primary buttons, an icon button that is on, selected and active marks.
inline constexpr DynamicColor accent = dynamicColor(0x2563EB, 0x4C8DFF);
// Background of the selected row, tab or option cell.
inline constexpr DynamicColor accentSoft = dynamicColor(0xE3EBFD, 0x23345C);
inline constexpr DynamicColor textPrimary = dynamicColor(0x1B1F2A, 0xF1F2F5);
inline constexpr DynamicColor textSecondary = dynamicColor(0x6B7280, 0x9CA3AF);
// Hints, placeholders, units; the glyph of a disabled icon button.
inline constexpr DynamicColor textTertiary = dynamicColor(0x9AA1AE, 0x6B7280);
inline constexpr DynamicColor danger = dynamicColor(0xE5484D, 0xFF6369);
inline constexpr DynamicColor warning = dynamicColor(0xF59E0B, 0xFBBF24);
inline constexpr DynamicColor success = dynamicColor(0x16A34A, 0x4ADE80);

// The backdrop behind the new-document page preview; made where it is used.
constexpr DynamicColor previewBackdrop() { return dynamicColor(0x6B6E78, 0x2B2C31); }

// The desktop's general font at a size given in points (one point is one logical pixel)
// and a weight. Needs the application object.
QFont systemFont(int pointSize, QFont::Weight weight);

QFont titleFont();   // 14 bold: section titles
QFont labelFont();   // 14 medium: sidebar row labels
QFont bodyFont();    // 13 medium: labels of the inspector's colour rows
QFont badgeFont();   // 11 semibold: uppercase group headings
QFont captionFont(); // 11 regular: explanations under controls, empty states

} // namespace Theme

} // namespace qmd
