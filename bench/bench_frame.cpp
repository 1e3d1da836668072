// What a frame of play costs: one whole frame event of a running level (the
// frame loop's Update and the truck's driveCar) against one raw b2World::Step
// of the same world, and headless frames per second over a whole level run
// from the command line.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/InputScript.h"
#include "app/Options.h"
#include "app/Runner.h"
#include "game/shell/Main.h"
#include "game/vehicles/Truck.h"
#include "headless_game.h"

namespace {

namespace fs = std::filesystem;
using kb::bench::kAssets;

/// A game on the headless platform, started straight into a level with the
/// truck driving.
struct Play : kb::bench::HeadlessGame {
    int level;

    explicit Play(int n) : HeadlessGame(n), level(n) {
        while (!main->levelRunning() && tick < 2000) frame();
        drive();
    }
    bool running() const { return main->levelRunning(); }
    /// Accelerating, as a player mostly is, past the first second.
    void drive() {
        main->isUp = true;
        for (int i = 0; i < 30 && running(); ++i) frame();
    }
    /// The level again from its start.
    void restart() {
        main->resetLevel();
        main->initiateGame(level);
        drive();
    }
};

/// The level of the benchmark's argument, running; nullptr (the benchmark
/// skipped) when there is no such level.
std::unique_ptr<Play> play(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    kb::Catalogue c;
    c.loadDirectory(kAssets + "/catalogue");
    kb::LevelStore l;
    l.loadDirectory(kAssets + "/levels", &c);
    if (!l.hasLevel(static_cast<unsigned>(n))) {
        state.SkipWithError("no such level");
        return nullptr;
    }
    return std::make_unique<Play>(n);
}

// One frame event of a running level: HUD, removal queue, controls, turrets,
// platforms, end tests, camera, the step, the sprite copy, and driveCar.
void BM_FrameOfPlay(benchmark::State& state) {
    auto game = play(state);
    if (!game) return;
    Play& p = *game;
    for (auto _ : state) {
        p.frame();
        state.PauseTiming();
        if (!p.running()) p.restart();
        state.ResumeTiming();
    }
    state.counters["bodies"] = p.main->_world ? p.main->_world->GetBodyCount() : 0;
}
BENCHMARK(BM_FrameOfPlay)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The physics step alone on the same world, the truck's wheels kept turning
// as driveCar would, so the world stays in play.
void BM_RawWorldStep(benchmark::State& state) {
    auto game = play(state);
    if (!game) return;
    Play& p = *game;
    for (auto _ : state) {
        p.main->_world->Step(1.0f / 30.0f, 8, 3);
        state.PauseTiming();
        if (p.main->masina && !p.main->masina->killed()) {
            p.main->masina->frontWheel->SetAngularVelocity(static_cast<float>(p.main->masina->speed));
            p.main->masina->backWheel->SetAngularVelocity(static_cast<float>(p.main->masina->speed));
        }
        // Bodies the rules queued would go at the next frame, and a level
        // that has ended starts again.
        p.main->drainDeleteBodies();
        if (p.main->life <= 0 || p.main->levelPass) p.restart();
        state.ResumeTiming();
    }
    state.counters["bodies"] = p.main->_world->GetBodyCount();
}
BENCHMARK(BM_RawWorldStep)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Headless frames per second over a whole level: the recorded winning run of
// level 1 played from the command line, preloader and title included, no trace.
void BM_HeadlessLevelRun(benchmark::State& state) {
    const std::string replay = std::string(KB_SOURCE_ASSETS_DIR) + "/../tests/replays/level1.jsonl";
    if (!fs::exists(replay)) {
        state.SkipWithError("no replay of level 1");
        return;
    }
    int64_t last = 0;
    for (const auto& e : kb::loadInputScript(replay)) last = std::max(last, e.frame);
    const int64_t frames = last + 30;
    kb::ParsedOptions parsed =
        kb::parseOptions({"--headless", "--level", "1", "--frames", std::to_string(frames), "--input", replay});
    for (auto _ : state) {
        if (kb::runGame(parsed.options) != 0) {
            state.SkipWithError("the run failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HeadlessLevelRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
