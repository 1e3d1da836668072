#pragma once
// A simple driver for the truck: holds the accelerator within a speed cap,
// tilts to keep the chassis level (tighter in the air than on the ground),
// backs off when stuck, shoots the turrets ahead with a ballistic aim, and
// waits for moving platforms, rides them and gets off at the far end.
// It decides from the game's state after each frame what keys change before
// the next one, so everything it does is an ordinary input file.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Course.h"
#include "HeadlessLevel.h"

namespace kb::autopilot {

/// Key codes the pilot uses (virtual-key numbering).
namespace code {
constexpr int Left = 37, Up = 38, Right = 39, Down = 40, W = 87, S = 83, D = 68;
}

/// One way of driving; the search tries several.
struct Strategy {
    std::string name = "default";
    double speedCap = 99;       ///< m/s; the accelerator is let go above it
    double brakeOver = 99;      ///< m/s above the cap at which the brake is pressed
    double groundTilt = 30;     ///< degrees off level tolerated with wheels down
    double airTilt = 6;         ///< degrees off level tolerated in the air
    double airTarget = 0;       ///< the chassis angle aimed for in the air (degrees, + nose down)
    double lookAhead = 0.25;    ///< seconds of angular velocity added to the angle
    bool throttleInAir = true;  ///< keep the accelerator down while airborne
    bool shoot = true;          ///< fire at turrets ahead
    bool rides = true;          ///< wait for and ride moving platforms
    /// Over a gap, the nose is raised from this far (metres, front wheel to
    /// the lip) until the front wheel is across; 0: gaps are not looked for.
    double gapLead = 0.6;
    /// Then, until the rear wheel is across: -1 nose up, 0 no tilt, +1 nose down.
    int gapRear = 0;
    /// Per-stretch speed caps: from x (metres) on, this cap (overrides speedCap).
    std::vector<std::pair<double, double>> capsFrom;

    // Faster driving, for the three-star runs (`kb_autopilot --stars`); the
    // defaults drive as the winning replays were recorded.

    /// Let go of the accelerator, wheels down, while the wheels already turn
    /// faster than the engine would spin them: held, it brakes a truck
    /// rolling downhill.
    bool coast = false;
    /// How far ahead a prop stops the truck, against the usual distance;
    /// 0: never stop for one (shoot it on the move, or ram it).
    double propStop = 1;
    /// Fire at a prop only while the chassis is steady.
    bool steadyAtProps = true;
    /// Frames between shots, and the furthest turret fired at (metres ahead
    /// of the muzzle).
    int shotEvery = 12;
    double turretReach = 11.5;
    /// Degrees the barrel may be off the aim when it fires.
    double aimTolerance = 1.5;
    /// A sideways platform is boarded once its near edge is this close to
    /// the end of its travel (metres); with `boardLeaving` also while it
    /// moves away.
    double boardSlack = 0.5;
    bool boardLeaving = false;
    /// A lift counts as level with the ground within this much (metres).
    double liftLevel = 0.15;
    /// Fastest approach to a platform (m/s) and the deceleration planned
    /// to stop at it (m/s²).
    double rideApproach = 4.5;
    double rideBrake = 2.5;
    /// Frames without progress before backing off.
    int stuckFrames = 90;
    /// Holding a place (at a platform, on one): the brake is pressed only when
    /// the truck runs this much (m/s) faster than it should, the accelerator
    /// only when it runs this much slower; in between it coasts. A hard brake
    /// squeezes the rig.
    double holdBrake = 0.3;
    double holdPush = 0.3;
    /// Stopping short of a prop, the brake is held down to this speed (m/s).
    double propBrake = 0.2;
    /// Frames of neither pedal between the accelerator and the brake, either
    /// way: the wheels' spin flipping in one frame squeezes the rig.
    int pedalGap = 0;
    /// The fastest the truck meets a solid finish (a wall that wins when
    /// touched), m/s: hitting it at full speed squeezes the rig.
    double finishApproach = 99;
};

class Pilot {
public:
    explicit Pilot(Strategy strategy) : st_(std::move(strategy)) {}

