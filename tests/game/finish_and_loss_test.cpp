// How a level's end looks and what it tells: the finish moment over the
// level's last frame, another go at a level just won, the last level's own
// figures, and on the lost screen what took the truck's last life.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "contact_fixture.h"
#include "shell_fixture.h"

namespace kb {
namespace {

using testing::GameRun;

GameSettings startingLevel(int n) {
    GameSettings s;
    s.startLevel = n;
    return s;
}

TEST(FinishMoment, TheLevelStaysUnderThePanelWhichEasesInAndTheResultIsAsBefore) {
    GameRun run({}, startingLevel(1));
    run.toTitle();
    ASSERT_TRUE(run.game->levelRunning());
    run.ticksN(3);
    run.game->levelPass = true;
    run.tick();
    // Decided on the same frame as ever: the win screen alone on the shell.
    ASSERT_EQ(run.screens(), std::vector<std::string>{"Win"});
    EXPECT_EQ(run.game->_world->GetBodyCount(), 0);
    Clip& win = *run.game->winScreen;
    // The level's last frame is the win screen's backdrop now, its own hidden.
    ASSERT_EQ(win.getChildAt(0)->name, "levelScene");
    EXPECT_FALSE(win.getChildAt(2)->visible);
    ASSERT_TRUE(win.getChildByName("finishBurst"));
    auto next = win.getChildByName("nextLevel");
    const double restX = next->x, restY = next->y;
    EXPECT_LT(next->alpha, 0.5) << "the panel starts faint";

    run.ticksN(10);
    const auto fresh = testing::GameAssets::get().catalogue.createClip("Win")->getChildByName("nextLevel");
    EXPECT_NEAR(next->x, fresh->x, 1e-9) << "at rest where the screen puts it";
    EXPECT_NEAR(next->y, fresh->y, 1e-9);
    EXPECT_DOUBLE_EQ(next->alpha, 1);
    EXPECT_NE(restX + restY, next->x + next->y) << "it moved there";
    run.ticksN(20);
    EXPECT_FALSE(win.getChildByName("finishBurst")) << "the burst is over";
    EXPECT_TRUE(run.click("nextLevel"));
    EXPECT_EQ(run.screens(), std::vector<std::string>{"LevelSelect"});
}

TEST(FinishMoment, RetryOnTheWinScreenPlaysTheLevelJustWonAgain) {
    GameRun run({}, startingLevel(2));
    run.toTitle();
    run.game->selectableLevel = 2;
    run.tick();
    run.game->levelPass = true;
    run.tick();
    ASSERT_TRUE(run.shows("Win"));
    EXPECT_EQ(run.game->currentLevel, 3) << "the win moved the progression on";
    EXPECT_EQ(run.game->selectableLevel, 3);
    ASSERT_TRUE(run.click("retryLevel"));
    ASSERT_TRUE(run.game->levelRunning());
    EXPECT_EQ(run.game->currentLevel, 2);
    EXPECT_EQ(run.game->selectableLevel, 3) << "and kept it";
    run.tick();
    EXPECT_EQ(run.game->interfata->child<TextField>("level")->text, "LEVEL: 2");
}

TEST(FinishMoment, TheLastLevelsFirstWinShowsItsRunsTimeStarsAndBank) {
    GameRun run({}, startingLevel(10));
    run.toTitle();
    run.ticksN(40);
    run.game->levelPass = true;
    run.tick();
    ASSERT_TRUE(run.shows("Congratulations"));
    Clip& c = *run.game->congraScreen;
    EXPECT_EQ(c.child<TextField>("time")->text, "Time: " + Main::raceTime(run.game->gameTime));
    EXPECT_EQ(c.child<Clip>("stars")->currentFrame(), run.game->lastStars + 1);
    EXPECT_EQ(c.child<TextField>("total")->text, "Total: " + Main::formatNumber(run.game->rewards.money));
    EXPECT_EQ(c.getChildAt(0)->name, "levelScene");
}

// --- what took the last life ---------------------------------------------------

struct LossCase {
    const char* what;
    testing::Thing truckPart, other;
    double life;
    const char* cause;  ///< "" while the truck has life left
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.what; }

class LossCauseTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(LossCauseTest, TheRuleThatTookTheLastLifeNamesTheLoss) {
    const LossCase& c = GetParam();
    testing::TruckLevel level;
    Main& g = *level.game;
    testing::addThing(level, c.other, 60, 2);
    testing::addThing(level, c.truckPart, 60, 2);
    g.life = c.life;
    level.tick();
    EXPECT_EQ(g.lossCause, c.cause);
}

using testing::ground;
using testing::prop;
using testing::solid;

INSTANTIATE_TEST_SUITE_P(
    Rules, LossCauseTest,
    ::testing::Values(LossCase{"TurretShot", solid("Masina"), solid("projectileE"), 5, "turret"},
                      LossCase{"TurretShotNotTheLast", solid("Roata"), solid("projectileE"), 6, ""},
                      LossCase{"Robot", solid("Roata"), prop("om"), 15, "robots"},
                      LossCase{"Fruit", solid("Masina"), prop("fruct"), 3, "props"},
                      LossCase{"RoofOnTheGround", solid("Masina"), ground("terrain"), 2, "crash"},
                      LossCase{"Platform", solid("Masina"), {"platforma", false, b2_kinematicBody}, 15, "platform"},
                      LossCase{"Spikes", solid("Roata"), ground("death"), 200, "hazard"},
                      LossCase{"Lava", solid("Masina"), ground("death", true), 1, "hazard"}),
    [](const auto& p) { return std::string(p.param.what); });

TEST(LossCause, AFallIsTheStripAlongTheBottomAndTheFirstCauseStays) {
    testing::TruckLevel level;
    Main& g = *level.game;
    // The strip that catches whatever falls off runs the whole level.
    b2BodyDef def;
    def.position.Set(60, 2);
    auto sprite = std::make_shared<DisplayObject>();
    sprite->name = "death";
    def.userData.pointer = g.keepRecord(sprite);
    b2Body* strip = g._world->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(58, 0.1f);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.isSensor = true;
    strip->CreateFixture(&fd);
    testing::addThing(level, solid("Masina"), 60, 2);
    level.tick();
    EXPECT_EQ(g.lossCause, "fall");
    // More harm after the life is gone does not change what ended the run.
    testing::addThing(level, solid("projectileE"), 80, 2);
    testing::addThing(level, solid("Masina"), 80, 2);
    level.tick();
    EXPECT_EQ(g.lossCause, "fall");
}

TEST(LossCause, TheLostScreenTellsItAndTheNextLevelStartsWithoutOne) {
    GameRun run({}, startingLevel(3));
    run.toTitle();
    run.tick();
    run.game->life = 0;
    run.game->lossCause = "fall";
    run.ticksN(15);
    ASSERT_TRUE(run.shows("Lost"));
    EXPECT_EQ(run.game->lostScreen->child<TextField>("cause")->text, "You fell off the road.");
    EXPECT_EQ(run.game->lostScreen->child<TextField>("hint")->text, "Nose up, and off the throttle in the air.");
    ASSERT_TRUE(run.click("restart"));
    EXPECT_EQ(run.game->lossCause, "");
    // A loss no rule named (the life set from outside) keeps the old line.
    run.game->life = 0;
    run.ticksN(15);
    ASSERT_TRUE(run.shows("Lost"));
    EXPECT_EQ(run.game->lostScreen->child<TextField>("cause")->text, "Dust it off and try again!");
    EXPECT_EQ(run.game->lostScreen->child<TextField>("hint")->text, "");
}

}  // namespace
}  // namespace kb
