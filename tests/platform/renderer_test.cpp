// The SDL renderer drawn offscreen and read back pixel by pixel, and the
// tessellator on its own.
#include "platform/sdl/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Display.h"
#include "platform/sdl/ShowAll.h"
#include "platform/sdl/Tessellate.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {

namespace fs = std::filesystem;

const Color kBackground{0x14, 0x1a, 0x2e, 255};
const Color kRed{224, 60, 49, 255};
const Color kGreen{60, 200, 90, 255};
const Color kYellow{250, 210, 40, 255};
const Color kBlue{40, 90, 230, 255};
const Color kMagenta{230, 40, 200, 255};
const Color kOrange{250, 140, 20, 255};
const Color kWhite{255, 255, 255, 255};
const Color kOutline{29, 36, 64, 255};

std::vector<Point> rectPoints(double x, double y, double w, double h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

std::vector<Point> circlePoints(double cx, double cy, double r, int n) {
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return pts;
}

std::shared_ptr<Shape> filledShape(std::vector<Point> pts, Color fill) {
    auto s = std::make_shared<Shape>();
    Path p;
    p.points = std::move(pts);
    p.filled = true;
    p.fill = fill;
    s->paths.push_back(p);
    return s;
}

/// A decoded PNG, read back as RGBA.
class Picture8 {
public:
    explicit Picture8(const std::string& path) {
        SDL_Surface* loaded = IMG_Load(path.c_str());
        if (loaded) {
            surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(loaded);
        }
    }
    ~Picture8() { SDL_FreeSurface(surface_); }
    Picture8(const Picture8&) = delete;
    Picture8& operator=(const Picture8&) = delete;

    bool ok() const { return surface_ != nullptr; }
    int width() const { return surface_->w; }
    int height() const { return surface_->h; }
    Color at(int x, int y) const {
        const uint8_t* p = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
        return Color{p[0], p[1], p[2], p[3]};
    }

private:
    SDL_Surface* surface_ = nullptr;
};

int colorDistance(Color a, Color b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

::testing::AssertionResult near(Color actual, Color expected, int tolerance = 3) {
    if (colorDistance(actual, expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b)
                                         << ") is not (" << int(expected.r) << "," << int(expected.g) << ","
                                         << int(expected.b) << ")";
}

class RendererTest : public ::testing::Test {
protected:
    /// Renders the stage at w x h and loads the PNG back.
    std::unique_ptr<Picture8> render(Stage& stage, int w, int h) {
        std::string path = (dir_ / ("out_" + std::to_string(w) + "x" + std::to_string(h) + ".png")).string();
        std::string error;
        EXPECT_TRUE(renderStageToPng(stage, w, h, path, &error)) << error;
        auto pic = std::make_unique<Picture8>(path);
        EXPECT_TRUE(pic->ok()) << IMG_GetError();
        return pic;
    }

    test::ScratchDir scratch_{"kb_renderer"};
    fs::path dir_ = scratch_.path();
};

/// The colour at a stage point of a picture rendered at its size.
Color atStage(const Picture8& pic, double sx, double sy) {
    ShowAll f = ShowAll::fit(pic.width(), pic.height());
    Point p = f.toWindow({sx, sy});
    return pic.at(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
}

/// The scene every resolution is checked against.
struct Scene {
    Stage stage;
    std::shared_ptr<Clip> clip;

    Scene() {
        Container& root = stage.root();
        root.addChild(filledShape(rectPoints(50, 50, 200, 100), kRed));

        auto circle = filledShape(circlePoints(450, 120, 60, 48), kGreen);
        circle->paths[0].strokeWidth = 6;
        circle->paths[0].stroke = kOutline;
        root.addChild(circle);

        auto line = std::make_shared<Shape>();
        Path l;
        l.points = {{100, 300}, {350, 300}, {600, 300}};
        l.closed = false;
        l.strokeWidth = 8;
        l.stroke = kYellow;
        line->paths.push_back(l);
        root.addChild(line);

        auto text = std::make_shared<TextField>();
        text->text = "HELLO";
        text->size = 48;
        text->color = kWhite;
        text->x = 100;
        text->y = 380;
        root.addChild(text);

        clip = std::make_shared<Clip>();
        clip->setTotalFrames(2);
        auto onFirst = filledShape(rectPoints(300, 200, 100, 60), kBlue);
        onFirst->frameFrom = onFirst->frameTo = 1;
        auto onSecond = filledShape(rectPoints(450, 200, 100, 60), kMagenta);
        onSecond->frameFrom = onSecond->frameTo = 2;
        clip->addChild(onFirst);
        clip->addChild(onSecond);
        root.addChild(clip);

        auto hidden = filledShape(rectPoints(600, 400, 80, 100), kWhite);
        hidden->visible = false;
        root.addChild(hidden);

        // Left of the design stage: only wide screens show it.
        root.addChild(filledShape(rectPoints(-80, 200, 60, 60), kOrange));
    }
};

TEST_F(RendererTest, DrawsTheSceneAtEveryScreenSize) {
    Scene scene;
    for (auto [w, h] : {std::pair{700, 525}, {1400, 1050}, {1920, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        auto pic = render(scene.stage, w, h);
        ASSERT_TRUE(pic->ok());
        EXPECT_EQ(pic->width(), w);
        EXPECT_EQ(pic->height(), h);

        EXPECT_TRUE(near(atStage(*pic, 150, 100), kRed));
        EXPECT_TRUE(near(atStage(*pic, 20, 20), kBackground));
        EXPECT_TRUE(near(atStage(*pic, 260, 100), kBackground));
        EXPECT_TRUE(near(atStage(*pic, 450, 120), kGreen));
        EXPECT_TRUE(near(atStage(*pic, 509, 120), kOutline, 10)) << "the circle's outline";
        EXPECT_TRUE(near(atStage(*pic, 225, 300), kYellow)) << "the stroked line";
        EXPECT_TRUE(near(atStage(*pic, 225, 310), kBackground));
        EXPECT_TRUE(near(atStage(*pic, 350, 230), kBlue)) << "the child of frame 1";
        EXPECT_TRUE(near(atStage(*pic, 500, 230), kBackground)) << "the child of frame 2";
        EXPECT_TRUE(near(atStage(*pic, 640, 450), kBackground)) << "the hidden child";

        // The text: a fair share of near-white pixels inside its box.
        ShowAll f = ShowAll::fit(w, h);
        Point a = f.toWindow({100, 380}), b = f.toWindow({260, 440});
        int bright = 0, total = 0;
        for (int y = int(a.y); y < int(b.y); ++y)
            for (int x = int(a.x); x < int(b.x); ++x, ++total)
                if (near(pic->at(x, y), kWhite, 20)) ++bright;
        EXPECT_GT(bright, total / 12) << "text pixels";
        EXPECT_LT(bright, total / 2);
    }
}

TEST_F(RendererTest, ShowAllRevealsStageSpaceBeyondTheEdgesOnWideScreens) {
    Scene scene;
    auto wide = render(scene.stage, 1920, 1080);
    EXPECT_TRUE(near(atStage(*wide, -50, 230), kOrange));
    // Centred: stage x 0 is 240 px in, the left strip is not letterboxed.
    EXPECT_TRUE(near(wide->at(960, 540), atStage(*wide, 350, 262.5)));
    auto tall = render(scene.stage, 700, 1000);
    EXPECT_TRUE(near(atStage(*tall, 150, 100), kRed));
    EXPECT_TRUE(near(tall->at(350, 20), kBackground));
}

TEST_F(RendererTest, NothingShowsAboveOrBelowTheStageInSquareAndPortraitWindows) {
    // Art that reaches past the stage's top and bottom, as backdrops do.
    Stage stage;
    stage.root().addChild(filledShape(rectPoints(-300, -200, 1300, 1000), kGreen));
    for (auto [w, h] : {std::pair{800, 800}, {600, 1000}, {1920, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        auto pic = render(stage, w, h);
        ASSERT_TRUE(pic->ok());
        const ShowAll f = ShowAll::fit(w, h);
        EXPECT_TRUE(near(atStage(*pic, 350, 1), kGreen));
        EXPECT_TRUE(near(atStage(*pic, 350, 524), kGreen));
        if (f.originY >= 2) {
            EXPECT_TRUE(near(pic->at(w / 2, 0), kBackground));
            EXPECT_TRUE(near(pic->at(w / 2, h - 1), kBackground));
            EXPECT_TRUE(near(pic->at(w / 2, static_cast<int>(f.originY) - 1), kBackground));
        } else {
            EXPECT_TRUE(near(pic->at(5, h / 2), kGreen)) << "beside the stage a wide screen still shows it";
        }
    }
}

TEST_F(RendererTest, ClipFrameChangesWhichChildIsDrawn) {
    Scene scene;
    scene.clip->gotoAndStop(2);
    auto pic = render(scene.stage, 700, 525);
    EXPECT_TRUE(near(atStage(*pic, 350, 230), kBackground));
    EXPECT_TRUE(near(atStage(*pic, 500, 230), kMagenta));
}

TEST_F(RendererTest, EdgesAreAntiAliased) {
    Stage stage;
    stage.root().addChild(filledShape(circlePoints(350, 262, 100, 64), kWhite));
    auto pic = render(stage, 700, 525);
    // Along the 45-degree radius the edge crosses pixels part way: some of
    // them must blend the fill with the background.
    int blended = 0;
    for (int i = 60; i < 80; ++i) {
        Color c = pic->at(350 + i, 262 + i);
        if (colorDistance(c, kWhite) > 20 && colorDistance(c, kBackground) > 20) ++blended;
    }
    EXPECT_GE(blended, 1);
    EXPECT_LE(blended, 3) << "the fringe is about one pixel wide";
}

TEST_F(RendererTest, AlphaGradientPressedAndPictureTransform) {
    Stage stage;
    Container& root = stage.root();

    auto faded = filledShape(rectPoints(20, 20, 100, 100), kWhite);
    faded->alpha = 0.5;
    root.addChild(faded);

    auto grad = filledShape(rectPoints(150, 20, 100, 200), kRed);
    grad->paths[0].gradient = true;
    grad->paths[0].fill2 = kBlue;
    root.addChild(grad);

    auto button = std::make_shared<Container>();
    button->addChild(filledShape(rectPoints(300, 20, 100, 100), kWhite));
    button->pressed = true;
    root.addChild(button);

    // A 2 x 1 picture, red then blue, scaled 50 times and turned a quarter
    // clockwise: red ends up on top.
    auto img = std::make_shared<Image>();
    img->width = 2;
    img->height = 1;
    img->rgba = {kRed.r, kRed.g, kRed.b, 255, kBlue.r, kBlue.g, kBlue.b, 255};
    auto pic = std::make_shared<Picture>();
    pic->image = img;
    pic->x = 550;
    pic->y = 100;
    pic->scaleX = pic->scaleY = 50;
    pic->setRotation(90);
    root.addChild(pic);

    auto out = render(stage, 700, 525);
    Color half = out->at(70, 70);
    EXPECT_TRUE(near(half,
                     Color{uint8_t((255 + kBackground.r) / 2), uint8_t((255 + kBackground.g) / 2),
                           uint8_t((255 + kBackground.b) / 2), 255},
                     4));
    EXPECT_TRUE(near(out->at(200, 22), kRed, 8));
    EXPECT_TRUE(near(out->at(200, 218), kBlue, 8));
    EXPECT_TRUE(near(out->at(200, 120), Color{132, 75, 140, 255}, 8)) << "half way down";

    EXPECT_TRUE(near(out->at(350, 70), Color{204, 204, 204, 255}, 2)) << "pressed is darker";
    // 20..120 drawn 2 px lower: row 20 is clear, row 120 covered.
    EXPECT_TRUE(near(out->at(350, 120), Color{204, 204, 204, 255}, 2)) << "and 2 px lower";
    EXPECT_TRUE(near(out->at(350, 20), kBackground, 2));

    EXPECT_TRUE(near(out->at(525, 125), kRed, 8));
    EXPECT_TRUE(near(out->at(525, 175), kBlue, 8));
    EXPECT_TRUE(near(out->at(560, 150), kBackground, 2)) << "nothing right of the turned picture";
}

/// A 700 x 525 software renderer drawing into memory, for renderers that
/// live over several frames.
struct Canvas {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 700, 525, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* sdl = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    ~Canvas() {
        if (sdl) SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    Color pixel(int x, int y) {
        SDL_RenderFlush(sdl);
        const uint8_t* p = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
        return Color{p[0], p[1], p[2], p[3]};
    }
};

TEST_F(RendererTest, ReshapedPathsAreTessellatedAgain) {
    Canvas canvas;
    ASSERT_TRUE(canvas.sdl);
    Renderer renderer(canvas.sdl);
    Stage stage;
    auto shape = filledShape(rectPoints(10, 10, 50, 50), kRed);
    stage.root().addChild(shape);
    renderer.draw(stage, 700, 525);
    EXPECT_TRUE(near(canvas.pixel(30, 30), kRed));

    // Same shape object, different outline (more points, elsewhere).
    shape->paths[0].points = circlePoints(300, 300, 40, 32);
    renderer.draw(stage, 700, 525);
    EXPECT_TRUE(near(canvas.pixel(30, 30), kBackground));
    EXPECT_TRUE(near(canvas.pixel(300, 300), kRed));

    // A colour change alone needs no new geometry but must show.
    shape->paths[0].fill = kGreen;
    renderer.draw(stage, 700, 525);
    EXPECT_TRUE(near(canvas.pixel(300, 300), kGreen));

    // One middle point moved, same count, same ends.
    shape->paths[0].points = rectPoints(100, 100, 50, 50);
    renderer.draw(stage, 700, 525);
    EXPECT_TRUE(near(canvas.pixel(190, 190), kBackground));
    shape->paths[0].points[2] = {200, 200};
    renderer.draw(stage, 700, 525);
    EXPECT_TRUE(near(canvas.pixel(170, 165), kGreen));
}

// Art is only tessellated once it reaches the screen, and art that stays
// away long enough gives its meshes up: whatever it went through meanwhile,
// it must look right when it comes (back) into view.
TEST_F(RendererTest, ArtScrolledIntoViewIsDrawnAsItIsNow) {
    Canvas canvas;
    ASSERT_TRUE(canvas.sdl);
    Renderer renderer(canvas.sdl);
    Stage stage;
    auto level = std::make_shared<Container>();
    stage.root().addChild(level);
    auto art = filledShape(rectPoints(100, 100, 80, 80), kRed);
    art->paths[0].strokeWidth = 6;
    art->paths[0].stroke = kOutline;
    level->addChild(art);

    struct Step {
        const char* what;
        int framesAway;         // frames drawn with the art scrolled off screen first
        bool reshape;           // its outline changes while it is away
        double scale;           // the level's scale when it comes back
        Point inside, outside;  // stage points, at that scale
    };
    const Step steps[] = {
        {"never seen before", 1, false, 1.0, {140, 140}, {250, 140}},
        {"away a moment", 3, false, 1.0, {140, 140}, {250, 140}},
        {"away long enough to lose its meshes", 200, false, 1.0, {140, 140}, {250, 140}},
        {"reshaped while away", 200, true, 1.0, {330, 140}, {140, 140}},
        {"back at another scale", 5, false, 2.0, {620, 280}, {150, 150}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        level->scaleX = level->scaleY = 1;
        level->x = -5000;
        for (int i = 0; i < step.framesAway; ++i) renderer.draw(stage, 700, 525);
        if (step.reshape) art->paths[0].points = rectPoints(300, 100, 60, 80);
        level->x = 0;
        level->scaleX = level->scaleY = step.scale;
        renderer.draw(stage, 700, 525);
        EXPECT_TRUE(near(canvas.pixel(int(step.inside.x), int(step.inside.y)), kRed));
        EXPECT_TRUE(near(canvas.pixel(int(step.outside.x), int(step.outside.y)), kBackground));
    }
}

TEST_F(RendererTest, ReportsAFileThatCannotBeWritten) {
    Stage stage;
    std::string error;
    EXPECT_FALSE(renderStageToPng(stage, 100, 100, (dir_ / "no/such/dir/x.png").string(), &error));
    EXPECT_NE(error.find("x.png"), std::string::npos) << error;
    EXPECT_FALSE(renderStageToPng(stage, 0, 100, (dir_ / "zero.png").string(), &error));
}

// --- tessellator ---------------------------------------------------------

/// Sum of the triangles' areas; `flipped` counts triangles wound against
/// the first one (an overlap the area sum alone could hide).
double trianglesArea(const std::vector<Point>& poly, const std::vector<int>& tris, int* flipped) {
    double sum = 0, sign = 0;
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        double a = tess::signedArea({poly[size_t(tris[i])], poly[size_t(tris[i + 1])], poly[size_t(tris[i + 2])]});
        if (sign == 0) sign = a > 0 ? 1 : -1;
        if (a * sign < -1e-9) ++*flipped;
        sum += std::fabs(a);
    }
    return sum;
}

std::vector<Point> reversed(std::vector<Point> v) {
    std::reverse(v.begin(), v.end());
    return v;
}

struct PolygonCase {
    const char* name;
    std::vector<Point> points;
};

TEST(Tessellate, EarClippingCoversExactlyThePolygon) {
    std::vector<Point> star;
    for (int i = 0; i < 10; ++i) {
        double r = i % 2 ? 40 : 100, a = M_PI * i / 5;
        star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    // A comb: deep notches whose tips nearly touch the spine.
    std::vector<Point> comb = {{0, 0}, {100, 0}, {100, 100}};
    for (int t = 4; t >= 0; --t) {
        double x = t * 20;
        comb.push_back({x + 15, 100});
        comb.push_back({x + 15, 10});
        comb.push_back({x + 5, 10});
        comb.push_back({x + 5, 100});
    }
    comb.push_back({0, 100});
    const PolygonCase cases[] = {
        {"triangle", {{0, 0}, {10, 0}, {0, 10}}},
        {"square", rectPoints(0, 0, 10, 10)},
        {"square, other winding", reversed(rectPoints(0, 0, 10, 10))},
        {"circle", circlePoints(5, 5, 50, 64)},
        {"L shape", {{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 40}, {0, 40}}},
        {"star", star},
        {"star, other winding", reversed(star)},
        {"comb", comb},
        {"straight runs", {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}}},
    };
    for (const PolygonCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> tris = tess::triangulate(c.points);
        EXPECT_EQ(tris.size(), 3 * (c.points.size() - 2));
        int flipped = 0;
        EXPECT_NEAR(trianglesArea(c.points, tris, &flipped), std::fabs(tess::signedArea(c.points)),
                    1e-6 * std::fabs(tess::signedArea(c.points)));
        EXPECT_EQ(flipped, 0);
    }
}

TEST(Tessellate, DegenerateOutlinesStillFinish) {
    // A bow tie crosses itself; a line has no area; neither may hang.
    std::vector<Point> bowTie = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    EXPECT_EQ(tess::triangulate(bowTie).size(), 6u);
    std::vector<Point> flat = {{0, 0}, {5, 0}, {10, 0}, {3, 0}};
    EXPECT_EQ(tess::triangulate(flat).size(), 6u);
    EXPECT_TRUE(tess::triangulate({{0, 0}, {1, 1}}).empty());

    tess::Mesh mesh;
    tess::fillMesh(tess::cleanOutline(flat, true), mesh);
    EXPECT_TRUE(mesh.empty()) << "no area, nothing to fill";
}

TEST(Tessellate, CleanOutlineDropsRepeatsAndStraightRunsOnly) {
    std::vector<Point> pts = {{0, 0}, {0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    std::vector<Point> closed = tess::cleanOutline(pts, true);
    EXPECT_EQ(closed, (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    std::vector<Point> open = tess::cleanOutline(pts, false);
    EXPECT_EQ(open.size(), 6u) << "an open line keeps its end point and its middle points";
}

/// Area the stroke's solid part covers: the mesh with its fringe offsets
/// left out (fringe triangles then have no area), triangle areas summed. It
/// equals the stroked region's area only if no triangles overlap or leave
/// gaps.
double strokeArea(const tess::Mesh& mesh) {
    double sum = 0;
    auto at = [&](int i) {
        const tess::Vertex& v = mesh.vertices[size_t(i)];
        return Point{v.pos.x + v.dir.x * v.grow, v.pos.y + v.dir.y * v.grow};
    };
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        sum += std::fabs(tess::signedArea({at(mesh.indices[i]), at(mesh.indices[i + 1]), at(mesh.indices[i + 2])}));
    return sum;
}

TEST(Tessellate, StrokesCoverTheirAreaOnceWithRoundJoinsAndCaps) {
    // Half width 10. An L of two 100-long legs: two 20 x 100 bands that share
    // a 10 x 10 square inside the corner, a quarter disc outside it, and two
    // half-disc caps. A closed 100 x 100 square: a 120 x 120 square with
    // corners rounded to radius 10, less the 80 x 80 hole.
    const double hw = 10;
    struct Case {
        const char* name;
        std::vector<Point> line;
        bool closed;
        double area;
    };
    const Case cases[] = {
        {"open L", {{0, 0}, {100, 0}, {100, 100}}, false, 4000 - 100 + M_PI * hw * hw * 1.25},
        {"L, other way round", {{100, 100}, {100, 0}, {0, 0}}, false, 4000 - 100 + M_PI * hw * hw * 1.25},
        {"closed square", rectPoints(0, 0, 100, 100), true, 14400 - 400 + 100 * M_PI - 6400},
        {"straight run", {{0, 0}, {50, 0}, {100, 0}}, false, 2000 + M_PI * hw * hw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tess::Mesh mesh;
        tess::strokeMesh(c.line, c.closed, hw, 200, mesh);
        ASSERT_FALSE(mesh.empty());
        EXPECT_EQ(mesh.indices.size() % 3, 0u);
        EXPECT_NEAR(strokeArea(mesh), c.area, 0.002 * c.area);
    }
}

TEST(Tessellate, SharpTurnsOnShortSegmentsStillCoverTheLine) {
    // A hairpin whose inner corner would lie beyond its short legs: the
    // join falls back to overlapping ends, so the area may exceed the
    // band's but every point of the line stays covered (no missing wedge).
    std::vector<Point> hairpin = {{0, 0}, {4, 0}, {0, 1}};
    tess::Mesh mesh;
    tess::strokeMesh(hairpin, false, 5, 5, mesh);
    ASSERT_FALSE(mesh.empty());
    EXPECT_GT(strokeArea(mesh), M_PI * 25);
    for (const tess::Vertex& v : mesh.vertices)
        EXPECT_LE(std::hypot(v.dir.x * v.grow, v.dir.y * v.grow), 5 + 1e-9) << "no miter spike past the round join";
}

}  // namespace
}  // namespace kb
