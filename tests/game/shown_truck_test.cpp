// The screens show the truck of play: the catalogue's own chassis and wheels,
// put together as the rig has them and in the current tiers' pictures.
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace kb {
namespace {

using testing::GameRun;

/// Checks one shown truck: tiers' frames, the template's wheel spacing, and
/// standing inside its box.
void expectTruckOfPlay(Main& g, Container& screen, int motorFrame, int wheelFrame) {
    auto truck = screen.findDescendant("showTruck");
    ASSERT_TRUE(truck) << screen.name;
    auto* t = truck->asContainer();
    auto body = t->getChildByName("body")->asContainer();
    EXPECT_EQ(dynamic_cast<Clip&>(*body->getChildByName("grafica")).currentFrame(), motorFrame) << screen.name;
    for (const char* w : {"backWheel", "frontWheel"}) {
        auto wheel = t->getChildByName(w)->asContainer();
        EXPECT_EQ(dynamic_cast<Clip&>(*wheel->getChildByName("grafica")).currentFrame(), wheelFrame) << screen.name;
    }
    auto rig = g.catalogue().createClip("Masina");
    EXPECT_DOUBLE_EQ(t->getChildByName("frontWheel")->x - t->getChildByName("backWheel")->x,
                     rig->getChildByName("wheel2")->x - rig->getChildByName("wheel1")->x);
    const Rect box = truck->parent()->getChildByName("showTruckBox")->getBounds(nullptr);
    const Rect shown = truck->getBounds(nullptr);
    EXPECT_GE(shown.x, box.x - 0.5) << screen.name;
    EXPECT_LE(shown.right(), box.right() + 0.5) << screen.name;
    EXPECT_NEAR(shown.bottom(), box.bottom(), 0.5) << screen.name << ": it stands on the box's bottom";
}

TEST(ShownTruck, TheTitleAndTheLostScreenShowTheTiersOfPlay) {
    GameRun run;
    run.toTitle();
    expectTruckOfPlay(*run.game, *run.game->titleScreen, 1, 1);

    // Upgraded: the next screens show the tiers bought.
    run.game->currentMotor[0] = 2;
    run.game->currentWheels[0] = 1;
    run.game->removeAllChilds(*run.game);
    run.game->enterTitle(false);
    expectTruckOfPlay(*run.game, *run.game->titleScreen, 3, 2);

    run.game->removeAllChilds(*run.game);
    run.game->initiateGame(1);
    run.tick();
    run.game->life = 0;
    run.ticksN(15);
    ASSERT_TRUE(run.shows("Lost"));
    expectTruckOfPlay(*run.game, *run.game->lostScreen, 3, 2);
}

}  // namespace
}  // namespace kb
