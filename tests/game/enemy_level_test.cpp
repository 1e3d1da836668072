// Turrets inside a running level: built by the marker scan, moved by the
// frame loop, aiming at and hitting the real truck, and rammed to pieces.
#include <gtest/gtest.h>

#include <string>

#include "enemy_fixture.h"
#include "game/vehicles/Enemy.h"
#include "game/vehicles/Truck.h"

namespace kb {
namespace {

// Flat ground 7.9 m down (237 px), the truck dropped at 300 px and a turret
// standing on the ground at 375 px: close enough for its nearly flat shots
// to reach the truck before they drop into the ground.
const char* kTurretLevel = R"({
  "records": [
    {"x": 30, "y": 8, "width": 30, "height": 0.1, "rotation": -1.5708, "type": "rectangle",
     "name": "terrain", "bodyType": 0},
    {"x": 55, "y": 7, "width": 1, "height": 1, "rotation": 0, "type": "rectangle",
     "name": "finish", "bodyType": 0, "sensor": true}
  ],
  "graphics": {"items": [
    {"rect": [0, 0, 1800, 525], "name": "bg", "fill": "sky-top"},
    {"rect": [-6, -6, 12, 12], "name": "carPosition", "x": 300, "y": 200},
    {"rect": [-5, -5, 10, 10], "name": "pozitieEnemy", "x": 375, "y": 237}
  ]}
})";

class TurretInALevel : public ::testing::Test {
protected:
    TurretInALevel() : level(kTurretLevel), game(level.game), stage(level.stage) {}

    void tick() { level.tick(); }
    Enemy& turret() { return *game->botiArray.at(0); }
    double barrel() { return turret().sprite->getChildByName("tun")->rotation(); }

    testing::RunningLevel level;
    std::shared_ptr<Main>& game;
    Stage& stage;
};

TEST_F(TurretInALevel, AimsAtTheIdleTruckAndEachHitCostsFive) {
    ASSERT_TRUE(game->levelRunning());
    ASSERT_EQ(game->botiArray.size(), 1u);
    // The marker is gone from the graphics; the turret stands where it was.
    EXPECT_EQ(game->levelGraphics->getChildByName("pozitieEnemy"), nullptr);
    EXPECT_NEAR(turret().bodyB->GetPosition().x, 375.0 / 30, 1e-5);

    int hits = 0, otherLosses = 0;
    double life = game->life;
    for (int f = 0; f < 200 && game->levelRunning(); ++f) {
        tick();
        // A hit costs 5; a hit may also knock the chassis onto the ground (2).
        const double loss = life - game->life;
        if (loss == 5 || loss == 7)
            ++hits;
        else if (loss != 0 && loss != 2) {
            ++otherLosses;
            ADD_FAILURE() << "life " << life << " -> " << game->life;
        }
        life = game->life;
    }
    EXPECT_GE(hits, 3);
    EXPECT_EQ(otherLosses, 0);
    // Turned from its resting -110 towards the truck, to the left.
    EXPECT_NE(barrel(), -110);
    EXPECT_LT(barrel(), -40);
    EXPECT_GT(barrel(), -130);
}

TEST_F(TurretInALevel, FirstShotComesOnTheLevelsThirtyFirstFrame) {
    // The truck starts inside the range area, so every frame of the level
    // counts, its first one included: the shot leaves on frame 31. The level
    // started inside the fixture's last tick, whose frame event already ran
    // the level's first frame: its sprite copy put the chassis on its body.
    ASSERT_NEAR(game->playerCar->x, 300, 1);
    auto turretShots = [this] {
        int n = 0;
        for (b2Body* b = game->_world->GetBodyList(); b; b = b->GetNext())
            if (BodySprite* s = recordOf(b); s && s->name == "projectileE") ++n;
        return n;
    };
    int firstShot = 0;
    for (int f = 2; f <= 40 && !firstShot; ++f) {
        tick();
        if (turretShots() > 0) firstShot = f;
    }
    EXPECT_EQ(firstShot, 31);
}

TEST_F(TurretInALevel, ARammedTurretIsDestroyedAndStaysQuietInTheList) {
    stage.keyDown(keys::Up);
    for (int f = 0; f < 300 && turret().sprite->life > 0; ++f) tick();
    ASSERT_LE(turret().sprite->life, 0);
    EXPECT_FALSE(turret().sprite->visible);
    tick();  // the removal queue takes the body out
    int bodies = game->_world->GetBodyCount();
    const int shootTime = turret().shootTime;
    const double aim = barrel();
    stage.keyUp(keys::Up);
    stage.keyDown(keys::Down);  // back into its range area
    for (int f = 0; f < 120; ++f) tick();
    EXPECT_EQ(game->botiArray.size(), 1u);
    EXPECT_EQ(turret().shootTime, shootTime);
    EXPECT_EQ(barrel(), aim);
    EXPECT_LE(game->_world->GetBodyCount(), bodies);
}

}  // namespace
}  // namespace kb
