// What racing a ghost costs: a tick, and drawing a frame, with a ghost
// against the same without one, both sides in the same run.
//
// BM_GhostTick/N plays level N's winning replay twice side by side, tick for
// tick: alone, and with the same replay raced as its ghost (the ghost then
// drives exactly as the player does, the whole way). "ratio" is the tick
// with the ghost over the tick without. "start_ms" is the tick that starts
// the level with the ghost (it runs the ghost's game up to its own start),
// "start_alone_ms" the same without.
//
// BM_GhostDraw draws the two games of level 8 into one window, frame for
// frame, on SDL's accelerated renderer as the game does; "ratio" is the
// drawing with the ghost over the drawing without. Needs a display (Xvfb).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/InputScript.h"
#include "game/shell/Ghost.h"
#include "headless_game.h"
#include "platform/sdl/Renderer.h"

namespace {

using namespace kb;
using kb::bench::Data;
using kb::bench::ReplayGame;
using kb::bench::replayOf;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

/// The two games of one level: alone, and racing the same replay.
struct Pair {
    std::unique_ptr<ReplayGame> alone, raced;
    double startAlone = 0, startRaced = 0;

    Pair(int level, PlatformOptions options = {}) {
        const auto input = loadInputScript(replayOf(level));
        auto run = std::make_shared<GhostRun>();
        run->source = replayOf(level);
        run->startLevel = level;
        run->events = input;
        GameSettings withGhost;
        withGhost.ghostRun = run;
        alone = std::make_unique<ReplayGame>(level, Data::get().levels, input, options);
        raced = std::make_unique<ReplayGame>(level, Data::get().levels, input, options, withGhost);
        startAlone = toStart(*alone);
        startRaced = toStart(*raced);
    }
    /// Ticks up to the one that starts the level; that tick's time.
    static double toStart(ReplayGame& g) {
        double last = 0;
        while (!g.main->levelRunning() && g.runner.tick() < 3000) {
            const auto t = Clock::now();
            g.runner.step();
            last = msSince(t);
        }
        return last;
    }
    bool running() const { return alone->main->levelRunning() && raced->main->levelRunning(); }
    bool raced_has_ghost() const { return raced->main->ghost != nullptr; }
};

void BM_GhostTick(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    double alone = 0, raced = 0, startAlone = 0, startRaced = 0;
    int64_t ticks = 0, starts = 0;
    for (auto _ : state) {
        Pair p(level);
        if (!p.raced_has_ghost()) {
            state.SkipWithError("no ghost");
            return;
        }
        startAlone += p.startAlone;
        startRaced += p.startRaced;
        ++starts;
        double a = 0, r = 0;
        // Alternate which side goes first, so that neither always runs on a
        // cache the other warmed.
        for (int64_t n = 0; p.running(); ++n) {
            for (int side = 0; side < 2; ++side) {
                const bool ghostSide = (side == 0) == (n % 2 == 0);
                ReplayGame& g = ghostSide ? *p.raced : *p.alone;
                const auto t = Clock::now();
                g.runner.step();
                (ghostSide ? r : a) += msSince(t);
            }
            ++ticks;
        }
        alone += a;
        raced += r;
        state.SetIterationTime((a + r) / 1000.0);
    }
    state.counters["ticks"] = static_cast<double>(ticks) / static_cast<double>(state.iterations());
    state.counters["tick_alone_us"] = alone * 1000 / static_cast<double>(ticks);
    state.counters["tick_ghost_us"] = raced * 1000 / static_cast<double>(ticks);
    state.counters["ratio"] = alone > 0 ? raced / alone : 0;
    state.counters["start_alone_ms"] = startAlone / static_cast<double>(starts);
    state.counters["start_ms"] = startRaced / static_cast<double>(starts);
}
BENCHMARK(BM_GhostTick)->Arg(1)->Arg(4)->Arg(8)->Arg(10)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kW = 1920, kH = 1080;

void finishFrame(SDL_Renderer* r) {
    const SDL_Rect one{0, 0, 1, 1};
    Uint32 px = 0;
    SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_ARGB8888, &px, 4);
}

void BM_GhostDraw(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no DISPLAY (run under Xvfb)");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no video");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kW, kH, 0);
    SDL_Renderer* sdl = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!sdl) {
        state.SkipWithError("no renderer");
        return;
    }
    {
        PlatformOptions options;
        options.screen = {kW, kH};
        Pair p(8, options);
        // One renderer each, so that each keeps its own tiles as a game does.
        Renderer forAlone(sdl), forRaced(sdl);
        double alone = 0, raced = 0, trianglesAlone = 0, trianglesRaced = 0, callsAlone = 0, callsRaced = 0;
        int frames = 0;
        for (auto _ : state) {
            if (!p.running()) break;
            for (int side = 0; side < 2; ++side) {
                const bool ghostSide = (side == 0) == (frames % 2 == 0);
                ReplayGame& g = ghostSide ? *p.raced : *p.alone;
                g.runner.step();
                const auto t = Clock::now();
                Renderer& renderer = ghostSide ? forRaced : forAlone;
                renderer.draw(g.stage, kW, kH);
                finishFrame(sdl);
                SDL_RenderPresent(sdl);
                (ghostSide ? raced : alone) += msSince(t);
                (ghostSide ? trianglesRaced : trianglesAlone) +=
                    static_cast<double>(renderer.lastFrame().total.triangles);
                (ghostSide ? callsRaced : callsAlone) += static_cast<double>(renderer.lastFrame().total.calls);
            }
            ++frames;
        }
        state.counters["frames"] = frames;
        state.counters["draw_alone_ms"] = frames ? alone / frames : 0;
        state.counters["draw_ghost_ms"] = frames ? raced / frames : 0;
        state.counters["ratio"] = alone > 0 ? raced / alone : 0;
        state.counters["triangles_alone"] = frames ? trianglesAlone / frames : 0;
        state.counters["triangles_ghost"] = frames ? trianglesRaced / frames : 0;
        state.counters["calls_alone"] = frames ? callsAlone / frames : 0;
        state.counters["calls_ghost"] = frames ? callsRaced / frames : 0;
    }
    SDL_DestroyRenderer(sdl);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_GhostDraw)->Iterations(1200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