    /// The events to deliver before the next frame.
    std::vector<InputEvent> decide(HeadlessLevel& run) {
        std::vector<InputEvent> out;
        Main& g = run.game();
        Truck* truck = run.truck();
        if (!truck) {
            releaseAll(out);
            return out;
        }
        b2Body* chassis = truck->bodyB;
        const double x = chassis->GetPosition().x;
        const double vx = chassis->GetLinearVelocity().x;
        const double angle = Truck::Rotation(chassis->GetAngle());
        const double omega = chassis->GetAngularVelocity() * 180.0 / M_PI;
        const bool grounded = touchesGround(truck->frontWheel) || touchesGround(truck->backWheel);
        const int64_t frame = run.frame();

        Keys want;

        // Stuck: no progress for three seconds, so back off and try again.
        if (bestFrame_ == 0) {
            bestX_ = x;
            bestFrame_ = frame;
        }
        if (x > bestX_ + 0.5) {
            bestX_ = x;
            bestFrame_ = frame;
        }
        if (reverseUntil_ > frame) {
            want.down = true;
        } else if (frame - bestFrame_ > st_.stuckFrames) {
            reverseUntil_ = frame + 25;
            bestFrame_ = frame + 25;
            want.down = true;
        } else {
            const double cap = capAt(x);
            want.up = vx < cap && (grounded || st_.throttleInAir);
            want.down = vx > cap + st_.brakeOver;
            if (st_.coast && grounded && truck->frontWheel && truck->backWheel) {
                const double spin =
                    (truck->frontWheel->GetAngularVelocity() + truck->backWheel->GetAngularVelocity()) / 2;
                if (spin > truck->speed + 0.05) want.up = false;
            }
        }

        // A solid finish ahead: meet it gently.
        if (st_.finishApproach < 20) {
            if (!finishFound_) {
                finishFound_ = true;
                finishX_ = solidFinish(*g._world);
            }
            const double front = truck->frontWheel ? truck->frontWheel->GetPosition().x : x;
            if (finishX_ && *finishX_ - front < 1.5 + vx * vx / 5 && vx > st_.finishApproach) {
                want.up = false;
                want.down = vx > st_.finishApproach + 0.5;
            }
        }

        // Props in the way that hurt when rammed: stop short of them while
        // there are shells to clear them with.
        if (st_.shoot && st_.propStop > 0 && g.bile > 0 &&
            propAhead(g, *truck, 0, st_.propStop * (4.5 + std::max(0.0, vx) * std::max(0.0, vx) / 6))) {
            want.up = false;
            want.down = vx > st_.propBrake;
            bestFrame_ = frame;
        }

        // A platform to wait for or to ride decides the pedals.
        const bool rideActive = st_.rides && rideControl(g, *truck, want);
        if (rideActive) {
            bestFrame_ = frame;
            reverseUntil_ = 0;
        }

        // Tilt: keep the predicted angle inside the tolerance.
        const double predicted = angle + omega * st_.lookAhead;
        const double target = grounded ? 0 : st_.airTarget;
        const double tolerance = grounded ? st_.groundTilt : st_.airTilt;
        if (predicted > target + tolerance)
            want.left = true;
        else if (predicted < target - tolerance)
            want.right = true;

        // A gap ahead: full speed at it, the nose up over it.
        if (st_.gapLead > 0 && !rideActive) jumpGaps(g, *truck, want);

        if (st_.shoot) aimAndFire(g, *truck, want, out, frame);

        // A pause between the pedals.
        if (held_.up || held_.down) lastPedal_ = frame;
        if (st_.pedalGap > 0) {
            const bool flip = (want.up && held_.down) || (want.down && held_.up) ||
                              ((want.up || want.down) && !held_.up && !held_.down && lastPedalWas_ != 0 &&
                               (want.up ? 1 : -1) != lastPedalWas_ && frame - lastPedal_ <= st_.pedalGap);
            if (flip) want.up = want.down = false;
        }
        if (held_.up) lastPedalWas_ = 1;
        if (held_.down) lastPedalWas_ = -1;

        apply(want, out);
        return out;
    }

    /// Releases every held key (the end of a run).
    void releaseAll(std::vector<InputEvent>& out) { apply(Keys{}, out); }

    /// Furthest x reached, metres.
    double bestX() const { return bestX_; }

    /// What the pilot is doing about platforms, for --verbose.
    std::string rideState() const { return rideNote_; }

private:
    struct Keys {
        bool up = false, down = false, left = false, right = false, w = false, s = false, d = false;
    };

    double capAt(double x) const {
        double cap = st_.speedCap;
        for (const auto& [from, c] : st_.capsFrom)
            if (x >= from) cap = c;
        return cap;
    }

