/*
 * Turns the choices for a new PDF into page measurements in points and paints the page background.
 * pageSize and margins resolve presets or typed values, and BackgroundKind supplies a fill colour
 * and a pattern colour that stands out from it. drawPage combines them: it fills the whole sheet,
 * insets it by the margins and draws the grid, rules or dots inside what remains. Coordinates
 * start at the bottom-left corner with y growing upwards, and the rawValue overloads give the text
 * for each option.
 */
#include "workspace/NewPDFConfiguration.h"

#include "workspace/PageDrawingContext.h"

#include <algorithm>
#include <cmath>

namespace qmd {

using Config = NewPDFConfiguration;

QString rawValue(Config::PageSizePreset value)
{
    switch (value) {
    case Config::PageSizePreset::a4: return QStringLiteral("A4");
    case Config::PageSizePreset::a3: return QStringLiteral("A3");
    case Config::PageSizePreset::a5: return QStringLiteral("A5");
    case Config::PageSizePreset::letter: return QStringLiteral("Letter");
    case Config::PageSizePreset::legal: return QStringLiteral("Legal");
    case Config::PageSizePreset::tabloid: return QStringLiteral("Tabloid");
    case Config::PageSizePreset::custom: return QStringLiteral("Custom");
    }
    return {};
}

QString rawValue(Config::Orientation value)
{
    switch (value) {
    case Config::Orientation::portrait: return QStringLiteral("Portrait");
    case Config::Orientation::landscape: return QStringLiteral("Landscape");
    }
    return {};
}

QString rawValue(Config::SizeUnit value)
{
    switch (value) {
    case Config::SizeUnit::points: return QStringLiteral("Points");
    case Config::SizeUnit::inches: return QStringLiteral("Inches");
    case Config::SizeUnit::millimeters: return QStringLiteral("Millimeters");
    case Config::SizeUnit::centimeters: return QStringLiteral("Centimeters");
    }
    return {};
}

QString rawValue(Config::BackgroundStyle value)
{
    switch (value) {
    case Config::BackgroundStyle::plain: return QStringLiteral("Plain");
    case Config::BackgroundStyle::grid: return QStringLiteral("Grid");
    case Config::BackgroundStyle::ruled: return QStringLiteral("Ruled");
    case Config::BackgroundStyle::dotted: return QStringLiteral("Dotted");
    }
    return {};
}

QString rawValue(Config::MarginPreset value)
{
    switch (value) {
    case Config::MarginPreset::none: return QStringLiteral("None");
    case Config::MarginPreset::normal: return QStringLiteral("Normal");
    case Config::MarginPreset::narrow: return QStringLiteral("Narrow");
    case Config::MarginPreset::custom: return QStringLiteral("Custom");
    }
    return {};
}

// A point is 1/72 inch and an inch is 25.4 mm, so 210 mm times 72 / 25.4 gives 595.28 points, the
// short side of A4.
double Config::pointsPerUnit(SizeUnit unit)
{
    switch (unit) {
    case SizeUnit::points: return 1;
    case SizeUnit::inches: return 72;
    case SizeUnit::millimeters: return 72 / 25.4;
    case SizeUnit::centimeters: return 720 / 25.4;
    }
    return 1;
}

Size Config::pageSize() const
{
    struct Paper {
        double shortSide;
        double longSide;
    };
    // Starts at zero, so a preset value outside the enumerators gives a 0 by 0 size instead of
    // indeterminate numbers.
    Paper paper{};
    switch (pageSizePreset) {
    case PageSizePreset::a4: paper = {595.28, 841.89}; break;
    case PageSizePreset::a3: paper = {841.89, 1190.55}; break;
    case PageSizePreset::a5: paper = {419.53, 595.28}; break;
    case PageSizePreset::letter: paper = {612, 792}; break;
    case PageSizePreset::legal: paper = {612, 1008}; break;
    case PageSizePreset::tabloid: paper = {792, 1224}; break;
    case PageSizePreset::custom: {
        // Orientation does not apply: the user typed both sides. A side that is not a number
        // stays so, and no page is made from it.
        const double factor = pointsPerUnit(customUnit);
        const auto side = [](double points) {
            return std::isnan(points) ? points : std::clamp(points, kMinimumSide, kMaximumSide);
        };
        // The limits apply after conversion to points, so they are the same whichever unit was
        // typed.
        return {side(customWidth * factor), side(customHeight * factor)};
    }
    }
    // Papers are stored short side first, and orientation only decides which side becomes the
    // width: A4 landscape is 841.89 by 595.28.
    return orientation == Orientation::portrait ? Size{paper.shortSide, paper.longSide}
                                                : Size{paper.longSide, paper.shortSide};
}

// All results are in points. Custom entries are taken as points too and do not go through
// customUnit.
Config::Margins Config::margins() const
{
    switch (marginPreset) {
    case MarginPreset::none: return {0, 0, 0, 0};
    case MarginPreset::normal: return {72, 72, 72, 72};
    case MarginPreset::narrow: return {36, 36, 36, 36};
    case MarginPreset::custom: {
        // Negative and unreadable (not-a-number) entries leave no margin.
        const auto margin = [](double value) { return value > 0 ? value : 0.0; };
        return {margin(customMarginTop), margin(customMarginBottom), margin(customMarginLeft),
                margin(customMarginRight)};
    }
    }
    return {};
}

QColor Config::BackgroundKind::fillColor() const
{
    switch (case_) {
    case Case::white: return QColor(255, 255, 255);
    case Case::black: return QColor(0, 0, 0);
    // An invalid custom colour falls back to white; patternColor makes the same substitution, so
    // fill and pattern stay matched.
    case Case::custom: return color_.isValid() ? color_.toRgb() : QColor(255, 255, 255);
    }
    return QColor(255, 255, 255);
}

QColor Config::BackgroundKind::patternColor() const
{
    switch (case_) {
    case Case::white: return QColor::fromRgbF(0.75f, 0.75f, 0.75f, 1.0f);
    case Case::black: return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.35f);
    case Case::custom: {
        const QColor rgb = color_.isValid() ? color_.toRgb() : QColor(255, 255, 255);
        // Weighted brightness from 0 to 1, with green counting most. Pure yellow gives 0.2126 +
        // 0.7152 = 0.9278 and gets a translucent black pattern; pure red gives 0.2126 and gets a
        // translucent white one.
        const double luminance = 0.2126 * rgb.redF() + 0.7152 * rgb.greenF() + 0.0722 * rgb.blueF();
        return luminance > 0.5 ? QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.25f) : QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.3f);
    }
    }
    return QColor::fromRgbF(0.75f, 0.75f, 0.75f, 1.0f);
}

