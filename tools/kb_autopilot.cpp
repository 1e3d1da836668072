// kb_autopilot: plays levels headless with a simple driver and writes, for
// each level it wins, the input file it used (tests/replays/levelN.jsonl),
// which `krellbound --headless --level N --input FILE` replays to the same win.
//
//   kb_autopilot [--level N]... [--out DIR] [--max-seconds S] [--verbose] [--log FILE]
//
// Without --level it plays levels 1 to 10. Several driving strategies are
// tried in turn; when none wins, speed caps are tried on the stretch before
// the place where the best attempt failed. --log writes every attempt's
// course frame by frame (truck, life, what it does about platforms, keys).
// Exit status 0 when every level asked for was won.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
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
    int64_t frames = 0;
    std::vector<InputEvent> events;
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

Attempt attempt(int level, const Strategy& strategy, int64_t maxFrames) {
    if (gLog) *gLog << "# level " << level << " [" << strategy.name << "]\n";
    HeadlessLevel run(level);
    Pilot pilot(strategy);
    Attempt a;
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
        logFrame(run, pilot, next);
    }
    a.result = "timeout";
    a.life = run.game().life;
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

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> levels;
    std::string out = std::string(KB_SOURCE_ASSETS_DIR) + "/../tests/replays";
    double maxSeconds = 240;
    bool verbose = false;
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
        else if (a == "--log") {
            static std::ofstream logFile;
            logFile.open(value());
            if (!logFile) {
                std::cerr << "kb_autopilot: the log cannot be written\n";
                return 2;
            }
            gLog = &logFile;
        } else {
            std::cerr << "usage: kb_autopilot [--level N]... [--out DIR] [--max-seconds S] [--verbose] [--log FILE]\n";
            return 2;
        }
    }
    if (levels.empty())
        for (int n = 1; n <= 10; ++n) levels.push_back(n);

    // The level starts after the preloader and the title entry.
    const int64_t maxFrames = 400 + static_cast<int64_t>(maxSeconds * 30);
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
