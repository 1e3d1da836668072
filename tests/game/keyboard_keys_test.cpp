// Keys into the shared control flags through the stage's key notifications,
// the cannon on the release of "d", and the handlers' wiring over a level's life.
#include <gtest/gtest.h>

#include <string>

#include "game/truck_fixture.h"

namespace kb {
namespace {

using testing::TruckLevel;

// A code and the exact text it must give. The rows sit on both sides of each range's edges: 47 and
// 48, 57 and 58, 64 and 65, 90 and 91, 96 and 97, 122 and 123.
struct CharCase {
    int code;
    const char* text;
};

class NumToCharTest : public ::testing::TestWithParam<CharCase> {};

TEST_P(NumToCharTest, MapsDigitsAndLettersAndWritesOtherCodesInDecimal) {
    EXPECT_EQ(Main::numToChar(GetParam().code), GetParam().text);
}

// Inside a range the result is the character itself, so 65 gives "A"; outside it is the number
// written out, so 64 gives "64" and -5 keeps its sign. Different codes can share a text: 48 and 0
// both give "0".
INSTANTIATE_TEST_SUITE_P(Codes, NumToCharTest,
                         ::testing::Values(CharCase{48, "0"}, CharCase{57, "9"}, CharCase{65, "A"}, CharCase{90, "Z"},
                                           CharCase{97, "a"}, CharCase{122, "z"}, CharCase{17, "17"},
                                           CharCase{47, "47"}, CharCase{58, "58"}, CharCase{64, "64"},
                                           CharCase{91, "91"}, CharCase{96, "96"}, CharCase{123, "123"},
                                           CharCase{0, "0"}, CharCase{-5, "-5"}));

using Flag = bool Main::*;

struct KeyCase {
    const char* name;
    int code;
    // A pointer to member lets one test body read whichever flag the row names, as g.*k.flag.
    Flag flag;
};

class KeyFlagTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyFlagTest, KeyDownSetsItsFlagAndKeyUpClearsIt) {
    const KeyCase k = GetParam();
    TruckLevel level;
    Main& g = *level.game;
    // Taken before any key is sent, so the later comparison holds whatever ammunition the level
    // starts with.
    const double bile = g.bile;
    level.stage.keyDown(k.code);
    EXPECT_TRUE(g.*k.flag);
    level.stage.keyDown(k.code);  // auto-repeat sets it again, nothing more
    EXPECT_TRUE(g.*k.flag);
    level.stage.keyUp(k.code);
    EXPECT_FALSE(g.*k.flag);
    EXPECT_EQ(g.bile, bile) << "only d fires";
    // No other flag moved.
    for (Flag other : {&Main::isUp, &Main::isDown, &Main::isLeft, &Main::isRight, &Main::wPress, &Main::sPress})
        if (other != k.flag) {
            EXPECT_FALSE(g.*other);
        }
}

// W and S each answer to two codes, their upper and lower case ASCII values: 87 and 119, 83 and
// 115. The name becomes part of the test's name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Keys, KeyFlagTest,
                         ::testing::Values(KeyCase{"up", 38, &Main::isUp}, KeyCase{"down", 40, &Main::isDown},
                                           KeyCase{"left", 37, &Main::isLeft}, KeyCase{"right", 39, &Main::isRight},
                                           KeyCase{"w", 87, &Main::wPress}, KeyCase{"wLowerCode", 119, &Main::wPress},
                                           KeyCase{"s", 83, &Main::sPress}, KeyCase{"sLowerCode", 115, &Main::sPress}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(KeyboardTest, OtherKeysChangeNothing) {
    TruckLevel level;
    Main& g = *level.game;
    // The codes 68 and 100 must stay out of this list, because their release fires and would lower
    // the count checked below.
    for (int code : {13, 32, 65, 69, 100 - 32 + 1, 98, 112, 123, 255}) {
        level.stage.keyDown(code);
        level.stage.keyUp(code);
    }
    EXPECT_FALSE(g.isUp || g.isDown || g.isLeft || g.isRight || g.wPress || g.sPress);
    EXPECT_EQ(g.bile, 3);
}

TEST(KeyboardTest, ReleasingDFiresOncePerRelease) {
    // Each code gets a level of its own, so the count starts from 3 both times.
    for (int code : {68, 100}) {
        TruckLevel level;
        Main& g = *level.game;
        const int bodies = level.bodies();
        level.stage.keyDown(code);
        level.stage.keyDown(code);
        level.stage.keyDown(code);
        EXPECT_EQ(g.bile, 3) << "holding d fires nothing";
        level.stage.keyUp(code);
        EXPECT_EQ(g.bile, 2) << code;
        // The shot's body is counted straight after the release, with no tick in between: the
        // key-up handler itself creates it.
        EXPECT_EQ(level.bodies(), bodies + 1);
        level.stage.keyDown(code);
        level.stage.keyUp(code);
        EXPECT_EQ(g.bile, 1);
    }
}

TEST(KeyboardTest, KeysWorkWhilePausedAndTheCannonStillFires) {
    TruckLevel level;
    Main& g = *level.game;
    g.pauzaOn = true;
    level.stage.keyDown(38);
    EXPECT_TRUE(g.isUp);
    // No key-down for 68 came before this, so the shot depends on the release alone.
    level.stage.keyUp(68);
    EXPECT_EQ(g.bile, 2);
}

TEST(KeyboardTest, HeldUpDrivesTheTruckOnTheNextFrames) {
    TruckLevel level;
    level.ticksN(5);
    // Read after the first five frames, so any movement during them does not count towards the
    // distance required below.
    const double x = level.chassis()->GetPosition().x;
    level.stage.keyDown(38);
    level.ticksN(30);
    EXPECT_GT(level.chassis()->GetPosition().x, x + 2);
    EXPECT_TRUE(level.truck().accelerate);
    level.stage.keyUp(38);
    // The key-up clears the game's flag at once, but the truck's own accelerate is looked at only
    // after a frame has run.
    level.tick();
    EXPECT_FALSE(level.truck().accelerate);
}

TEST(KeyboardTest, UnwiredWhenTheLevelEndsAndWiredOnceWhenTheNextStarts) {
    TruckLevel level;
    Main& g = *level.game;
    g.resetLevel();
    level.stage.keyDown(38);
    EXPECT_FALSE(g.isUp) << "between levels keys do nothing";
    // Let go before the next level starts, since a key still held then would set its flag again
    // from the first frame.
    level.stage.keyUp(38);

    g.initiateGame(1);
    EXPECT_EQ(level.stage.focus, &g);
    level.stage.keyDown(38);
    EXPECT_TRUE(g.isUp);
    // With the handlers subscribed twice, this single release would take the count from 3 to 1.
    level.stage.keyUp(68);
    EXPECT_EQ(g.bile, 2) << "one shot per release: the handlers are subscribed once";
}

TEST(KeyboardTest, ABarrelKeyHeldAsALevelEndsDoesNotTurnTheBarrelInTheNext) {
    TruckLevel level;
    Main& g = *level.game;
    level.stage.keyDown(87);  // W held while the level ends ...
    g.resetLevel();
    level.stage.keyUp(87);  // ... and let go between levels, where keys do nothing
    EXPECT_TRUE(g.wPress);
    // W's flag is already stale from the unheard release; setting the other five makes all six
    // stale while no key is down, so the start of the level has to clear each one.
    g.isUp = g.isDown = g.isLeft = g.isRight = g.sPress = true;
    g.initiateGame(1);
    for (Flag f : {&Main::isUp, &Main::isDown, &Main::isLeft, &Main::isRight, &Main::wPress, &Main::sPress})
        EXPECT_FALSE(g.*f);
    // The angle is taken after the start and compared exactly ten frames later, so even a small
    // turn from a leftover flag would show.
    const double aim = level.truck().chassis->getChildByName("tun")->rotation();
    for (int i = 0; i < 10; ++i) level.tick();
    EXPECT_EQ(level.truck().chassis->getChildByName("tun")->rotation(), aim);
}

TEST(KeyboardTest, ResetKeysLetsGoOfEveryFlag) {
    TruckLevel level;
    Main& g = *level.game;
    g.isUp = g.isDown = g.isLeft = g.isRight = g.wPress = g.sPress = true;
    g.resetKeys();
    EXPECT_FALSE(g.isUp || g.isDown || g.isLeft || g.isRight || g.wPress || g.sPress);
}

TEST(KeyboardTest, AKeyHeldWhenTheGameLosesFocusIsLetGo) {
    TruckLevel level;
    Main& g = *level.game;
    level.stage.keyDown(38);
    level.stage.keyDown(87);
    g.onDeactivate();  // the key-ups come while the game is away, unheard
    g.onActivate();
    // No key-up was sent to the stage, so only the two calls above can have cleared these flags.
    EXPECT_FALSE(g.isUp || g.wPress);
}

}  // namespace
}  // namespace kb
