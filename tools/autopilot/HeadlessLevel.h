#pragma once
// One headless run of the game from its start to a level, tick by tick,
// built exactly as `krellbound --headless --level N` builds it (same
// catalogue, level files, sounds, platform defaults and Runner), so the input
// a tool feeds it replays identically through the command line.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "app/InputScript.h"
#include "app/Runner.h"
#include "engine/Catalogue.h"
#include "engine/Display.h"
#include "game/level/LevelStore.h"
#include "game/shell/Main.h"
#include "game/vehicles/Enemy.h"
#include "game/vehicles/Truck.h"
#include "platform/headless/HeadlessPlatform.h"

namespace kb::autopilot {

/// Where the game's assets are: $KB_ASSETS as the runner reads it, else the
/// source tree's.
inline std::string assetsDir() { return assetsFolder(); }

class HeadlessLevel {
public:
    /// Builds the game with `--level level` on a `screen` of that many
    /// pixels (`--screen WxH`); nothing has run yet.
    explicit HeadlessLevel(int level, ScreenSize screen = PlatformOptions{}.screen)
        : data_(GameData::load(assetsDir())) {
        if (!data_->levels.hasLevel(static_cast<unsigned>(level)))
            throw std::runtime_error("there is no level " + std::to_string(level));
        HeadlessGame::Setup setup;
        setup.platform.screen = screen;
        setup.settings.startLevel = level;
        run_ = std::make_unique<HeadlessGame>(std::move(setup), *data_);
    }

    HeadlessLevel(const HeadlessLevel&) = delete;
    HeadlessLevel& operator=(const HeadlessLevel&) = delete;

    /// Runs the next tick with these events delivered before its frame event
    /// (their frame stamps are replaced by the tick's).
    void tick(std::vector<InputEvent> events) {
        const int64_t next = run_->runner.tick() + 1;
        for (auto& e : events) e.frame = next;
        run_->runner.setInput(std::move(events));
        run_->runner.step();
    }

    int64_t frame() const { return run_->runner.tick(); }
    Main& game() { return *run_->game; }
    Stage& stage() { return run_->stage; }

    /// The truck of the running level, or nullptr.
    Truck* truck() {
        if (!run_->game->levelRunning() || !run_->game->masina || !run_->game->masina->bodyB) return nullptr;
        return run_->game->masina.get();
    }

private:
    std::unique_ptr<GameData> data_;
    std::unique_ptr<HeadlessGame> run_;
};

/// Input events by frame, as an input file holds them.
inline std::vector<InputEvent> loadEvents(const std::string& path) { return loadInputScript(path); }

inline void saveEvents(const std::string& path, const std::vector<InputEvent>& events) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(path + ": cannot be written");
    for (const auto& e : events) out << formatInputEvent(e) << '\n';
    if (!out) throw std::runtime_error(path + ": could not be written");
}

/// What the rig did from a jump's take-off to a second after its touchdown.
struct LandingStats {
    int64_t takeOffFrame = 0;  ///< 0: the run never left the ground
    int64_t touchdownFrame = 0;
    double rise = 0;  ///< the lowest point's rise above the lip, metres
    double drop = 0;  ///< how much lower the lowest point came down than it left, metres
    bool upward = false;
    double x = 0;             ///< the chassis' x at take-off, metres
    double worstSpacing = 0;  ///< the wheel centres' distance against the template's, a fraction
    double slideLow = 1e9;    ///< the slides' lowest translation, metres
    double slideHigh = -1e9;  ///< and their highest
    int chassisContacts = 0;  ///< frames the chassis touched the terrain
};

/// What a played input file did to a level.
struct RunStats {
    bool won = false;
    std::string result;      ///< "win", "lost" or "undef"
    int64_t levelStart = 0;  ///< the first frame of the level
    int64_t endFrame = 0;    ///< the frame that showed the result (or the last frame played)
    double gameTime = 0;     ///< the level clock at the end, ms
    double lifeLost = 0;     ///< every decrease of life added up
    double lifeGained = 0;   ///< every increase added up
    double finalLife = 0;
    double finalBile = 0;  ///< shells left at the end
    int shots = 0;         ///< truck shots (ammunition spent)
    int turretsDestroyed = 0;
    int turrets = 0;
    double furthestX = 0;  ///< the chassis' furthest x, metres
    /// The longest stretch, in frames, in which the chassis got no more than
    /// 0.5 m from where it was and life went down: a truck wedged somewhere
    /// and bleeding.
    int64_t longestStuckBleeding = 0;
    /// The highest jump that left the ground upwards: how far the truck's
    /// lowest point (the lower wheel's bottom) rose above the lip it left
    /// (metres) and how long both wheels were off the ground (frames).
    double jumpRise = 0;
    int64_t jumpFrames = 0;
    /// Jumps that count as kickers (isKicker).
    int kickerJumps = 0;
    /// The largest jump: the highest upward one that is a kicker, else the
    /// flight that came down furthest below its take-off.
    LandingStats largestJump;
    /// Every jump that came down, in order.
    std::vector<LandingStats> jumps;
    /// The truck's wheel radius, metres (the kicker goal's yardstick).
    double wheelRadius = 0;
};