    /// The barrel's world angle (degrees, screen convention) and its muzzle
    /// in metres.
    static bool barrel(Main& g, Truck& t, double& angleDeg, b2Vec2& muzzle) {
        if (!t.chassis) return false;
        auto tun = t.chassis->child<Container>("tun");
        if (!tun) return false;
        DisplayPtr varf = tun->getChildByName("varf");
        const DisplayObject& m = varf ? static_cast<const DisplayObject&>(*varf) : *tun;
        Point stage = m.localToGlobal({0, 0});
        Point level = g.levelContainer->globalToLocal(stage);
        muzzle.Set(static_cast<float>(level.x / 30), static_cast<float>(level.y / 30));
        angleDeg = t.chassis->rotation() + tun->rotation();
        return true;
    }

    /// A prop that costs life when rammed and that a shell clears ("om"; a
    /// "fruct" or "salata" not yet shot), from `from` to `to` metres ahead of
    /// the truck's front; its centre, or nothing.
    static std::optional<b2Vec2> propAhead(Main& g, Truck& t, double from, double to) {
        if (!g._world) return std::nullopt;
        const double front = shapeOf(t).front;
        std::optional<b2Vec2> best;
        for (b2Body* b = g._world->GetBodyList(); b; b = b->GetNext()) {
            const BodySprite* s = recordOf(b);
            if (!s || !(s->name == "om" || ((s->name == "fruct" || s->name == "salata") && !s->self_destruct)))
                continue;
            const b2Vec2 c = b->GetWorldCenter();
            const double d = c.x - front;
            if (d < from || d > to || std::abs(c.y - t.bodyB->GetPosition().y) > 2.5) continue;
            if (!best || c.x < best->x) best = c;
        }
        return best;
    }

    void aimAndFire(Main& g, Truck& t, Keys& want, std::vector<InputEvent>& out, int64_t frame) {
        (void)out;
        if (fireRelease_) {  // the cannon fires on the key's release
            fireRelease_ = false;
            want.d = false;
            return;
        }
        double barrelDeg = 0;
        b2Vec2 muzzle;
        if (!barrel(g, t, barrelDeg, muzzle)) return;
        // The nearest live turret ahead within reach.
        const Enemy* best = nullptr;
        double bestDx = 1e9;
        for (const auto& e : g.botiArray) {
            if (!e->sprite || e->sprite->life <= 0) continue;
            double dx = e->POSITION.x - muzzle.x;
            if (dx < 2.5 || dx > st_.turretReach || dx >= bestDx) continue;
            best = e.get();
            bestDx = dx;
        }
        // Aim at the middle of the turret's base, or at a prop in the way
        // when that is nearer.
        std::optional<b2Vec2> aim;
        bool steady = true;
        if (best) aim = b2Vec2(best->POSITION.x, best->POSITION.y - 0.37f);
        if (auto prop = propAhead(g, t, -0.5, 9); prop && (!aim || prop->x < aim->x)) {
            aim = prop;
            // A prop is low and near: a bouncing chassis throws the shot off.
            steady = !st_.steadyAtProps ||
                     (std::abs(t.bodyB->GetLinearVelocity().x) < 1.0 && std::abs(t.bodyB->GetAngularVelocity()) < 0.4);
        }
        if (!aim) return;
        const double dx = aim->x - muzzle.x;
        const double dy = aim->y - muzzle.y;
        constexpr double v = 3.0 / (4 * M_PI * (4.0 / 30) * (4.0 / 30));  // impulse / mass
        constexpr double gravity = 12;
        const double a = gravity * dx * dx / (2 * v * v);
        const double disc = dx * dx - 4 * a * (a - dy);
        if (disc < 0) return;
        const double u = (-dx + std::sqrt(disc)) / (2 * a);
        const double needed = std::atan(u) * 180.0 / M_PI;
        const double error = needed - barrelDeg;
        if (error < -st_.aimTolerance)
            want.w = true;
        else if (error > st_.aimTolerance)
            want.s = true;
        else if (g.bile > 0 && frame >= nextShot_ && steady) {
            want.d = true;
            fireRelease_ = true;
            nextShot_ = frame + st_.shotEvery;
        }
    }

    void apply(const Keys& want, std::vector<InputEvent>& out) {
        auto change = [&out](bool wanted, bool& held, int keyCode) {
            if (wanted == held) return;
            InputEvent e;
            e.type = wanted ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
            e.code = keyCode;
            out.push_back(e);
            held = wanted;
        };
        change(want.up, held_.up, code::Up);
        change(want.down, held_.down, code::Down);
        change(want.left, held_.left, code::Left);
        change(want.right, held_.right, code::Right);
        change(want.w, held_.w, code::W);
        change(want.s, held_.s, code::S);
        change(want.d, held_.d, code::D);
    }

