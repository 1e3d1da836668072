#pragma once
// Frame-by-frame measures of the truck for the level tools and their tests:
// how well the rig keeps its shape (wheel spacing, tyre overlap, slide
// travel, chassis on the terrain) and how the chassis turns over (roof
// episodes, righting, driving upside down). Every figure is read from the
// truck the game built, never from a copy of its template's numbers, so the
// measures follow any truck template.
#include <box2d/box2d.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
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

/// Beyond this many degrees from upright the truck is on its roof.
constexpr double kRoofTilt = 135;
/// Below this it is back on its wheels.
constexpr double kUprightTilt = 45;
/// Beyond this it is on its side (or further).
constexpr double kSideTilt = 100;
/// Longer than this on its side or further (frames, 5 s), without the run
/// ending, a run is stuck.
constexpr int64_t kStuckFrames = 150;

/// How a run turned over.
struct FlipFigures {
    int64_t frames = 0;
    /// Roof episodes: from the chassis passing kRoofTilt to its coming back
    /// below kUprightTilt (recovered) or the run's end.
    int episodes = 0;
    int recovered = 0;
    int64_t longestEpisode = 0;      ///< frames
    int64_t longestEpisodeFrom = 0;  ///< the frame it began on
    int64_t longestBeyondSide = 0;   ///< the longest stretch beyond kSideTilt, frames
    int64_t longestBeyondSideFrom = 0;
    /// In that stretch, the frames a tilt key was held (which switches the
    /// self-righting off) and the frames a pedal was held.
    int64_t longestBeyondSideTilting = 0, longestBeyondSidePedal = 0;
    /// Distance along x travelled beyond kRoofTilt with a pedal held:
    /// over the whole run, and the most in one episode (metres).
    double roofDrive = 0, worstRoofDrive = 0;
    int64_t worstRoofDriveFrom = 0;
    bool stuck = false;    ///< beyond kSideTilt for more than kStuckFrames
    bool roofWin = false;  ///< won while beyond kRoofTilt
};

/// Follows the chassis' tilt frame by frame.
class FlipWatch {
public:
    /// The chassis after frame `frame`: `tilt` degrees from upright, at `x`
    /// metres, `driven` or not: a pedal (Up or Down) held while a tyre is on
    /// the ground, so the engine moves it (slides on the roof and flights do
    /// not count as driving).
    /// `tilting` and `pedal`: whether a tilt key and a pedal were held.
    void observe(double tilt, double x, bool driven, int64_t frame, bool tilting = false, bool pedal = false) {
        ++f.frames;
        if (tilt > kRoofTilt && !inEpisode_) {
            inEpisode_ = true;
            ++f.episodes;
            episodeFrom_ = frame;
            episodeDrive_ = 0;
        }
        if (inEpisode_) {
            if (tilt > kRoofTilt && driven && haveX_) episodeDrive_ += std::abs(x - lastX_);
            if (tilt < kUprightTilt) {
                inEpisode_ = false;
                ++f.recovered;
                closeEpisode(frame);
            }
        }
        if (tilt > kSideTilt) {
            if (sideFrom_ < 0) sideFrom_ = frame, sideTilting_ = sidePedal_ = 0;
            sideTilting_ += tilting;
            sidePedal_ += pedal;
            if (frame - sideFrom_ + 1 > f.longestBeyondSide) {
                f.longestBeyondSide = frame - sideFrom_ + 1;
                f.longestBeyondSideFrom = sideFrom_;
                f.longestBeyondSideTilting = sideTilting_;
                f.longestBeyondSidePedal = sidePedal_;
            }
        } else {
            sideFrom_ = -1;
        }
        f.stuck = f.longestBeyondSide > kStuckFrames;
        lastX_ = x;
        haveX_ = true;
        lastFrame_ = frame;
        lastTilt_ = tilt;
    }

    /// The run ended (or was stopped) after the last observed frame.
    void finish(bool won) {
        if (won && lastTilt_ > kRoofTilt) f.roofWin = true;
        if (inEpisode_) closeEpisode(lastFrame_ + 1);
        inEpisode_ = false;
    }

