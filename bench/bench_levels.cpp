// Building a level (the marker scan, the enemy-marker removal and the table
// build) against one frame of play of the same level. A level is built once
// at its start, between two frames, so its build should stay well under one
// frame's 33 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/Catalogue.h"
#include "game/level/LevelStore.h"
#include "game/shell/Main.h"
#include "platform/headless/HeadlessPlatform.h"

namespace {

const std::string kAssets = KB_SOURCE_ASSETS_DIR;

struct Assets {
    kb::Catalogue catalogue;
    kb::LevelStore levels;
    static Assets& get() {
        static Assets* a = [] {
            auto* x = new Assets;
            x->catalogue.loadDirectory(kAssets + "/catalogue");
            x->levels.loadDirectory(kAssets + "/levels", &x->catalogue);
            return x;
        }();
        return *a;
    }
};

/// A shell with a fresh world and level container, as initiateGame has them
/// just before the scan.
struct Shell {
    kb::Stage stage;
    kb::HeadlessPlatform platform;
    std::shared_ptr<kb::Main> main;
    Shell() { main = kb::Main::create(stage, platform, Assets::get().catalogue, Assets::get().levels); }
    ~Shell() {
        main->_world.reset();
        stage.root().removeChild(*main);
    }
    void prepare(int level) {
        main->currentLevel = level;
        main->_world = std::make_unique<b2World>(b2Vec2(0, 12));
        main->levelContainer = std::make_shared<kb::Container>();
        main->levelGraphics = Assets::get().catalogue.createClip("Level" + std::to_string(level));
        main->levelGraphics->name = "graphics";
        main->levelContainer->addChild(main->levelGraphics);
        main->addChild(main->levelContainer);
        main->botiArray.clear();
        main->platformeArray.clear();
        main->dinamicObjects.clear();
    }
};

bool levelExists(int level) { return Assets::get().levels.hasLevel(static_cast<unsigned>(level)); }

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
        auto shell = std::make_unique<Shell>();
        shell->prepare(level);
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
    state.counters["records"] = static_cast<double>(Assets::get().levels.getLevel(static_cast<unsigned>(level)).size());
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
    for (auto _ : state) benchmark::DoNotOptimize(Assets::get().catalogue.createClip(name));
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
    kb::Stage stage;
    kb::HeadlessPlatform platform;
    kb::GameSettings settings;
    settings.startLevel = level;
    auto main = kb::Main::create(stage, platform, Assets::get().catalogue, Assets::get().levels, settings);
    int64_t tick = 0;
    auto frame = [&] {
        platform.setTick(++tick);
        platform.pump();
        stage.frame(platform.millis());
    };
    while (!main->levelRunning() && tick < 2000) frame();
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
        frame();
    }
    main->resetLevel();
    main->_world.reset();
    stage.root().removeChild(*main);
}
BENCHMARK(BM_FrameOfPlay)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
