// Nothing that matters hides: with the truck 3 m before it, every hazard zone
// and each finish of the shipped levels shows at least half of itself on the
// screen and outside the HUD's and the touch pads' boxes, at 16:9 and at 4:3.
// The level runs in a whole headless game; the truck's sprite is walked along
// the level and the game's own camera follows it, as it does in play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "game/camera/Viewport.h"
#include "shell_fixture.h"

namespace kb {
namespace {

using testing::GameRun;

struct Target {
    std::string what;  ///< for the message: the kind and where it is
    Rect box;          ///< level pixels
};

/// The level's hazard zones and finishes, left to right. The strip along the
/// whole bottom of the level, which catches whatever falls off, is not one:
/// it lies under every chasm at once.
std::vector<Target> targets(const LevelList& records) {
    std::vector<Target> out;
    for (const LevelRecord& r : records) {
        if (r.name != "death" && r.name != "finish") continue;
        if (r.name == "death" && r.height > 20) continue;
        // Hazard and finish zones stand unturned (rotation 0): `width` is
        // their half-extent along y, `height` along x.
        std::ostringstream what;
        what << r.name << (r.sensor.value_or(false) ? " sensor" : " solid") << " at x " << r.x << " m, y " << r.y
             << " m";
        out.push_back({what.str(), Rect::of((r.x - r.height) * 30, (r.y - r.width) * 30, r.height * 60, r.width * 60)});
    }
    std::sort(out.begin(), out.end(), [](const Target& a, const Target& b) { return a.box.x < b.box.x; });
    return out;
}

/// What covers the level: the HUD's pieces and the seven pads, stage boxes.
std::vector<Rect> covers(Main& g) {
    std::vector<Rect> out;
    for (const auto& screen : {g.interfata, g.screenControl}) {
        if (!screen) continue;
        for (int i = 0; i < screen->numChildren(); ++i) {
            const auto child = screen->getChildAt(i);
            if (!child->visible) continue;
            const Rect b = child->getBounds(nullptr);
            if (!b.empty) out.push_back(b);
        }
    }
    return out;
}

bool inside(const Rect& r, Point p) { return p.x >= r.x && p.x <= r.right() && p.y >= r.y && p.y <= r.bottom(); }

/// The share of `box` (level pixels) that shows: on the screen and outside
/// every cover, sampled on a 40 x 40 grid.
double shown(Main& g, const Rect& box, const std::vector<Rect>& hidden) {
    const Rect screen = Rect::of(g.STAGEOFFSETTO0, 0, g.STAGEWIDTHScale, g.STAGEHEIGHT);
    constexpr int n = 40;
    int seen = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const Point p = g.levelContainer->localToGlobal(
                {box.x + (i + 0.5) * box.width / n, box.y + (j + 0.5) * box.height / n});
            if (!inside(screen, p)) continue;
            if (std::any_of(hidden.begin(), hidden.end(), [&](const Rect& c) { return inside(c, p); })) continue;
            ++seen;
        }
    return static_cast<double>(seen) / (n * n);
}

struct Screen {
    const char* name;
    int width, height;
};

class LevelVisibilityTest : public ::testing::TestWithParam<std::tuple<int, Screen>> {};

TEST_P(LevelVisibilityTest, HazardsAndFinishesShowAtLeastHalfWithTheTruck3mBefore) {
    const auto [level, screen] = GetParam();
    PlatformOptions options;
    options.screen = {screen.width, screen.height};
    GameSettings settings;
    settings.startLevel = level;
    GameRun run(options, settings);
    while (!run.game->levelRunning() && run.ticks < 1000) run.tick();
    Main& g = *run.game;
    ASSERT_TRUE(g.levelRunning());
    ASSERT_TRUE(g.playerCar && g.viewport && g.levelContainer);
    const std::vector<Rect> hidden = covers(g);
    ASSERT_GE(hidden.size(), 8u);  // the HUD's panels and buttons and the seven pads

    // The truck's sprite walks from its start in steps of a frame at speed,
    // the camera following it each step as the frame loop has it do.
    double x = g.playerCar->x;
    auto walkTo = [&](double to) {
        for (; x < to; x = std::min(to, x + 6)) {
            g.playerCar->x = x;
            g.viewport->updateViewport();
        }
        g.playerCar->x = to;
        g.viewport->updateViewport();
    };
    g.playerCar->y = g.STAGEHEIGHT / 2 / g.rescaleRatio;
    walkTo(x);

    const auto all = targets(g.levels().getLevel(static_cast<unsigned>(level)));
    ASSERT_FALSE(all.empty());
    for (const Target& t : all) {
        walkTo(std::max(x, t.box.x - 3 * 30));
        EXPECT_GE(shown(g, t.box, hidden), 0.5) << "level " << level << " at " << screen.name << ": " << t.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelVisibilityTest,
                         ::testing::Combine(::testing::Range(1, 11),
                                            ::testing::Values(Screen{"16:9", 1280, 720}, Screen{"4:3", 1024, 768})),
                         [](const auto& p) {
                             return "level" + std::to_string(std::get<0>(p.param)) + "_" +
                                    (std::get<1>(p.param).width == 1280 ? "wide" : "classic");
                         });

}  // namespace
}  // namespace kb
