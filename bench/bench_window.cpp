// The game in a window against the ideal compositor (bench/compositor: the
// layers of a level-8 frame made once, laid each frame) and the bare program
// (bench/bare: a loop of clear and present), each with a window and the same
// kind of renderer. Every figure is a ratio, both sides measured in one run on
// the same display:
//   BM_DrawFrame          drawing a frame of level 8 (SDL_RenderClear to the
//                         end of SDL_RenderPresent) against a compositor frame
//                         and a bare clear and present, in one window; the
//                         screens of fill a frame (counted by the renderer);
//                         and the first frame drawn after the level starts
//   BM_StartupToFirstFrame  exec to the first presented frame, game and bare
//   BM_LevelStartFrame    the frame that starts a level, over several starts
//   BM_PlayLevel8         CPU (of a core) and peak RSS while playing level 8's
//                         winning replay at 30 frames a second, against the
//                         compositor and the bare program as long
// KB_BENCH_SCREEN=WxH sets the window (1920x1080 by default). Needs a display
// (DISPLAY, e.g. Xvfb); skipped without one.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/InputScript.h"
#include "compositor/Compositor.h"
#include "headless_game.h"
#include "platform/sdl/Renderer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kb::bench::Data;
using kb::bench::ReplayGame;
using kb::bench::replayOf;

/// The window's size: KB_BENCH_SCREEN (WxH), else 1920 x 1080.
std::pair<int, int> screenSize() {
    int w = 1920, h = 1080;
    if (const char* e = std::getenv("KB_BENCH_SCREEN")) {
        int a = 0, b = 0;
        if (std::sscanf(e, "%dx%d", &a, &b) == 2 && a > 0 && b > 0 && a <= 8192 && b <= 8192) w = a, h = b;
    }
    return {w, h};
}
const int kW = screenSize().first, kH = screenSize().second;

bool haveDisplay(benchmark::State& state) {
    const char* d = std::getenv("DISPLAY");
    if (d && *d) return true;
    state.SkipWithError("no DISPLAY (run under Xvfb)");
    return false;
}

int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

/// What a child process took.
struct Run {
    bool ok = false;
    double wallS = 0;
    double cpuS = 0;             ///< user + system
    double maxRssMiB = 0;        ///< peak resident set
    double firstPresentMs = -1;  ///< exec to the end of the first present
};

/// Runs a program to its end with KB_FIRST_PRESENT_FILE set.
Run runChild(const std::vector<std::string>& args) {
    Run r;
    const std::string mark = (fs::temp_directory_path() / ("kb_bench_present_" + std::to_string(getpid()))).string();
    std::error_code ec;
    fs::remove(mark, ec);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("KB_FIRST_PRESENT_FILE=", 0) != 0) envStrings.emplace_back(*e);
    envStrings.push_back("KB_FIRST_PRESENT_FILE=" + mark);
    std::vector<char*> env, argv;
    for (auto& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> a = args;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);

    const int64_t start = monotonicNs();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), env.data()) != 0) return r;
    int status = 0;
    rusage usage{};
    // The peak RSS is the child's own high-water mark, read while it runs:
    // the ru_maxrss wait4 gives is never below what this process had when
    // the child was spawned (the kernel carries the spawning address
    // space's high-water mark across exec), so every program would weigh
    // at least as much as the benchmark.
    const std::string status_path = "/proc/" + std::to_string(pid) + "/status";
    int64_t hwmKiB = 0;
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0) return r;
        std::ifstream proc(status_path);
        for (std::string line; std::getline(proc, line);)
            if (line.rfind("VmHWM:", 0) == 0) hwmKiB = std::max<int64_t>(hwmKiB, std::atoll(line.c_str() + 6));
        usleep(10000);
    }
    r.wallS = static_cast<double>(monotonicNs() - start) / 1e9;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.cpuS = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.maxRssMiB = static_cast<double>(hwmKiB) / 1024.0;
    std::ifstream in(mark);
    long long at = 0;
    if (in >> at) r.firstPresentMs = static_cast<double>(at - start) / 1e6;
    fs::remove(mark, ec);
    return r;
}