    FlipFigures f;

private:
    void closeEpisode(int64_t endFrame) {
        if (endFrame - episodeFrom_ > f.longestEpisode) {
            f.longestEpisode = endFrame - episodeFrom_;
            f.longestEpisodeFrom = episodeFrom_;
        }
        f.roofDrive += episodeDrive_;
        if (episodeDrive_ > f.worstRoofDrive) {
            f.worstRoofDrive = episodeDrive_;
            f.worstRoofDriveFrom = episodeFrom_;
        }
    }

    bool inEpisode_ = false, haveX_ = false;
    int64_t episodeFrom_ = 0, sideFrom_ = -1, lastFrame_ = 0;
    int64_t sideTilting_ = 0, sidePedal_ = 0;
    double episodeDrive_ = 0, lastX_ = 0, lastTilt_ = 0;
};

/// The keys a scripted player holds on one frame; `fire` taps the cannon
/// (D goes down on this frame and up on the next, and it fires on release).
struct Keys {
    bool up = false, down = false, left = false, right = false, fire = false;
    bool pedal() const { return up || down; }
};

/// Decides the keys for frame `n` of the level (0 on its first frame).
using Script = std::function<Keys(int64_t n, HeadlessLevel& run)>;

/// How a scripted run went.
struct ScriptedRun {
    RunStats stats;
    bool ended = false;              ///< won or lost (not stopped by the clock)
    std::vector<InputEvent> events;  ///< the input it played, as an input file holds it
};

/// Plays `script` on `level` from the level's first frame until the level
/// ends or its clock passes `maxMs`, calling `onFrame(run, truck, frame,
/// keys)` after every tick the truck is there with the keys held on it.
inline ScriptedRun playScript(int level, const Script& script, double maxMs,
                              const std::function<void(HeadlessLevel&, Truck&, int64_t, const Keys&)>& onFrame = {}) {
    HeadlessLevel run(level);
    RunWatch watch;
    ScriptedRun out;
    std::vector<InputEvent> next;
    auto key = [&next](InputEvent::Type type, int code) {
        InputEvent e;
        e.type = type;
        e.code = code;
        next.push_back(e);
    };
    Keys held;
    bool fireDown = false;
    const int64_t cap = 2000 + static_cast<int64_t>(maxMs * kFps / 1000);
    for (int64_t f = 1; f < cap; ++f) {
        for (auto& e : next) {
            e.frame = f;
            out.events.push_back(e);
        }
        run.tick(std::move(next));
        next.clear();
        if (Truck* t = run.truck(); t && onFrame && watch.levelStarted()) onFrame(run, *t, f, held);
        if (watch.observe(run, f)) {
            out.ended = true;
            break;
        }
        if (!watch.levelStarted()) continue;
        if (run.game().gameTime > maxMs) break;
        const Keys want = script(f - watch.s.levelStart, run);
        const std::pair<bool Keys::*, int> codes[] = {
            {&Keys::up, 38}, {&Keys::down, 40}, {&Keys::left, 37}, {&Keys::right, 39}};
        for (const auto& [k, code] : codes)
            if (want.*k != held.*k) key(want.*k ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp, code);
        if (fireDown) key(InputEvent::Type::KeyUp, 68);
        fireDown = want.fire;
        if (fireDown) key(InputEvent::Type::KeyDown, 68);
        held = want;
    }
    if (!out.ended) watch.finish(run.game(), run.frame());
    out.stats = watch.s;
    return out;
}

/// A small seeded random source (splitmix64), the same on every platform.
class Dice {
public:
    explicit Dice(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// A whole number from `lo` to `hi`, both included.
    int64_t between(int64_t lo, int64_t hi) {
        return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
    }

private:
    uint64_t state_;
};

/// A player pressing keys as a person new to the game might: runs of one
/// key or two held for 0.2 to 2 s (mostly Up, some Down, tilts with and
/// without a pedal, pauses), with a tap of the cannon now and then.
class HumanLikeKeys {
public:
    explicit HumanLikeKeys(uint64_t seed) : dice_(seed) {}

