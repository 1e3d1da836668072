// kb_autopilot: plays levels headless with a simple driver and writes, for
// each level it wins, the input file it used (tests/replays/levelN.jsonl),
// which `krellbound --headless --level N --input FILE` replays to the same win.
//
//   kb_autopilot [--level N]... [--out DIR] [--max-seconds S] [--verbose] [--log FILE]
//   kb_autopilot --stars [--level N]... [--out DIR] [--rounds R] [--jobs J] [--life-slack L] [--verbose]
//
// Without --level it plays levels 1 to 10. Several driving strategies are
// tried in turn; when none wins, speed caps are tried on the stretch before
// the place where the best attempt failed. --log writes every attempt's
// course frame by frame (truck, life, what it does about platforms, keys).
// Exit status 0 when every level asked for was won.
//
// --stars records the three-star runs, DIR/levelN-stars.jsonl, beside the
// winning replays DIR/levelN.jsonl (which it needs): the fastest win of the
// stock truck it finds that ends with no more than L life (default 20) below
// the replay's. It starts from every strategy, the one that won the replay
// among them, each also with faster habits (coasting where the accelerator
// would brake, shooting props on the move, earlier and further shots,
// boarding platforms sooner), then mutates the fastest run R rounds (default
// 30) of 48 attempts on J threads; the same levels give the same runs
// whatever J is. It prints each level's replay and stars run side by side
// and exits 1 when a level has no win faster than its replay (that level's
// file is left as it was). `kb_levelstats --update-stars` then derives the
// star thresholds from both files.
//
// --kicker rewrites each level's replay (levels 2 to 10 by default) so that
// its rig keeps its shape and it flies off one of its kickers: its lowest
// point at least the wheel's radius over the lip, at least half a second in
// the air. First it searches the gentlest driving near the strategy that
// wins the level (G rounds of 48, default 6: how hard it brakes and pushes when it holds
// a place, a pause between the pedals, its speed and tilt habits) for the win
// with the fewest frames outside 93..107 %, tyre overlaps and frames outside
// 97..103 %, no slower than a tenth over the replay and losing at most 20
// life more. Then, from that run and from the replay as it is, it keeps the
// input up to shortly before one of the three highest jumps, tries T
// (default 480) random ways in (the accelerator held, a few tilt presses,
// perhaps a let-go of the accelerator) and R rounds (default 4) of small
// changes to the best, and hands over to the pilot shortly after the take-off
// to finish the level. Of the wins that fly and come down on their wheels,
// at most 15 % slower than the replay and losing at most 20 life more, it keeps the one whose rig keeps
// its shape best, then the highest; when none flies it keeps the gentlest
// driving if that is gentler than the replay.
// Exit status 1 when a level asked for does not fly.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "autopilot/HeadlessLevel.h"
#include "autopilot/Measures.h"
#include "autopilot/Pilot.h"

using namespace kb;
using namespace kb::autopilot;

