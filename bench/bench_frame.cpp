// What a tick of play costs, and how it grows.
//
// BM_TickOverStep plays a level's winning replay through the same runner the
// command line uses and times every tick of the running level, and, inside
// that same tick, the b2World::Step of Update: "ratio" is the whole tick over
// the step. BM_HeadlessProcess runs the game binary itself on one core with
// --trace and counts its frames per second. BM_TerrainTimesTen and
// BM_ShellsInFlight load a level bigger than any shipped one.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/InputScript.h"
#include "app/Runner.h"
#include "engine/Catalogue.h"
#include "game/level/LevelStore.h"
#include "game/shell/Main.h"
#include "game/vehicles/Truck.h"
#include "headless_game.h"
#include "platform/headless/HeadlessPlatform.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace kb;
using Clock = std::chrono::steady_clock;

using kb::bench::Data;
using kb::bench::ReplayGame;
using kb::bench::replayOf;

/// Plays level `level` of `levels` from its start to its end (or `limit`
/// ticks) once per iteration, timing only the ticks of the running level.
/// The tick that ends it (the results screen built, the run kept for the
/// ghost) is a change of screen, as the one that starts it is: it is timed
/// apart, as `end_tick_us`.
void playTimed(benchmark::State& state, int level, const kb::LevelStore& levels,
               const std::vector<kb::InputEvent>& input, int64_t limit,
               const std::function<void(ReplayGame&)>& prepare = {}) {
    Clock::duration tickTime{}, stepTime{}, endTime{};
    int64_t ticks = 0, ends = 0;
    for (auto _ : state) {
        ReplayGame g(level, levels, input);
        if (!g.toLevelStart()) {
            state.SkipWithError("the level did not start");
            return;
        }
        if (prepare) prepare(g);
        g.stepTime = {};
        Clock::duration t{};
        int64_t n = 0;
        while (g.main->levelRunning() && n < limit) {
            const auto stepBefore = g.stepTime;
            const auto start = Clock::now();
            g.runner.step();
            const auto took = Clock::now() - start;
            if (!g.main->levelRunning()) {
                endTime += took;
                ++ends;
                g.stepTime = stepBefore;
                break;
            }
            t += took;
            ++n;
        }
        state.SetIterationTime(std::chrono::duration<double>(t).count());
        tickTime += t;
        stepTime += g.stepTime;
        ticks += n;
    }
    const double tickUs = std::chrono::duration<double, std::micro>(tickTime).count() / static_cast<double>(ticks);
    const double stepUs = std::chrono::duration<double, std::micro>(stepTime).count() / static_cast<double>(ticks);
    state.counters["ticks"] = static_cast<double>(ticks) / static_cast<double>(state.iterations());
    state.counters["tick_us"] = tickUs;
    state.counters["step_us"] = stepUs;
    state.counters["ratio"] = stepUs > 0 ? tickUs / stepUs : 0;
    if (ends > 0)
        state.counters["end_tick_us"] =
            std::chrono::duration<double, std::micro>(endTime).count() / static_cast<double>(ends);
}

bool haveReplay(benchmark::State& state, int level) {
    if (fs::exists(replayOf(level)) && Data::get().levels.hasLevel(static_cast<unsigned>(level))) return true;
    state.SkipWithError("no such level or replay");
    return false;
}

// The winning replay of level N, tick by tick: the whole tick (input, frame
// event with Update and driveCar, the trace source skipped as without
// --trace) against the world step inside it.
void BM_TickOverStep(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    if (!haveReplay(state, level)) return;
    playTimed(state, level, Data::get().levels, kb::loadInputScript(replayOf(level)), 1 << 30);
}
BENCHMARK(BM_TickOverStep)->DenseRange(1, 10)->UseManualTime()->Unit(benchmark::kMicrosecond);

/// Level `level` with every terrain strip of its table `times` times: the
/// level's own, and copies 40 m apart further down, out of the truck's way.
kb::LevelStore withTerrainTimes(int level, int times) {
    kb::LevelStore store;
    kb::LevelList list = Data::get().levels.getLevel(static_cast<unsigned>(level));
    const kb::LevelList original = list;
    for (int k = 1; k < times; ++k)
        for (kb::LevelRecord r : original) {
            if (r.name != "terrain") continue;
            r.y += 40.0 * k;
            list.push_back(r);
        }
    store.setLevel(static_cast<unsigned>(level), std::move(list));
    return store;
}

// The first 600 ticks of level 8's replay with its table's terrain strips
// once (argument 1) or ten times (10): the tick should grow far less than the
// strips do.
void BM_TerrainTimes(benchmark::State& state) {
    const int level = 8;
    if (!haveReplay(state, level)) return;
    const kb::LevelStore store = withTerrainTimes(level, static_cast<int>(state.range(0)));
    playTimed(state, level, store, kb::loadInputScript(replayOf(level)), 600);
    state.counters["bodies"] = 0;
    ReplayGame g(level, store, {});
    if (g.toLevelStart()) state.counters["bodies"] = g.main->_world->GetBodyCount();
}
BENCHMARK(BM_TerrainTimes)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 400 shells in flight at once: level 8 a second after its start, with 400
// truck shells fired from a row above the level, falling; the ticks until
// the first of them lands. Within one 33 ms frame on one core.
void BM_ShellsInFlight(benchmark::State& state) {
    const int level = 8;
    if (!haveReplay(state, level)) return;
    const int shells = static_cast<int>(state.range(0));
    playTimed(state, level, Data::get().levels, {}, 20, [shells](ReplayGame& g) {
        for (int i = 0; i < 30; ++i) g.runner.step();
        kb::Truck& truck = *g.main->masina;
        for (int i = 0; i < shells; ++i) {
            b2Body* shell = truck.createProjectile(4, b2Vec2(static_cast<float>(100 + 6 * i), -300.0f));
            truck.shootProjectile(shell, 0.3, 10);
        }
    });
}
BENCHMARK(BM_ShellsInFlight)->Arg(400)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The game binary itself on one core, headless with --trace, over level N's
// winning replay and 30 ticks past its last input: frames per second of the
// whole process, start-up and exit included.
void BM_HeadlessProcess(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    if (!haveReplay(state, level)) return;
    int64_t last = 0;
    for (const auto& e : kb::loadInputScript(replayOf(level))) last = std::max(last, e.frame);
    const int64_t frames = last + 30;
    const std::string trace = (fs::temp_directory_path() / ("kb_bench_trace_" + std::to_string(getpid()))).string();
    const std::string data = trace + ".data";
    const std::vector<std::string> args = {KB_GAME_BINARY, "--headless",    "--level",    std::to_string(level),
                                           "--input",      replayOf(level), "--frames",   std::to_string(frames),
                                           "--trace",      trace,           "--data-dir", data};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // One core: the child inherits this affinity.
    cpu_set_t one, saved;
    sched_getaffinity(0, sizeof saved, &saved);
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &saved)) {
            CPU_SET(c, &one);
            break;
        }
    sched_setaffinity(0, sizeof one, &one);
    double cpuS = 0;
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the game");
            break;
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        cpuS += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the game failed");
            break;
        }
    }
    sched_setaffinity(0, sizeof saved, &saved);
    std::error_code ec;
    fs::remove(trace, ec);
    fs::remove_all(data, ec);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
    // Over the process's own CPU time: what the core gives when no other
    // program shares it (the wall-clock figure counts the waits for it).
    if (cpuS > 0)
        state.counters["cpu_fps"] = static_cast<double>(frames) * static_cast<double>(state.iterations()) / cpuS;
}
BENCHMARK(BM_HeadlessProcess)->DenseRange(1, 10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