    Keys next() {
        if (left_ <= 0) {
            // Weights out of 100.
            struct Choice {
                int weight;
                Keys keys;
            };
            static const Choice choices[] = {
                {40, {true, false, false, false}}, {8, {true, false, true, false}},  {8, {true, false, false, true}},
                {10, {false, true, false, false}}, {3, {false, true, true, false}},  {3, {false, true, false, true}},
                {6, {false, false, true, false}},  {6, {false, false, false, true}}, {16, {}},
            };
            int roll = static_cast<int>(dice_.between(0, 99));
            for (const Choice& c : choices) {
                if (roll < c.weight) {
                    keys_ = c.keys;
                    break;
                }
                roll -= c.weight;
            }
            left_ = dice_.between(6, 60);
            tapAt_ = dice_.between(0, 99) < 35 ? dice_.between(0, left_ - 1) : -1;
        }
        Keys k = keys_;
        k.fire = --left_ == tapAt_;
        return k;
    }

private:
    Dice dice_;
    Keys keys_;
    int64_t left_ = 0, tapAt_ = -1;
};

/// The seed of run `run` of level `level` in a family seeded `seed`.
inline uint64_t runSeed(uint64_t seed, int level, int run) {
    Dice d(seed * 1000003ull + static_cast<uint64_t>(level) * 1009ull + static_cast<uint64_t>(run));
    return d.next();
}

/// Calls `fn(i)` for i from 0 to n - 1 on up to `jobs` threads and returns
/// the results in order. Each game is its own object, so runs do not meet.
template <class T>
std::vector<T> parallelMap(int n, int jobs, const std::function<T(int)>& fn) {
    std::vector<T> out(static_cast<size_t>(std::max(n, 0)));
    std::atomic<int> nextJob{0};
    std::mutex failed;
    std::exception_ptr failure;
    auto worker = [&] {
        for (int i = nextJob++; i < n; i = nextJob++) {
            try {
                out[static_cast<size_t>(i)] = fn(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failed);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    for (int j = 1; j < std::min(jobs, n); ++j) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
    return out;
}

// ===================================================================
// What the player sees of the truck
// ===================================================================

/// The area of `box` covered by the union of `cover` (boxes in the same
/// space): each box clipped to `box`, then a grid over their edges.
inline double coveredArea(const Rect& box, const std::vector<Rect>& cover) {
    std::vector<Rect> in;
    for (const Rect& r : cover) {
        const double l = std::max(r.left(), box.left()), t = std::max(r.top(), box.top());
        const double rr = std::min(r.right(), box.right()), b = std::min(r.bottom(), box.bottom());
        if (!r.empty && rr > l && b > t) in.push_back(Rect::of(l, t, rr - l, b - t));
    }
    if (in.empty()) return 0;
    if (in.size() == 1) return in[0].width * in[0].height;
    std::vector<double> xs, ys;
    for (const Rect& r : in) {
        xs.insert(xs.end(), {r.left(), r.right()});
        ys.insert(ys.end(), {r.top(), r.bottom()});
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    double area = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const double cx = (xs[i] + xs[i + 1]) / 2;
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            const double cy = (ys[j] + ys[j + 1]) / 2;
            for (const Rect& r : in)
                if (cx > r.left() && cx < r.right() && cy > r.top() && cy < r.bottom()) {
                    area += (xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
                    break;
                }
        }
    }
    return area;
}

/// The stage boxes of what `root` draws, one a drawn outline (each
/// filled or stroked path of each shape, each text field and picture):
/// the boxes a player cannot see through. Hidden objects, objects absent
/// from their clip's frame, fully transparent ones and paths drawn in no
/// colour at all do not count, so a see-through container over the whole
/// screen hides nothing.
inline void drawnBoxes(const DisplayObject& root, std::vector<Rect>& out, double alpha = 1) {
    if (!root.visible || !root.presentInParent()) return;
    alpha *= root.alpha;
    if (alpha <= 0) return;
    if (const auto* shape = dynamic_cast<const Shape*>(&root)) {
        const Matrix m = shape->globalMatrix();
        for (const Path& p : shape->paths) {
            const bool fills = p.filled && (p.fill.a > 0 || (p.gradient && p.fill2.a > 0));
            const bool strokes = p.strokeWidth > 0 && p.stroke.a > 0;
            if ((!fills && !strokes) || p.points.empty()) continue;
            Rect box;
            for (const Point& q : p.points) {
                const Point g = m.apply(q);
                if (box.empty)
                    box = Rect::of(g.x, g.y, 0, 0);
                else
                    box = Rect::of(std::min(box.x, g.x), std::min(box.y, g.y),
                                   std::max(box.right(), g.x) - std::min(box.x, g.x),
                                   std::max(box.bottom(), g.y) - std::min(box.y, g.y));
            }
            out.push_back(box);
        }
        return;
    }
    if (dynamic_cast<const TextField*>(&root) || dynamic_cast<const Picture*>(&root)) {
        out.push_back(root.getBounds(nullptr));
        return;
    }
    if (const Container* c = root.asContainer())
        for (int i = 0; i < c->numChildren(); ++i) drawnBoxes(*c->getChildAt(i), out, alpha);
}

/// What a frame shows of the truck: the chassis sprite's stage box, the
/// share of it clear of the HUD and the touch pads, and the share on screen.
struct TruckView {
    Rect box;
    double clear = 1;     ///< the fraction outside every HUD and pad box
    double onScreen = 1;  ///< the fraction inside the visible screen
    double visible = 1;   ///< the fraction on screen and clear of the HUD and the pads
};

/// The HUD ("Interfata") and the pads ("ScreenControl") as they are drawn.
inline std::vector<Rect> hudBoxes(Main& g) {
    std::vector<Rect> boxes;
    for (const auto& layer : {g.interfata, g.screenControl})
        if (layer && layer->onStage()) drawnBoxes(*layer, boxes);
    return boxes;
}

inline TruckView viewOf(Main& g, const Truck& t) {
    TruckView v;
    if (!t.chassis) return v;
    v.box = t.chassis->getBounds(nullptr);
    const double area = v.box.width * v.box.height;
    if (v.box.empty || area <= 0) return v;
    const std::vector<Rect> hud = hudBoxes(g);
    v.clear = 1 - coveredArea(v.box, hud) / area;
    const Rect screen = Rect::of(g.STAGEOFFSETTO0, 0, g.STAGEWIDTHScale, Main::STAGEHEIGHT);
    const double shown = coveredArea(v.box, {screen});
    v.onScreen = shown / area;
    if (shown <= 0) {
        v.visible = 0;
        return v;
    }
    // The part on screen, less what the HUD and pads cover of it.
    const Rect part = Rect::of(std::max(v.box.left(), screen.left()), std::max(v.box.top(), screen.top()), 0, 0);
    const Rect onScreen = Rect::of(part.x, part.y, std::min(v.box.right(), screen.right()) - part.x,
                                   std::min(v.box.bottom(), screen.bottom()) - part.y);
    v.visible = (shown - coveredArea(onScreen, hud)) / area;
    return v;
}

// ===================================================================
// The drawn chassis against the ground
// ===================================================================

/// The top of the terrain along a level, sampled every `step` metres: the
/// first terrain surface a ray straight down from above the level meets,
/// walls left out. The level art fills the ground below that surface, so a
/// point lower down is drawn inside the ground; a chasm has no top.
class GroundProfile {
public:
    explicit GroundProfile(b2World& world, double step = 0.02) : step_(step) {
        b2AABB all;
        bool any = false;
        for (b2Body* b = world.GetBodyList(); b; b = b->GetNext()) {
            if (!isTerrain(b)) continue;
            for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
                const b2AABB box = f->GetAABB(0);
                if (any) {
                    all.Combine(box);
                } else {
                    all = box;
                    any = true;
                }
            }
        }
        if (!any) return;
        x0_ = all.lowerBound.x;
        const double top = all.lowerBound.y - 1, bottom = all.upperBound.y + 1;
        const int n = static_cast<int>(std::ceil((all.upperBound.x - x0_) / step_)) + 1;
        struct Ray : b2RayCastCallback {
            float fraction = 2;
            float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2&, float frac) override {
                if (f->IsSensor() || !isTerrain(f->GetBody()) || isWall(f)) return -1;
                fraction = std::min(fraction, frac);
                return frac;
            }
        };
        top_.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const float x = static_cast<float>(x0_ + i * step_);
            Ray ray;
            world.RayCast(&ray, b2Vec2(x, static_cast<float>(top)), b2Vec2(x, static_cast<float>(bottom)));
            top_.push_back(ray.fraction > 1 ? kNone : top + (bottom - top) * ray.fraction);
        }
    }

    /// The ground's top at x (metres, y grows downward), or nothing over a
    /// chasm or beyond the level.
    std::optional<double> top(double x) const {
        const double at = std::round((x - x0_) / step_);
        if (top_.empty() || at < 0 || at >= static_cast<double>(top_.size())) return std::nullopt;
        const double t = top_[static_cast<size_t>(at)];
        if (t == kNone) return std::nullopt;
        return t;
    }

    /// How deep (metres) the point (x, y) lies inside the ground: its
    /// distance to the nearest point of the ground's outline (its top, or
    /// the side of a chasm or step); 0 outside the ground.
    double depth(double x, double y) const {
        const double at = std::round((x - x0_) / step_);
        if (top_.empty() || at < 0 || at >= static_cast<double>(top_.size())) return 0;
        const auto i = static_cast<int64_t>(at);
        const auto n = static_cast<int64_t>(top_.size());
        if (top_[static_cast<size_t>(i)] == kNone || y <= top_[static_cast<size_t>(i)]) return 0;
        double best = y - top_[static_cast<size_t>(i)];
        for (int64_t d = 1; static_cast<double>(d) * step_ < best; ++d) {
            for (const int64_t k : {i - d, i + d}) {
                // Beyond the ground's end, or where its top is at or below
                // the point, the outline passes within this reach.
                const double t =
                    k < 0 || k >= n || top_[static_cast<size_t>(k)] == kNone ? y : top_[static_cast<size_t>(k)];
                best = std::min(best, std::hypot(static_cast<double>(d) * step_, std::max(0.0, y - t)));
            }
        }
        return best;
    }

    /// A terrain strip that stands steeper than 60 degrees: a wall, whose
    /// end is no ground; the ground it bounds has its own top.
    static bool isWall(const b2Fixture* f) {
        if (f->GetType() != b2Shape::e_polygon) return false;
        const auto* poly = static_cast<const b2PolygonShape*>(f->GetShape());
        b2Vec2 longest(0, 0);
        for (int i = 0; i < poly->m_count; ++i) {
            const b2Vec2 e = poly->m_vertices[(i + 1) % poly->m_count] - poly->m_vertices[i];
            if (e.LengthSquared() > longest.LengthSquared()) longest = e;
        }
        const b2Vec2 d = b2Mul(f->GetBody()->GetTransform().q, longest);
        return std::abs(d.y) > 1.732f * std::abs(d.x);
    }

    static bool isTerrain(const b2Body* b) {
        const BodySprite* s = recordOf(b);
        return s && s->name == "terrain";
    }

private:
    static constexpr double kNone = -1e300;
    double step_, x0_ = 0;
    std::vector<double> top_;
};

/// Points along the outline of everything `sprite` draws (each drawn path
/// of each shape, every `spacing` metres along its edges), in level metres:
/// `level` is the container the level is drawn in, `worldScale` its pixels
/// per metre.
inline void outlinePoints(const DisplayObject& sprite, const DisplayObject& level, double worldScale, double spacing,
                          std::vector<b2Vec2>& out) {
    const Matrix toLevel = level.globalMatrix().inverse();
    std::function<void(const DisplayObject&)> walk = [&](const DisplayObject& o) {
        if (!o.visible || !o.presentInParent() || o.alpha <= 0) return;
        if (const auto* shape = dynamic_cast<const Shape*>(&o)) {
            const Matrix m = toLevel * shape->globalMatrix();
            for (const Path& p : shape->paths) {
                const bool drawn = (p.filled && (p.fill.a > 0 || p.gradient)) || (p.strokeWidth > 0 && p.stroke.a > 0);
                if (!drawn || p.points.empty()) continue;
                const size_t n = p.points.size();
                for (size_t i = 0; i < n; ++i) {
                    if (!p.closed && i + 1 == n) {
                        const Point a = m.apply(p.points[i]);
                        out.emplace_back(static_cast<float>(a.x / worldScale), static_cast<float>(a.y / worldScale));
                        break;
                    }
                    const Point a = m.apply(p.points[i]), b = m.apply(p.points[(i + 1) % n]);
                    const double len = std::hypot(b.x - a.x, b.y - a.y) / worldScale;
                    const int steps = std::max(1, static_cast<int>(std::ceil(len / spacing)));
                    for (int k = 0; k < steps; ++k) {
                        const double t = static_cast<double>(k) / steps;
                        out.emplace_back(static_cast<float>((a.x + (b.x - a.x) * t) / worldScale),
                                         static_cast<float>((a.y + (b.y - a.y) * t) / worldScale));
                    }
                }
            }
            return;
        }
        if (const Container* c = o.asContainer())
            for (int i = 0; i < c->numChildren(); ++i) walk(*c->getChildAt(i));
    };
    walk(sprite);
}

/// How deep the drawn chassis (the chassis sprite, cab and cannon) lies
/// inside the ground this frame, metres: its deepest outline point.
inline double chassisArtDepth(Main& g, const Truck& t, const GroundProfile& ground, std::vector<b2Vec2>& scratch) {
    if (!t.chassis || !g.levelContainer) return 0;
    scratch.clear();
    outlinePoints(*t.chassis, *g.levelContainer, g.world_scale, 0.05, scratch);
    double deepest = 0;
    for (const b2Vec2& p : scratch) deepest = std::max(deepest, ground.depth(p.x, p.y));
    return deepest;
}

/// Depth of the drawn chassis frame by frame: the deepest, and the longest
/// stretch deeper than kBuriedDepth.
struct BuriedFigures {
    int64_t frames = 0;
    double deepest = 0;
    int64_t deepestFrame = 0;
    int64_t framesBuried = 0;  ///< frames deeper than kBuriedDepth
    int64_t longest = 0, longestFrom = 0;
};

/// Deeper than this (metres) the chassis is drawn buried.
constexpr double kBuriedDepth = 0.1;

class BuriedWatch {
public:
    void observe(double depth, int64_t frame) {
        ++f.frames;
        if (depth > f.deepest) f.deepest = depth, f.deepestFrame = frame;
        if (depth > kBuriedDepth) {
            ++f.framesBuried;
            if (run_++ == 0) from_ = frame;
            if (run_ > f.longest) f.longest = run_, f.longestFrom = from_;
        } else {
            run_ = 0;
        }
    }
    BuriedFigures f;

private:
    int64_t run_ = 0, from_ = 0;
};

// ===================================================================
// The truck alone on a test ground
// ===================================================================

/// The truck of a level, moved onto a ground of our own (a flat or sloping
/// terrain slab far below the level, where nothing else is), to drop it,
/// turn it over or drive it and watch what it does. Everything else runs as
/// in the game.
class TruckBench {
public:
    /// The ground's top passes through (0, kGroundY) rising `slopeDeg` to the right.
    static constexpr double kGroundY = 80;