namespace {

struct Attempt {
    bool won = false;
    std::string result;
    double bestX = 0;
    double life = 0;
    double gameTime = 0;  ///< the level clock at the end, ms
    int64_t frames = 0;
    std::vector<InputEvent> events;
    Strategy strategy;  ///< how it was driven
};

/// Where --log writes each attempt's course, frame by frame; or nothing.
std::ostream* gLog = nullptr;

void logFrame(HeadlessLevel& run, const Pilot& pilot, const std::vector<InputEvent>& events) {
    Truck* t = run.truck();
    if (!gLog || !t) return;
    Main& g = run.game();
    const b2Vec2 p = t->bodyB->GetPosition(), v = t->bodyB->GetLinearVelocity();
    char line[200];
    std::snprintf(line, sizeof line, "%lld x %.2f y %.2f vx %.2f angle %.0f life %g bile %g", (long long)run.frame(),
                  p.x, p.y, v.x, Truck::Rotation(t->bodyB->GetAngle()), g.life, g.bile);
    *gLog << line;
    if (!pilot.rideState().empty()) *gLog << " [" << pilot.rideState() << "]";
    for (const auto& e : events) *gLog << " " << formatInputEvent(e);
    *gLog << "\n";
}

/// Input played as it stands up to a frame, after which the pilot drives.
struct Prefix {
    std::vector<InputEvent> events;  ///< all before `handover`
    int64_t handover = 0;            ///< the first frame the pilot's; 0: no prefix
};

/// Plays `strategy` on `level` for at most `maxFrames` ticks; `log` writes
/// its course to --log's file (one thread at a time). With a `prefix`, its
/// events are played first; on its handover frame every key they hold is let
/// go and the pilot takes over. `watch` sees the run after every tick.
/// Looks at a run after each of its ticks.
using Watcher = std::function<void(HeadlessLevel&, int64_t)>;

Attempt attempt(int level, const Strategy& strategy, int64_t maxFrames, bool log = true, const Prefix& prefix = {},
                const Watcher& watch = {}) {
    std::ostream* out = log ? gLog : nullptr;
    if (out) *out << "# level " << level << " [" << strategy.name << "]\n";
    HeadlessLevel run(level);
    Pilot pilot(strategy);
    Attempt a;
    a.strategy = strategy;
    bool started = false;
    std::vector<InputEvent> next;
    std::map<int64_t, std::vector<InputEvent>> scripted;
    std::map<int, bool> held;
    for (const auto& e : prefix.events)
        if (e.frame < prefix.handover) scripted[e.frame].push_back(e);
    for (int64_t f = 1; f <= maxFrames; ++f) {
        if (f < prefix.handover) {
            next.clear();
            if (auto it = scripted.find(f); it != scripted.end()) next = it->second;
            for (const auto& e : next)
                if (e.type == InputEvent::Type::KeyDown || e.type == InputEvent::Type::KeyUp)
                    held[e.code] = e.type == InputEvent::Type::KeyDown;
        } else if (f == prefix.handover) {
            // The pilot's first keys come after the prefix's are let go.
            std::vector<InputEvent> released;
            for (const auto& [code, down] : held)
                if (down) {
                    InputEvent up;
                    up.type = InputEvent::Type::KeyUp;
                    up.code = code;
                    released.push_back(up);
                }
            next.insert(next.begin(), released.begin(), released.end());
        }
        run.tick(next);
        if (watch) watch(run, f);
        for (auto& e : next) {
            e.frame = f;
            a.events.push_back(e);
        }
        Main& g = run.game();
        if (g.levelRunning()) started = true;
        if (started && (g.result != "undef" || !g.levelRunning())) {
            a.result = g.result;
            a.won = g.result == "win";
            a.life = g.life;
            a.gameTime = g.gameTime;
            a.frames = f;
            // Let go of everything on the next frame; this also marks how
            // long a replay must run.
            std::vector<InputEvent> last;
            pilot.releaseAll(last);
            if (last.empty()) {
                InputEvent up;
                up.type = InputEvent::Type::KeyUp;
                up.code = code::Up;
                last.push_back(up);
            }
            for (auto& e : last) {
                e.frame = f + 1;
                a.events.push_back(e);
            }
            a.bestX = pilot.bestX();
            return a;
        }
        if (f + 1 < prefix.handover) continue;
        next = pilot.decide(run);
        if (out) logFrame(run, pilot, next);
    }
    a.result = "timeout";
    a.life = run.game().life;
    a.gameTime = run.game().gameTime;
    a.frames = maxFrames;
    a.bestX = pilot.bestX();
    return a;
}

std::vector<Strategy> baseStrategies() {
    std::vector<Strategy> s;
    Strategy d;
    d.name = "full throttle";
    s.push_back(d);
    Strategy careful = d;
    careful.name = "cap 6";
    careful.speedCap = 6;
    s.push_back(careful);
    Strategy slow = d;
    slow.name = "cap 4";
    slow.speedCap = 4;
    slow.brakeOver = 1;
    s.push_back(slow);
    Strategy nose = d;
    nose.name = "nose up in the air";
    nose.airTarget = -8;
    nose.airTilt = 4;
    s.push_back(nose);
    Strategy coast = d;
    coast.name = "coast in the air";
    coast.throttleInAir = false;
    s.push_back(coast);
    Strategy loose = d;
    loose.name = "loose tilt";
    loose.groundTilt = 45;
    loose.airTilt = 12;
    loose.lookAhead = 0.4;
    s.push_back(loose);
    Strategy crawl = d;
    crawl.name = "cap 3";
    crawl.speedCap = 3;
    crawl.brakeOver = 0.5;
    s.push_back(crawl);
    Strategy early = d;
    early.name = "nose up early over gaps";
    early.gapLead = 1.2;
    s.push_back(early);
    Strategy late = d;
    late.name = "nose up late over gaps";
    late.gapLead = 0.2;
    s.push_back(late);
    Strategy down = d;
    down.name = "nose down after a gap";
    down.gapRear = 1;
    s.push_back(down);
    Strategy wheelie = d;
    wheelie.name = "nose up until across";
    wheelie.gapLead = 1.0;
    wheelie.gapRear = -1;
    s.push_back(wheelie);
    Strategy plain = d;
    plain.name = "gaps taken as ground";
    plain.gapLead = 0;
    s.push_back(plain);
    return s;
}

std::optional<Attempt> solve(int level, int64_t maxFrames, bool verbose) {
    std::vector<Strategy> tried = baseStrategies();
    double furthest = -1;
    Strategy furthestStrategy;
    for (const Strategy& st : tried) {
        Attempt a = attempt(level, st, maxFrames);
        if (verbose)
            std::cerr << "level " << level << " [" << st.name << "]: " << a.result << " at x " << a.bestX << " m, life "
                      << a.life << ", frame " << a.frames << "\n";
        if (a.won) return a;
        if (a.bestX > furthest) {
            furthest = a.bestX;
            furthestStrategy = st;
        }
    }
    // Speed caps on the stretch before the failure point, then around it.
    for (double back : {4.0, 8.0, 14.0}) {
        for (double cap : {2.5, 4.0, 5.5, 7.5, 99.0}) {
            Strategy st = furthestStrategy;
            st.capsFrom.push_back({furthest - back, cap});
            st.capsFrom.push_back({furthest + 3, furthestStrategy.speedCap});
            st.name =
                furthestStrategy.name + ", cap " + std::to_string(cap) + " from x " + std::to_string(furthest - back);
            Attempt a = attempt(level, st, maxFrames);
            if (verbose)
                std::cerr << "level " << level << " [" << st.name << "]: " << a.result << " at x " << a.bestX << " m\n";
            if (a.won) return a;
        }
    }
    return std::nullopt;
}

// ---- three-star runs -------------------------------------------------------

/// What the strategy does differently from the replays' default driving,
/// for the report ("default" when nothing).
std::string describe(const Strategy& st) {
    const Strategy d;
    std::ostringstream out;
    auto num = [&out](const char* name, double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%s %.3g", name, v);
        out << (out.tellp() > 0 ? ", " : "") << text;
    };
    auto flag = [&out](const char* name) { out << (out.tellp() > 0 ? ", " : "") << name; };
    if (st.speedCap != d.speedCap) num("cap", st.speedCap);
    if (st.brakeOver != d.brakeOver) num("brake over", st.brakeOver);
    if (st.groundTilt != d.groundTilt) num("ground tilt", st.groundTilt);
    if (st.airTilt != d.airTilt) num("air tilt", st.airTilt);
    if (st.airTarget != d.airTarget) num("air target", st.airTarget);
    if (st.lookAhead != d.lookAhead) num("look ahead", st.lookAhead);
    if (st.throttleInAir != d.throttleInAir) flag("coast in the air");
    if (st.gapLead != d.gapLead) num("gap lead", st.gapLead);
    if (st.gapRear != d.gapRear) num("gap rear", st.gapRear);
    for (const auto& [from, cap] : st.capsFrom) {
        char text[64];
        std::snprintf(text, sizeof text, "cap %g from x %.1f", cap, from);
        out << (out.tellp() > 0 ? ", " : "") << text;
    }
    if (st.coast != d.coast) flag("coast downhill");
    if (st.propStop != d.propStop) num("prop stop", st.propStop);
    if (st.steadyAtProps != d.steadyAtProps) flag("fire at props on the move");
    if (st.shotEvery != d.shotEvery) num("shot every", st.shotEvery);
    if (st.turretReach != d.turretReach) num("turret reach", st.turretReach);
    if (st.aimTolerance != d.aimTolerance) num("aim tolerance", st.aimTolerance);
    if (st.boardSlack != d.boardSlack) num("board slack", st.boardSlack);
    if (st.boardLeaving != d.boardLeaving) flag("board a leaving platform");
    if (st.liftLevel != d.liftLevel) num("lift level", st.liftLevel);
    if (st.rideApproach != d.rideApproach) num("ride approach", st.rideApproach);
    if (st.rideBrake != d.rideBrake) num("ride brake", st.rideBrake);
    if (st.stuckFrames != d.stuckFrames) num("stuck frames", st.stuckFrames);
    if (st.holdBrake != d.holdBrake) num("hold brake", st.holdBrake);
    if (st.holdPush != d.holdPush) num("hold push", st.holdPush);
    if (st.propBrake != d.propBrake) num("prop brake", st.propBrake);
    if (st.pedalGap != d.pedalGap) num("pedal gap", st.pedalGap);
    if (st.finishApproach != d.finishApproach) num("finish approach", st.finishApproach);
    const std::string text = out.str();
    return text.empty() ? "default" : text;
}

/// Plays every strategy on `jobs` threads; the results in the same order.
std::vector<Attempt> attemptAll(int level, const std::vector<Strategy>& strategies, int64_t maxFrames, int jobs) {
    std::vector<Attempt> results(strategies.size());
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t i = next++; i < strategies.size(); i = next++) {
            try {
                results[i] = attempt(level, strategies[i], maxFrames, false);
            } catch (const std::exception& e) {
                results[i].result = e.what();
                results[i].strategy = strategies[i];
            }
        }
    };
    std::vector<std::thread> threads;
    for (int j = 1; j < jobs; ++j) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    return results;
}

