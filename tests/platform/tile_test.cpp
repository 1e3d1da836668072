// Still art drawn from tiles, on a real GL renderer: SDL's offscreen video
// driver gives an OpenGL context on Mesa's software rasteriser (llvmpipe) with
// no display, so the path the window takes runs here too. Every frame drawn
// from tiles is read back and compared with the same frame drawn afresh.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/Display.h"
#include "platform/sdl/Renderer.h"

namespace kb {
namespace {

constexpr int kWindowW = 1400, kWindowH = 1050;

/// A window on the offscreen driver with a renderer that has render targets.
class OffscreenGl {
public:
    OffscreenGl() {
        if (SDL_VideoInit("offscreen") != 0) {
            why_ = std::string("no offscreen video driver: ") + SDL_GetError();
            return;
        }
        video_ = true;
        window_ = SDL_CreateWindow("tiles", 0, 0, kWindowW, kWindowH, SDL_WINDOW_OPENGL);
        if (!window_) {
            why_ = std::string("no offscreen GL window: ") + SDL_GetError();
            return;
        }
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        if (!renderer_) why_ = std::string("no GL renderer: ") + SDL_GetError();
    }
    ~OffscreenGl() {
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        if (video_) SDL_VideoQuit();
    }
    OffscreenGl(const OffscreenGl&) = delete;
    OffscreenGl& operator=(const OffscreenGl&) = delete;

    SDL_Renderer* sdl() const { return renderer_; }
    const std::string& why() const { return why_; }

private:
    bool video_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::string why_;
};

/// The top-left w x h pixels of what was drawn, as ARGB.
std::vector<Uint32> readBack(SDL_Renderer* r, int w, int h) {
    std::vector<Uint32> px(size_t(w) * h);
    SDL_Rect rect{0, 0, w, h};
    EXPECT_EQ(SDL_RenderReadPixels(r, &rect, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4), 0) << SDL_GetError();
    return px;
}

/// Pixels whose channels differ by more than `tolerance`.
size_t differing(const std::vector<Uint32>& a, const std::vector<Uint32>& b, int tolerance) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const int ca = int(a[i] >> shift & 0xff), cb = int(b[i] >> shift & 0xff);
            if (std::abs(ca - cb) > tolerance) {
                ++n;
                break;
            }
        }
    return n;
}

/// A hilly band `width` units wide: a filled outline of many points with a
/// stroke, heavy enough to be worth tiles.
std::shared_ptr<Shape> hills(double width, double top, double bottom, Color fill) {
    auto s = std::make_shared<Shape>();
    Path p;
    p.filled = true;
    p.fill = fill;
    p.strokeWidth = 3;
    p.stroke = Color{29, 36, 64, 255};
    const int n = 600;
    for (int i = 0; i <= n; ++i) {
        const double x = width * i / n;
        p.points.push_back({x, top + 40 * std::sin(x / 37.0) + 25 * std::sin(x / 11.0)});
    }
    p.points.push_back({width, bottom});
    p.points.push_back({0, bottom});
    s->paths.push_back(p);
    return s;
}

std::shared_ptr<Shape> box(double x, double y, double w, double h, Color fill) {
    auto s = std::make_shared<Shape>();
    Path p;
    p.filled = true;
    p.fill = fill;
    p.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    s->paths.push_back(p);
    return s;
}

/// A level-like stage: a sky that stays put, a far layer and a near one that
/// scroll at their own paces, and a small piece that moves every frame.
struct Scene {
    Stage stage;
    std::shared_ptr<Container> far = std::make_shared<Container>();
    std::shared_ptr<Container> near = std::make_shared<Container>();
    std::shared_ptr<Shape> farHills = hills(6000, 230, 420, Color{120, 90, 170, 255});
    std::shared_ptr<Shape> nearHills = hills(9000, 330, 525, Color{90, 160, 80, 255});
    std::shared_ptr<Shape> mover = box(0, 0, 40, 30, Color{250, 140, 20, 255});
    std::shared_ptr<Shape> sky = hills(700, 0, 525, Color{180, 200, 240, 255});

    Scene() {
        sky->name = "sky";
        stage.root().addChild(sky);
        far->addChild(farHills);
        stage.root().addChild(far);
        near->addChild(nearHills);
        stage.root().addChild(near);
        stage.root().addChild(mover);
    }
    /// The camera at `x` stage units: the layers follow it at their paces.
    void camera(double x, int frame) {
        far->x = -std::round(x * 0.3);
        near->x = -std::round(x);
        mover->x = 300 + 50 * std::sin(frame / 5.0);
        mover->y = 300;
    }
};

class TileTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gl_.sdl()) {
            // CI installs Mesa, so there it must work; elsewhere say why not.
            const char* ci = std::getenv("CI");
            if (ci && std::string(ci) == "true") FAIL() << gl_.why();
            GTEST_SKIP() << gl_.why();
        }
        tiled_ = std::make_unique<Renderer>(gl_.sdl());
        fresh_ = std::make_unique<Renderer>(gl_.sdl());
        fresh_->setTiles(false);
        if (!tiled_->tilesAvailable()) GTEST_SKIP() << "this GL renderer cannot draw from tiles";
    }

    /// Draws the frame from tiles and afresh, and returns how many pixels
    /// differ; `stats` gets the tiled frame's figures.
    size_t drawBoth(int w, int h, DrawStats& stats) {
        tiled_->draw(scene_.stage, w, h);
        stats = tiled_->lastFrame();
        const auto fromTiles = readBack(gl_.sdl(), w, h);
        fresh_->draw(scene_.stage, w, h);
        const auto afresh = readBack(gl_.sdl(), w, h);
        SDL_RenderPresent(gl_.sdl());
        return differing(fromTiles, afresh, 3);
    }

    OffscreenGl gl_;
    Scene scene_;
    std::unique_ptr<Renderer> tiled_, fresh_;
};