    explicit TruckBench(double slopeDeg = 0, int level = 1) : run_(level) {
        for (int i = 0; i < 3000 && !run_.truck(); ++i) run_.tick({});
        if (!run_.truck()) throw std::runtime_error("the level never showed its truck");
        slope_ = slopeDeg * M_PI / 180;
        terrain_ = std::make_shared<BodySprite>();
        terrain_->name = "terrain";
        b2BodyDef def;
        def.userData.pointer = reinterpret_cast<uintptr_t>(terrain_.get());
        def.position.Set(0, static_cast<float>(kGroundY));
        def.angle = static_cast<float>(-slope_);
        b2Body* ground = run_.game()._world->CreateBody(&def);
        b2PolygonShape slab;
        slab.SetAsBox(600, 2, b2Vec2(0, 2), 0);
        b2FixtureDef fd;
        fd.shape = &slab;
        fd.friction = 1;
        ground->CreateFixture(&fd);
    }

    HeadlessLevel& run() { return run_; }
    Truck& truck() { return *run_.truck(); }

    /// The ground's top at x (y grows downward).
    double groundTop(double x) const { return kGroundY - x * std::tan(slope_); }

    /// The rig's bodies: the chassis, the wheels and the rods.
    std::vector<b2Body*> rig() {
        std::vector<b2Body*> out;
        for (b2Body* b = run_.game()._world->GetBodyList(); b; b = b->GetNext()) {
            const BodySprite* s = recordOf(b);
            if (s && (s->name == "Masina" || s->name == "Roata" || s->name == "Suspensie")) out.push_back(b);
        }
        return out;
    }

