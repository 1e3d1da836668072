// Start-up to the first shown frame, and one Update of a running level against
// one raw world step of the same world.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/Catalogue.h"
#include "game/level/LevelStore.h"
#include "game/shell/Main.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/Renderer.h"

namespace {

const std::string kAssets = KB_SOURCE_ASSETS_DIR;

struct Game {
    kb::Catalogue catalogue;
    kb::LevelStore levels;
    kb::Stage stage;
    kb::HeadlessPlatform platform;
    std::shared_ptr<kb::Main> main;
    int64_t tick = 0;

    explicit Game(int level) {
        catalogue.loadDirectory(kAssets + "/catalogue");
        levels.loadDirectory(kAssets + "/levels", &catalogue);
        kb::GameSettings s;
        s.startLevel = level;
        main = kb::Main::create(stage, platform, catalogue, levels, s);
    }
    ~Game() { stage.root().removeChild(*main); }
    void frame() {
        platform.setTick(++tick);
        stage.frame(platform.millis());
    }
};

// Loading the catalogue and the levels, building the shell and showing its
// first frame (drawn offscreen at 1280 x 720).
void BM_StartupToFirstFrame(benchmark::State& state) {
    const std::string png = "/tmp/kb_bench_first_frame.png";
    for (auto _ : state) {
        Game g(0);
        g.frame();
        std::string err;
        benchmark::DoNotOptimize(kb::renderStageToPng(g.stage, 1280, 720, png, &err));
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);

// One Update of level 1 with the truck driving (the truck's own handler runs too).
void BM_UpdateLevel1(benchmark::State& state) {
    Game g(1);
    while (!g.main->levelRunning()) g.frame();
    g.main->isUp = true;
    for (int i = 0; i < 60; ++i) g.frame();
    for (auto _ : state) {
        if (!g.main->levelRunning()) {
            state.SkipWithError("the level ended during the benchmark");
            break;
        }
        g.frame();
    }
}
BENCHMARK(BM_UpdateLevel1)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The physics step alone, on the same world.
void BM_RawStepLevel1(benchmark::State& state) {
    Game g(1);
    while (!g.main->levelRunning()) g.frame();
    g.main->isUp = true;
    for (int i = 0; i < 60; ++i) g.frame();
    b2World& world = *g.main->_world;
    for (auto _ : state) world.Step(1.0f / 30.0f, 8, 3);
}
BENCHMARK(BM_RawStepLevel1)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
