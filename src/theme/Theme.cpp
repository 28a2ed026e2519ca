/*
 * Picks colours and fonts for the rest of the interface. The resolve overloads for widgets and
 * palettes first reduce their argument to light or dark through appearanceOf, then select one of
 * the two stored values; the named fonts all go through systemFont.
 */
#include "theme/Theme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace qmd::Theme {

Appearance appearanceOf(const QPalette &palette)
{
    // Reads the Active group, so a window that loses focus does not change appearance.
    const QBrush &window = palette.brush(QPalette::Active, QPalette::Window);
    if (window.style() == Qt::NoBrush || !window.color().isValid())
        return Appearance::light;
    // Lightness runs from 0 to 255: 127 counts as dark, 128 as light.
    return window.color().lightness() < 128 ? Appearance::dark : Appearance::light;
}

Appearance appearanceOf(const QWidget *widget)
{
    return widget ? appearanceOf(widget->palette()) : appearanceOf(QGuiApplication::palette());
}

QColor rgb24(quint32 value)
{
    // 0x2563EB splits into 37, 99 and 235; bits above the lowest 24 are ignored.
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

QColor DynamicColor::resolve(Appearance appearance) const
{
    return rgb24(appearance == Appearance::dark ? dark : light);
}

QColor DynamicColor::resolve(const QWidget *widget) const
{
    return resolve(appearanceOf(widget));
}

QColor DynamicColor::resolve(const QPalette &palette) const
{
    return resolve(appearanceOf(palette));
}

QFont systemFont(int pointSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A pixel size, unlike a point size, does not vary with the screen's DPI setting.
    font.setPixelSize(pointSize);
    font.setWeight(weight);
    font.setItalic(false);
    return font;
}

QFont titleFont() { return systemFont(14, QFont::Bold); }
QFont labelFont() { return systemFont(14, QFont::Medium); }
QFont bodyFont() { return systemFont(13, QFont::Medium); }
QFont badgeFont() { return systemFont(11, QFont::DemiBold); }
QFont captionFont() { return systemFont(11, QFont::Normal); }

} // namespace qmd::Theme