    /// Puts the truck at rest with its chassis at `x`, turned `tiltDeg` from
    /// the ground's own slope (+ clockwise, nose down), its lowest point
    /// `clearance` metres above the ground.
    void place(double x, double tiltDeg, double clearance) {
        Truck& t = truck();
        const b2Vec2 c = t.bodyB->GetPosition();
        const float turn = static_cast<float>(tiltDeg * M_PI / 180 - slope_) - t.bodyB->GetAngle();
        const b2Rot q(turn);
        for (b2Body* b : rig()) {
            b->SetTransform(c + b2Mul(q, b->GetPosition() - c), b->GetAngle() + turn);
            b->SetLinearVelocity(b2Vec2(0, 0));
            b->SetAngularVelocity(0);
        }
        // The gap between the ground and the rig's lowest point, over every
        // fixture's outline.
        double gap = 1e9;
        for (b2Body* b : rig())
            for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
                std::vector<b2Vec2> pts;
                if (f->GetType() == b2Shape::e_circle) {
                    const auto* circle = static_cast<const b2CircleShape*>(f->GetShape());
                    for (int k = 0; k < 32; ++k) {
                        const double a = k * M_PI / 16;
                        pts.push_back(
                            b->GetWorldPoint(circle->m_p + b2Vec2(static_cast<float>(circle->m_radius * std::cos(a)),
                                                                  static_cast<float>(circle->m_radius * std::sin(a)))));
                    }
                } else if (f->GetType() == b2Shape::e_polygon) {
                    const auto* poly = static_cast<const b2PolygonShape*>(f->GetShape());
                    for (int k = 0; k < poly->m_count; ++k) pts.push_back(b->GetWorldPoint(poly->m_vertices[k]));
                }
                for (const b2Vec2& p : pts) gap = std::min(gap, groundTop(p.x - c.x + x) - p.y);
            }
        const b2Vec2 move(static_cast<float>(x - c.x), static_cast<float>(gap - clearance));
        for (b2Body* b : rig()) b->SetTransform(b->GetPosition() + move, b->GetAngle());
    }