/// A jump that counts as a kicker: it left upwards, its lowest point rose at
/// least 5 cm over the lip and both wheels stayed off the ground for at least
/// a fifth of a second (the compact truck hops off the levels' kickers; see
/// docs/levels.md, "What the truck can do").
inline bool isKicker(bool upward, double rise, int64_t frames) { return upward && rise >= 0.05 && frames >= 6; }

/// Whether `a` is a larger jump than `b` (see RunStats::largestJump).
inline bool largerJump(const LandingStats& a, const LandingStats& b) {
    if (b.takeOffFrame == 0) return true;
    const bool ka = isKicker(a.upward, a.rise, a.touchdownFrame - a.takeOffFrame);
    const bool kb = isKicker(b.upward, b.rise, b.touchdownFrame - b.takeOffFrame);
    if (ka != kb) return ka;
    return ka ? a.rise > b.rise : a.drop > b.drop;
}

/// Watches a run tick by tick and adds up what the level did to the truck.
class RunWatch {
public:
    /// Looks at the game after tick `f`; true once the level has ended.
    bool observe(HeadlessLevel& run, int64_t f) {
        Main& g = run.game();
        if (!seenLevel_ && g.levelRunning()) {
            seenLevel_ = true;
            s.levelStart = f;
            life_ = g.life;
            bile_ = g.bile;
            s.turrets = static_cast<int>(g.botiArray.size());
        }
        if (!seenLevel_) return false;
        if (g.life < life_) s.lifeLost += life_ - g.life;
        if (g.life > life_) s.lifeGained += g.life - life_;
        if (g.bile < bile_) s.shots += static_cast<int>(std::lround(bile_ - g.bile));
        if (Truck* t = run.truck()) {
            const double x = t->bodyB->GetPosition().x;
            if (f == s.levelStart || std::abs(x - anchorX_) > 0.5) {
                anchorX_ = x;
                anchorFrame_ = f;
                anchorLife_ = g.life;
            } else if (g.life < anchorLife_) {
                s.longestStuckBleeding = std::max(s.longestStuckBleeding, f - anchorFrame_);
            }
            s.furthestX = f == s.levelStart ? x : std::max(s.furthestX, x);
            watchJump(*t, f);
        }
        life_ = g.life;
        bile_ = g.bile;
        if (g.levelRunning()) {
            int destroyed = 0;
            for (const auto& e : g.botiArray)
                if (e->sprite && e->sprite->life <= 0) ++destroyed;
            s.turretsDestroyed = destroyed;
        }
        if (g.result != "undef" || !g.levelRunning()) {
            finish(g, f);
            s.won = g.result == "win";
            return true;
        }
        return false;
    }

    /// The figures as they stand after tick `f`, for a run that stops there.
    void finish(Main& g, int64_t f) {
        s.result = g.result;
        s.endFrame = f;
        s.gameTime = g.gameTime;
        s.finalLife = g.life;
        s.finalBile = g.bile;
        closeLandings(f);
    }

    bool levelStarted() const { return seenLevel_; }

    /// Follows the truck through the air: from the frame both wheels leave
    /// the ground to the frame one comes down.
    void watchJump(Truck& t, int64_t f) {
        const bool air = !touchesGround(t.frontWheel) && !touchesGround(t.backWheel);
        // The truck's lowest point: the bottom of the lower wheel (y grows
        // downward). On the frame it leaves the ground that is the lip.
        auto bottom = [](const b2Body* w) {
            const b2Fixture* fx = w ? w->GetFixtureList() : nullptr;
            return w ? w->GetPosition().y + (fx ? fx->GetShape()->m_radius : 0) : -1e9;
        };
        const double y = std::max(bottom(t.frontWheel), bottom(t.backWheel));
        if (s.wheelRadius == 0 && t.frontWheel && t.frontWheel->GetFixtureList())
            s.wheelRadius = t.frontWheel->GetFixtureList()->GetShape()->m_radius;
        if (air && !inAir_) {
            inAir_ = true;
            takeOffFrame_ = f;
            takeOffY_ = topY_ = y;
            upward_ = t.bodyB->GetLinearVelocity().y < -0.5;
            LandingStats w;
            w.takeOffFrame = f;
            w.upward = upward_;
            w.x = t.bodyB->GetPosition().x;
            landings_.push_back(w);
        } else if (air) {
            topY_ = std::min(topY_, y);
        } else if (inAir_) {
            inAir_ = false;
            const double rise = takeOffY_ - topY_;
            const int64_t frames = f - takeOffFrame_;
            if (upward_ && rise > s.jumpRise) {
                s.jumpRise = rise;
                s.jumpFrames = frames;
            }
            if (isKicker(upward_, rise, frames)) ++s.kickerJumps;
            if (!landings_.empty()) {
                LandingStats& w = landings_.back();
                w.touchdownFrame = f;
                w.rise = rise;
                w.drop = y - takeOffY_;
            }
        }
        watchRig(t, f);
    }

