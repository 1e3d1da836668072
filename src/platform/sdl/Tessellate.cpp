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
// signed angle between them), fanned from vertex `centre` (or, when -1,
// from a new vertex on the centre line at `at`). The end directions are
// copied, not recomputed, so the wedge's edges match the neighbouring
// segments' vertices bit for bit: SDL's software rasteriser leaves pixel
// cracks along edges that only nearly meet.
void addArc(Mesh& m, Point at, int centre, Point from, Point to, double sweep, double hw, double detailPx) {
    double r = std::max(detailPx, 0.5);
    constexpr double tol = 0.2;  // device pixels the chord may sag
    double step = r > tol ? 2 * std::acos(1 - tol / r) : M_PI / 2;
    step = std::max(step, 0.05);
    int n = std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / step)), 1, 128);
    if (centre < 0) {
        centre = static_cast<int>(m.vertices.size());
        m.vertices.push_back({at, {0, 0}, 0, 0, 1});
    }
    int ring = static_cast<int>(m.vertices.size());
    for (int k = 0; k <= n; ++k) {
        Point u = k == 0 ? from : k == n ? to : rotate(from, sweep * k / n);
        m.vertices.push_back({at, u, float(hw), -0.5f, 1});
        m.vertices.push_back({at, u, float(hw), 0.5f, 0});
    }
    for (int k = 0; k < n; ++k) {
        int in0 = ring + 2 * k, out0 = in0 + 1, in1 = in0 + 2, out1 = in0 + 3;
        m.indices.insert(m.indices.end(), {centre, in0, in1, in0, out0, out1, in0, out1, in1});
    }
}

