// Building a level (the marker scan, the enemy-marker removal and the table
// build) against one frame of play of the same level. A level is built once
// at its start, between two frames, so its build should stay well under one
// frame's 33 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "headless_game.h"

namespace {

using kb::bench::Data;
using kb::bench::FrameGame;

bool levelExists(int level) { return Data::get().levels.hasLevel(static_cast<unsigned>(level)); }

// The scan, the removal and the table build of level N. The level graphics
// are created (from the catalogue) outside the timing, and so is the shell.
void BM_BuildLevel(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    if (!levelExists(level)) {
        state.SkipWithError("no such level");
        return;
    }
    int bodies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto shell = std::make_unique<FrameGame>(0);
        shell->prepareLevel(static_cast<unsigned>(level));
        state.ResumeTiming();
        shell->main->scanMarkers();
        shell->main->removeEnemyMarkers();
        shell->main->constructLevel(*shell->main->_world);
        state.PauseTiming();
        bodies = shell->main->_world->GetBodyCount();
        shell.reset();
        state.ResumeTiming();
    }
    state.counters["bodies"] = bodies;
    state.counters["records"] = static_cast<double>(Data::get().levels.getLevel(static_cast<unsigned>(level)).size());
}
BENCHMARK(BM_BuildLevel)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);

// The level graphics themselves: creating "LevelN" from the catalogue, which
// initiateGame does just before the build.
void BM_CreateLevelGraphics(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    if (!levelExists(level)) {
        state.SkipWithError("no such level");
        return;
    }
    const std::string name = "Level" + std::to_string(level);
    for (auto _ : state) benchmark::DoNotOptimize(Data::get().catalogue.createClip(name));
}
BENCHMARK(BM_CreateLevelGraphics)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);

// One frame event of level N while the truck drives ahead: Update with its
// world step, turrets and platforms, the camera; no drawing.
void BM_FrameOfPlay(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    if (!levelExists(level)) {
        state.SkipWithError("no such level");
        return;
    }
    FrameGame game(level);
    auto& main = game.main;
    while (!main->levelRunning() && game.tickCount() < 2000) game.frame();
    if (!main->levelRunning()) {
        state.SkipWithError("the level did not start");
        return;
    }
    int played = 0;
    for (auto _ : state) {
        if (++played % 300 == 0 || !main->levelRunning()) {
            state.PauseTiming();  // start the level again before it ends
            main->resetLevel();
            main->initiateGame(level);
            state.ResumeTiming();
        }
        main->isUp = true;
        game.frame();
    }
    main->resetLevel();
}
BENCHMARK(BM_FrameOfPlay)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