/// The faster habits each starting strategy is also tried with.
std::vector<Strategy> fasterHabits(const Strategy& base) {
    std::vector<Strategy> out{base};
    Strategy coast = base;
    coast.coast = true;
    out.push_back(coast);
    Strategy props = coast;
    props.propStop = 0.5;
    props.steadyAtProps = false;
    out.push_back(props);
    Strategy ram = coast;
    ram.propStop = 0;
    out.push_back(ram);
    Strategy shots = coast;
    shots.shotEvery = 8;
    shots.turretReach = 14;
    shots.aimTolerance = 2.5;
    out.push_back(shots);
    Strategy rides = coast;
    rides.boardSlack = 1.5;
    rides.liftLevel = 0.3;
    rides.rideApproach = 6;
    rides.rideBrake = 3.5;
    out.push_back(rides);
    Strategy all = shots;
    all.propStop = 0.5;
    all.steadyAtProps = false;
    all.boardSlack = 1.5;
    all.liftLevel = 0.3;
    all.rideApproach = 6;
    all.rideBrake = 3.5;
    all.speedCap = 99;
    all.capsFrom.clear();
    out.push_back(all);
    return out;
}

/// The settings a search may move, one at a time.
enum class Knob {
    SpeedCap,
    GroundTilt,
    AirTilt,
    AirTarget,
    LookAhead,
    ThrottleInAir,
    Coast,
    GapLead,
    GapRear,
    PropStop,
    SteadyAtProps,
    ShotEvery,
    TurretReach,
    AimTolerance,
    BoardSlack,
    BoardLeaving,
    LiftLevel,
    RideApproach,
    StuckFrames,
    CapsOrBrakeOver,
    HoldBrake,
    HoldPush,
    PropBrake,
    PedalGap,
    FinishApproach,
};

/// Moves one setting of `m` a little.
void turn(Strategy& m, Knob knob, std::mt19937_64& rng) {
    auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto nudge = [&](double v, double step, double lo, double hi) {
        return std::clamp(v + uniform(-step, step), lo, hi);
    };
    switch (knob) {
        case Knob::SpeedCap:
            m.speedCap = m.speedCap > 20 ? uniform(4, 8) : (rng() % 3 == 0 ? 99 : nudge(m.speedCap, 1, 2.5, 9));
            break;
        case Knob::GroundTilt:
            m.groundTilt = nudge(m.groundTilt, 10, 10, 60);
            break;
        case Knob::AirTilt:
            m.airTilt = nudge(m.airTilt, 4, 2, 20);
            break;
        case Knob::AirTarget:
            m.airTarget = nudge(m.airTarget, 5, -15, 15);
            break;
        case Knob::LookAhead:
            m.lookAhead = nudge(m.lookAhead, 0.15, 0, 0.6);
            break;
        case Knob::ThrottleInAir:
            m.throttleInAir = !m.throttleInAir;
            break;
        case Knob::Coast:
            m.coast = !m.coast;
            break;
        case Knob::GapLead:
            m.gapLead = rng() % 4 == 0 ? 0 : nudge(m.gapLead, 0.4, 0, 1.5);
            break;
        case Knob::GapRear:
            m.gapRear = static_cast<int>(rng() % 3) - 1;
            break;
        case Knob::PropStop:
            m.propStop = rng() % 4 == 0 ? 0 : nudge(m.propStop, 0.3, 0.1, 1.5);
            break;
        case Knob::SteadyAtProps:
            m.steadyAtProps = !m.steadyAtProps;
            break;
        case Knob::ShotEvery:
            m.shotEvery = std::clamp(m.shotEvery + static_cast<int>(rng() % 7) - 3, 4, 20);
            break;
        case Knob::TurretReach:
            m.turretReach = nudge(m.turretReach, 2, 7, 16);
            break;
        case Knob::AimTolerance:
            m.aimTolerance = nudge(m.aimTolerance, 0.8, 0.5, 4);
            break;
        case Knob::BoardSlack:
            m.boardSlack = nudge(m.boardSlack, 0.6, 0.1, 3);
            break;
        case Knob::BoardLeaving:
            m.boardLeaving = !m.boardLeaving;
            break;
        case Knob::LiftLevel:
            m.liftLevel = nudge(m.liftLevel, 0.1, 0.05, 0.5);
            break;
        case Knob::RideApproach:
            m.rideApproach = nudge(m.rideApproach, 1, 2.5, 8);
            m.rideBrake = nudge(m.rideBrake, 0.8, 1, 6);
            break;
        case Knob::StuckFrames:
            m.stuckFrames = std::clamp(m.stuckFrames + static_cast<int>(rng() % 41) - 20, 40, 150);
            break;
        case Knob::CapsOrBrakeOver:
            if (m.capsFrom.empty()) {
                m.brakeOver = nudge(m.brakeOver > 20 ? 2 : m.brakeOver, 0.5, 0.2, 99);
            } else if (rng() % 4 == 0) {
                m.capsFrom.erase(m.capsFrom.begin() + static_cast<std::ptrdiff_t>(rng() % m.capsFrom.size()));
            } else {
                auto& [from, cap] = m.capsFrom[rng() % m.capsFrom.size()];
                if (rng() % 2)
                    from = nudge(from, 2, 0, 200);
                else
                    cap = cap > 20 ? uniform(3, 8) : nudge(cap, 1, 2, 99);
            }
            break;
        case Knob::HoldBrake:
            m.holdBrake = nudge(m.holdBrake, 0.6, 0.1, 3);
            break;
        case Knob::HoldPush:
            m.holdPush = nudge(m.holdPush, 0.4, 0.1, 2);
            break;
        case Knob::PropBrake:
            m.propBrake = nudge(m.propBrake, 0.6, 0.1, 3);
            break;
        case Knob::PedalGap:
            m.pedalGap = static_cast<int>(rng() % 7);
            break;
        case Knob::FinishApproach:
            m.finishApproach = m.finishApproach > 20 ? uniform(1, 4) : nudge(m.finishApproach, 1, 0.5, 6);
            break;
    }
}