    /// The chassis' tilt from upright on the ground's slope, degrees, 0 to 180.
    double tilt() { return std::abs(Truck::Rotation(truck().bodyB->GetAngle() + slope_)); }

    /// Runs one frame with `keys` held.
    void tick(const Keys& keys) {
        std::vector<InputEvent> events;
        const std::pair<bool Keys::*, int> codes[] = {
            {&Keys::up, 38}, {&Keys::down, 40}, {&Keys::left, 37}, {&Keys::right, 39}};
        for (const auto& [k, code] : codes)
            if (keys.*k != held_.*k) {
                InputEvent e;
                e.type = keys.*k ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
                e.code = code;
                events.push_back(e);
            }
        held_ = keys;
        run_.tick(std::move(events));
    }

private:
    HeadlessLevel run_;
    std::shared_ptr<BodySprite> terrain_;
    double slope_ = 0;
    Keys held_;
};

/// A drop from `height` metres (wheels' bottom above flat ground), upright
/// and with no key held: the rig over the 2 s after it lets go.
inline RigFigures dropTruck(double height) {
    TruckBench bench;
    bench.place(0, 0, height);
    RigWatch rig(restWheelSpacing(bench.truck(), bench.run().game().world_scale));
    for (int f = 1; f <= 2 * static_cast<int>(kFps) + static_cast<int>(std::sqrt(2 * height / 12) * kFps); ++f) {
        bench.tick({});
        rig.observe(bench.truck(), f);
    }
    return rig.f;
}

