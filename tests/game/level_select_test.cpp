// The level-select screen: numbered buttons, locks up to the unlocked level,
// a click that starts its level, and the play button's level after a restart.
#include <gtest/gtest.h>

#include "game/shell/LevelSelect.h"
#include "platform/host/FileStore.h"
#include "shell_fixture.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {

using testing::GameRun;

// The first five characters are skipped without being compared, and at most two digits are read:
// "level123" gives 12, and "level7x" stops at the x. A name with no digit there, or one too short,
// gives 0.
TEST(LevelSelectNames, TheLevelIsTheNamesDigitsFromItsSixthCharacter) {
    struct Case {
        const char* name;
        int level;
    } cases[] = {{"level1", 1}, {"level10", 10}, {"level7x", 7}, {"level123", 12},
                 {"level", 0},  {"levelx", 0},   {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(LevelSelect::levelOf(c.name), c.level) << c.name;
}

/// The level-select screen reached from the title as a player does.
class LevelSelectScreen : public ::testing::Test {
protected:
    // Sets the unlocked level while the title is up, before the clicks that bring the screen. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    void open(double selectable) {
        run.toTitle();
        run.game->selectableLevel = selectable;
        ASSERT_TRUE(run.click("playTitle"));
        ASSERT_TRUE(run.click("playInstr"));
        ASSERT_EQ(run.screens(), std::vector<std::string>{"LevelSelect"});
    }
    // The buttons sit in a child called "container", under the names "level1", "level2" and so on.
    std::shared_ptr<Clip> button(int n) {
        return run.game->levelSelectScreen->child<Container>("container")->child<Clip>("level" + std::to_string(n));
    }
    GameRun run;
};

TEST_F(LevelSelectScreen, ButtonsUpToTheUnlockedLevelLoseTheirLockAndTakeClicks) {
    open(3);
    for (int n = 1; n <= 10; ++n) {
        auto b = button(n);
        ASSERT_TRUE(b) << n;
        // Frames count from 1, so button n rests on frame n.
        EXPECT_EQ(b->currentFrame(), n);
        EXPECT_EQ(b->getChildByName("lacat")->visible, n > 3) << n;
        EXPECT_EQ(b->buttonMode, n <= 3) << n;
    }
    // A locked button takes no clicks.
    ASSERT_TRUE(run.click("level4"));
    EXPECT_FALSE(run.game->levelRunning());
    EXPECT_EQ(run.game->currentLevel, 1);

    ASSERT_TRUE(run.click("level3"));
    EXPECT_TRUE(run.game->levelRunning());
    EXPECT_EQ(run.game->currentLevel, 3);
    // Starting a level empties the screen.
    EXPECT_EQ(run.game->levelSelectScreen->numChildren(), 0);
}

TEST_F(LevelSelectScreen, AScreenShownAgainAfterAWinUnlocksTheNextButton) {
    open(1);
    ASSERT_TRUE(run.click("level1"));
    run.tick();
    // The win is set by hand; the tick after it lets the game act on it before "nextLevel" is
    // clicked.
    run.game->levelPass = true;
    run.tick();
    ASSERT_TRUE(run.click("nextLevel"));
    ASSERT_EQ(run.screens(), std::vector<std::string>{"LevelSelect"});
    // One win moves the limit from 1 to 2, so button 2 opens and button 3 keeps its lock.
    EXPECT_FALSE(button(2)->getChildByName("lacat")->visible);
    EXPECT_TRUE(button(3)->getChildByName("lacat")->visible);
    ASSERT_TRUE(run.click("level2"));
    EXPECT_EQ(run.game->currentLevel, 2);
    EXPECT_TRUE(run.game->levelRunning());
}

TEST(LevelSelectPlay, ThePlayButtonNeverStartsALockedLevel) {
    // Stored progress as a damaged or hand-edited store may hold it.
    struct Case {
        // The level started is the smaller of the two numbers: 2 and 9 start 2, while 5 and 3
        // start 3.
        double selectable, current;
        int starts;
    } cases[] = {{2, 9, 2}, {5, 3, 3}, {1, 10, 1}, {10, 10, 10}};
    for (const auto& c : cases) {
        const test::ScratchDir dir("kb_levelselect");
        {
            // The inner block ends the store's life before the game opens the same folder.
            FileStore store(dir.path().string(), "KrellboundProgress");
            store.set("selectableLevel", c.selectable);
            store.set("currentLevel", c.current);
            ASSERT_TRUE(store.flush());
        }
        PlatformOptions o;
        o.dataDir = dir.path().string();
        GameRun run(o);
        run.toTitle();
        // Shows that the stored progress was read; with defaults the rest of the test would prove
        // little.
        EXPECT_EQ(run.game->selectableLevel, c.selectable);
        ASSERT_TRUE(run.click("playTitle"));
        ASSERT_TRUE(run.click("playInstr"));
        ASSERT_TRUE(run.click("playLevelSelect"));
        EXPECT_TRUE(run.game->levelRunning());
        EXPECT_EQ(run.game->currentLevel, c.starts) << c.selectable << " " << c.current;
    }
}

}  // namespace
}  // namespace kb