// Over a scripted run (the camera scrolling, a layer recoloured, the screen
// resized) every frame drawn from tiles looks like the same frame drawn
// afresh, and the tiles are really in use when the art holds still.
TEST_F(TileTest, EveryFrameLooksAsDrawnAfresh) {
    struct Step {
        int frames;
        int w, h;
        double cameraSpeed;  // stage units a frame
        bool recolour;       // the far layer's hills change colour as the step starts
    };
    const Step script[] = {
        {40, 700, 525, 0, false},    // still: the layers get their tiles
        {40, 700, 525, 7, false},    // scrolling: tiles come and go round the screen
        {30, 700, 525, 7, true},     // a layer that changed is drawn afresh, then tiled again
        {40, 1400, 1050, 7, false},  // a new device scale: tiles made again at it
        {30, 1400, 1050, 0, false},
    };
    double camera = 0;
    int frame = 0;
    for (const Step& step : script) {
        if (step.recolour) scene_.farHills->paths[0].fill = Color{200, 80, 90, 255};
        size_t tiledFrames = 0;
        for (int f = 0; f < step.frames; ++f, ++frame) {
            camera += step.cameraSpeed;
            scene_.camera(camera, frame);
            DrawStats stats;
            const size_t diff = drawBoth(step.w, step.h, stats);
            // Edges may land half a pixel apart: the tiled art is laid on whole pixels.
            ASSERT_LE(diff, size_t(step.w) * step.h / 200) << "frame " << frame << " at " << step.w << "x" << step.h;
            if (stats.tiledLayers > 0) ++tiledFrames;
            EXPECT_LE(stats.tilePixels, Renderer::tilePixelBudget()) << "frame " << frame;
        }
        // After the first step's wait, most frames of a step are drawn from tiles.
        EXPECT_GT(tiledFrames, size_t(step.frames) / 3)
            << step.w << "x" << step.h << " camera speed " << step.cameraSpeed;
    }
}

// What the near hills' opaque tiles cover of the far hills and the sky is not
// laid at all, and the frame still looks as drawn afresh. A sky of many
// triangles is clipped to a few bands; a plain one (a box: a few triangles)
// to each run of cells it still shows in, which leaves out more of it.
TEST_F(TileTest, WhatOpaqueTilesHideIsLeftOut) {
    struct Case {
        const char* sky;
        bool plain;
        double skyShown;  // at most, of the sky's fill without the hiding
    };
    const Case cases[] = {{"outlined", false, 0.85}, {"plain", true, 0.6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sky);
        if (c.plain) scene_.sky->paths = box(0, 0, 700, 525, Color{180, 200, 240, 255})->paths;
        DrawStats stats;
        tiled_->setMeasuring(false);
        for (int f = 0; f < 40; ++f) drawBoth(700, 525, stats);
        tiled_->setMeasuring(true);
        tiled_->setHiding(false);
        drawBoth(700, 525, stats);
        const double everything = stats.total.fillPx, sky = stats.pieces["/sky"].fillPx;
        tiled_->setHiding(true);
        ASSERT_LE(drawBoth(700, 525, stats), size_t(700 * 525 / 200));
        ASSERT_GT(stats.tiledLayers, 0u);
        EXPECT_LT(stats.total.fillPx, 0.85 * everything) << stats.total.fillPx << " against " << everything;
        EXPECT_LT(stats.pieces["/sky"].fillPx, c.skyShown * sky) << stats.pieces["/sky"].fillPx << " against " << sky;
    }
}

// Tiles are kept only round the screen, however wide the art, and made again
// when the device scale changes.
TEST_F(TileTest, TilesStayRoundTheScreenAndFollowTheScale) {
    auto settle = [&](int w, int h, DrawStats& stats, size_t* made = nullptr) {
        for (int f = 0; f < 40; ++f) {
            scene_.camera(1500, f);
            ASSERT_LE(drawBoth(w, h, stats), size_t(w) * h / 200) << w << "x" << h << " frame " << f;
            if (made) *made += stats.tilesMade;
        }
        ASSERT_GT(stats.tiledLayers, 0u) << w << "x" << h;
    };
    DrawStats narrow;
    settle(700, 525, narrow);
    // The same art four times as wide keeps as many tiles.
    scene_.nearHills->paths = hills(36000, 330, 525, Color{90, 160, 80, 255})->paths;
    scene_.farHills->paths = hills(24000, 230, 420, Color{120, 90, 170, 255})->paths;
    DrawStats wide;
    settle(700, 525, wide);
    EXPECT_GT(wide.total.tilesDrawn, 0u);
    EXPECT_EQ(wide.tilePixels, narrow.tilePixels);
    // The moving piece is still drawn afresh.
    EXPECT_GT(wide.total.triangles, 2u * wide.total.tilesDrawn);

    DrawStats big;
    size_t made = 0;
    settle(1400, 1050, big, &made);
    EXPECT_GT(made, 0u);
    EXPECT_GT(big.tilePixels, wide.tilePixels);
    EXPECT_LE(big.tilePixels, Renderer::tilePixelBudget());
}

}  // namespace
}  // namespace kb