/// What the three-star search moves, in the order its random draws pick
/// them: the recorded three-star runs depend on this order.
constexpr Knob kFasterKnobs[] = {Knob::SpeedCap,    Knob::GroundTilt,    Knob::AirTilt,       Knob::AirTarget,
                                 Knob::LookAhead,   Knob::ThrottleInAir, Knob::Coast,         Knob::GapLead,
                                 Knob::GapRear,     Knob::PropStop,      Knob::SteadyAtProps, Knob::ShotEvery,
                                 Knob::TurretReach, Knob::AimTolerance,  Knob::BoardSlack,    Knob::BoardLeaving,
                                 Knob::LiftLevel,   Knob::RideApproach,  Knob::StuckFrames,   Knob::CapsOrBrakeOver};

/// What the search for the gentlest driving moves: how hard it brakes and
/// pushes, its speed and how it holds its angle.
constexpr Knob kGentleKnobs[] = {Knob::HoldBrake,      Knob::HoldPush,     Knob::PropBrake, Knob::PedalGap,
                                 Knob::PropStop,       Knob::RideApproach, Knob::LiftLevel, Knob::CapsOrBrakeOver,
                                 Knob::SpeedCap,       Knob::AirTilt,      Knob::AirTarget, Knob::LookAhead,
                                 Knob::FinishApproach, Knob::GapLead,      Knob::GapRear};

/// A strategy near `st`: one to three of its settings, of `knobs`, moved a
/// little.
Strategy mutate(const Strategy& st, std::mt19937_64& rng, std::span<const Knob> knobs = kFasterKnobs) {
    Strategy m = st;
    const int changes = 1 + static_cast<int>(rng() % 3);
    for (int c = 0; c < changes; ++c) turn(m, knobs[rng() % knobs.size()], rng);
    return m;
}

/// Whether `a` is a better three-star run than `b`: it wins, keeps at least
/// `lifeFloor`, and is faster (or as fast with more life left).
bool betterStars(const Attempt& a, const std::optional<Attempt>& b, double lifeFloor) {
    if (!a.won || a.life < lifeFloor) return false;
    if (!b) return true;
    return a.gameTime < b->gameTime || (a.gameTime == b->gameTime && a.life > b->life);
}

struct StarsOptions {
    int rounds = 30;
    int batch = 48;
    int jobs = 1;
    double lifeSlack = 20;
    bool verbose = false;
};

/// The fastest win of `level` that keeps at least `lifeFloor` life.
std::optional<Attempt> fastestWin(int level, double lifeFloor, int64_t maxFrames, const StarsOptions& o) {
    std::vector<Strategy> starts;
    std::vector<Strategy> bases = baseStrategies();
    // The strategy that wins the replay, caps and all, is one of the starts.
    if (auto won = solve(level, maxFrames, false)) bases.insert(bases.begin(), won->strategy);
    for (const Strategy& b : bases)
        for (const Strategy& s : fasterHabits(b)) starts.push_back(s);

    std::optional<Attempt> best;
    auto consider = [&](const std::vector<Attempt>& results) {
        bool improved = false;
        for (const Attempt& a : results)
            if (betterStars(a, best, lifeFloor)) {
                best = a;
                improved = true;
            }
        if (improved && o.verbose)
            std::cerr << "level " << level << ": " << best->gameTime / 1000 << " s, life " << best->life << " ["
                      << describe(best->strategy) << "]\n";
    };
    consider(attemptAll(level, starts, maxFrames, o.jobs));
    if (!best) return best;
    std::mt19937_64 rng(0x5eed0000u + static_cast<uint64_t>(level));
    for (int round = 0; round < o.rounds; ++round) {
        std::vector<Strategy> batch;
        for (int i = 0; i < o.batch; ++i)
            batch.push_back(mutate(i % 4 == 3 ? mutate(best->strategy, rng) : best->strategy, rng));
        // A run slower than the best so far is of no use: stop it there.
        consider(attemptAll(level, batch, best->frames + 1, o.jobs));
    }
    return best;
}

