// A prop the truck kicks flies off and, being a sensor, falls through the
// ground: under the ground it is no longer drawn.
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace kb {
namespace {

using testing::GameRun;

TEST(KickedProp, ShowsWhileItFliesAndHidesOnceUnderTheGround) {
    GameSettings s;
    s.startLevel = 4;  // a fruit basket stands on the road
    GameRun run({}, s);
    run.toTitle();
    ASSERT_TRUE(run.game->levelRunning());
    Main& g = *run.game;
    b2Body* basket = nullptr;
    for (b2Body* b = g._world->GetBodyList(); b; b = b->GetNext())
        if (BodySprite* r = recordOf(b); r && r->name == "fruct") basket = b;
    ASSERT_TRUE(basket);
    BodySprite& sprite = *recordOf(basket);
    run.ticksN(5);
    const double restY = sprite.y;
    EXPECT_TRUE(sprite.visible);

    g.timedDestruction2(basket);  // rammed: kicked up and ahead
    run.ticksN(3);
    EXPECT_LT(sprite.y, restY) << "up first";
    EXPECT_TRUE(sprite.visible);
    int frames = 0;
    while (sprite.visible && frames < 120) {
        run.tick();
        ++frames;
    }
    EXPECT_FALSE(sprite.visible);
    EXPECT_GT(sprite.y, restY + 20) << "hidden only once under the surface";
    EXPECT_LT(sprite.y, restY + 130) << "not left drawn far below it";
}

}  // namespace
}  // namespace kb
