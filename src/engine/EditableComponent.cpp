/*
 * Gives a component its label for lists and tips, and turns a colour into a coarse key so that
 * near-equal text colours compare as one.
 */
#include "engine/EditableComponent.h"

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// 16 levels per component: × 15.99, truncated.
constexpr double kColorKeyLevels = 15.99;

// Truncation puts 0.5 (7.995) at level 7 and 1.0 (15.99) at 15; an extended component of 1.2 gives
// 19 and is clamped to 15.
int colorKeyLevel(double component)
{
    // Wide-gamut components outside 0…1 count as the nearest end.
    return std::clamp(int(std::trunc(component * kColorKeyLevels)), 0, 15);
}

} // namespace

EditableComponent::EditableComponent(EditableComponentKind kind, EditableComponentSource source)
    : id_(QUuid::createUuid()), kind_(kind), source_(source)
{
}

QString EditableComponent::title() const
{
    if (kind_ == EditableComponentKind::image)
        return QStringLiteral("Image");
    const QString prefix =
        source_ == EditableComponentSource::ocr ? QStringLiteral("Text (scanned)") : QStringLiteral("Text");
    // Halves round away from zero: 12.5 points is titled 13pt.
    return prefix + QStringLiteral(" · ") + displayName(family) + QLatin1Char(' ')
        + QString::number(std::lround(fontSize)) + QStringLiteral("pt");
}

QString hexColorString(const QColor &color)
{
    if (!color.isValid())
        return QStringLiteral("?");
    QColor rgb = color;
    // Extended RGB is read as it stands, leaving out-of-range components to the clamp in
    // colorKeyLevel; other valid specs are converted first.
    if (rgb.spec() != QColor::Rgb && rgb.spec() != QColor::ExtendedRgb)
        rgb = rgb.toRgb();
    return QString::asprintf("%02x%02x%02x", colorKeyLevel(rgb.redF()), colorKeyLevel(rgb.greenF()),
                             colorKeyLevel(rgb.blueF()));
}

} // namespace qmd