std::vector<std::string> gameArgs(const std::vector<std::string>& more) {
    static const std::string data = (fs::temp_directory_path() / "kb_bench_window_data").string();
    std::vector<std::string> a = {KB_GAME_BINARY, "--screen", std::to_string(kW) + "x" + std::to_string(kH),
                                  "--data-dir", data};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

std::vector<std::string> bareArgs(int frames) {
    return {KB_BARE_BINARY, std::to_string(kW), std::to_string(kH), std::to_string(frames)};
}

std::string layersDir();
std::vector<std::string> compositorArgs(int frames) {
    return {KB_COMPOSITOR_BINARY, std::to_string(kW), std::to_string(kH), std::to_string(frames), layersDir()};
}

// Exec to the first presented frame: the game (its preloader) against the
// bare program, alternately.
void BM_StartupToFirstFrame(benchmark::State& state) {
    if (!haveDisplay(state)) return;
    double game = 0, bare = 0;
    for (auto _ : state) {
        Run g = runChild(gameArgs({"--frames", "3"}));
        Run b = runChild(bareArgs(3));
        if (!g.ok || !b.ok || g.firstPresentMs < 0 || b.firstPresentMs < 0) {
            state.SkipWithError("a program failed or never presented");
            return;
        }
        game += g.firstPresentMs;
        bare += b.firstPresentMs;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["game_ms"] = game / n;
    state.counters["bare_ms"] = bare / n;
    state.counters["ratio"] = game / bare;
}
BENCHMARK(BM_StartupToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Level 8's winning replay played in a window at 30 frames a second, against
// the bare program presenting as many frames: CPU of the whole process over
// its run (start-up included, as a player's shell would count it) and peak RSS.
void BM_PlayLevel8(benchmark::State& state) {
    if (!haveDisplay(state)) return;
    const int frames = static_cast<int>(state.range(0));
    if (layersDir().empty()) {
        state.SkipWithError("the compositor's layers could not be made");
        return;
    }
    // The median of the runs (one run moves by a tenth with the machine's load).
    std::vector<double> game, comp, bare, gameRss, compRss, bareRss;
    for (auto _ : state) {
        const Run g = runChild(gameArgs({"--level", "8", "--input", replayOf(8), "--frames", std::to_string(frames)}));
        const Run c = runChild(compositorArgs(frames));
        const Run b = runChild(bareArgs(frames));
        if (!g.ok || !c.ok || !b.ok) {
            state.SkipWithError("a program failed");
            return;
        }
        game.push_back(g.cpuS / g.wallS);
        comp.push_back(c.cpuS / c.wallS);
        bare.push_back(b.cpuS / b.wallS);
        gameRss.push_back(g.maxRssMiB);
        compRss.push_back(c.maxRssMiB);
        bareRss.push_back(b.maxRssMiB);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["game_cpu_pct"] = 100 * median(game);
    state.counters["comp_cpu_pct"] = 100 * median(comp);
    state.counters["bare_cpu_pct"] = 100 * median(bare);
    state.counters["cpu_ratio"] = median(game) / median(comp);
    state.counters["game_rss_MiB"] = median(gameRss);
    state.counters["comp_rss_MiB"] = median(compRss);
    state.counters["bare_rss_MiB"] = median(bareRss);
    state.counters["rss_ratio"] = median(gameRss) / median(compRss);
}
BENCHMARK(BM_PlayLevel8)->Arg(1100)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

/// A window and the game's kind of renderer on it.
struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* sdl = nullptr;
    Window() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kW, kH,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window) sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    }
    ~Window() {
        if (sdl) SDL_DestroyRenderer(sdl);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    std::string rendererName() const {
        SDL_RendererInfo info{};
        return sdl && SDL_GetRendererInfo(sdl, &info) == 0 ? info.name : "none";
    }
};

std::string makeLayers(SDL_Renderer* sdl);

/// The compositor's layers, made once per run in a window of their own.
std::string layersDir() {
    static const std::string dir = [] {
        Window w;
        return w.sdl ? makeLayers(w.sdl) : std::string();
    }();
    return dir;
}

// The frame of level 8 (counted from its start) whose cost is shown piece by piece.
constexpr int kMeasuredFrame = 300;

/// One measured frame's cost by piece, on stderr (below the benchmark table).
void printPieces(const kb::DrawStats& s, bool tiles) {
    const double screen = double(kW) * kH;
    std::fprintf(stderr, "\nframe %d of level 8 at %dx%d, %s, piece by piece:\n", kMeasuredFrame, kW, kH,
                 tiles ? "still art from tiles" : "all drawn afresh");
    std::fprintf(stderr, "%-60s %7s %9s %8s %6s\n", "piece", "calls", "triangles", "screens", "tiles");
    for (const auto& [name, c] : s.pieces)
        std::fprintf(stderr, "%-60s %7zu %9zu %8.2f %6zu\n", name.c_str(), c.calls, c.triangles, c.fillPx / screen,
                     c.tilesDrawn);
    std::fprintf(stderr, "%-60s %7zu %9zu %8.2f %6zu\n", "all", s.total.calls, s.total.triangles,
                 s.total.fillPx / screen, s.total.tilesDrawn);
    std::fprintf(stderr, "tiles made %zu (%zu triangles), kept %zu (%.1f MiB), tiled layers %zu, target switches %zu\n",
                 s.tilesMade, s.tileMaking.triangles, s.tilesKept, double(s.tilePixels) * 4 / (1 << 20), s.tiledLayers,
                 s.targetSwitches);
}

/// What the renderer drew so far in this frame, as a BMP.
void saveFrame(SDL_Renderer* r, const std::string& path) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) != 0 ||
        SDL_SaveBMP(s, path.c_str()) != 0)
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), SDL_GetError());
    SDL_FreeSurface(s);
}

