// Platforms and pickups inside a running level, with the real truck: a
// platform carries the truck along x or lifts it along y without costing life
// (only the chassis pays for touching one), and the pickups the truck drives
// through give their amounts and leave the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "enemy_fixture.h"
#include "game/level/Platforms.h"
#include "game/vehicles/Truck.h"

namespace kb {
namespace {

using testing::RunningLevel;

/// A level file: `records` (the table) and `markers` (items of the graphics).
std::string levelFile(const std::string& records, const std::string& markers) {
    return R"({"records": [)" + records + R"(], "graphics": {"items": [
        {"rect": [0, 0, 1800, 240], "name": "bg", "fill": "sky-top"},
        {"rect": [-6, -6, 12, 12], "name": "carPosition", "x": 390, "y": 150}, )" +
           markers + "]}}";
}

// Ground far below and far ahead, so only a platform holds the truck up.
const char* kFarGround = R"(
    {"x": 45, "y": 8, "width": 15, "height": 0.1, "rotation": -1.5708, "type": "rectangle",
     "name": "terrain", "bodyType": 0},
    {"x": 59, "y": 7, "width": 1, "height": 1, "rotation": 0, "type": "rectangle",
     "name": "finish", "bodyType": 0, "sensor": true})";

struct CarryCase {
    const char* what;
    const char* markers;  ///< the platform under the truck's start and its two direction markers
    bool onX;
};

class PlatformCarriesTheTruck : public ::testing::TestWithParam<CarryCase> {};

TEST_P(PlatformCarriesTheTruck, WithoutCostingLife) {
    const CarryCase& c = GetParam();
    RunningLevel level(levelFile(kFarGround, c.markers));
    Main& g = *level.game;
    ASSERT_TRUE(g.levelRunning()) << c.what;
    ASSERT_EQ(g.platformeArray.size(), 1u) << c.what;
    b2Body* platform = g.platformeArray[0]->bodyB;
    b2Body* chassis = g.masina->bodyB;

    // Dropped onto the platform, the idle truck settles on its wheels.
    for (int f = 0; f < 20; ++f) level.tick();
    const b2Vec2 offset = chassis->GetPosition() - platform->GetPosition();
    ASSERT_LT(offset.y, 0) << c.what << ": the truck is not on the platform";
    const b2Vec2 start = platform->GetPosition();
    double travelled = 0;
    bool up = false, down = false;
    const auto press = [&](bool want, bool& held, int key) {
        if (want == held) return;
        if (want)
            level.stage.keyDown(key);
        else
            level.stage.keyUp(key);
        held = want;
    };
    for (int f = 0; f < 150 && g.levelRunning(); ++f) {
        // Free-rolling wheels leave an idle truck behind when a platform
        // speeds up or turns along x, so the driver keeps it over the middle.
        const double ahead = chassis->GetPosition().x - platform->GetPosition().x;
        const double faster = chassis->GetLinearVelocity().x - platform->GetLinearVelocity().x;
        const double drift = ahead + 0.3 * faster;
        press(drift < -0.15, up, keys::Up);
        press(drift > 0.15, down, keys::Down);
        level.tick();
        const b2Vec2 p = platform->GetPosition();
        travelled = std::max(travelled, static_cast<double>(c.onX ? std::abs(p.x - start.x) : std::abs(p.y - start.y)));
        const b2Vec2 rel = chassis->GetPosition() - p;
        ASSERT_NEAR(rel.y, offset.y, 0.3) << c.what << ", frame " << f << ": off the platform";
        ASSERT_NEAR(rel.x, offset.x, 0.7) << c.what << ", frame " << f << ": off the platform";
    }
    EXPECT_GT(travelled, 2.5) << c.what;
    // Wheels on the platform and its detector cost nothing.
    EXPECT_EQ(g.life, 200) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Axes, PlatformCarriesTheTruck,
                         ::testing::Values(
                             // A 3 m platform at 6 m, shuttling at 2 m/s between 10.5 m and 20 m.
                             CarryCase{"along x", R"(
            {"rect": [-45, -6, 90, 12], "name": "platformaX20", "x": 390, "y": 180},
            {"rect": [-4.5, -18, 9, 36], "name": "platformaDir1", "x": 600, "y": 180},
            {"rect": [-4.5, -18, 9, 36], "name": "platformaDir2", "x": 315, "y": 180})",
                                       true},
                             // The same platform as a lift between 3 m (up) and 7 m (down) at 1.5 m/s.
                             CarryCase{"along y", R"(
            {"rect": [-45, -6, 90, 12], "name": "platformaY15", "x": 390, "y": 180},
            {"rect": [-27, -4.5, 54, 9], "name": "platformaDir1", "x": 390, "y": 210},
            {"rect": [-27, -4.5, 54, 9], "name": "platformaDir2", "x": 390, "y": 90})",
                                       false}),
                         [](const auto& param) {
                             return param.index == 0 ? std::string("alongX") : std::string("alongY");
                         });

// Flat ground under the start, and on the way a life pickup and an ammunition
// pickup at the chassis' height.
TEST(PickupsInALevel, TheTruckCollectsEachOnceAndTheyLeaveTheWorld) {
    RunningLevel level(levelFile(R"(
        {"x": 30, "y": 8, "width": 30, "height": 0.1, "rotation": -1.5708, "type": "rectangle",
         "name": "terrain", "bodyType": 0},
        {"x": 55, "y": 7, "width": 1, "height": 1, "rotation": 0, "type": "rectangle",
         "name": "finish", "bodyType": 0, "sensor": true})",
                                 R"(
        {"rect": [-12, -12, 24, 24], "name": "pozitieViata", "x": 540, "y": 205},
        {"rect": [-13.5, -9, 27, 18], "name": "pozitieBile", "x": 690, "y": 205})"));
    Main& g = *level.game;
    ASSERT_TRUE(g.levelRunning());
    const auto pickups = [&] {
        int n = 0;
        for (b2Body* b = g._world->GetBodyList(); b; b = b->GetNext())
            if (BodySprite* s = recordOf(b); s && (s->name == "viata" || s->name == "bile")) ++n;
        return n;
    };
    ASSERT_EQ(pickups(), 2);
    // Gains only: the chassis may also lose 2 touching the ground.
    double gained = 0, loaded = 0, life = g.life, bile = g.bile;
    const auto count = [&] {
        gained += std::max(0.0, g.life - life);
        loaded += std::max(0.0, g.bile - bile);
        life = g.life;
        bile = g.bile;
    };
    level.stage.keyDown(keys::Up);
    for (int f = 0; f < 240 && g.levelRunning() && g.masina->bodyB->GetPosition().x < 26; ++f) {
        level.tick();
        count();
    }
    ASSERT_GT(g.masina->bodyB->GetPosition().x, 24) << "the truck did not get past the pickups";
    // Each part of the truck that begins touching a pickup in the same step
    // collects it: the chassis, a wheel or both.
    EXPECT_TRUE(gained == 10 || gained == 20 || gained == 30) << "life gained " << gained;
    EXPECT_TRUE(loaded == 5 || loaded == 10 || loaded == 15) << "ammunition gained " << loaded;
    EXPECT_EQ(pickups(), 0);
    // Driving on does not collect them again.
    const double gainedThen = gained, loadedThen = loaded;
    for (int f = 0; f < 30; ++f) {
        level.tick();
        count();
    }
    EXPECT_EQ(gained, gainedThen);
    EXPECT_EQ(loaded, loadedThen);
}

}  // namespace
}  // namespace kb
