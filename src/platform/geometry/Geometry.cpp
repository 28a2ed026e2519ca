/*
 * Implements the rectangle and affine map operations. Rect results are new values, and most
 * operations take edges through minX to maxY, so negative sizes work without standardizing first.
 * The null rect passes through unchanged or acts as "nothing", which keeps its infinite origin out
 * of the arithmetic.
 */
#include "platform/geometry/Geometry.h"

namespace qmd {

Rect Rect::standardized() const
{
    if (isNull())
        return *this;
    // A rect at x 10 with width -4 becomes x 6 with width 4; the area covered is the same.
    return {minX(), minY(), width(), height()};
}

Rect Rect::insetBy(double dx, double dy) const
{
    if (isNull())
        return *this;
    Rect s = standardized();
    Rect r(s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy);
    // Width 10 inset by 5 leaves a valid zero-width rect; inset by 6 it would be -2, so the result
    // is null. Negative insets grow the rect.
    if (r.size.width < 0 || r.size.height < 0)
        return null();
    return r;
}

Rect Rect::offsetBy(double dx, double dy) const
{
    if (isNull())
        return *this;
    return {origin.x + dx, origin.y + dy, size.width, size.height};
}

Rect Rect::unionWith(const Rect &o) const
{
    // Null adds nothing to a union, so a loop can start from it. An empty rect that is not null
    // still extends the result.
    if (isNull())
        return o.standardized();
    if (o.isNull())
        return standardized();
    const double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
    const double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::intersection(const Rect &o) const
{
    if (isNull() || o.isNull())
        return null();
    const double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    const double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    // Rects that only touch give a zero-width or zero-height rect, not null, although intersects()
    // is false for them.
    if (x1 < x0 || y1 < y0)
        return null();
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::integral() const
{
    if (isNull())
        return *this;
    // Edges are rounded outward, not the size: 0.5 to 2.2 becomes 0 to 3.
    const double x0 = std::floor(minX()), y0 = std::floor(minY());
    return {x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
}

bool Rect::contains(Point p) const
{
    // The max edges are excluded, so a point on the border of two adjoining rects belongs to one
    // of them.
    return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect &r) const
{
    if (isNull() || r.isNull())
        return false;
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

bool Rect::intersects(const Rect &o) const
{
    if (isEmpty() || o.isEmpty())
        return false;
    return o.minX() < maxX() && minX() < o.maxX() && o.minY() < maxY() && minY() < o.maxY();
}

AffineTransform AffineTransform::rotation(double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concatenating(const AffineTransform &o) const
{
    // The other map also acts on this translation: moving by 5, then scaling by 2, gives tx 10.
    return {a * o.a + b * o.c,       a * o.b + b * o.d,
            c * o.a + d * o.c,       c * o.b + d * o.d,
            tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
}

AffineTransform AffineTransform::inverted() const
{
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det))
        return *this;
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Rect AffineTransform::apply(const Rect &r) const
{
    if (r.isNull())
        return r;
    // All four corners are needed, because rotation or shear can make any of them the extreme one.
    const Point p[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                        apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Point &q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace qmd
