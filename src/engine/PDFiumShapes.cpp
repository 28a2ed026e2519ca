/*
 * Lists the paths and pictures of an engine page as plain records, and finds the engine object
 * behind a record again later. Both directions read bounds, compare them and pick object types
 * through the same helpers, because a record identifies its object only by bounds plus a running
 * number among equal bounds. Changing a filter on one side alone would make a lookup land on a
 * different object. The rest converts colours between QColor and the engine's 0…255 components,
 * and sets objects' colours again to the values just read from them.
 */
#include "engine/PDFiumDocument.h"

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// Bounds closer than this on every edge are the same bounds.
constexpr double kSameBoundsTolerance = 0.75;
// Objects narrower and lower than this are specks.
constexpr double kSpeckSize = 0.2;
// Objects larger than this share of the page are backgrounds and frames.
constexpr double kBackgroundShare = 0.85;
// Unfilled paths smaller than this share of the page are selected by a click inside them.
constexpr double kSmallOutlineShare = 0.35;

std::uint32_t componentFrom(double value)
{
    // For example, 0.5 gives 127.5 and becomes 128, while -0.1 gives -25.5, rounds to -26 and is
    // clamped to 0. Clamping has to come before the cast, since a negative value would wrap to a
    // huge unsigned one.
    const long rounded = std::lround(value * 255.0);
    return static_cast<std::uint32_t>(std::clamp(rounded, 0L, 255L));
}

// The object's bounds as a rectangle; nothing when unreadable or inverted.
std::optional<Rect> readBounds(const PDFiumLibrary::Functions &fn, EnginePageObject object)
{
    float left = 0, bottom = 0, right = 0, top = 0;
    if (!fn.objGetBounds(object, &left, &bottom, &right, &top))
        return std::nullopt;
    // Equal edges pass, so a perfectly horizontal or vertical line keeps its bounds with zero
    // height or width.
    if (right < left || top < bottom)
        return std::nullopt;
    return Rect(left, bottom, double(right) - left, double(top) - bottom);
}

// Not transitive: left edges at 0, 0.5 and 1.0 match pairwise as neighbours, but the first and
// last differ by 1.0 and do not.
bool sameBounds(const Rect &a, const Rect &b)
{
    return std::abs(a.minX() - b.minX()) < kSameBoundsTolerance && std::abs(a.maxX() - b.maxX()) < kSameBoundsTolerance
        && std::abs(a.minY() - b.minY()) < kSameBoundsTolerance && std::abs(a.maxY() - b.maxY()) < kSameBoundsTolerance;
}

bool isPathOrImage(int type)
{
    return type == kEngineObjectPath || type == kEngineObjectImage;
}

} // namespace

std::array<std::uint32_t, 4> rgbaComponents(const QColor &color)
{
    QColor rgb = color.isValid() ? color : QColor(Qt::black);
    // Extended RGB keeps components outside 0…1 (wide-gamut colours); they clamp below.
    if (rgb.spec() != QColor::Rgb && rgb.spec() != QColor::ExtendedRgb)
        rgb = rgb.toRgb();
    return {componentFrom(rgb.redF()), componentFrom(rgb.greenF()), componentFrom(rgb.blueF()),
            componentFrom(rgb.alphaF())};
}

