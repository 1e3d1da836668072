// Start-up to the first shown frame, and one Update of a running level against
// one raw world step of the same world.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "headless_game.h"
#include "platform/sdl/Renderer.h"

namespace {

using Game = kb::bench::FrameGame;

// Loading the catalogue and the levels, building the shell and drawing its
// first frame at 1280 x 720, as the window would show it (software renderer
// into a surface; no PNG).
void BM_StartupToFirstFrame(benchmark::State& state) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    if (!surface || !sdl) {
        state.SkipWithError("no software renderer");
        return;
    }
    for (auto _ : state) {
        Game g(0);
        g.frame();
        kb::Renderer renderer(sdl);
        renderer.draw(g.stage, 1280, 720);
        benchmark::DoNotOptimize(surface->pixels);
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);

// The same up to the first frame event, without drawing: what loading the
// data and building the shell cost.
void BM_StartupWithoutDrawing(benchmark::State& state) {
    for (auto _ : state) {
        Game g(0);
        g.frame();
        benchmark::DoNotOptimize(g.main.get());
    }
}
BENCHMARK(BM_StartupWithoutDrawing)->Unit(benchmark::kMillisecond);

// A headless screenshot of the first frame: drawn at twice the size,
// averaged down and written as a PNG.
void BM_FirstFrameScreenshot(benchmark::State& state) {
    Game g(0);
    g.frame();
    // A file of this run's own: runs side by side must not write one file.
    std::string dir = (std::filesystem::temp_directory_path() / "kb_bench_first_frame_XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string png = dir + "/first_frame.png";
    for (auto _ : state) {
        std::string err;
        benchmark::DoNotOptimize(kb::renderStageToPng(g.stage, 1280, 720, png, &err));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FirstFrameScreenshot)->Unit(benchmark::kMillisecond);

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
