#pragma once
// Points, rectangles and 2D affine matrices in display coordinates
// (x to the right, y downward, rotations clockwise in degrees).
#include <algorithm>
#include <cmath>
#include <limits>

namespace kb {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

/// An axis-aligned rectangle; an empty rectangle has no extent and no position.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool empty = true;

    static Rect of(double x, double y, double w, double h) { return Rect{x, y, w, h, false}; }
    double left() const { return x; }
    double top() const { return y; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }

    /// Grows this rectangle to include the point.
    void include(Point p) {
        if (empty) {
            *this = Rect{p.x, p.y, 0, 0, false};
            return;
        }
        double l = std::min(x, p.x), t = std::min(y, p.y);
        double r = std::max(right(), p.x), b = std::max(bottom(), p.y);
        x = l;
        y = t;
        width = r - l;
        height = b - t;
    }
    void include(const Rect& o) {
        if (o.empty) return;
        include(Point{o.x, o.y});
        include(Point{o.right(), o.bottom()});
    }
    /// Overlap test; touching edges count as overlapping, as in the hit tests
    /// of the display tree the game was designed against.
    bool intersects(const Rect& o) const {
        if (empty || o.empty) return false;
        return x <= o.right() && o.x <= right() && y <= o.bottom() && o.y <= bottom();
    }
    bool contains(Point p) const { return !empty && p.x >= x && p.x <= right() && p.y >= y && p.y <= bottom(); }
    /// The part of this rectangle inside `o`; empty unless they overlap by
    /// more than an edge.
    Rect intersection(const Rect& o) const {
        if (empty || o.empty) return {};
        const double l = std::max(x, o.x), t = std::max(y, o.y);
        const double r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        if (r <= l || b <= t) return {};
        return Rect::of(l, t, r - l, b - t);
    }
};

/// Affine matrix mapping (x, y) to (a x + c y + tx, b x + d y + ty).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

    /// this after other: (this * other)(p) == this(other(p)).
    Matrix operator*(const Matrix& o) const {
        return Matrix{a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                      b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }

    Matrix inverse() const {
        double det = a * d - b * c;
        if (det == 0) return Matrix{0, 0, 0, 0, 0, 0};
        double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return Matrix{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }

    /// Scale, then rotate (degrees, clockwise on screen), then translate.
    static Matrix transform(double x, double y, double sx, double sy, double rotationDeg) {
        double cs, sn;
        // Quarter turns exactly, so a box turned by 90 degrees stays exact.
        if (rotationDeg == 0) {
            cs = 1;
            sn = 0;
        } else if (rotationDeg == 90) {
            cs = 0;
            sn = 1;
        } else if (rotationDeg == -90) {
            cs = 0;
            sn = -1;
        } else if (rotationDeg == 180 || rotationDeg == -180) {
            cs = -1;
            sn = 0;
        } else {
            const double r = rotationDeg * M_PI / 180.0;
            cs = std::cos(r);
            sn = std::sin(r);
        }
        return Matrix{cs * sx, sn * sx, -sn * sy, cs * sy, x, y};
    }

    /// Bounds of a rectangle carried through this matrix.
    Rect applyRect(const Rect& r) const {
        Rect out;
        if (r.empty) return out;
        out.include(apply({r.x, r.y}));
        out.include(apply({r.right(), r.y}));
        out.include(apply({r.x, r.bottom()}));
        out.include(apply({r.right(), r.bottom()}));
        return out;
    }
};

}  // namespace kb