void Config::drawPage(PageDrawingContext &context, double width, double height) const
{
    // The fill comes before the margin check and ignores margins, so a page too small for a
    // pattern still gets its background.
    context.setFillColor(background.fillColor());
    context.fillRect(Rect(0, 0, width, height));

    const Margins m = margins();
    const double minX = m.left;
    const double minY = m.bottom;
    // Margins wider than the page leave zero width, not a negative one: 100 points with 72 on both
    // sides gives -44, which becomes 0, and the check below then skips the pattern.
    const double maxX = minX + std::max(0.0, width - m.left - m.right);
    const double maxY = minY + std::max(0.0, height - m.top - m.bottom);
    if (!(maxX - minX > 1) || !(maxY - minY > 1))
        return;

    const QColor pattern = background.patternColor();
    context.setStrokeColor(pattern);
    // Dots are filled, not stroked, and would vanish into the background if its fill colour were
    // still set.
    context.setFillColor(pattern);
    // Positions are counted from the anchor rather than added up, so the last line does not
    // drift away from where the spacing puts it. A spacing that is not a number draws nothing.
    const auto positions = [](double from, double to, double step, auto &&draw) {
        for (int i = 0;; ++i) {
            // The first position is the anchor itself, because 0 times an infinite step is not a
            // number. The negated test below ends the loop on such a value as well as past the
            // end.
            const double at = i == 0 ? from : from + i * step;
            if (!(at <= to))
                break;
            draw(at);
        }
    };
    const auto descending = [](double from, double to, double step, auto &&draw) {
        for (int i = 0;; ++i) {
            const double at = i == 0 ? from : from - i * step;
            if (!(at >= to))
                break;
            draw(at);
        }
    };

    switch (backgroundStyle) {
    case BackgroundStyle::plain:
        break;
    case BackgroundStyle::grid: {
        // Anchored at the bottom-left corner of the content.
        const double d = std::max(gridSpacing, 4.0);
        context.setLineWidth(0.5);
        // With A4 portrait, 72-point margins and a spacing of 20, x runs from 72 to 512 in 23
        // lines; the next, at 532, would pass the content edge at 523.28.
        positions(minX, maxX, d, [&](double x) {
            context.moveTo(Point{x, minY});
            context.addLineTo(Point{x, maxY});
        });
        positions(minY, maxY, d, [&](double y) {
            context.moveTo(Point{minX, y});
            context.addLineTo(Point{maxX, y});
        });
        // Both directions are collected in one path and stroked once.
        context.strokePath();
        break;
    }
    case BackgroundStyle::ruled: {
        // Anchored at the top edge of the content, where writing starts.
        const double d = std::max(ruleSpacing, 8.0);
        context.setLineWidth(0.6);
        // The top edge is maxY, so lines step downwards and any leftover space falls at the
        // bottom. On A4 portrait with 72-point margins and a spacing of 24, the first is at 769.89
        // and the thirtieth and last at 73.89.
        descending(maxY, minY, d, [&](double y) {
            context.moveTo(Point{minX, y});
            context.addLineTo(Point{maxX, y});
        });
        context.strokePath();
        break;
    }
    case BackgroundStyle::dotted: {
        // The floor of 4 keeps the step positive; with zero or a negative spacing the positions
        // would never pass the end and the loop would not stop.
        const double d = std::max(dotSpacing, 4.0);
        positions(minY, maxY, d, [&](double y) {
            // Subtracting the radius of 0.8 centres each dot on its grid point, so dots on the
            // content edge reach 0.8 points into the margin.
            positions(minX, maxX, d, [&](double x) { context.fillEllipse(Rect(x - 0.8, y - 0.8, 1.6, 1.6)); });
        });
        break;
    }
    }
}

} // namespace qmd
