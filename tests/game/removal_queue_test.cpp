// The removal queue drained at the start of a frame, explosions, and the two
// kicks that send props flying.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/contact_fixture.h"

namespace kb {
namespace {

using namespace kb::testing;

// Compares addresses without following them, so it can be asked about a body that has already been
// destroyed.
bool contains(const std::vector<b2Body*>& v, const b2Body* b) { return std::find(v.begin(), v.end(), b) != v.end(); }

// The first tick lets the contacts queue the pickup and the second drains the queue. The counts
// are taken between the two, so the differences come from the tick that drains.
TEST(RemovalQueueTest, ABodyQueuedTwiceInOneStepIsDestroyedOnceAndItsSpriteRemovedOnce) {
    TruckLevel level;
    Main& g = *level.game;
    b2Body* pickup = addThing(level, prop("viata"), 60, 2);
    g.dinamicObjects.push_back(pickup);
    b2Body* chassis = addThing(level, solid("Masina"), 60, 2);
    b2Body* wheel = addThing(level, solid("Roata"), 60.2, 2);
    // Fetched while the body still exists. After the drain the pickup pointer dangles and serves
    // just as a value to compare.
    BodySprite* sprite = recordOf(pickup);
    level.tick();  // both truck parts touch it: queued twice
    ASSERT_EQ(std::count(g.deleteBodies.begin(), g.deleteBodies.end(), pickup), 2);
    const int bodies = level.bodies();
    const int children = g.levelContainer->numChildren();
    const int explosionsBefore = static_cast<int>(explosions(level).size());

    level.tick();  // the drain
    EXPECT_TRUE(g.deleteBodies.empty());
    EXPECT_FALSE(g.bodyAlive(pickup));
    EXPECT_EQ(level.bodies(), bodies - 1);
    EXPECT_EQ(sprite->parent(), nullptr);
    // Explosion clips are children of the level container too and may come or go during the tick,
    // so they are subtracted on both sides. What remains must fall by exactly one, the pickup's
    // sprite.
    EXPECT_EQ(g.levelContainer->numChildren() - static_cast<int>(explosions(level).size()),
              children - explosionsBefore - 1)
        << "one sprite less, not two";
    EXPECT_EQ(recordOf(chassis)->parent(), g.levelContainer.get());
    EXPECT_EQ(recordOf(wheel)->parent(), g.levelContainer.get());
    EXPECT_FALSE(contains(g.dinamicObjects, pickup));
    EXPECT_TRUE(g.bodyAlive(chassis));
}

TEST(RemovalQueueTest, DrainsInQueueOrderAndTakesOutBodiesWhoseSpriteIsElsewhere) {
    TruckLevel level;
    Main& g = *level.game;
    b2Body* a = addThing(level, ground("bani"), 60, 2);
    b2Body* b = addThing(level, ground("Key"), 62, 2);
    // b's sprite lives outside the level container: the drain leaves it be.
    Container elsewhere;
    g.levelContainer->removeChild(*recordOf(b));
    // The record needs another shared owner once the level container has let go of it, because
    // shared_from_this works only on an object that a shared_ptr still holds.
    elsewhere.addChild(recordOf(b)->shared_from_this());
    // The repeat of a is not next to its first entry, so dropping adjacent duplicates would not be
    // enough. Three entries must take out two bodies.
    g.deleteBodies = {a, b, a};
    const int bodies = level.bodies();
    level.tick();
    EXPECT_EQ(level.bodies(), bodies - 2);
    EXPECT_FALSE(g.bodyAlive(a));
    EXPECT_FALSE(g.bodyAlive(b));
    EXPECT_EQ(elsewhere.numChildren(), 1);
    EXPECT_TRUE(g.deleteBodies.empty());
}

TEST(RemovalQueueTest, WhilePausedQueuedBodiesStayUntilPlayResumes) {
    // Case 0 pauses with pauzaOn and case 1 with exitScreenPop. Each gets a fresh level, so
    // neither flag can hide the other's effect.
    for (int which = 0; which < 2; ++which) {
        TruckLevel level;
        Main& g = *level.game;
        b2Body* shot = addThing(level, solid("projectile"), 60, 2);
        g.deleteBodies = {shot};
        (which == 0 ? g.pauzaOn : g.exitScreenPop) = true;
        // Copied by value, since a reference into the body would follow it and the comparison
        // below could not fail.
        const b2Vec2 at = shot->GetPosition();
        level.ticksN(5);
        EXPECT_TRUE(g.bodyAlive(shot));
        EXPECT_EQ(shot->GetPosition(), at) << "unmoving";
        EXPECT_EQ(g.deleteBodies.size(), 1u);
        (which == 0 ? g.pauzaOn : g.exitScreenPop) = false;
        level.tick();
        EXPECT_FALSE(g.bodyAlive(shot));
    }
}

TEST(RemovalQueueTest, TheLevelsEndDiscardsTheQueue) {
    TruckLevel level;
    Main& g = *level.game;
    g.deleteBodies = {addThing(level, solid("projectile"), 60, 2)};
    // A queue that outlived the level would hand the next level's first drain a pointer from the
    // old one. The three ticks after the restart run that drain.
    g.resetLevel();
    EXPECT_TRUE(g.deleteBodies.empty());
    g.initiateGame(1);
    level.ticksN(3);
    EXPECT_TRUE(g.levelRunning());
}

TEST(ExplosionTest, ShowsAtHalfSizeUpAndLeftOfThePointOnTopOfTheLevel) {
    TruckLevel level;
    Main& g = *level.game;
    g.explodeAt(100, 200);
    ASSERT_GT(g.levelContainer->numChildren(), 0);
    auto top = g.levelContainer->getChildAt(g.levelContainer->numChildren() - 1);
    auto clip = std::dynamic_pointer_cast<Clip>(top);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name, "explosion");
    // The clip sits 12 left of and 25 above the given point: 100 - 12 = 88 and 200 - 25 = 175.
    EXPECT_DOUBLE_EQ(clip->x, 88);
    EXPECT_DOUBLE_EQ(clip->y, 175);
    EXPECT_DOUBLE_EQ(clip->scaleX, 0.5);
    EXPECT_DOUBLE_EQ(clip->scaleY, 0.5);
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_GE(clip->totalFrames(), 11);
}

TEST(ExplosionTest, PlaysFramesOneToTenThenTakesItselfAwayEvenWhilePaused) {
    for (bool paused : {false, true}) {
        TruckLevel level;
        Main& g = *level.game;
        g.explodeAt(100, 200);
        auto clip = std::dynamic_pointer_cast<Clip>(g.levelContainer->getChildAt(g.levelContainer->numChildren() - 1));
        ASSERT_NE(clip, nullptr);
        g.pauzaOn = paused;
        // Frame 1 is noted before any tick. Nine ticks then add frames 2 to 10, and the tenth
        // detaches the clip, which ends the loop. The limit of 12 only stops a clip that fails to
        // leave.
        std::vector<int> seen{clip->currentFrame()};
        for (int i = 0; i < 12 && clip->parent(); ++i) {
            level.tick();
            if (clip->parent()) seen.push_back(clip->currentFrame());
        }
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << (paused ? "paused" : "running");
        EXPECT_EQ(clip->parent(), nullptr);
    }
}

TEST(PropKickTest, AShotPropIsKickedUpOnceWithOneExplosion) {
    TruckLevel level;
    Main& g = *level.game;
    // The local variable hides the helper of the same name, even in its own initializer, so the
    // helper needs its qualifier.
    b2Body* prop = addThing(level, testing::prop("fruct"), 60, 2);
    // No tick runs in this test, so gravity adds nothing and the velocity is the kick alone: -3 /
    // 0.25 = -12. The self_destruct flag set here is what makes later calls of either kick do
    // nothing.
    g.timedDestruction(prop);
    EXPECT_TRUE(recordOf(prop)->self_destruct);
    EXPECT_NEAR(prop->GetLinearVelocity().y, -12, 1e-4) << "(0, -3) on 0.25 kg";
    EXPECT_NEAR(prop->GetLinearVelocity().x, 0, 1e-6);
    EXPECT_TRUE(prop->IsAwake());
    EXPECT_EQ(explosions(level).size(), 1u);
    g.timedDestruction(prop);
    EXPECT_NEAR(prop->GetLinearVelocity().y, -12, 1e-4) << "no second kick";
    EXPECT_EQ(explosions(level).size(), 1u);
    // Once shot, ramming leaves it alone too.
    g.timedDestruction2(prop);
    EXPECT_NEAR(prop->GetLinearVelocity().x, 0, 1e-6);
    EXPECT_EQ(explosions(level).size(), 1u);
    EXPECT_TRUE(g.bodyAlive(prop)) << "kicks never remove a prop";
}

TEST(PropKickTest, AnUnshotPropIsKickedAndExplodesOnEveryRam) {
    TruckLevel level;
    Main& g = *level.game;
    b2Body* prop = addThing(level, testing::prop("salata"), 60, 2);
    // The explosion is placed from the sprite's own coordinates, not the body's. With the same
    // offset as explodeAt, 300 and 90 become 288 and 65.
    recordOf(prop)->x = 300;
    recordOf(prop)->y = 90;
    for (int i = 1; i <= 3; ++i) {
        g.timedDestruction2(prop);
        // Kicks add to the velocity already there: 12 and -4 after the first, 36 and -12 after the
        // third. Ramming leaves self_destruct unset, so nothing blocks the next one.
        EXPECT_NEAR(prop->GetLinearVelocity().x, 12.0 * i, 1e-3);
        EXPECT_NEAR(prop->GetLinearVelocity().y, -4.0 * i, 1e-3);
        EXPECT_EQ(explosions(level).size(), static_cast<size_t>(i));
    }
    EXPECT_FALSE(recordOf(prop)->self_destruct);
    EXPECT_DOUBLE_EQ(explosions(level).back()->x, 288);
    EXPECT_DOUBLE_EQ(explosions(level).back()->y, 65);
}

}  // namespace
}  // namespace kb