/// How a truck left on its side or roof came back.
struct Righting {
    int64_t uprightFrames = -1;  ///< frames until the tilt fell below kUprightTilt; -1 never (within the watch)
    int64_t wheelsFrames = -1;   ///< until it was also on both wheels
    double lastTilt = 0;
};

/// Leaves the truck at rest on a ground sloping `slopeDeg`, turned `tiltDeg`
/// from upright, with no key held, for up to `seconds`.
inline Righting rightTruck(double slopeDeg, double tiltDeg, double seconds = 10) {
    TruckBench bench(slopeDeg);
    bench.place(0, tiltDeg, 0.02);
    Righting r;
    for (int f = 1; f <= static_cast<int>(seconds * kFps); ++f) {
        bench.tick({});
        const double a = bench.tilt();
        r.lastTilt = a;
        if (a < kUprightTilt && r.uprightFrames < 0) r.uprightFrames = f;
        if (a < kUprightTilt && touchesGround(bench.truck().frontWheel) && touchesGround(bench.truck().backWheel)) {
            r.wheelsFrames = f;
            break;
        }
    }
    return r;
}

/// How far a tilt key turns the truck in the air.
struct AirTilt {
    double atRelease = 0;  ///< degrees turned when the key is let go
    double most = 0;       ///< the most it turned by 1 s after the release (or its landing)
};

