/*
 * Turns vector shapes into coloured triangles for the renderer, keeping the costly geometry
 * between frames. drawShape runs the steps in order: shapeOutline finds or resets the cached entry
 * and its bounds, culling may end the work there, and shapeMeshes then fills in whatever meshes
 * the entry lacks. The meshes stay in the shape's own coordinates, so position, colour, alpha and
 * edge softness are applied anew at each draw, and moving or recolouring a shape rebuilds nothing.
 */
#include <algorithm>
#include <cmath>

#include "platform/sdl/RendererImpl.h"

namespace kb {

// The address of the path array is mixed in too, so a reallocated array counts as a change even
// when its points are equal.
uint64_t geometrySignature(const Shape& shape) {
    uint64_t sig = mix(reinterpret_cast<uintptr_t>(shape.paths.data()), shape.paths.size());
    for (const Path& p : shape.paths) {
        sig = mix(sig, p.points.size());
        sig = mix(sig, uint64_t(p.closed) | uint64_t(p.filled) << 1);
        sig = mix(sig, bits(p.strokeWidth));
        for (const Point& pt : p.points) sig = mix(mix(sig, bits(pt.x)), bits(pt.y));
    }
    return sig;
}

ShapeEntry& Renderer::Impl::shapeOutline(const Shape& shape) {
    // A signature of the geometry (not the colours, which are read afresh
    // every frame). Hashing every point costs less than transforming the
    // mesh, which happens every frame anyway, and no edit goes unnoticed.
    const uint64_t sig = geometrySignature(shape);
    ShapeEntry& e = shapes[&shape];
    std::weak_ptr<const DisplayObject> owner = shape.weak_from_this();
    // The cache is keyed by address, which a new shape can inherit from a destroyed one. For a
    // shape held by a shared_ptr the weak owner exposes that; one without such an owner matches
    // only an entry also made without one, and the signature must tell the rest.
    bool sameObject = e.tracked ? !e.owner.expired() && e.owner.lock().get() == &shape : owner.expired();
    if (e.lastUsed == 0 || !sameObject || e.signature != sig) {
        e.owner = owner;
        e.tracked = !owner.expired();
        e.signature = sig;
        // Only marks the meshes as stale: shapeMeshes builds them once the shape passes culling.
        e.meshed = false;
        e.paths.clear();
        e.localBounds = Rect{};
        for (const Path& p : shape.paths) {
            Rect b;
            for (const Point& pt : p.points) b.include(pt);
            if (p.strokeWidth > 0) {
                double hw = p.strokeWidth / 2;
                // Half the stroke lies outside the points: a 100 by 50 box with a stroke of 4
                // becomes 104 by 54.
                if (!b.empty) b = Rect::of(b.x - hw, b.y - hw, b.width + 2 * hw, b.height + 2 * hw);
            }
            e.localBounds.include(b);
        }
    }
    e.lastUsed = frame;
    return e;
}

void Renderer::Impl::shapeMeshes(const Shape& shape, ShapeEntry& e, double sigma) {
    // Rounds the scale up to a power of two, so a smooth zoom rebuilds strokes only when it
    // crosses one. A sigma of 3 gives detail 2 and scale 4; the floor of 1e-6 keeps the logarithm
    // finite.
    int detail = std::clamp(static_cast<int>(std::ceil(std::log2(std::max(sigma, 1e-6)))), -8, 8);
    const bool fresh = !e.meshed;
    if (fresh) {
        e.meshed = true;
        e.paths.clear();
        e.paths.resize(shape.paths.size());
        for (size_t i = 0; i < shape.paths.size(); ++i) {
            const Path& p = shape.paths[i];
            PathGeometry& g = e.paths[i];
            Rect b;
            for (const Point& pt : p.points) b.include(pt);
            g.top = b.y;
            g.bottom = b.bottom();
            if (p.filled) tess::fillMesh(tess::cleanOutline(p.points, true), g.fill);
            // The cleaned line is kept because each change of detail builds the stroke from it
            // again.
            if (p.strokeWidth > 0) g.line = tess::cleanOutline(p.points, p.closed);
        }
    }
    if (fresh || e.detail != detail) {
        e.detail = detail;
        double scale = std::ldexp(1.0, detail);
        for (size_t i = 0; i < shape.paths.size(); ++i) {
            const Path& p = shape.paths[i];
            PathGeometry& g = e.paths[i];
            g.stroke.clear();
            if (p.strokeWidth > 0) {
                double hw = p.strokeWidth / 2;
                tess::strokeMesh(g.line, p.closed, hw, hw * scale, g.stroke);
            }
        }
    }
    e.lastDrawn = frame;
}

void Renderer::Impl::drawShape(const Shape& shape, const Matrix& m, double alpha, double tint) {
    if (shape.paths.empty()) return;
    double sigma = uniformScale(m);
    // Written as a negation so that NaN is refused as well as zero; sigma is divided by below.
    if (!(sigma > 0) || !std::isfinite(sigma)) return;
    ShapeEntry& e = shapeOutline(shape);
    if (culled(m, e.localBounds, 2)) return;
    shapeMeshes(shape, e, sigma);
    const double inv = fringe / sigma;
    // A shape as big as the sky: its cheap meshes go in calls of their own,
    // which the hiding can clip closely or leave out.
    const Rect onScreen = m.applyRect(e.localBounds);
    // True from a tenth of the output area: at 1280 by 720, a shape covering 320 by 288 pixels
    // just qualifies.
    const bool big = queueing && !makingTile && onScreen.width * onScreen.height * 10 >= double(outW) * outH;

    auto emit = [&](const tess::Mesh& mesh, auto colorOf, double coverScale) {
        if (mesh.empty()) return;
        const bool alone = big && mesh.indices.size() / 3 <= kCheapTriangles;
        if (alone) flush();
        ++drawnPieces;
        if (!makingTile) trianglesSent += mesh.indices.size() / 3;
        // Read after the flush above, since mesh indices count from 0 and must be shifted past the
        // vertices already waiting: with 100 queued, index 2 becomes 102.
        int base = static_cast<int>(verts.size());
        verts.reserve(verts.size() + mesh.vertices.size());
        for (const tess::Vertex& v : mesh.vertices) {
            // grow is in shape units and px in pixels, which inv converts. With grow 0.5, px -1
            // and inv 2 the sum is -1.5, held at 0 so the vertex doesn't cross to the other side
            // of its line.
            double f = v.grow + v.px * inv;
            if (v.grow > 0 && f < 0) f = 0;
            Point d = m.apply(v.pos);
            double ox = (m.a * v.dir.x + m.c * v.dir.y) * f;
            double oy = (m.b * v.dir.x + m.d * v.dir.y) * f;
            Color c = colorOf(v);
            SDL_Vertex sv;
            sv.position = SDL_FPoint{float(d.x + ox) + pixelBias, float(d.y + oy) + pixelBias};
            sv.color = SDL_Color{toByte(c.r * tint), toByte(c.g * tint), toByte(c.b * tint),
                                 toByte(c.a * alpha * v.cover * coverScale)};
            sv.tex_coord = SDL_FPoint{0, 0};
            verts.push_back(sv);
        }
        for (int i : mesh.indices) indices.push_back(base + i);
        if (alone) flush();
    };

    for (size_t i = 0; i < shape.paths.size() && i < e.paths.size(); ++i) {
        const Path& p = shape.paths[i];
        const PathGeometry& g = e.paths[i];
        // Fully transparent paint changes no pixel (hit areas are drawn so).
        if (p.filled && (p.fill.a > 0 || (p.gradient && p.fill2.a > 0))) {
            if (p.gradient) {
                double span = g.bottom - g.top;
                emit(
                    g.fill,
                    [&](const tess::Vertex& v) {
                        // A path with no height takes the first colour throughout. A quarter of
                        // the way down, a channel going from 0 to 200 is 50.
                        double t = span > 0 ? std::clamp((v.pos.y - g.top) / span, 0.0, 1.0) : 0.0;
                        auto lerp = [t](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (b - a) * t)); };
                        return Color{lerp(p.fill.r, p.fill2.r), lerp(p.fill.g, p.fill2.g), lerp(p.fill.b, p.fill2.b),
                                     lerp(p.fill.a, p.fill2.a)};
                    },
                    1.0);
            } else {
                emit(
                    g.fill, [&](const tess::Vertex&) { return p.fill; }, 1.0);
            }
        }
        if (p.strokeWidth > 0 && p.stroke.a > 0) {
            // A stroke thinner than a pixel keeps its one-pixel profile and
            // fades with its width instead of breaking up.
            double widthPx = p.strokeWidth * sigma;
            // Drawn after the fill, so the stroke covers the fill's edge. A width of 0.5 at sigma
            // 0.5 is 0.25 pixels and gets a quarter of its alpha.
            emit(
                g.stroke, [&](const tess::Vertex&) { return p.stroke; }, std::min(1.0, widthPx));
        }
    }
}

}  // namespace kb
