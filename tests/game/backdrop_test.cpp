// Behind each level: its own sky and layers that move at their own fractions
// of the camera's motion, only while the stage is drawn.
#include "game/level/Backdrop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "shell_fixture.h"

namespace kb {
namespace {

class BackdropOf : public ::testing::TestWithParam<int> {};

TEST_P(BackdropOf, ItsLayersMoveAtTheirOwnPaceAndTheSkyStays) {
    GameSettings s;
    s.startLevel = GetParam();
    testing::GameRun run(PlatformOptions{}, s);
    run.toTitle();
    Main& g = *run.game;
    ASSERT_TRUE(g.backdrop && !g.backdrop->empty());
    Container& root = *g.backdrop->root();
    ASSERT_EQ(g.levelScene->getChildAt(0).get(), &root) << "the backdrop lies behind the level";
    const std::string n = std::to_string(GetParam());
    auto firstOf = [&](const std::string& linkage) -> DisplayObject* {
        for (const auto& c : root.children())
            if (c->name == linkage) return c.get();
        return nullptr;
    };
    // Symbols created by the catalogue carry their linkage name.
    DisplayObject* sky = firstOf("Backdrop" + n + "Sky");
    DisplayObject* far = firstOf("Backdrop" + n + "Far");
    DisplayObject* mid = firstOf("Backdrop" + n + "Mid");
    ASSERT_TRUE(sky && far && mid);
    auto tileOf = [](DisplayObject* layer) { return layer->asContainer()->getChildByName("tile")->width(); };
    g.stage().onBeforeDraw.emit();
    const double sky0 = sky->x, far0 = far->x, mid0 = mid->x;
    g.stage().onAfterDraw.emit();
    g.levelContainer->x -= 100;  // the camera moves the level 100 px left
    g.stage().onBeforeDraw.emit();
    auto moved = [](double now, double before, double tile) {
        double d = std::fmod(now - before, tile);
        if (d > tile / 2) d -= tile;
        if (d < -tile / 2) d += tile;
        return d;
    };
    EXPECT_EQ(sky->x, sky0);
    EXPECT_NEAR(moved(far->x, far0, tileOf(far)), -100 * Backdrop::kFarPace, 1e-9);
    EXPECT_NEAR(moved(mid->x, mid0, tileOf(mid)), -100 * Backdrop::kMidPace, 1e-9);
    EXPECT_NE(Backdrop::kFarPace, Backdrop::kMidPace);
    // Copies side by side cover the whole visible width.
    double left = 1e9, right = -1e9;
    for (const auto& c : root.children())
        if (c->name == far->name) left = std::min(left, c->x), right = std::max(right, c->x + tileOf(c.get()));
    EXPECT_LE(left, g.STAGEOFFSETTO0);
    EXPECT_GE(right, g.STAGEOFFSETTO0 + g.STAGEWIDTHScale);
    g.stage().onAfterDraw.emit();
}

INSTANTIATE_TEST_SUITE_P(Levels, BackdropOf, ::testing::Range(1, 11),
                         [](const auto& tp) { return "level" + std::to_string(tp.param); });

TEST(Backdrops, TenLevelsTenLooks) {
    // Each level's sky, far country and ground differ from every other's.
    auto& cat = testing::GameAssets::get().catalogue;
    std::set<std::string> looks;
    for (int n = 1; n <= 10; ++n) {
        const std::string b = "Backdrop" + std::to_string(n);
        for (const char* layer : {"Sky", "Clouds", "Far", "Mid"}) ASSERT_TRUE(cat.has(b + layer)) << b << layer;
        // A layer's look: the colours of its first few shapes.
        std::string key;
        for (const char* layer : {"Sky", "Far", "Mid"}) {
            auto c = cat.createClip(b + layer);
            for (int i = 0; i < std::min(3, c->numChildren()); ++i)
                if (auto* shape = dynamic_cast<Shape*>(c->getChildAt(i).get()))
                    for (const Path& p : shape->paths)
                        key += std::to_string(p.fill.r) + "," + std::to_string(p.fill.g) + "," +
                               std::to_string(p.fill.b) + ";";
        }
        looks.insert(key);
    }
    EXPECT_EQ(looks.size(), 10u);
}

}  // namespace
}  // namespace kb