/// How a stroke's segments meet at one point of its line.
struct Joint {
    bool mitred = false;  // the inner side ends on a shared miter corner
    bool innerLeft = false;
    int miterIn = -1, miterOut = -1;  // the shared corner (solid edge, fringe edge)
    bool wedge = false;               // a round wedge fills the outer side
    Point from, to;
    double sweep = 0;
};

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
                if (cr > bestCross) {
                    bestCross = cr;
                    best = k;
                }
            }
            i = best;
            ip = (i + m - 1) % m;
            in = (i + 1) % m;
            ear = true;
        }
        if (ear) {
            tris.insert(tris.end(),
                        {idx[static_cast<size_t>(ip)], idx[static_cast<size_t>(i)], idx[static_cast<size_t>(in)]});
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

void strokeMesh(const std::vector<Point>& line, bool closed, double halfWidth, double detailPx, Mesh& out) {
    const size_t n = line.size();
    if (n == 0 || !(halfWidth > 0)) return;
    if (n == 1) {
        addArc(out, line[0], -1, Point{1, 0}, Point{1, 0}, 2 * M_PI, halfWidth, detailPx);
        return;
    }
    const float w = float(halfWidth);
    const size_t segments = closed ? n : n - 1;
    auto dirAt = [&](size_t seg) { return unit(sub(line[(seg + 1) % n], line[seg])); };
    auto lengthAt = [&](size_t seg) { return length(sub(line[(seg + 1) % n], line[seg])); };

    // Decide every join first. On the inner side of a turn the two segments
    // end on the point where their edges cross (so a translucent stroke does
    // not darken where they would overlap); the outer side gets a round
    // wedge. Too sharp a turn for its segments' lengths falls back to
    // overlapping ends.
    std::vector<Joint> joints(n);
    const bool hasJoints = closed || n > 2;
    for (size_t j = closed ? 0 : 1; hasJoints && j < (closed ? n : n - 1); ++j) {
        Joint& jt = joints[j];
        size_t s0 = (j + n - 1) % n, s1 = j;
        Point d0 = dirAt(s0), d1 = dirAt(s1);
        Point n0 = perp(d0), n1 = perp(d1);
        double cr = cross(d0, d1), dt = dot(d0, d1);
        if (dt < -0.9999 && std::fabs(cr) < 1e-4) {
            // The line doubles back: a half disc round the tip.
            jt.wedge = true;
            jt.from = n0;
            jt.to = n1;
            jt.sweep = -M_PI;
            continue;
        }
        jt.innerLeft = cr > 0;
        jt.from = jt.innerLeft ? scaled(n0, -1) : n0;
        jt.to = jt.innerLeft ? scaled(n1, -1) : n1;
        jt.sweep = std::atan2(cross(jt.from, jt.to), dot(jt.from, jt.to));
        jt.wedge = std::fabs(jt.sweep) >= 1e-6;
        double k = 1 + dot(n0, n1);
        if (k > 0.05) {
            Point miter = scaled(Point{n0.x + n1.x, n0.y + n1.y}, (jt.innerLeft ? 1 : -1) / k);
            double along = std::fabs(dot(miter, d0)) * halfWidth;
            if (along <= 0.5 * std::min(lengthAt(s0), lengthAt(s1))) {
                jt.mitred = true;
                jt.miterIn = static_cast<int>(out.vertices.size());
                jt.miterOut = jt.miterIn + 1;
                out.vertices.push_back({line[j], miter, w, -0.5f, 1});
                out.vertices.push_back({line[j], miter, w, 0.5f, 0});
            }
        }
    }

    for (size_t i = 0; i < segments; ++i) {
        Point a = line[i], b = line[(i + 1) % n];
        Point nl = perp(dirAt(i)), nr = scaled(nl, -1);
        // One end of the segment: its solid and fringe corners on each side
        // and, for an unmitred end, the centre point between them.
        struct End {
            int leftIn, leftOut, rightIn, rightOut, centre;
        };
        auto end = [&](const Joint& jt, Point p) {
            End e{};
            e.centre = -1;
            auto offset = [&](Point dir, float px, float cover) {
                out.vertices.push_back({p, dir, w, px, cover});
                return static_cast<int>(out.vertices.size()) - 1;
            };
            if (jt.mitred && jt.innerLeft) {
                e.leftIn = jt.miterIn;
                e.leftOut = jt.miterOut;
            } else {
                e.leftIn = offset(nl, -0.5f, 1);
                e.leftOut = offset(nl, 0.5f, 0);
            }
            if (jt.mitred && !jt.innerLeft) {
                e.rightIn = jt.miterIn;
                e.rightOut = jt.miterOut;
            } else {
                e.rightIn = offset(nr, -0.5f, 1);
                e.rightOut = offset(nr, 0.5f, 0);
            }
            if (!jt.mitred) {
                e.centre = static_cast<int>(out.vertices.size());
                out.vertices.push_back({p, {0, 0}, 0, 0, 1});
            }
            return e;
        };
        End s = end(joints[i], a), e = end(joints[(i + 1) % n], b);
        // The core, fanned from its middle so every outline edge (including
        // the half edges an end's centre point splits) is a triangle edge.
        std::vector<int> ring = {s.leftIn, e.leftIn};
        if (e.centre >= 0) ring.push_back(e.centre);
        ring.push_back(e.rightIn);
        ring.push_back(s.rightIn);
        if (s.centre >= 0) ring.push_back(s.centre);
        int mid = static_cast<int>(out.vertices.size());
        out.vertices.push_back({Point{(a.x + b.x) / 2, (a.y + b.y) / 2}, {0, 0}, 0, 0, 1});
        for (size_t k = 0; k < ring.size(); ++k)
            out.indices.insert(out.indices.end(), {mid, ring[k], ring[(k + 1) % ring.size()]});
        out.indices.insert(out.indices.end(), {s.leftIn, s.leftOut, e.leftOut, s.leftIn, e.leftOut, e.leftIn});
        out.indices.insert(out.indices.end(), {s.rightIn, e.rightOut, s.rightOut, s.rightIn, e.rightIn, e.rightOut});
    }

    for (size_t j = 0; j < n; ++j) {
        const Joint& jt = joints[j];
        if (jt.wedge) addArc(out, line[j], jt.mitred ? jt.miterIn : -1, jt.from, jt.to, jt.sweep, halfWidth, detailPx);
    }
    if (!closed) {
        Point ns = perp(dirAt(0)), ne = perp(dirAt(n - 2));
        addArc(out, line[0], -1, ns, scaled(ns, -1), M_PI, halfWidth, detailPx);
        addArc(out, line[n - 1], -1, ne, scaled(ne, -1), -M_PI, halfWidth, detailPx);
    }
}

}  // namespace kb::tess