/// Records the three-star run of each level; 0 when every level has one
/// faster than its replay.
int recordStars(const std::vector<int>& levels, const std::string& dir, int64_t maxFrames, const StarsOptions& o) {
    int failures = 0;
    std::cout << "| Level | Replay | Life | Stars run | Life | Faster by | Driving |\n";
    std::cout << "|---:|---:|---:|---:|---:|---:|---|\n";
    for (int level : levels) {
        const std::string replay = replayPath(dir, level);
        RunStats ref;
        try {
            const auto events = loadEvents(replay);
            ref = playEvents(level, events, framesFor(events));
        } catch (const std::exception& e) {
            std::cerr << "kb_autopilot: level " << level << ": " << e.what() << "\n";
        }
        if (!ref.won) {
            std::cout << "| " << level << " | no winning replay in " << replay << " | | | | | |\n";
            ++failures;
            continue;
        }
        const double floor = std::max(0.0, std::min(ref.finalLife, 200.0) - o.lifeSlack);
        std::optional<Attempt> best;
        try {
            best = fastestWin(level, floor, maxFrames, o);
        } catch (const std::exception& e) {
            std::cerr << "kb_autopilot: level " << level << ": " << e.what() << "\n";
        }
        char head[96];
        std::snprintf(head, sizeof head, "| %d | %.2f s | %g |", level, ref.gameTime / 1000, ref.finalLife);
        if (!best || !(best->gameTime < ref.gameTime)) {
            std::cout << head << " none faster | | | |\n";
            ++failures;
            continue;
        }
        // The file must win on its own, from a fresh game, as fast.
        const RunStats check = playEvents(level, best->events, framesFor(best->events));
        if (!check.won || check.gameTime != best->gameTime || check.finalLife != best->life) {
            std::cout << head << " the run replays to \"" << check.result << "\" | | | |\n";
            ++failures;
            continue;
        }
        const std::string path = starsPath(dir, level);
        saveEvents(path, best->events);
        char row[160];
        std::snprintf(row, sizeof row, " %.2f s | %g | %.1f %%%s | ", check.gameTime / 1000, check.finalLife,
                      100 * (1 - check.gameTime / ref.gameTime),
                      check.gameTime > 0.95 * ref.gameTime ? " (under 5 %)" : "");
        std::cout << head << row << describe(best->strategy) << " |\n";
    }
    return failures == 0 ? 0 : 1;
}

// ---- kickers -----------------------------------------------------------------

/// A jump that flies: it left upwards, its lowest point rose at least the
/// wheel's radius over the lip, and both wheels stayed off the ground for at
/// least half a second.
bool flies(double rise, int64_t air, double radius) { return rise >= radius && air >= 15; }

struct KickerOptions {
    int tries = 480;
    int rounds = 4;
    int gentleRounds = 6;  ///< rounds of 48 strategies searched for the gentlest driving
    int jobs = 1;
    bool verbose = false;
};

/// What a rewritten replay did: whether it wins, its flight off the kicker
/// it was made for and the rig over the whole run.
struct KickerRun {
    bool won = false;
    std::vector<InputEvent> events;
    double rise = 0;
    int64_t air = 0;
    double radius = 0;
    double gameTime = 0, lifeLost = 0;
    RigFigures rig;
    /// Frames the chassis touched the ground from the flight's take-off to a
    /// second after its touchdown: a flight must come down on its wheels.
    int64_t landingChassis = 0;
    std::vector<LandingStats> jumps;  ///< every jump of the run
};

/// `k` with its flight taken from the jump whose take-off lies near `x`.
KickerRun aimedAt(KickerRun k, double x) {
    k.rise = 0;
    k.air = k.landingChassis = 0;
    for (const LandingStats& j : k.jumps)
        if (j.upward && std::abs(j.x - x) < 2.5 && j.rise > k.rise) {
            k.rise = j.rise;
            k.air = j.touchdownFrame - j.takeOffFrame;
            k.landingChassis = j.chassisContacts;
        }
    return k;
}

/// Measures a run as it is played: the level's figures and the rig's.
class KickerWatch {
public:
    void operator()(HeadlessLevel& run, int64_t f) {
        if (ended_) return;
        if (Truck* t = run.truck()) {
            if (!rig_) rig_ = std::make_unique<RigWatch>(restWheelSpacing(*t, run.game().world_scale));
            rig_->observe(*t, f);
        }
        ended_ = watch_.observe(run, f);
    }

    /// The run's figures, with the flight off the kicker whose take-off lies
    /// near `x`.
    KickerRun result(std::vector<InputEvent> events, double x) const {
        KickerRun k;
        k.events = std::move(events);
        const RunStats& s = watch_.s;
        if (!ended_ || !s.won || !rig_) return k;
        k.won = true;
        k.radius = s.wheelRadius;
        k.gameTime = s.gameTime;
        k.lifeLost = s.lifeLost;
        k.rig = rig_->f;
        k.jumps = s.jumps;
        return aimedAt(std::move(k), x);
    }

    bool ended() const { return ended_; }

private:
    RunWatch watch_;
    std::unique_ptr<RigWatch> rig_;
    bool ended_ = false;
};

/// Plays `strategy` (after `prefix`) and measures it as it goes.
KickerRun attemptKicker(int level, const Strategy& strategy, int64_t maxFrames, const Prefix& prefix, double x) {
    KickerWatch watch;
    Attempt a = attempt(level, strategy, maxFrames, false, prefix, std::ref(watch));
    return a.won ? watch.result(std::move(a.events), x) : KickerRun{};
}

/// Plays `events` from a fresh game and measures the flight off the kicker
/// whose take-off lies near `x`.
KickerRun judgeKicker(int level, std::vector<InputEvent> events, double x) {
    HeadlessLevel run(level);
    KickerWatch watch;
    std::map<int64_t, std::vector<InputEvent>> byFrame;
    for (const auto& e : events) byFrame[e.frame].push_back(e);
    const int64_t frames = framesFor(events);
    for (int64_t f = 1; f <= frames; ++f) {
        auto it = byFrame.find(f);
        run.tick(it == byFrame.end() ? std::vector<InputEvent>{} : it->second);
        watch(run, f);
        if (watch.ended()) break;
    }
    return watch.result(std::move(events), x);
}

/// Whether `a` is the better rewrite: a rig that keeps its shape first, then
/// the higher flight.
bool betterRig(const KickerRun& a, const KickerRun& b);

