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
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "autopilot/HeadlessLevel.h"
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

/// Plays `strategy` on `level` for at most `maxFrames` ticks; `log` writes
/// its course to --log's file (one thread at a time).
Attempt attempt(int level, const Strategy& strategy, int64_t maxFrames, bool log = true) {
    std::ostream* out = log ? gLog : nullptr;
    if (out) *out << "# level " << level << " [" << strategy.name << "]\n";
    HeadlessLevel run(level);
    Pilot pilot(strategy);
    Attempt a;
    a.strategy = strategy;
    bool started = false;
    std::vector<InputEvent> next;
    for (int64_t f = 1; f <= maxFrames; ++f) {
        run.tick(next);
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

/// A strategy near `st`: one to three of its settings moved a little.
Strategy mutate(const Strategy& st, std::mt19937_64& rng) {
    Strategy m = st;
    auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto nudge = [&](double v, double step, double lo, double hi) {
        return std::clamp(v + uniform(-step, step), lo, hi);
    };
    const int changes = 1 + static_cast<int>(rng() % 3);
    for (int c = 0; c < changes; ++c) {
        switch (rng() % 20) {
            case 0:
                m.speedCap = m.speedCap > 20 ? uniform(4, 8) : (rng() % 3 == 0 ? 99 : nudge(m.speedCap, 1, 2.5, 9));
                break;
            case 1:
                m.groundTilt = nudge(m.groundTilt, 10, 10, 60);
                break;
            case 2:
                m.airTilt = nudge(m.airTilt, 4, 2, 20);
                break;
            case 3:
                m.airTarget = nudge(m.airTarget, 5, -15, 15);
                break;
            case 4:
                m.lookAhead = nudge(m.lookAhead, 0.15, 0, 0.6);
                break;
            case 5:
                m.throttleInAir = !m.throttleInAir;
                break;
            case 6:
                m.coast = !m.coast;
                break;
            case 7:
                m.gapLead = rng() % 4 == 0 ? 0 : nudge(m.gapLead, 0.4, 0, 1.5);
                break;
            case 8:
                m.gapRear = static_cast<int>(rng() % 3) - 1;
                break;
            case 9:
                m.propStop = rng() % 4 == 0 ? 0 : nudge(m.propStop, 0.3, 0.1, 1.5);
                break;
            case 10:
                m.steadyAtProps = !m.steadyAtProps;
                break;
            case 11:
                m.shotEvery = std::clamp(m.shotEvery + static_cast<int>(rng() % 7) - 3, 4, 20);
                break;
            case 12:
                m.turretReach = nudge(m.turretReach, 2, 7, 16);
                break;
            case 13:
                m.aimTolerance = nudge(m.aimTolerance, 0.8, 0.5, 4);
                break;
            case 14:
                m.boardSlack = nudge(m.boardSlack, 0.6, 0.1, 3);
                break;
            case 15:
                m.boardLeaving = !m.boardLeaving;
                break;
            case 16:
                m.liftLevel = nudge(m.liftLevel, 0.1, 0.05, 0.5);
                break;
            case 17:
                m.rideApproach = nudge(m.rideApproach, 1, 2.5, 8);
                m.rideBrake = nudge(m.rideBrake, 0.8, 1, 6);
                break;
            case 18:
                m.stuckFrames = std::clamp(m.stuckFrames + static_cast<int>(rng() % 41) - 20, 40, 150);
                break;
            default:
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
        }
    }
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

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> levels;
    std::string out = std::string(KB_SOURCE_ASSETS_DIR) + "/../tests/replays";
    double maxSeconds = 240;
    bool verbose = false, stars = false;
    StarsOptions starsOptions;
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
        else if (a == "--rounds")
            starsOptions.rounds = std::max(0, std::stoi(value()));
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
                         " [--life-slack L] [--verbose]\n";
            return 2;
        }
    }
    if (levels.empty())
        for (int n = 1; n <= 10; ++n) levels.push_back(n);

    // The level starts after the preloader and the title entry.
    const int64_t maxFrames = 400 + static_cast<int64_t>(maxSeconds * 30);
    if (stars) {
        starsOptions.verbose = verbose;
        return recordStars(levels, out, maxFrames, starsOptions);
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
