#include "platform/sdl/Tessellate.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kb::tess {
namespace {

double cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double length(Point a) { return std::sqrt(dot(a, a)); }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point scaled(Point a, double k) { return {a.x * k, a.y * k}; }
Point unit(Point a) {
    double l = length(a);
    return l > 0 ? scaled(a, 1 / l) : Point{0, 0};
}
/// Left-hand normal in y-up terms; rotate(d, +90 degrees).
Point perp(Point d) { return {-d.y, d.x}; }
Point rotate(Point v, double angle) {
    double c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

bool inTriangle(Point p, Point a, Point b, Point c) {
    // a, b, c counter-clockwise (positive area); edges count as inside so a
    // reflex vertex touching a candidate ear blocks it.
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// Largest miter a fill fringe may use, in fringe widths; sharper corners are
// bevelled a little instead of throwing a long spike.
constexpr double kMaxMiter = 4.0;

// A round wedge from direction `from` to `to` (unit vectors, `sweep` the
// signed angle between them). The end directions are copied, not recomputed,
// so the wedge's edges match the neighbouring segments' vertices bit for bit:
// SDL's software rasteriser leaves pixel cracks along edges that only nearly
// meet.
void addArc(Mesh& m, Point centre, Point from, Point to, double sweep, double hw, double detailPx) {
    double r = std::max(detailPx, 0.5);
    constexpr double tol = 0.2;  // device pixels the chord may sag
    double step = r > tol ? 2 * std::acos(1 - tol / r) : M_PI / 2;
    step = std::max(step, 0.05);
    int n = std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / step)), 1, 128);
    int c = static_cast<int>(m.vertices.size());
    m.vertices.push_back({centre, {0, 0}, 0, 0, 1});
    for (int k = 0; k <= n; ++k) {
        Point u = k == 0 ? from : k == n ? to : rotate(from, sweep * k / n);
        m.vertices.push_back({centre, u, float(hw), -0.5f, 1});
        m.vertices.push_back({centre, u, float(hw), 0.5f, 0});
    }
    for (int k = 0; k < n; ++k) {
        int in0 = c + 1 + 2 * k, out0 = in0 + 1, in1 = in0 + 2, out1 = in0 + 3;
        m.indices.insert(m.indices.end(), {c, in0, in1, in0, out0, out1, in0, out1, in1});
    }
}

void addSegment(Mesh& m, Point a, Point b, double hw) {
    Point n = perp(unit(sub(b, a)));
    Point mn = scaled(n, -1);
    int base = static_cast<int>(m.vertices.size());
    float w = float(hw);
    // The centre line is a vertex too, so a join's wedge (fanned from the
    // centre) shares whole edges with the segment instead of T-junctions.
    // 0 aC, 1 bC, 2 aL_in, 3 bL_in, 4 aR_in, 5 bR_in, 6 aL_out, 7 bL_out, 8 aR_out, 9 bR_out
    m.vertices.push_back({a, {0, 0}, 0, 0, 1});
    m.vertices.push_back({b, {0, 0}, 0, 0, 1});
    m.vertices.push_back({a, n, w, -0.5f, 1});
    m.vertices.push_back({b, n, w, -0.5f, 1});
    m.vertices.push_back({a, mn, w, -0.5f, 1});
    m.vertices.push_back({b, mn, w, -0.5f, 1});
    m.vertices.push_back({a, n, w, 0.5f, 0});
    m.vertices.push_back({b, n, w, 0.5f, 0});
    m.vertices.push_back({a, mn, w, 0.5f, 0});
    m.vertices.push_back({b, mn, w, 0.5f, 0});
    const int local[] = {2, 3, 1, 2, 1, 0,   // core, left half
                         0, 1, 5, 0, 5, 4,   // core, right half
                         2, 6, 7, 2, 7, 3,   // left fringe
                         4, 9, 8, 4, 5, 9};  // right fringe
    for (int i : local) m.indices.push_back(base + i);
}

}  // namespace

double signedArea(const std::vector<Point>& poly) {
    double a = 0;
    size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const Point& p = poly[i];
        const Point& q = poly[(i + 1) % n];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

std::vector<Point> cleanOutline(const std::vector<Point>& pts, bool closed) {
    std::vector<Point> out;
    out.reserve(pts.size());
    for (const Point& p : pts) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        if (!out.empty() && out.back() == p) continue;
        out.push_back(p);
    }
    if (!closed) return out;
    while (out.size() > 1 && out.front() == out.back()) out.pop_back();
    // Points in the middle of a straight run make zero-area ears; a point
    // where the outline doubles back (a spike) is kept, it is visible.
    bool changed = true;
    while (changed && out.size() > 3) {
        changed = false;
        for (size_t i = 0; i < out.size() && out.size() > 3; ++i) {
            Point a = out[(i + out.size() - 1) % out.size()];
            Point b = out[i];
            Point c = out[(i + 1) % out.size()];
            Point ab = sub(b, a), bc = sub(c, b);
            double lab = length(ab), lbc = length(bc);
            if (std::fabs(cross(ab, bc)) <= 1e-9 * lab * lbc && dot(ab, bc) > 0) {
                out.erase(out.begin() + static_cast<long>(i));
                changed = true;
                --i;
            }
        }
    }
    return out;
}