/// Which layer of the compositor a piece of the stage belongs to, by its path
/// of names ("/Main/levelScene/backdrop/Backdrop8Sky"); null for none (the
/// effects, pickups and platforms, which an ideal frame leaves out).
const char* layerOf(const std::string& path) {
    auto ends = [&](const char* tail) {
        const std::string t = tail;
        return path.size() >= t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0;
    };
    if (path.find("/backdrop/") != std::string::npos) {
        if (ends("Sky")) return "sky";
        if (ends("Far")) return "far";
        if (ends("Mid")) return "mid";
        if (ends("Clouds")) return "clouds";
        return nullptr;
    }
    if (ends("/levelContainer/graphics")) return "terrain";
    if (ends("/levelContainer/Masina") || ends("/levelContainer/Roata") || ends("/levelContainer/Suspensie"))
        return "truck";
    if (ends("/Main/Interfata") || ends("/Main/ScreenControl")) return "hud";
    return nullptr;
}

/// Shows only the pieces of `layer` (and the containers on their way);
/// true when the subtree holds any. `saved` keeps what to restore.
bool showOnly(kb::DisplayObject& obj, const std::string& path, const std::string& layer,
              std::vector<std::pair<kb::DisplayObject*, bool>>& saved) {
    const char* own = layerOf(path);
    if (own) return layer == own;
    const kb::Container* c = obj.asContainer();
    bool any = false;
    if (c)
        for (const kb::DisplayPtr& child : c->children()) {
            if (!child) continue;
            if (showOnly(*child, path + "/" + child->name, layer, saved)) {
                any = true;
            } else {
                saved.emplace_back(child.get(), child->visible);
                child->visible = false;
            }
        }
    return any;
}