    // ---- moving platforms ------------------------------------------------

    enum class Phase { Ahead, Wait, Board, Ride, Leave, Done };

    struct RideTrack {
        Ride ride;
        Phase phase = Phase::Ahead;
        double nearY = 0, farY = 0;  ///< ground levels before and after (lifts)
    };

    /// The truck's ends and wheels, metres.
    struct TruckShape {
        double x = 0, vx = 0;
        double rear = 0, front = 0;  ///< outer edges of the wheels
        double backX = 0, frontX = 0;
        double bottom = 0;  ///< lowest point of the wheels
    };

    static double wheelRadius(const b2Body* w) {
        const b2Fixture* f = w ? w->GetFixtureList() : nullptr;
        return f ? f->GetShape()->m_radius : 0.5;
    }

    static TruckShape shapeOf(Truck& t) {
        TruckShape s;
        s.x = t.bodyB->GetPosition().x;
        s.vx = t.bodyB->GetLinearVelocity().x;
        const double rb = wheelRadius(t.backWheel), rf = wheelRadius(t.frontWheel);
        s.backX = t.backWheel ? t.backWheel->GetPosition().x : s.x - 0.8;
        s.frontX = t.frontWheel ? t.frontWheel->GetPosition().x : s.x + 0.8;
        s.rear = s.backX - rb;
        s.front = s.frontX + rf;
        const double yb = t.backWheel ? t.backWheel->GetPosition().y + rb : 0;
        const double yf = t.frontWheel ? t.frontWheel->GetPosition().y + rf : 0;
        s.bottom = std::max(yb, yf);
        return s;
    }

    /// Pedals that bring the truck's centre to `target` moving at `targetV`,
    /// braking in time (the strategy's deceleration planned).
    void hold(double target, double targetV, const TruckShape& s, Keys& want) const {
        const double e = target - s.x;
        double desired = targetV;
        if (std::abs(e) > 0.05)
            desired += std::copysign(std::min(st_.rideApproach, std::sqrt(2 * st_.rideBrake * std::abs(e))), e);
        const double dv = desired - s.vx;
        want.up = dv > st_.holdPush;
        want.down = dv < -st_.holdBrake;
    }

    /// True when a platform decided the pedals this frame.
    bool rideControl(Main& g, Truck& t, Keys& want) {
        if (!ridesFound_) {
            ridesFound_ = true;
            for (const Ride& r : findRides(g)) tracks_.push_back({r});
        }
        rideNote_.clear();
        const TruckShape s = shapeOf(t);
        for (size_t i = 0; i < tracks_.size(); ++i) {
            RideTrack& k = tracks_[i];
            if (k.phase == Phase::Done) continue;
            const Ride& r = k.ride;
            if (s.rear > r.right + 0.3) {
                k.phase = Phase::Done;
                continue;
            }
            if (k.phase == Phase::Ahead) {
                if (s.front < r.left - 7) continue;
                if (!relevant(g, k, s)) {
                    k.phase = Phase::Done;
                    continue;
                }
                k.phase = Phase::Wait;
            }
            steer(k, s, want);
            rideNote_ = "platform " + std::to_string(i) + " " + phaseName(k.phase);
            return true;
        }
        return false;
    }

    static const char* phaseName(Phase p) {
        switch (p) {
            case Phase::Ahead:
                return "ahead";
            case Phase::Wait:
                return "wait";
            case Phase::Board:
                return "board";
            case Phase::Ride:
                return "ride";
            case Phase::Leave:
                return "leave";
            case Phase::Done:
                return "done";
        }
        return "";
    }

    /// A platform the truck's way leads onto: its top (for a lift, the top
    /// at some point of its travel) is level with the ground before it.
    static bool relevant(Main& g, RideTrack& k, const TruckShape& s) {
        b2World& w = *g._world;
        const Ride& r = k.ride;
        auto near = groundBelow(w, r.left - 0.4, s.bottom - 2.5, 5, r.body);
        if (!near) return false;
        k.nearY = *near;
        if (r.onX) return std::abs(r.top() - *near) < 0.6;
        const double highest = r.low - r.halfH, lowest = r.high - r.halfH;
        auto far = groundBelow(w, r.right + 0.4, highest - 1.0, 10, r.body);
        k.farY = far ? *far : lowest;
        return *near > highest - 0.3 && *near < lowest + 0.3;
    }