bool betterKicker(const KickerRun& a, const KickerRun& b) {
    if (betterRig(a, b) || betterRig(b, a)) return betterRig(a, b);
    return a.rise > b.rise;
}

/// A way into and off the kicker that takes off on frame `takeOff`: the
/// replay as it stands up to `start`, then the accelerator held with a few
/// tilt presses (and perhaps let go for a while), then the pilot from
/// `handover` on. Frames are counted from the take-off.
struct Choreography {
    int64_t takeOff = 0;
    double x = 0;  ///< the take-off's x, metres
    int start = -50, handover = 30;
    int upOff = 0, upOn = 0;  ///< the accelerator let go from upOff to upOn; equal: never
    struct Press {
        int code = code::Left;
        int from = 0, to = 0;
    };
    std::vector<Press> presses;
};

Choreography randomChoreography(const LandingStats& j, std::mt19937_64& rng) {
    auto between = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Choreography c;
    c.takeOff = j.takeOffFrame;
    c.x = j.x;
    c.start = -between(25, 80);
    c.handover = between(20, 45);
    if (between(0, 9) < 3) {
        c.upOff = between(c.start, 5);
        c.upOn = std::min(c.upOff + between(5, 60), c.handover - 1);
    }
    int t = between(c.start, 15);
    for (int n = between(0, 3); n > 0 && t < c.handover - 1; --n) {
        const int d = between(2, 20);
        c.presses.push_back({between(0, 1) ? code::Left : code::Right, t, std::min(t + d, c.handover - 1)});
        t += d + between(0, 8);
    }
    return c;
}

/// `c` with one to three of its frames moved a little.
Choreography nudge(Choreography c, std::mt19937_64& rng) {
    auto between = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int n = between(1, 3); n > 0; --n) {
        const int which = between(0, static_cast<int>(c.presses.size()) + 1);
        if (which < static_cast<int>(c.presses.size())) {
            auto& p = c.presses[static_cast<size_t>(which)];
            (between(0, 1) ? p.from : p.to) += between(-3, 3);
            if (p.to <= p.from) p.to = p.from + 1;
        } else if (which == static_cast<int>(c.presses.size()) && c.upOn > c.upOff) {
            (between(0, 1) ? c.upOff : c.upOn) += between(-4, 4);
            if (c.upOn <= c.upOff) c.upOn = c.upOff + 1;
        } else {
            c.handover += between(-5, 5);
        }
    }
    c.handover = std::clamp(c.handover, 10, 60);
    for (auto& p : c.presses) p.to = std::min(p.to, c.handover - 1);
    c.start = std::min(c.start, c.presses.empty() ? c.start : c.presses.front().from);
    return c;
}

