#pragma once
// Plain value geometry in PDF conventions: page space has its origin bottom-left and
// y grows upward. A Rect with negative width or height is valid until standardized.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <limits>

namespace qmd {

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point &, const Point &) = default;
    Point offsetBy(double dx, double dy) const { return {x + dx, y + dy}; }
    double distanceTo(Point o) const { return std::hypot(o.x - x, o.y - y); }

    QPointF toQt() const { return {x, y}; }
    static Point fromQt(QPointF p) { return {p.x(), p.y()}; }
};

struct Size {
    double width = 0;
    double height = 0;

    friend bool operator==(const Size &, const Size &) = default;
    QSizeF toQt() const { return {width, height}; }
    static Size fromQt(QSizeF s) { return {s.width(), s.height()}; }
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    // The null rect stands for "no rect" (e.g. the intersection of disjoint rects).
    static Rect null()
    {
        const double inf = std::numeric_limits<double>::infinity();
        return {inf, inf, 0, 0};
    }
    static Rect fromCorners(Point a, Point b)
    {
        return Rect(a.x, a.y, b.x - a.x, b.y - a.y).standardized();
    }

    friend bool operator==(const Rect &, const Rect &) = default;

    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
    bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double midX() const { return origin.x + size.width / 2; }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return std::abs(size.width); }
    double height() const { return std::abs(size.height); }
    Point center() const { return {midX(), midY()}; }

    Rect standardized() const;
    Rect insetBy(double dx, double dy) const;
    Rect offsetBy(double dx, double dy) const;
    Rect unionWith(const Rect &o) const;
    Rect intersection(const Rect &o) const;
    // Smallest rect with integral coordinates that contains this one.
    Rect integral() const;
    bool contains(Point p) const;
    bool contains(const Rect &r) const;
    bool intersects(const Rect &o) const;

    QRectF toQt() const { return {minX(), minY(), width(), height()}; }
    static Rect fromQt(const QRectF &r) { return Rect(r.x(), r.y(), r.width(), r.height()).standardized(); }
};

// Row-vector affine map as in PDF: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    friend bool operator==(const AffineTransform &, const AffineTransform &) = default;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Counter-clockwise in a y-up space, in radians.
    static AffineTransform rotation(double radians);

    bool isIdentity() const { return *this == AffineTransform{}; }
    // this then other.
    AffineTransform concatenating(const AffineTransform &other) const;
    AffineTransform translatedBy(double x, double y) const { return translation(x, y).concatenating(*this); }
    AffineTransform scaledBy(double sx, double sy) const { return scale(sx, sy).concatenating(*this); }
    AffineTransform rotatedBy(double radians) const { return rotation(radians).concatenating(*this); }
    // Singular transforms have no inverse; they return themselves unchanged.
    AffineTransform inverted() const;

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // Bounding box of the transformed corners.
    Rect apply(const Rect &r) const;

    QTransform toQt() const { return {a, b, c, d, tx, ty}; }
    static AffineTransform fromQt(const QTransform &t) { return {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()}; }
};

} // namespace qmd
