#pragma once
// Turns vector paths into triangle meshes in the shape's own coordinates.
// The meshes carry, per vertex, a direction along which the renderer pushes
// the vertex a fixed number of *device* pixels after the transform; that is
// how the one-pixel anti-aliasing fringe stays one pixel wide at any zoom
// while the triangulation itself is computed once per path.
//
// Plain C++ (no SDL), so it can be tested and benchmarked on its own.
#include <cstdint>
#include <vector>

#include "engine/Geometry.h"

namespace kb::tess {

/// One mesh vertex. Its device position is
///   M(pos) + M_lin(dir) * (grow + px / sigma)
/// where M is the local-to-device matrix and sigma its uniform scale; for a
/// stroke vertex (grow > 0) the factor is clamped at 0 so a hairline does
/// not turn inside out.
struct Vertex {
    Point pos;        ///< local position (outline point or stroke centre line)
    Point dir;        ///< local offset direction (unit normal, or a corner's miter vector)
    float grow = 0;   ///< offset in local units (a stroke's half width)
    float px = 0;     ///< offset in device pixels (the fringe: -0.5 or +0.5)
    float cover = 1;  ///< coverage: 1 on the solid part, 0 on the fringe's outer edge
};

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<int> indices;  ///< triangles, three indices each
    void clear() {
        vertices.clear();
        indices.clear();
    }
    bool empty() const { return indices.empty(); }
};

/// Signed area by the shoelace formula (positive for counter-clockwise in
/// y-up axes, i.e. clockwise on a y-down screen).
double signedArea(const std::vector<Point>& poly);

/// Drops repeated points, a closing point equal to the first (when
/// `closed`), and, for closed outlines, points lying on the straight line
/// between their neighbours.
std::vector<Point> cleanOutline(const std::vector<Point>& pts, bool closed);

/// Triangulates a simple polygon (convex or concave, either winding, no
/// holes) by ear clipping. Returns index triples into `poly`, n - 2 of them
/// for n >= 3 points. A self-crossing outline still yields n - 2 triangles
/// (some may overlap), never an endless loop.
std::vector<int> triangulate(const std::vector<Point>& poly);

/// A filled outline: the interior from `triangulate` plus a fringe strip
/// straddling the outline, half a device pixel in and half out.
/// `outline` must already be cleaned; fewer than 3 points give an empty mesh.
void fillMesh(const std::vector<Point>& outline, Mesh& out);

/// A stroke of half width `halfWidth` (local units) along a cleaned
/// polyline: a band per segment with fringes on both sides, round joins on
/// the outer side of each turn and, for open lines, round caps. On the inner
/// side of a turn the bands end where their edges cross, so the solid part
/// covers each point once and a translucent stroke is even (a turn too sharp
/// for its segments' lengths overlaps instead). A single point gives a round
/// dot. `detailPx` is the half width in device pixels the arcs are
/// subdivided for.
void strokeMesh(const std::vector<Point>& line, bool closed, double halfWidth, double detailPx, Mesh& out);

}  // namespace kb::tess