    void steer(RideTrack& k, const TruckShape& s, Keys& want) {
        const Ride& r = k.ride;
        const bool onBoard =
            s.backX > r.leftEdge() + 0.05 && s.frontX < r.rightEdge() - 0.05 && std::abs(s.bottom - r.top()) < 0.35;
        const double vy = r.velocity().y;
        const auto levelWith = [&](double y) { return std::abs(r.top() + vy * 0.25 - y) < st_.liftLevel; };

        if (k.phase == Phase::Wait) {
            const bool ready =
                r.onX ? r.leftEdge() <= r.left + st_.boardSlack && (r.dir() < 0 || r.creeping() || st_.boardLeaving)
                      : levelWith(k.nearY) && std::abs(r.top() - k.nearY) < 0.4;
            if (ready) k.phase = Phase::Board;
        }
        if (k.phase == Phase::Board) {
            if (onBoard) {
                k.phase = Phase::Ride;
            } else if (s.front < r.leftEdge() - 0.6 && s.front < r.left + 0.3) {
                k.phase = Phase::Wait;  // it left without us
            }
        }
        if (k.phase == Phase::Ride) {
            const bool farEnd =
                r.onX ? r.rightEdge() >= r.right - 0.5 && (r.dir() > 0 || r.creeping()) : levelWith(k.farY);
            if (farEnd) k.phase = Phase::Leave;
        }
        switch (k.phase) {
            case Phase::Wait:
                hold(r.left - 0.15 - (s.front - s.x), 0, s, want);
                break;
            case Phase::Board:
            case Phase::Ride:
                hold(r.centre().x, r.onX ? r.velocity().x : 0, s, want);
                break;
            case Phase::Leave:
                want.up = true;
                want.down = false;
                break;
            default:
                break;
        }
    }

    // ---- gaps -------------------------------------------------------------

    struct Gap {
        double from = 0, to = 0;  ///< metres: where the ground stops and starts again
    };

    /// A gap in the ground ahead of the front wheel, no wider than 4 m with
    /// ground again at about the same level beyond it.
    static std::optional<Gap> findGap(b2World& w, const TruckShape& s) {
        const auto supported = [&](double x) {
            auto y = groundBelow(w, x, s.bottom - 1.5, 2.7);
            return y && *y < s.bottom + 0.7;
        };
        double from = 0;
        bool found = false;
        for (double d = 0; d <= 3.0; d += 0.1)
            if (!supported(s.frontX + d)) {
                from = s.frontX + d;
                found = true;
                break;
            }
        if (!found || from <= s.frontX) return std::nullopt;
        for (double x = from + 0.1; x <= from + 4.0; x += 0.1)
            if (supported(x)) return Gap{from, x};
        return std::nullopt;
    }

    void jumpGaps(Main& g, Truck& t, Keys& want) {
        const TruckShape s = shapeOf(t);
        if (gap_ && s.backX > gap_->to + 0.3) gap_.reset();
        if (!gap_) gap_ = findGap(*g._world, s);
        if (!gap_) return;
        if (gap_->from - s.frontX > 3.5) return;
        want.up = true;
        want.down = false;
        if (s.frontX < gap_->to) {
            if (gap_->from - s.frontX < st_.gapLead) {
                want.left = true;
                want.right = false;
            }
        } else if (st_.gapRear != 0) {
            want.left = st_.gapRear < 0;
            want.right = st_.gapRear > 0;
        }
    }

    /// The near side of the level's first solid finish, metres, if it has one.
    static std::optional<double> solidFinish(b2World& w) {
        std::optional<double> nearest;
        for (b2Body* b = w.GetBodyList(); b; b = b->GetNext()) {
            const BodySprite* r = recordOf(b);
            if (!r || r->name != "finish") continue;
            for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
                if (f->IsSensor()) continue;
                b2AABB box;
                f->GetShape()->ComputeAABB(&box, b->GetTransform(), 0);
                if (!nearest || box.lowerBound.x < *nearest) nearest = box.lowerBound.x;
            }
        }
        return nearest;
    }

    Strategy st_;
    Keys held_;
    bool finishFound_ = false;
    std::optional<double> finishX_;  ///< a solid finish's near side
    int64_t lastPedal_ = 0;          ///< the last frame a pedal was held
    int lastPedalWas_ = 0;           ///< +1 the accelerator, -1 the brake
    std::optional<Gap> gap_;
    std::vector<RideTrack> tracks_;
    bool ridesFound_ = false;
    std::string rideNote_;
    bool fireRelease_ = false;
    int64_t nextShot_ = 0;
    double bestX_ = -1e9;
    int64_t bestFrame_ = 0;
    int64_t reverseUntil_ = 0;
};

}  // namespace kb::autopilot
