// Nothing that matters hides: with the truck 3 m before it, every hazard zone
// and each finish of the shipped levels shows at least half of itself on the
// screen and outside the HUD's and the touch pads' boxes, at 16:9 and at 4:3;
// and a second before the truck at top speed reaches anything that kills, a
// warning or the hazard itself shows.
// The level runs in a whole headless game; the truck's sprite is walked along
// the level and the game's own camera follows it, as it does in play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "game/camera/Viewport.h"
#include "game/state/Rewards.h"
#include "game/vehicles/Truck.h"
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

/// A level in a whole game whose truck's sprite is walked along the level,
/// the game's own camera following it each step as the frame loop has it do.
class LevelWalk {
public:
    LevelWalk(int level, Screen screen) : run_(options(screen), settings(level)) {
        while (!run_.game->levelRunning() && run_.ticks < 1000) run_.tick();
        Main& g = *run_.game;
        ready = g.levelRunning() && g.playerCar && g.viewport && g.levelContainer;
        if (!ready) return;
        hidden = covers(g);
        x = start = g.playerCar->x;
        g.playerCar->y = g.STAGEHEIGHT / 2 / g.rescaleRatio;
        walkTo(x);
    }
    Main& game() { return *run_.game; }
    /// Walks the truck right to `to` (level pixels), a frame at speed a step.
    void walkTo(double to) {
        Main& g = *run_.game;
        for (; x < to; x = std::min(to, x + 6)) {
            g.playerCar->x = x;
            g.viewport->updateViewport();
        }
        g.playerCar->x = to;
        g.viewport->updateViewport();
    }

    bool ready = false;
    std::vector<Rect> hidden;  ///< what covers the level: the HUD and the pads
    double x = 0, start = 0;   ///< the truck's sprite now and at the start, level pixels

private:
    static PlatformOptions options(Screen screen) {
        PlatformOptions o;
        o.screen = {screen.width, screen.height};
        return o;
    }
    static GameSettings settings(int level) {
        GameSettings s;
        s.startLevel = level;
        return s;
    }
    GameRun run_;
};

class LevelVisibilityTest : public ::testing::TestWithParam<std::tuple<int, Screen>> {};

TEST_P(LevelVisibilityTest, HazardsAndFinishesShowAtLeastHalfWithTheTruck3mBefore) {
    const auto [level, screen] = GetParam();
    LevelWalk walk(level, screen);
    ASSERT_TRUE(walk.ready);
    Main& g = walk.game();
    ASSERT_GE(walk.hidden.size(), 8u);  // the HUD's panels and buttons and the seven pads

    const auto all = targets(g.levels().getLevel(static_cast<unsigned>(level)));
    ASSERT_FALSE(all.empty());
    for (const Target& t : all) {
        walk.walkTo(std::max(walk.x, t.box.x - 3 * 30));
        EXPECT_GE(shown(g, t.box, walk.hidden), 0.5) << "level " << level << " at " << screen.name << ": " << t.what;
    }
}

/// The stretches that kill (level pixels along x): every hazard zone but the
/// strip along the bottom, and every chasm, which the bottom strip lies
/// under: where no ground strip runs.
std::vector<std::pair<double, double>> lethalStretches(const LevelList& records) {
    std::vector<std::pair<double, double>> out, ground;
    double length = 0;
    for (const LevelRecord& r : records) {
        const double half = std::abs(r.width * std::sin(r.rotation)) + std::abs(r.height * std::cos(r.rotation));
        if (r.name == "death" && r.height <= 20) out.push_back({(r.x - r.height) * 30, (r.x + r.height) * 30});
        if (r.name == "death" && r.height > 20) length = 2 * r.x * 30;
        // A strip lying along the ground, not a chasm's wall.
        if (r.name == "terrain" && std::abs(std::sin(r.rotation)) > 0.01)
            ground.push_back({(r.x - half) * 30, (r.x + half) * 30});
    }
    std::sort(ground.begin(), ground.end());
    double reach = 0;
    for (const auto& [a, b] : ground) {
        if (a > reach + 6 && reach > 0) out.push_back({reach, a});
        reach = std::max(reach, b);
    }
    if (length > reach + 6) out.push_back({reach, length});
    std::sort(out.begin(), out.end());
    return out;
}

/// The level art in the hazards' own colours, which no dressing wears:
/// their teeth, stripes and warning signs. Boxes in level pixels.
std::vector<Rect> hazardArt(Main& g) {
    const Color family[] = {g.catalogue().color("danger"), g.catalogue().color("hazard")};
    std::vector<Rect> out;
    for (int i = 0; i < g.levelGraphics->numChildren(); ++i) {
        const auto* shape = dynamic_cast<const Shape*>(g.levelGraphics->getChildAt(i).get());
        if (!shape) continue;
        // One shape may hold many items: each path counts on its own.
        for (const Path& p : shape->paths) {
            if (!p.filled || std::find(std::begin(family), std::end(family), p.fill) == std::end(family)) continue;
            double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
            for (Point q : p.points) {
                q = g.levelContainer->globalToLocal(shape->localToGlobal(q));
                x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
            }
            if (x1 > x0) out.push_back(Rect::of(x0, y0, x1 - x0, y1 - y0));
        }
    }
    return out;
}

TEST_P(LevelVisibilityTest, EveryLethalStretchIsSeenASecondAheadAtTopSpeed) {
    const auto [level, screen] = GetParam();
    LevelWalk walk(level, screen);
    ASSERT_TRUE(walk.ready);
    Main& g = walk.game();
    // The top engine's wheel speed, rolling without slip: faster than the
    // truck ever drives. The nose is what meets a hazard first.
    const double radius = g.masina->frontWheel->GetFixtureList()->GetShape()->m_radius * 30;
    const double perSecond = (9 + kTopTier) * radius;
    const Rect body = g.playerCar->getBounds(g.levelContainer.get());
    const double nose = body.right() - g.playerCar->x;
    ASSERT_GT(nose, 0);
    const std::vector<Rect> warnings = hazardArt(g);

    // Where the truck stands still on its way: the start, and the moving
    // platforms it rides (their markers and turning points). It cannot be at
    // top speed soon after one of them.
    std::vector<double> standstills{walk.start};
    const auto art = g.catalogue().create("Level" + std::to_string(level));
    for (const auto& m : art->children())
        if (m->name.rfind("platforma", 0) == 0) standstills.push_back(m->x);
    for (const auto& [from, to] : lethalStretches(g.levels().getLevel(static_cast<unsigned>(level)))) {
        // A second before the nose gets there, or where it last stood still.
        double at = from - nose - perSecond;
        for (double s : standstills)
            if (s < from - 30) at = std::max(at, s);  // not the platform that crosses this chasm
        walk.walkTo(std::max(walk.x, at));
        double best = 0;
        for (const Rect& a : warnings)
            if (a.x + a.width / 2 > from - 12 * 30 && a.x < to) best = std::max(best, shown(g, a, walk.hidden));
        EXPECT_GE(best, 0.5) << "level " << level << " at " << screen.name << ": the stretch at x " << from / 30
                             << " m to " << to / 30 << " m shows no warning or hazard with the truck at " << walk.x / 30
                             << " m";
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
