// The shipped levels 1 to 5 as the designer promises them: a strip inside its
// background, terrain strips whose joins a wheel rolls over, one finish zone,
// a start above the ground, and what each level brings in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <optional>
#include <string>

#include "shell_fixture.h"
#include "support/program.h"

namespace kb {
namespace {

using Shipped = testing::GameAssets;

struct Top {
    double x0, y0, x1, y1;  ///< the strip's top edge, left to right along its first axis
};

/// The top edge of a terrain strip: the side away from its second axis,
/// which points into the ground.
Top topEdge(const LevelRecord& r) {
    const double th = r.rotation + std::numbers::pi / 2;
    const double c = std::cos(th), s = std::sin(th);
    const double cx = r.x + s * r.height, cy = r.y - c * r.height;
    return {cx - r.width * c, cy - r.width * s, cx + r.width * c, cy + r.width * s};
}

double yAt(const Top& t, double x) { return t.y0 + (t.y1 - t.y0) * (x - t.x0) / (t.x1 - t.x0); }

/// What a level brings in: counts of record kinds and markers it must have.
struct Expect {
    unsigned level;
    std::map<std::string, int> atLeast;  ///< "death sensor", "death solid", markers by name
};

void PrintTo(const Expect& e, std::ostream* os) { *os << "level " << e.level; }

class ShippedLevelTest : public ::testing::TestWithParam<Expect> {
protected:
    const LevelList& records() { return Shipped::get().levels.getLevel(GetParam().level); }
    std::shared_ptr<Container> graphics() {
        return Shipped::get().catalogue.create("Level" + std::to_string(GetParam().level));
    }
};

TEST_P(ShippedLevelTest, IsAStripInsideItsBackgroundWithOneFinish) {
    ASSERT_FALSE(records().empty());
    auto g = graphics();
    auto bg = g->getChildByName("bg");
    ASSERT_NE(bg, nullptr);
    const Rect b = bg->boundsInParent();
    EXPECT_GE(b.width / 30, 90);
    EXPECT_LE(b.width / 30, 120);
    EXPECT_LE(b.height / 30, 8.0 + 1e-9);
    int finishes = 0;
    for (const LevelRecord& r : records()) {
        EXPECT_EQ(r.type, "rectangle");
        // The end walls stand just outside, as in every table (x from -0.1).
        const double slack = 0.15 * 30;
        EXPECT_GE(r.x * 30, b.x - slack) << r.name;
        EXPECT_LE(r.x * 30, b.right() + slack) << r.name;
        EXPECT_GE(r.y * 30, b.y - slack) << r.name;
        EXPECT_LE(r.y * 30, b.bottom() + slack) << r.name;
        if (r.name == "finish") ++finishes;
        if (r.name == "terrain") {
            EXPECT_DOUBLE_EQ(r.height, 0.1);
            EXPECT_FALSE(r.sensor.value_or(false));
        }
        if (r.name == "death" || r.name == "finish") {
            EXPECT_EQ(r.rotation, 0);
        }
    }
    EXPECT_EQ(finishes, 1);
    for (int i = 0; i < g->numChildren(); ++i) {
        const Rect c = g->getChildAt(i)->boundsInParent();
        if (c.empty) continue;
        EXPECT_TRUE(c.x >= b.x - 0.5 && c.right() <= b.right() + 0.5 && c.y >= b.y - 0.5 &&
                    c.bottom() <= b.bottom() + 0.5)
            << "child " << i << " \"" << g->getChildAt(i)->name << "\"";
    }
}

TEST_P(ShippedLevelTest, TerrainJoinsHaveNoStepAWheelWouldFeel) {
    std::optional<Top> last;
    int joins = 0;
    for (const LevelRecord& r : records()) {
        if (r.name != "terrain") continue;
        const Top t = topEdge(r);
        const bool ground = std::fabs(t.x1 - t.x0) > std::fabs(t.y1 - t.y0);  // not a wall
        if (last && ground) {
            // Where the last strip ends (less its overlap), the next one's top
            // is at the same height.
            const double len = std::hypot(last->x1 - last->x0, last->y1 - last->y0);
            const double x = last->x1 - 0.01 * (last->x1 - last->x0) / len;
            if (x >= t.x0 - 0.05 && x <= t.x1) {
                ++joins;
                EXPECT_NEAR(yAt(*last, x), yAt(t, x), 0.005) << "join at x " << x;
            }
        }
        last = ground ? std::optional<Top>(t) : std::nullopt;
    }
    EXPECT_GT(joins, 20);
}

TEST_P(ShippedLevelTest, TheTruckStartsAboveTheGround) {
    auto car = graphics()->getChildByName("carPosition");
    ASSERT_NE(car, nullptr);
    const double x = car->x / 30, y = car->y / 30;
    std::optional<double> ground;
    for (const LevelRecord& r : records()) {
        if (r.name != "terrain") continue;
        const Top t = topEdge(r);
        if (x < std::min(t.x0, t.x1) || x > std::max(t.x0, t.x1) || t.x0 == t.x1) continue;
        const double gy = yAt(t, x);
        if (!ground || gy < *ground) ground = gy;
    }
    ASSERT_TRUE(ground.has_value());
    EXPECT_GT(*ground - y, 0.6);  // room for the 0.62 m wheels
    EXPECT_LT(*ground - y, 3.0);
}

TEST_P(ShippedLevelTest, BringsInWhatItsPlaceInTheCurveAsksFor) {
    std::map<std::string, int> have;
    for (const LevelRecord& r : records()) {
        have[r.name]++;
        if (r.name == "death") have[r.sensor.value_or(false) ? "death sensor" : "death solid"]++;
    }
    auto g = graphics();
    for (int i = 0; i < g->numChildren(); ++i) {
        const std::string& n = g->getChildAt(i)->name;
        have[n.rfind("platforma", 0) == 0 && n.size() > 10 && (n[9] == 'X' || n[9] == 'Y') ? n.substr(0, 10) : n]++;
    }
    for (const auto& [what, count] : GetParam().atLeast) EXPECT_GE(have[what], count) << what;
}

INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevelTest,
                         ::testing::Values(
                             // Driving: a finish and the fall-off strip, nothing else that hurts.
                             Expect{1, {{"terrain", 60}, {"death sensor", 1}}},
                             // Jumps and the first pit (the bottom strip and the pit's spikes).
                             Expect{2, {{"death sensor", 2}}},
                             // Gaps, solid spikes and lava, a life pickup.
                             Expect{3, {{"death sensor", 2}, {"death solid", 2}, {"pozitieViata", 1}}},
                             // Turrets with ammunition, props, boxes and a tile.
                             Expect{4,
                                    {{"pozitieEnemy", 2},
                                     {"pozitieBile", 2},
                                     {"om", 1},
                                     {"fruct", 1},
                                     {"salata", 1},
                                     {"Box", 1},
                                     {"box_tile", 1}}},
                             // Platforms along x with both direction markers.
                             Expect{5, {{"platformaX", 2}, {"platformaDir1", 2}, {"platformaDir2", 2}}}),
                         [](const auto& p) { return "level" + std::to_string(p.param.level); });

TEST(ShippedLevelCurveTest, HazardsComeInOneLevelAtATime) {
    // Level 1 has no hazard but the fall-off strip; no turret before level 4.
    auto& s = Shipped::get();
    int death1 = 0;
    for (const LevelRecord& r : s.levels.getLevel(1)) death1 += r.name == "death";
    EXPECT_EQ(death1, 1);
    for (unsigned n = 1; n <= 3; ++n) {
        auto g = s.catalogue.create("Level" + std::to_string(n));
        EXPECT_EQ(g->getChildByName("pozitieEnemy"), nullptr) << n;
        EXPECT_EQ(g->getChildByName("platformaDir1"), nullptr) << n;
    }
}

class GeneratedLevelTest : public ::testing::TestWithParam<int> {};

TEST_P(GeneratedLevelTest, TheLevelFileIsWhatItsDescriptionGives) {
    // A level file is generated from its description; one edited by hand, or
    // a description changed without regenerating, shows here.
    namespace fs = std::filesystem;
    const fs::path tool = fs::path(KB_BINARY_DIR) / "kb_levelgen";
    if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not built";
    const std::string n = std::to_string(GetParam());
    const fs::path src = fs::path(KB_SOURCE_ASSETS_DIR) / "levels" / "src" / ("level" + n + ".txt");
    const fs::path shipped = fs::path(KB_SOURCE_ASSETS_DIR) / "levels" / ("level" + n + ".json");
    const fs::path out = fs::path(KB_BINARY_DIR) / ("regenerated-level" + n + ".json");
    const std::string command =
        kb::test::programCommand(tool.string()) + " " + src.string() + " " + out.string() + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_TRUE(read(out) == read(shipped)) << shipped << " differs from what " << src << " gives";
    fs::remove(out);
}

INSTANTIATE_TEST_SUITE_P(Levels, GeneratedLevelTest, ::testing::Range(1, 6),
                         [](const auto& p) { return "level" + std::to_string(p.param); });

}  // namespace
}  // namespace kb