/// The boxes a layer's paint covers (kW x kH ARGB pixels): bands of rows
/// with paint, each cut where 32 or more columns in a row have none, each
/// piece shrunk to its paint. What an ideal compositor would upload: the
/// HUD's corners as sprites of their own, not one screen of mostly nothing.
std::vector<SDL_Rect> paintedBoxes(const std::vector<uint32_t>& px) {
    auto painted = [&](int x, int y) { return (px[size_t(y) * kW + x] >> 24) != 0; };
    std::vector<SDL_Rect> boxes;
    int y = 0;
    while (y < kH) {
        auto rowPainted = [&](int row) {
            for (int x = 0; x < kW; ++x)
                if (painted(x, row)) return true;
            return false;
        };
        while (y < kH && !rowPainted(y)) ++y;
        const int band0 = y;
        while (y < kH && rowPainted(y)) ++y;
        if (band0 == y) break;
        std::vector<char> column(kW, 0);
        for (int row = band0; row < y; ++row)
            for (int x = 0; x < kW; ++x) column[size_t(x)] |= painted(x, row);
        int x = 0;
        while (x < kW) {
            while (x < kW && !column[size_t(x)]) ++x;
            if (x == kW) break;
            const int x0 = x;
            int last = x;
            while (x < kW && x - last < 32) {
                if (column[size_t(x)]) last = x;
                ++x;
            }
            int top = y, bottom = band0 - 1;
            for (int row = band0; row < y; ++row)
                for (int cx = x0; cx <= last; ++cx)
                    if (painted(cx, row)) {
                        top = std::min(top, row);
                        bottom = std::max(bottom, row);
                        break;
                    }
            boxes.push_back(SDL_Rect{x0, top, last - x0 + 1, bottom - top + 1});
        }
    }
    return boxes;
}

/// The compositor's layers of frame 300 of level 8's play at kW x kH, drawn
/// once by the game's renderer over transparent black (so premultiplied),
/// written to a folder made once per run; empty if that failed. A layer is
/// cut to the box its paint covers: strips, as the art covers the screen.
std::string makeLayers(SDL_Renderer* sdl) {
    const std::string dir = (fs::temp_directory_path() / ("kb_bench_layers_" + std::to_string(getpid()))).string();
    std::error_code ec;
    fs::create_directories(dir, ec);
    kb::PlatformOptions options;
    options.screen = {kW, kH};
    ReplayGame g(8, Data::get().levels, kb::loadInputScript(replayOf(8)), options);
    if (!g.toLevelStart()) return {};
    for (int i = 0; i < 300 && g.main->levelRunning(); ++i) g.runner.step();
    SDL_Texture* target = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kW, kH);
    if (!target) return {};
    bool ok = true;
    std::vector<uint32_t> px(size_t(kW) * kH);
    for (const kb::compositor::LayerKind& kind : kb::compositor::kLayers) {
        std::vector<std::pair<kb::DisplayObject*, bool>> saved;
        showOnly(g.stage.root(), "", kind.name, saved);
        SDL_SetRenderTarget(sdl, target);
        kb::Renderer renderer(sdl);
        renderer.setTiles(false);
        renderer.setBackground(SDL_Color{0, 0, 0, 0});
        renderer.draw(g.stage, kW, kH);
        ok = SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), kW * 4) == 0 && ok;
        SDL_SetRenderTarget(sdl, nullptr);
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) it->first->visible = it->second;
        bool opaque = true;
        for (uint32_t p : px) opaque = opaque && (p >> 24) == 255;
        int piece = 0;
        for (const SDL_Rect& r : paintedBoxes(px)) {
            kb::compositor::LayerPicture pic;
            pic.x = r.x, pic.y = r.y, pic.width = r.w, pic.height = r.h;
            pic.opaque = opaque;
            pic.pixels.reserve(size_t(r.w) * size_t(r.h));
            for (int y = r.y; y < r.y + r.h; ++y)
                pic.pixels.insert(pic.pixels.end(), px.begin() + ptrdiff_t(y) * kW + r.x,
                                  px.begin() + ptrdiff_t(y) * kW + r.x + r.w);
            std::fprintf(stderr, "compositor layer %-8s %4d x %-4d at (%d, %d)%s\n", kind.name, r.w, r.h, r.x, r.y,
                         opaque ? ", opaque" : "");
            ok = kb::compositor::writeLayer(kb::compositor::layerFile(dir, kind.name, piece++), pic) && ok;
        }
    }
    SDL_DestroyTexture(target);
    return ok ? dir : std::string();
}