/// Lifts the truck high above flat ground, holds Left (`left`) or Right for
/// `seconds`, and measures the turn.
inline AirTilt tiltInAir(bool left, double seconds = 0.5) {
    TruckBench bench;
    bench.place(0, 0, 30);
    const double start = bench.truck().bodyB->GetAngle();
    AirTilt out;
    const int hold = static_cast<int>(std::lround(seconds * kFps));
    for (int f = 1; f <= hold + static_cast<int>(kFps); ++f) {
        Keys k;
        k.left = left && f <= hold;
        k.right = !left && f <= hold;
        bench.tick(k);
        if (touchesGround(bench.truck().frontWheel) || touchesGround(bench.truck().backWheel)) break;
        const double turned = std::abs(bench.truck().bodyB->GetAngle() - start) * 180 / M_PI;
        if (f == hold) out.atRelease = turned;
        out.most = std::max(out.most, turned);
    }
    return out;
}

/// The truck's top speed on flat ground with Up held, m/s: the fastest it
/// goes in `seconds` from rest.
inline double topSpeed(double seconds = 10) {
    TruckBench bench;
    bench.place(-300, 0, 0.02);
    double best = 0;
    for (int f = 1; f <= static_cast<int>(seconds * kFps); ++f) {
        Keys k;
        k.up = true;
        bench.tick(k);
        best = std::max(best, static_cast<double>(bench.truck().bodyB->GetLinearVelocity().x));
    }
    return best;
}

/// The width of level the screen shows, metres: its stage width carried
/// into the level's own scale.
inline double screenWidthMetres(Main& g) {
    const double scale = g.levelContainer ? g.levelContainer->scaleX : 1;
    return g.STAGEWIDTHScale / (scale > 0 ? scale : 1) / g.world_scale;
}

}  // namespace kb::autopilot