QColor colorFromComponents(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    return QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

// Square root of the determinant's absolute value, so rotation and mirroring do not matter and
// uneven scaling is averaged: factors 2 and 8 give 4. An unreadable or nearly flat matrix counts
// as 1, which keeps stroke widths from collapsing to zero.
double PDFiumDocument::matrixScale(const PDFiumLibrary::Functions &fn, EnginePageObject object)
{
    EngineMatrix m;
    if (!fn.objGetMatrix(object, &m))
        return 1;
    const double s = std::sqrt(std::abs(double(m.a) * m.d - double(m.b) * m.c));
    return s > 0.0001 ? s : 1;
}

QList<PDFiumShapeInfo> PDFiumDocument::shapes(int pageIndex, const Rect &pageRect) const
{
    if (!fn_.shape)
        return {};
    const EnginePageOwner page = loadPage(pageIndex);
    if (!page)
        return {};
    return shapesOnPage(fn_, page.get(), pageRect);
}

QList<PDFiumShapeInfo> PDFiumDocument::shapesOnPage(const PDFiumLibrary::Functions &fn, EnginePage page,
                                                    const Rect &pageRect)
{
    if (!fn.shape)
        return {};
    const PDFiumLibrary::ShapeFunctions &shape = *fn.shape;
    const double pageArea = pageRect.width() * pageRect.height();
    QList<PDFiumShapeInfo> result;
    QList<Rect> seen; // every readable path and picture, listed or not, for occurrence numbers
    const int count = fn.countObjects(page);
    for (int i = 0; i < count; ++i) {
        EnginePageObject object = fn.getObject(page, i);
        if (!object)
            continue;
        const int type = fn.objGetType(object);
        if (!isPathOrImage(type))
            continue;
        const std::optional<Rect> bounds = readBounds(fn, object);
        if (!bounds)
            continue;
        const int occurrence =
            int(std::count_if(seen.cbegin(), seen.cend(), [&](const Rect &r) { return sameBounds(r, *bounds); }));
        // Recorded before the filters below, because findShapeObject counts specks, backgrounds
        // and unpainted paths too. If an unpainted path precedes a visible one with the same
        // bounds, the visible one must get occurrence 1, not 0.
        seen.append(*bounds);

        // Both sides must be tiny, so a rule 100 wide and 0 high is still listed.
        if (bounds->width() < kSpeckSize && bounds->height() < kSpeckSize)
            continue;
        const double area = bounds->width() * bounds->height();
        // On a 600 × 800 page the limit is 408000 square points. Without a positive page area
        // nothing is dropped as a background.
        if (pageArea > 0 && area > kBackgroundShare * pageArea)
            continue;

        PDFiumShapeInfo info;
        info.occurrence = occurrence;
        info.bounds = *bounds;
        if (type == kEngineObjectImage) {
            info.interiorHit = true;
            info.isImage = true;
        } else {
            int fillMode = 0, stroked = 0;
            // A path that is neither filled nor stroked paints nothing, and one whose draw mode
            // can't be read is left out as well.
            if (!shape.getDrawMode(object, &fillMode, &stroked) || (fillMode == 0 && stroked == 0))
                continue;
            const double scale = matrixScale(fn, object);
            unsigned r = 0, g = 0, b = 0, a = 255;
            if (fillMode != 0) {
                info.fill = fn.objGetFillColor(object, &r, &g, &b, &a) ? colorFromComponents(r, g, b, a)
                                                                       : QColor(Qt::black);
            }
            if (stroked != 0) {
                r = g = b = 0;
                a = 255;
                info.stroke = shape.getStrokeColor(object, &r, &g, &b, &a) ? colorFromComponents(r, g, b, a)
                                                                           : QColor(Qt::black);
                float width = 1;
                if (!shape.getStrokeWidth(object, &width))
                    width = 1;
                // The engine reports the width in the object's own space: 1.5 under a matrix that
                // doubles sizes becomes 3 page points.
                info.strokeWidth = scale * width;
            }
            // An unfilled path on a 600 × 800 page needs an area below 168000; larger outlines
            // leave clicks inside them to whatever they surround.
            info.interiorHit = info.fill.has_value() || (pageArea > 0 && area < kSmallOutlineShare * pageArea);
        }
        info.id = QUuid::createUuid();
        result.append(info);
    }
    return result;
}

// Walks the objects in the same order as shapesOnPage and skips as many matches as the record's
// occurrence; with occurrence 2 the third match is returned. Null means the page has too few
// matches. The object belongs to the page, so it must not be used after the page closes.
EnginePageObject PDFiumDocument::findShapeObject(const PDFiumShapeInfo &shape, EnginePage page,
                                                 const PDFiumLibrary::Functions &fn)
{
    const int count = fn.countObjects(page);
    int matches = 0;
    for (int i = 0; i < count; ++i) {
        EnginePageObject object = fn.getObject(page, i);
        if (!object || !isPathOrImage(fn.objGetType(object)))
            continue;
        const std::optional<Rect> bounds = readBounds(fn, object);
        if (!bounds || !sameBounds(*bounds, shape.bounds))
            continue;
        if (matches == shape.occurrence)
            return object;
        ++matches;
    }
    return nullptr;
}

void PDFiumDocument::reapplyColors(const PDFiumLibrary::Functions &fn, EnginePage page)
{
    const int count = fn.countObjects(page);
    for (int i = 0; i < count; ++i) {
        if (EnginePageObject object = fn.getObject(page, i))
            reapplyColors(fn, object);
    }
}

// Each colour is written back only if it could be read, so a failed read leaves the object as it
// was. Pictures are passed over, and text gets its fill only.
void PDFiumDocument::reapplyColors(const PDFiumLibrary::Functions &fn, EnginePageObject object)
{
    if (!fn.shape)
        return;
    const int type = fn.objGetType(object);
    if (type != kEngineObjectPath && type != kEngineObjectText)
        return;
    unsigned r = 0, g = 0, b = 0, a = 0;
    if (fn.objGetFillColor(object, &r, &g, &b, &a))
        fn.objSetFillColor(object, r, g, b, a);
    if (type == kEngineObjectPath && fn.shape->getStrokeColor(object, &r, &g, &b, &a))
        fn.shape->setStrokeColor(object, r, g, b, a);
}

} // namespace qmd