/// Waits for the frame drawn so far: on llvmpipe a present returns before
/// the rasteriser's threads are done, and the frame's cost would land in
/// whatever waits next. Reading back one pixel waits for all of it.
void finishFrame(SDL_Renderer* r) {
    const SDL_Rect one{0, 0, 1, 1};
    Uint32 px = 0;
    SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_ARGB8888, &px, 4);
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Level 8 played from its winning replay; every tick is drawn and presented,
// and a compositor frame and a bare clear and present of the same window
// follow it. Only the drawing and the presents are timed; "first_frame_ms" is
// the tick that starts the level together with its drawing and present;
// "screens" the fill of a frame in screens (the median of every 30th frame,
// counted by the renderer). /1 draws still art from tiles as the game does,
// /2 the same without leaving out what opaque tiles hide, /0 draws
// everything afresh.
void BM_DrawFrame(benchmark::State& state) {
    if (!haveDisplay(state)) return;
    const std::string layers = layersDir();
    Window w;
    if (!w.sdl || layers.empty()) {
        state.SkipWithError("no window or renderer, or no compositor layers");
        return;
    }
    const kb::compositor::Compositor compositor(w.sdl, layers);
    kb::PlatformOptions options;
    options.screen = {kW, kH};
    ReplayGame g(8, Data::get().levels, kb::loadInputScript(replayOf(8)), options);
    kb::Renderer renderer(w.sdl);
    const bool tiles = state.range(0) != 0;
    renderer.setTiles(tiles);
    renderer.setHiding(state.range(0) != 2);
    auto drawn = [&] {
        renderer.draw(g.stage, kW, kH);
        finishFrame(w.sdl);
        SDL_RenderPresent(w.sdl);
    };
    // Every tick drawn as the window would, up to the one that starts the level.
    double first = -1;
    while (g.runner.tick() < 3000) {
        const auto t = Clock::now();
        g.runner.step();
        drawn();
        if (g.main->levelRunning()) {
            first = msSince(t);
            break;
        }
    }
    double draw = 0, bare = 0, comp = 0, submit = 0, drawCpu = 0, bareCpu = 0, compCpu = 0;
    double calls = 0, triangles = 0, tileQuads = 0, worstMaking = 0;
    std::vector<double> screens;
    int frame = 0;
    kb::DrawStats measured;
    // With KB_DRAW_SHOTS=DIR, two frames are read back and written there, to
    // compare the picture drawn from tiles with the one drawn afresh.
    const char* shots = std::getenv("KB_DRAW_SHOTS");
    for (auto _ : state) {
        if (!g.main->levelRunning()) break;
        g.runner.step();
        // One frame in the middle is measured piece by piece (that costs a
        // little, so only the one).
        const bool measure = ++frame == kMeasuredFrame;
        const bool sample = measure || frame % 30 == 0;
        renderer.setMeasuring(sample);
        auto t = Clock::now();
        double cpu = processCpuMs();
        renderer.draw(g.stage, kW, kH);
        submit += msSince(t);
        if (measure) measured = renderer.lastFrame();
        if (sample) screens.push_back(renderer.lastFrame().total.fillPx / (double(kW) * kH));
        if (shots && (frame == kMeasuredFrame || frame == 2 * kMeasuredFrame)) {
            const std::string path =
                std::string(shots) + "/" + (tiles ? "tiles_" : "afresh_") + std::to_string(frame) + ".bmp";
            saveFrame(w.sdl, path);
        }
        calls += static_cast<double>(renderer.lastFrame().total.calls);
        triangles += static_cast<double>(renderer.lastFrame().total.triangles);
        tileQuads += static_cast<double>(renderer.lastFrame().total.tilesDrawn);
        finishFrame(w.sdl);
        SDL_RenderPresent(w.sdl);
        const double frameMs = msSince(t);
        draw += frameMs;
        drawCpu += processCpuMs() - cpu;
        if (renderer.lastFrame().tilesMade) worstMaking = std::max(worstMaking, frameMs);
        t = Clock::now();
        cpu = processCpuMs();
        SDL_SetRenderDrawColor(w.sdl, 0x14, 0x1a, 0x2e, 255);
        SDL_RenderClear(w.sdl);
        compositor.draw(frame, kW, kH);
        if (shots && (frame == kMeasuredFrame || frame == 2 * kMeasuredFrame))
            saveFrame(w.sdl, std::string(shots) + "/compositor_" + std::to_string(frame) + ".bmp");
        finishFrame(w.sdl);
        SDL_RenderPresent(w.sdl);
        comp += msSince(t);
        compCpu += processCpuMs() - cpu;
        t = Clock::now();
        cpu = processCpuMs();
        SDL_SetRenderDrawColor(w.sdl, 0x14, 0x1a, 0x2e, 255);
        SDL_RenderClear(w.sdl);
        finishFrame(w.sdl);
        SDL_RenderPresent(w.sdl);
        bare += msSince(t);
        bareCpu += processCpuMs() - cpu;
    }
    const double n = static_cast<double>(state.iterations());
    state.SetLabel(w.rendererName());
    state.counters["draw_ms"] = draw / n;
    state.counters["submit_ms"] = submit / n;
    state.counters["bare_ms"] = bare / n;
    state.counters["comp_ms"] = comp / n;
    state.counters["ratio"] = draw / comp;
    // CPU of the whole process, the renderer's threads with it: a present
    // waits for the frame's rasterising, so each part's CPU lies within it.
    state.counters["draw_cpu_ms"] = drawCpu / n;
    state.counters["comp_cpu_ms"] = compCpu / n;
    state.counters["bare_cpu_ms"] = bareCpu / n;
    state.counters["cpu_ratio"] = drawCpu / compCpu;
    std::sort(screens.begin(), screens.end());
    if (!screens.empty()) state.counters["screens"] = screens[screens.size() / 2];
    state.counters["worst_making_ms"] = worstMaking;
    state.counters["first_frame_ms"] = first;
    state.counters["calls"] = calls / n;
    state.counters["triangles"] = triangles / n;
    state.counters["tiles"] = tileQuads / n;
    printPieces(measured, tiles);
}
BENCHMARK(BM_DrawFrame)->Arg(1)->Arg(2)->Arg(0)->Iterations(900)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame that starts level N, several times over, each time in a fresh
// game with a fresh renderer that has drawn every tick before it (preloader,
// title), as a player's first start of that level would be: its tick, its
// drawing and its present, as the median and the worst of the starts (one
// start alone moves by a third with the machine's load).
void BM_LevelStartFrame(benchmark::State& state) {
    if (!haveDisplay(state)) return;
    Window w;
    if (!w.sdl) {
        state.SkipWithError("no window or renderer");
        return;
    }
    const int level = static_cast<int>(state.range(0));
    kb::PlatformOptions options;
    options.screen = {kW, kH};
    std::vector<double> frame, tick, draw, present;
    for (auto _ : state) {
        ReplayGame g(level, Data::get().levels, kb::loadInputScript(replayOf(level)), options);
        kb::Renderer renderer(w.sdl);
        while (g.runner.tick() < 3000) {
            const auto t0 = Clock::now();
            g.runner.step();
            const auto t1 = Clock::now();
            renderer.draw(g.stage, kW, kH);
            finishFrame(w.sdl);
            const auto t2 = Clock::now();
            SDL_RenderPresent(w.sdl);
            if (!g.main->levelRunning()) continue;
            const auto ms = [](Clock::time_point a, Clock::time_point b) {
                return std::chrono::duration<double, std::milli>(b - a).count();
            };
            tick.push_back(ms(t0, t1));
            draw.push_back(ms(t1, t2));
            present.push_back(msSince(t2));
            frame.push_back(msSince(t0));
            state.SetIterationTime(frame.back() / 1000);
            break;
        }
    }
    if (frame.empty()) {
        state.SkipWithError("the level never started");
        return;
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["frame_ms"] = median(frame);
    state.counters["worst_ms"] = *std::max_element(frame.begin(), frame.end());
    state.counters["tick_ms"] = median(tick);
    state.counters["draw_ms"] = median(draw);
    state.counters["present_ms"] = median(present);
}
BENCHMARK(BM_LevelStartFrame)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Arg(10)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