std::vector<int> triangulate(const std::vector<Point>& poly) {
    std::vector<int> tris;
    const int n = static_cast<int>(poly.size());
    if (n < 3) return tris;
    tris.reserve(static_cast<size_t>(3 * (n - 2)));
    std::vector<int> idx(static_cast<size_t>(n));
    std::iota(idx.begin(), idx.end(), 0);
    if (signedArea(poly) < 0) std::reverse(idx.begin(), idx.end());

    auto at = [&](int k) { return poly[static_cast<size_t>(idx[static_cast<size_t>(k)])]; };
    int i = 0;
    int misses = 0;  // candidates tried since the last ear
    while (idx.size() > 3) {
        const int m = static_cast<int>(idx.size());
        i %= m;
        int ip = (i + m - 1) % m, in = (i + 1) % m;
        Point a = at(ip), b = at(i), c = at(in);
        bool ear = cross(a, b, c) > 0;
        if (ear) {
            for (int k = 0; k < m && ear; ++k) {
                if (k == ip || k == i || k == in) continue;
                Point p = at(k);
                if (p == a || p == b || p == c) continue;
                // Only reflex vertices can lie inside an ear of a simple polygon.
                Point pp = at((k + m - 1) % m), pn = at((k + 1) % m);
                if (cross(pp, p, pn) > 0) continue;
                if (inTriangle(p, a, b, c)) ear = false;
            }
        }
        if (!ear && ++misses > m) {
            // No ear left: a degenerate or self-crossing outline. Clip the
            // most convex corner so we always finish with n - 2 triangles.
            int best = 0;
            double bestCross = -INFINITY;
            for (int k = 0; k < m; ++k) {
                double cr = cross(at((k + m - 1) % m), at(k), at((k + 1) % m));
                if (cr > bestCross) { bestCross = cr; best = k; }
            }
            i = best;
            ip = (i + m - 1) % m;
            in = (i + 1) % m;
            ear = true;
        }
        if (ear) {
            tris.insert(tris.end(), {idx[static_cast<size_t>(ip)], idx[static_cast<size_t>(i)],
                                     idx[static_cast<size_t>(in)]});
            idx.erase(idx.begin() + i);
            misses = 0;
            // Stay on the previous vertex: it is the likeliest next ear.
            i = ip < i ? ip : i;
        } else {
            ++i;
        }
    }
    tris.insert(tris.end(), {idx[0], idx[1], idx[2]});
    return tris;
}

void fillMesh(const std::vector<Point>& outline, Mesh& out) {
    const size_t n = outline.size();
    if (n < 3) return;
    double area = signedArea(outline);
    if (area == 0) return;
    double side = area > 0 ? 1 : -1;
    std::vector<Point> normals(n);  // outward normal of edge i -> i+1
    for (size_t i = 0; i < n; ++i) {
        Point d = unit(sub(outline[(i + 1) % n], outline[i]));
        normals[i] = scaled(Point{d.y, -d.x}, side);
    }
    const int base = static_cast<int>(out.vertices.size());
    for (size_t i = 0; i < n; ++i) {
        Point n0 = normals[(i + n - 1) % n], n1 = normals[i];
        double k = 1 + dot(n0, n1);
        Point miter = k > 1e-6 ? scaled(Point{n0.x + n1.x, n0.y + n1.y}, 1 / k) : n1;
        double ml = length(miter);
        if (ml > kMaxMiter) miter = scaled(miter, kMaxMiter / ml);
        out.vertices.push_back({outline[i], miter, 0, -0.5f, 1});
        out.vertices.push_back({outline[i], miter, 0, 0.5f, 0});
    }
    for (int t : triangulate(outline)) out.indices.push_back(base + 2 * t);
    for (size_t i = 0; i < n; ++i) {
        int in0 = base + static_cast<int>(2 * i), out0 = in0 + 1;
        int in1 = base + static_cast<int>(2 * ((i + 1) % n)), out1 = in1 + 1;
        out.indices.insert(out.indices.end(), {in0, out0, out1, in0, out1, in1});
    }
}

void strokeMesh(const std::vector<Point>& line, bool closed, double halfWidth, double detailPx,
                Mesh& out) {
    const size_t n = line.size();
    if (n == 0 || !(halfWidth > 0)) return;
    if (n == 1) {
        addArc(out, line[0], Point{1, 0}, Point{1, 0}, 2 * M_PI, halfWidth, detailPx);
        return;
    }
    const size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) addSegment(out, line[i], line[(i + 1) % n], halfWidth);

    auto dirAt = [&](size_t seg) { return unit(sub(line[(seg + 1) % n], line[seg])); };
    // Joins: fill the gap on the outer side of each turn with a round wedge.
    size_t firstJoint = closed ? 0 : 1, lastJoint = closed ? n : n - 1;
    for (size_t j = firstJoint; j < lastJoint; ++j) {
        Point d0 = dirAt((j + n - 1) % n), d1 = dirAt(j);
        Point n0 = perp(d0), n1 = perp(d1);
        double cr = cross(d0, d1), dt = dot(d0, d1);
        if (dt < -0.9999 && std::fabs(cr) < 1e-4) {
            // The line doubles back: a half disc round the tip.
            addArc(out, line[j], n0, n1, -M_PI, halfWidth, detailPx);
            continue;
        }
        Point a = cr > 0 ? scaled(n0, -1) : n0;
        Point b = cr > 0 ? scaled(n1, -1) : n1;
        double sweep = std::atan2(cross(a, b), dot(a, b));
        if (std::fabs(sweep) < 1e-6) continue;
        addArc(out, line[j], a, b, sweep, halfWidth, detailPx);
    }
    if (!closed) {
        Point ds = dirAt(0), de = dirAt(n - 2);
        Point ns = perp(ds), ne = perp(de);
        addArc(out, line[0], ns, scaled(ns, -1), M_PI, halfWidth, detailPx);
        addArc(out, line[n - 1], ne, scaled(ne, -1), -M_PI, halfWidth, detailPx);
    }
}

}  // namespace kb::tess
