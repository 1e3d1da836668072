#pragma once
// What the pilot knows of a level beyond the truck: where solid ground is
// (a ray cast straight down through the world) and the moving platforms it
// may have to wait for and ride, each with the span it travels between its
// direction markers.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "game/level/Platforms.h"
#include "game/shell/Main.h"

namespace kb::autopilot {

/// The kinds of body a ray for the ground passes through: the truck and the
/// shots in flight.
inline bool passedOver(const b2Fixture* f) {
    if (f->IsSensor()) return true;
    const BodySprite* s = recordOf(f->GetBody());
    if (!s) return false;
    return s->name == "Masina" || s->name == "Roata" || s->name == "Suspensie" || s->name == "projectile" ||
           s->name == "projectileE";
}

/// The first solid surface straight below (x, fromY), metres, within `depth`;
/// its y, or nothing. `skip` is a body the ray passes through (say, a
/// platform whose own top is not the question).
inline std::optional<double> groundBelow(b2World& world, double x, double fromY, double depth,
                                         const b2Body* skip = nullptr) {
    struct Ray : b2RayCastCallback {
        const b2Body* skip = nullptr;
        float fraction = 2;
        float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2&, float frac) override {
            if (passedOver(f) || f->GetBody() == skip) return -1;
            fraction = std::min(fraction, frac);
            return frac;
        }
    } ray;
    ray.skip = skip;
    const b2Vec2 a(static_cast<float>(x), static_cast<float>(fromY));
    const b2Vec2 b(static_cast<float>(x), static_cast<float>(fromY + depth));
    world.RayCast(&ray, a, b);
    if (ray.fraction > 1) return std::nullopt;
    return fromY + depth * ray.fraction;
}

/// One moving platform as the pilot sees it.
struct Ride {
    const Obiect* obiect = nullptr;
    b2Body* body = nullptr;
    bool onX = true;
    double halfW = 0, halfH = 0;  ///< metres
    /// The centre's travel along the platform's axis: between the markers
    /// behind (low) and ahead (high), metres; equal when a marker is missing.
    double low = 0, high = 0;
    /// Horizontal reach of the top surface over the whole travel, metres.
    double left = 0, right = 0;

    b2Vec2 centre() const { return body->GetPosition(); }
    double top() const { return centre().y - halfH; }
    double leftEdge() const { return centre().x - halfW; }
    double rightEdge() const { return centre().x + halfW; }
    /// Direction of travel, +1 or -1 (along x, or downward along y).
    double dir() const {
        const BodySprite* s = recordOf(body);
        return s && s->dir < 0 ? -1 : 1;
    }
    /// Still in the slow frames that follow a turn.
    bool creeping() const { return obiect && obiect->time < 20 && obiect->bodySpeed != 0; }
    double speed() const { return obiect ? obiect->bodySpeed / 10 : 0; }
    /// The platform's velocity this frame.
    b2Vec2 velocity() const { return body->GetLinearVelocity(); }
};

/// Half extents of a body's first box fixture, metres.
inline b2Vec2 boxHalfExtents(const b2Body* body) {
    b2Vec2 h(0, 0);
    const b2Fixture* f = body->GetFixtureList();
    if (!f || f->GetType() != b2Shape::e_polygon) return h;
    const auto* box = static_cast<const b2PolygonShape*>(f->GetShape());
    for (int i = 0; i < box->m_count; ++i) {
        h.x = std::max(h.x, std::abs(box->m_vertices[i].x));
        h.y = std::max(h.y, std::abs(box->m_vertices[i].y));
    }
    return h;
}

/// The level's moving platforms with their travel, found once the level runs.
inline std::vector<Ride> findRides(Main& g) {
    std::vector<Ride> rides;
    if (!g._world) return rides;
    struct Marker {
        b2Vec2 at;
        b2Vec2 half;
        bool ahead;  ///< "platformaDir12": turns the platform back (it lies ahead)
    };
    std::vector<Marker> markers;
    for (b2Body* b = g._world->GetBodyList(); b; b = b->GetNext()) {
        const BodySprite* s = recordOf(b);
        if (!s || (s->name != "platformaDir12" && s->name != "platformaDir22")) continue;
        markers.push_back({b->GetPosition(), boxHalfExtents(b), s->name == "platformaDir12"});
    }
    for (const auto& o : g.platformeArray) {
        if (!o || !o->bodyB) continue;
        Ride r;
        r.obiect = o.get();
        r.body = o->bodyB;
        r.onX = o->moveOnX;
        const b2Vec2 h = boxHalfExtents(o->bodyB);
        r.halfW = h.x;
        r.halfH = h.y;
        const b2Vec2 c = o->bodyB->GetPosition();
        const double along = r.onX ? c.x : c.y;
        const double half = r.onX ? r.halfW : r.halfH;
        r.low = r.high = along;
        double bestAhead = 1e9, bestBehind = 1e9;
        for (const Marker& m : markers) {
            // A marker on the platform's line of travel.
            const double across = r.onX ? std::abs(m.at.y - c.y) : std::abs(m.at.x - c.x);
            if (across > (r.onX ? r.halfH + m.half.y : r.halfW + m.half.x) + 0.3) continue;
            const double mAlong = r.onX ? m.at.x : m.at.y;
            const double mHalf = r.onX ? m.half.x : m.half.y;
            const double d = mAlong - along;
            if (m.ahead && d > 0 && d < bestAhead) {
                bestAhead = d;
                r.high = mAlong - mHalf - half;
            }
            if (!m.ahead && d < 0 && -d < bestBehind) {
                bestBehind = -d;
                r.low = mAlong + mHalf + half;
            }
        }
        r.high = std::max(r.high, along);
        r.low = std::min(r.low, along);
        r.left = r.onX ? r.low - r.halfW : c.x - r.halfW;
        r.right = r.onX ? r.high + r.halfW : c.x + r.halfW;
        rides.push_back(r);
    }
    std::sort(rides.begin(), rides.end(), [](const Ride& a, const Ride& b) { return a.left < b.left; });
    return rides;
}

}  // namespace kb::autopilot
