#pragma once
// Frame-by-frame measures of the truck for the level tools and their tests:
// how well the rig keeps its shape (wheel spacing, tyre overlap, slide
// travel, chassis on the terrain) and how the chassis turns over (roof
// episodes, righting, driving upside down). Every figure is read from the
// truck the game built, never from a copy of its template's numbers, so the
// measures follow any truck template.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "HeadlessLevel.h"

namespace kb::autopilot {

/// Frames per second of the game's fixed step.
constexpr double kFps = 30;

/// Degrees the chassis is turned from upright, 0 to 180 either way.
inline double tiltFromUpright(const Truck& t) { return std::abs(Truck::Rotation(t.bodyB->GetAngle())); }

/// A wheel body's radius (its first fixture's), metres; 0 without one.
inline double wheelRadius(const b2Body* wheel) {
    const b2Fixture* f = wheel ? wheel->GetFixtureList() : nullptr;
    return f ? f->GetShape()->m_radius : 0;
}

/// The distance between the wheel centres as the truck was built: the
/// template's wheel points, which setupCar places the wheels at, in metres.
inline double restWheelSpacing(const Truck& t, int worldScale) {
    auto point = [&t](const char* name) {
        const DisplayPtr c = t.poz ? t.poz->getChildByName(name) : nullptr;
        return c ? b2Vec2(static_cast<float>(c->x), static_cast<float>(c->y)) : b2Vec2(0, 0);
    };
    return (point("wheel2") - point("wheel1")).Length() / std::max(worldScale, 1);
}

/// Whether the chassis touches a terrain body this frame.
inline bool chassisOnTerrain(const Truck& t) {
    for (const b2ContactEdge* e = t.bodyB->GetContactList(); e; e = e->next) {
        const BodySprite* other = recordOf(e->other);
        if (e->contact->IsTouching() && other && other->name == "terrain") return true;
    }
    return false;
}

/// What the rig did over the frames a RigWatch saw.
struct RigFigures {
    int64_t frames = 0;
    double rest = 0;  ///< the wheel centres' distance at build time, metres
    /// The wheel spacing as a fraction of `rest`: lowest and highest, and
    /// the frames they came on.
    double low = 1, high = 1;
    int64_t lowFrame = 0, highFrame = 0;
    int64_t outside3 = 0;       ///< frames outside 97 to 103 %
    int64_t outside7 = 0;       ///< frames outside 93 to 107 %
    int64_t overlapFrames = 0;  ///< frames the two tyres overlap (centres nearer than the sum of the radii)
    double deepestOverlap = 0;  ///< metres
    int64_t deepestOverlapFrame = 0;
    /// The slides' travel as the joints limit it, metres.
    double lowerLimit = 0, upperLimit = 0;
    /// Each slide's lowest and highest translation, rear [0] and front [1].
    double slideLow[2] = {1e9, 1e9}, slideHigh[2] = {-1e9, -1e9};
    /// The furthest either slide got outside its travel, metres, and the frame.
    double slideWorst = 0;
    int64_t slideWorstFrame = 0;
    int64_t slideOutside = 0;     ///< frames either slide was more than kSlideSlack outside its travel
    int64_t chassisContacts = 0;  ///< times the chassis began to touch the terrain
};

/// A slide this far outside its travel counts (metres): the solver's ordinary give.
constexpr double kSlideSlack = 0.005;

/// Adds up the rig's figures frame by frame.
class RigWatch {
public:
    /// `rest` is the wheel centres' distance at build time (restWheelSpacing).
    explicit RigWatch(double rest) { f.rest = rest > 0 ? rest : 1; }

    void observe(const Truck& t, int64_t frame) {
        const double d = (t.frontWheel->GetPosition() - t.backWheel->GetPosition()).Length();
        const double r = d / f.rest;
        if (f.frames == 0 || r < f.low) f.low = r, f.lowFrame = frame;
        if (f.frames == 0 || r > f.high) f.high = r, f.highFrame = frame;
        f.outside3 += r < 0.97 || r > 1.03;
        f.outside7 += r < 0.93 || r > 1.07;
        const double overlap = wheelRadius(t.frontWheel) + wheelRadius(t.backWheel) - d;
        if (overlap > 0) {
            ++f.overlapFrames;
            if (overlap > f.deepestOverlap) f.deepestOverlap = overlap, f.deepestOverlapFrame = frame;
        }
        const b2PrismaticJoint* slides[2] = {t.jointRoataSpate, t.jointRoataFata};
        bool outside = false;
        for (int i = 0; i < 2; ++i) {
            if (!slides[i]) continue;
            const double lo = slides[i]->GetLowerLimit(), hi = slides[i]->GetUpperLimit();
            f.lowerLimit = lo;
            f.upperLimit = hi;
            const double s = slides[i]->GetJointTranslation();
            f.slideLow[i] = std::min(f.slideLow[i], s);
            f.slideHigh[i] = std::max(f.slideHigh[i], s);
            const double beyond = std::max(lo - s, s - hi);
            if (beyond > f.slideWorst) f.slideWorst = beyond, f.slideWorstFrame = frame;
            outside = outside || beyond > kSlideSlack;
        }
        f.slideOutside += outside;
        const bool touching = chassisOnTerrain(t);
        f.chassisContacts += touching && !touching_;
        touching_ = touching;
        ++f.frames;
    }

    RigFigures f;

private:
    bool touching_ = false;
};

/// Plays `events` on `level` for at most `frames` ticks at `screen`, calling
/// `onFrame(run, truck, frame)` after every tick in which the level runs with
/// a truck, up to and including the frame that shows its result. Returns the
/// run's figures.
inline RunStats playWatching(int level, const std::vector<InputEvent>& events, int64_t frames,
                             const std::function<void(HeadlessLevel&, Truck&, int64_t)>& onFrame,
                             ScreenSize screen = {1280, 720}) {
    HeadlessLevel run(level, screen);
    RunWatch watch;
    std::map<int64_t, std::vector<InputEvent>> byFrame;
    for (const auto& e : events) byFrame[e.frame].push_back(e);
    for (int64_t f = 1; f <= frames; ++f) {
        auto it = byFrame.find(f);
        run.tick(it == byFrame.end() ? std::vector<InputEvent>{} : it->second);
        if (Truck* t = run.truck()) onFrame(run, *t, f);
        if (watch.observe(run, f)) return watch.s;
    }
    watch.finish(run.game(), frames);
    return watch.s;
}

}  // namespace kb::autopilot