/// The replay up to the choreography's start, the choreography, the pilot.
Prefix prefixFor(const std::vector<InputEvent>& replay, const Choreography& c) {
    Prefix p;
    const int64_t start = c.takeOff + c.start;
    p.handover = c.takeOff + c.handover;
    std::map<int, bool> held;
    for (const auto& e : replay) {
        if (e.frame >= start) break;
        p.events.push_back(e);
        if (e.type == InputEvent::Type::KeyDown || e.type == InputEvent::Type::KeyUp)
            held[e.code] = e.type == InputEvent::Type::KeyDown;
    }
    auto key = [&p](int64_t frame, int code, bool down) {
        InputEvent e;
        e.type = down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
        e.code = code;
        e.frame = frame;
        p.events.push_back(e);
    };
    for (const auto& [code, down] : held)
        if (down && code != code::Up) key(start, code, false);
    if (!held[code::Up]) key(start, code::Up, true);
    if (c.upOn > c.upOff) {
        key(c.takeOff + std::max(c.upOff, c.start), code::Up, false);
        key(c.takeOff + c.upOn, code::Up, true);
    }
    for (const auto& press : c.presses) {
        key(c.takeOff + std::max(press.from, c.start), press.code, true);
        key(c.takeOff + std::max(press.to, c.start + 1), press.code, false);
    }
    std::stable_sort(p.events.begin(), p.events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    return p;
}

/// Plays every choreography (the pilot finishing the level) on `jobs` threads.
std::vector<KickerRun> playChoreographies(int level, const Strategy& strategy, const std::vector<InputEvent>& replay,
                                          const std::vector<Choreography>& tries, int64_t maxFrames, int jobs) {
    std::vector<KickerRun> runs(tries.size());
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t i = next++; i < tries.size(); i = next++) {
            try {
                runs[i] = attemptKicker(level, strategy, maxFrames, prefixFor(replay, tries[i]), tries[i].x);
            } catch (const std::exception&) {
                runs[i] = KickerRun{};
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < jobs; ++t) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    return runs;
}

/// Whether `a`'s rig keeps its shape better than `b`'s: fewer frames outside
/// 93..107 %, then fewer tyre overlaps, then fewer frames outside 97..103 %.
bool betterRig(const KickerRun& a, const KickerRun& b) {
    if (a.rig.outside7 != b.rig.outside7) return a.rig.outside7 < b.rig.outside7;
    if (a.rig.overlapFrames != b.rig.overlapFrames) return a.rig.overlapFrames < b.rig.overlapFrames;
    return a.rig.outside3 < b.rig.outside3;
}

/// The pilot's win of `level` whose rig keeps its shape best, searched near
/// `start` (`rounds` rounds of 48): no slower than a tenth over `ref` and
/// losing at most 20 life more. Its strategy and run, or nothing when no
/// such win was found.
std::optional<std::pair<Strategy, KickerRun>> gentlest(int level, const Strategy& start, const KickerRun& ref,
                                                       int64_t maxFrames, int rounds, int jobs) {
    std::mt19937_64 rng(0x9e770000u + static_cast<uint64_t>(level));
    std::optional<std::pair<Strategy, KickerRun>> best;
    for (int round = 0; round < rounds; ++round) {
        std::vector<Strategy> batch;
        for (int i = 0; i < 48; ++i) {
            const Strategy& from = best ? best->first : start;
            batch.push_back(round == 0 && i == 0
                                ? start
                                : mutate(i % 4 == 3 ? mutate(from, rng, kGentleKnobs) : from, rng, kGentleKnobs));
        }
        const std::vector<KickerRun> runs = parallelMap<KickerRun>(static_cast<int>(batch.size()), jobs, [&](int i) {
            const Attempt a = attempt(level, batch[static_cast<size_t>(i)], maxFrames, false);
            return a.won ? judgeKicker(level, a.events, -1e9) : KickerRun{};
        });
        for (size_t i = 0; i < runs.size(); ++i) {
            const KickerRun& k = runs[i];
            if (!k.won || k.gameTime > ref.gameTime * 1.1 || k.lifeLost > ref.lifeLost + 20) continue;
            if (!best || betterRig(k, best->second)) best = std::make_pair(batch[i], k);
        }
    }
    return best;
}

/// Rewrites each level's replay so that it flies off one of its kickers (see
/// `flies`), keeping the win; 0 when every level asked for flies.
int rewriteKickers(const std::vector<int>& levels, const std::string& dir, int64_t maxFrames, const KickerOptions& o) {
    int failures = 0;
    std::cout << "| Level | Replay: best flight | Rig 93..107 / 97..103 | New: flight | Rig 93..107 / 97..103 | Time | "
                 "Life lost | |\n";
    std::cout << "|---:|---|---|---|---|---|---|---|\n";
    for (int level : levels) {
        const std::string path = replayPath(dir, level);
        std::vector<InputEvent> replay;
        try {
            replay = loadEvents(path);
        } catch (const std::exception& e) {
            std::cerr << "kb_autopilot: level " << level << ": " << e.what() << "\n";
        }
        const KickerRun ref = judgeKicker(level, replay, -1e9);
        if (!ref.won) {
            std::cout << "| " << level << " | no winning replay in " << path << " | | | | | | |\n";
            ++failures;
            continue;
        }
        // The replay's upward jumps, the highest first.
        auto highestJumps = [](const std::vector<LandingStats>& all) {
            std::vector<LandingStats> out;
            for (const LandingStats& j : all)
                if (j.upward && j.touchdownFrame - j.takeOffFrame >= 6) out.push_back(j);
            std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.rise > y.rise; });
            if (out.size() > 3) out.resize(3);
            return out;
        };
        std::vector<LandingStats> jumps = highestJumps(ref.jumps);
        const KickerRun before = aimedAt(ref, jumps.empty() ? -1e9 : jumps.front().x);
        char head[160];
        std::snprintf(head, sizeof head, "| %d | %.2f m, %.2f s | %lld / %lld |", level, before.rise,
                      static_cast<double>(before.air) / 30, static_cast<long long>(before.rig.outside7),
                      static_cast<long long>(before.rig.outside3));
        // First the gentlest driving near the strategy that wins the level.
        std::optional<Attempt> won = solve(level, maxFrames, false);
        Strategy strategy = won ? won->strategy : Strategy{};
        std::vector<InputEvent> base = replay;
        KickerRun now = before;
        bool gentler = false;
        if (auto g = gentlest(level, strategy, ref, maxFrames, o.gentleRounds, o.jobs);
            g && betterRig(g->second, before)) {
            strategy = g->first;
            base = g->second.events;
            gentler = true;
            if (o.verbose)
                std::cerr << "level " << level << ": gentlest driving " << g->second.rig.outside7 << " / "
                          << g->second.rig.outside3 << " frames outside 93..107 / 97..103 % [" << describe(strategy)
                          << "]\n";
            jumps = highestJumps(g->second.jumps);
            now = aimedAt(g->second, jumps.empty() ? -1e9 : jumps.front().x);
        }
        auto written = [&](const KickerRun& k) {
            // The file must do on its own, from a fresh game, what its run did.
            const KickerRun check = judgeKicker(level, k.events, -1e9);
            if (!check.won || check.gameTime != k.gameTime || check.rig.outside3 != k.rig.outside3 ||
                check.rig.outside7 != k.rig.outside7) {
                std::cout << head << " the run replays differently | | | | kept |\n";
                ++failures;
                return;
            }
            saveEvents(path, k.events);
            char row[200];
            std::snprintf(row, sizeof row,
                          " %.2f m, %.2f s | %lld / %lld | %.2f s (was %.2f) | %g (was %g) | written |\n", k.rise,
                          static_cast<double>(k.air) / 30, static_cast<long long>(k.rig.outside7),
                          static_cast<long long>(k.rig.outside3), k.gameTime / 1000, ref.gameTime / 1000, k.lifeLost,
                          ref.lifeLost);
            std::cout << head << row;
        };
        if (flies(now.rise, now.air, ref.radius) && now.landingChassis == 0) {
            if (!gentler)
                std::cout << head << " (flies already) | | | | kept |\n";
            else
                written(now);
            continue;
        }
        if (jumps.empty()) {
            std::cout << head << " no jump to work on | | | | |\n";
            ++failures;
            continue;
        }
        std::mt19937_64 rng(0x6b1c0000u + static_cast<uint64_t>(level));
        const auto acceptable = [&](const KickerRun& k) {
            // At most 15 % slower than the replay, and no dearer in life.
            return k.won && flies(k.rise, k.air, k.radius) && k.landingChassis == 0 &&
                   k.gameTime <= ref.gameTime * 1.15 && k.lifeLost <= ref.lifeLost + 20;
        };
        // Ways in from the gentlest driving and from the replay as it is:
        // random ones first, then small changes to the best flights.
        std::vector<KickerRun> runs;
        auto search = [&](const std::vector<InputEvent>& from, const Strategy& finisher,
                          const std::vector<LandingStats>& near) {
            std::vector<Choreography> tries;
            for (int i = 0; i < o.tries; ++i)
                tries.push_back(randomChoreography(near[static_cast<size_t>(i) % near.size()], rng));
            std::vector<KickerRun> found = playChoreographies(level, finisher, from, tries, maxFrames, o.jobs);
            for (int round = 0; round < o.rounds; ++round) {
                std::vector<size_t> order(found.size());
                for (size_t i = 0; i < order.size(); ++i) order[i] = i;
                std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
                    const bool fx = acceptable(found[x]), fy = acceptable(found[y]);
                    if (fx != fy) return fx;
                    return fx ? betterKicker(found[x], found[y]) : found[x].rise > found[y].rise;
                });
                std::vector<Choreography> batch;
                for (int i = 0; i < o.tries / 4; ++i)
                    batch.push_back(
                        nudge(tries[order[static_cast<size_t>(i) % std::min<size_t>(8, order.size())]], rng));
                std::vector<KickerRun> more = playChoreographies(level, finisher, from, batch, maxFrames, o.jobs);
                tries.insert(tries.end(), batch.begin(), batch.end());
                found.insert(found.end(), more.begin(), more.end());
            }
            runs.insert(runs.end(), found.begin(), found.end());
        };
        if (o.verbose)
            for (const LandingStats& j : jumps)
                std::cerr << "level " << level << ": jump at x " << j.x << " frame " << j.takeOffFrame << " rise "
                          << j.rise << "\n";
        search(base, strategy, jumps);
        if (gentler) {
            // The replay's way onto the kicker, finished by the replay's
            // pilot and by the gentler one.
            search(replay, won ? won->strategy : Strategy{}, highestJumps(ref.jumps));
            search(replay, strategy, highestJumps(ref.jumps));
        }
        std::optional<KickerRun> best;
        int flying = 0;
        for (const KickerRun& k : runs) {
            if (!acceptable(k)) continue;
            ++flying;
            if (!best || betterKicker(k, *best)) best = k;
        }
        // A replay that flies already gives way only to a better one.
        if (acceptable(before) && (!best || !betterKicker(*best, before))) {
            std::cout << head << " (flies already, none better) | | | | kept |\n";
            continue;
        }
        if (o.verbose) {
            std::cerr << "level " << level << ": " << flying << " of " << runs.size() << " tries fly\n";
            int high = 0, longEnough = 0, inTime = 0;
            for (const KickerRun& k : runs) {
                if (!k.won || k.rise < k.radius) continue;
                ++high;
                if (k.air < 15) continue;
                ++longEnough;
                if (k.gameTime <= ref.gameTime * 1.15) ++inTime;
            }
            std::cerr << "level " << level << ": wins rising the radius " << high << ", also half a second up "
                      << longEnough << ", also in time " << inTime << "\n";
        }
        if (!best) {
            double highest = 0;
            for (const KickerRun& k : runs)
                if (k.won) highest = std::max(highest, k.rise);
            if (gentler) written(now);
            char row[96];
            std::snprintf(row, sizeof row, "| %d | none flies (highest win %.2f m) | | | | | | %s |\n", level, highest,
                          gentler ? "gentler written" : "kept");
            std::cout << row;
            ++failures;
            continue;
        }
        written(*best);
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> levels;
    std::string out = std::string(KB_SOURCE_ASSETS_DIR) + "/../tests/replays";
    double maxSeconds = 240;
    bool verbose = false, stars = false, kicker = false;
    StarsOptions starsOptions;
    KickerOptions kickerOptions;
    starsOptions.jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 6u));
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "kb_autopilot: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--level")
            levels.push_back(std::stoi(value()));
        else if (a == "--out")
            out = value();
        else if (a == "--max-seconds")
            maxSeconds = std::stod(value());
        else if (a == "--verbose")
            verbose = true;
        else if (a == "--stars")
            stars = true;
        else if (a == "--kicker")
            kicker = true;
        else if (a == "--tries")
            kickerOptions.tries = std::max(1, std::stoi(value()));
        else if (a == "--gentle-rounds")
            kickerOptions.gentleRounds = std::max(0, std::stoi(value()));
        else if (a == "--rounds")
            starsOptions.rounds = kickerOptions.rounds = std::max(0, std::stoi(value()));
        else if (a == "--jobs")
            starsOptions.jobs = std::max(1, std::stoi(value()));
        else if (a == "--life-slack")
            starsOptions.lifeSlack = std::max(0.0, std::stod(value()));
        else if (a == "--log") {
            static std::ofstream logFile;
            logFile.open(value());
            if (!logFile) {
                std::cerr << "kb_autopilot: the log cannot be written\n";
                return 2;
            }
            gLog = &logFile;
        } else {
            std::cerr << "usage: kb_autopilot [--level N]... [--out DIR] [--max-seconds S] [--verbose] [--log FILE]\n"
                         "       kb_autopilot --stars [--level N]... [--out DIR] [--rounds R] [--jobs J]"
                         " [--life-slack L] [--verbose]\n"
                         "       kb_autopilot --kicker [--level N]... [--out DIR] [--tries T] [--rounds R] "
                         "[--gentle-rounds G]"
                         " [--jobs J] [--verbose]\n";
            return 2;
        }
    }
    if (levels.empty())
        for (int n = kicker ? 2 : 1; n <= 10; ++n) levels.push_back(n);  // level 1 has no kicker

    // The level starts after the preloader and the title entry.
    const int64_t maxFrames = 400 + static_cast<int64_t>(maxSeconds * 30);
    if (stars) {
        starsOptions.verbose = verbose;
        return recordStars(levels, out, maxFrames, starsOptions);
    }
    if (kicker) {
        kickerOptions.jobs = starsOptions.jobs;
        kickerOptions.verbose = verbose;
        return rewriteKickers(levels, out, maxFrames, kickerOptions);
    }
    int failures = 0;
    for (int level : levels) {
        std::optional<Attempt> won;
        try {
            won = solve(level, maxFrames, verbose);
        } catch (const std::exception& e) {
            std::cerr << "kb_autopilot: level " << level << ": " << e.what() << "\n";
        }
        if (!won) {
            std::cout << "level " << level << ": not won\n";
            ++failures;
            continue;
        }
        // The input file must win on its own, from a fresh game.
        RunStats check = playEvents(level, won->events, framesFor(won->events));
        if (!check.won) {
            std::cout << "level " << level << ": won, but the replay ended \"" << check.result << "\"\n";
            ++failures;
            continue;
        }
        const std::string path = replayPath(out, level);
        saveEvents(path, won->events);
        std::cout << "level " << level << ": won on frame " << won->frames << ", life " << won->life << " -> " << path
                  << "\n";
    }
    return failures == 0 ? 0 : 1;
}
