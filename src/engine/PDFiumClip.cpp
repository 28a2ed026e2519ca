#include "engine/PDFiumClip.h"

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

std::uint32_t component(double value)
{
    return std::uint32_t(std::clamp(std::lround(value * 255.0), 0L, 255L));
}

} // namespace

PDFiumClipColor::PDFiumClipColor(const QColor &color)
{
    QColor rgb = color.isValid() ? color : QColor(Qt::black);
    if (rgb.spec() != QColor::Rgb && rgb.spec() != QColor::ExtendedRgb)
        rgb = rgb.toRgb();
    r = component(rgb.redF());
    g = component(rgb.greenF());
    b = component(rgb.blueF());
    a = rgb.alphaF() <= 0 ? 255 : component(rgb.alphaF());
}

} // namespace qmd