    /// Adds this frame's rig to every jump from its take-off to a second
    /// after its touchdown, then keeps the largest finished one.
    void watchRig(Truck& t, int64_t f) {
        if (landings_.empty()) return;
        if (spacing_ <= 0) {
            auto point = [&t](const char* name) {
                const DisplayPtr c = t.poz ? t.poz->getChildByName(name) : nullptr;
                return c ? b2Vec2(static_cast<float>(c->x), static_cast<float>(c->y)) : b2Vec2(0, 0);
            };
            spacing_ = (point("wheel2") - point("wheel1")).Length() / 30.0;
            if (spacing_ <= 0) spacing_ = 1;
        }
        const double d = (t.frontWheel->GetPosition() - t.backWheel->GetPosition()).Length();
        const double spacing = std::abs(d - spacing_) / spacing_;
        const double rear = t.jointRoataSpate->GetJointTranslation(), front = t.jointRoataFata->GetJointTranslation();
        bool touched = false;
        for (b2ContactEdge* e = t.bodyB->GetContactList(); e; e = e->next) {
            const BodySprite* other = recordOf(e->other);
            touched = touched || (e->contact->IsTouching() && other && other->name == "terrain");
        }
        for (LandingStats& w : landings_) {
            w.worstSpacing = std::max(w.worstSpacing, spacing);
            w.slideLow = std::min({w.slideLow, rear, front});
            w.slideHigh = std::max({w.slideHigh, rear, front});
            w.chassisContacts += touched;
        }
        closeLandings(f - 30);
    }

    /// Keeps the largest of the jumps that touched down by `frame`.
    void closeLandings(int64_t frame) {
        while (!landings_.empty() && landings_.front().touchdownFrame > 0 &&
               landings_.front().touchdownFrame <= frame) {
            if (largerJump(landings_.front(), s.largestJump)) s.largestJump = landings_.front();
            s.jumps.push_back(landings_.front());
            landings_.erase(landings_.begin());
        }
    }

    RunStats s;

private:
    bool seenLevel_ = false;
    double life_ = 0, bile_ = 0;
    double anchorX_ = 0, anchorLife_ = 0;
    int64_t anchorFrame_ = 0;
    bool inAir_ = false, upward_ = false;
    int64_t takeOffFrame_ = 0;
    double takeOffY_ = 0, topY_ = 0;
    double spacing_ = 0;                  ///< the template's distance between the wheel centres, metres
    std::vector<LandingStats> landings_;  ///< jumps not yet a second past their touchdown
};

/// Plays `events` on `level` for at most `frames` ticks, watching the level.
inline RunStats playEvents(int level, const std::vector<InputEvent>& events, int64_t frames) {
    HeadlessLevel run(level);
    RunWatch watch;
    std::map<int64_t, std::vector<InputEvent>> byFrame;
    for (const auto& e : events) byFrame[e.frame].push_back(e);
    for (int64_t f = 1; f <= frames; ++f) {
        auto it = byFrame.find(f);
        run.tick(it == byFrame.end() ? std::vector<InputEvent>{} : it->second);
        if (watch.observe(run, f)) return watch.s;
    }
    watch.finish(run.game(), frames);
    return watch.s;
}

/// The replay file of a level in the source tree.
inline std::string replayPath(const std::string& dir, int level) {
    return dir + "/level" + std::to_string(level) + ".jsonl";
}

/// The three-star run of a level, beside its replay.
inline std::string starsPath(const std::string& dir, int level) {
    return dir + "/level" + std::to_string(level) + "-stars.jsonl";
}

/// Ticks a replay needs: a little beyond its last event, which the bot
/// writes on the frame after the win.
inline int64_t framesFor(const std::vector<InputEvent>& events) {
    int64_t last = 0;
    for (const auto& e : events) last = std::max(last, e.frame);
    return last + 30;
}

}  // namespace kb::autopilot
