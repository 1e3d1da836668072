// The ten levels climb: the winning replays take more time, lose more life
// and fire more shots as the levels go up, each from level 2 on flies off a
// kicker, every level lands its largest jump on its wheels, shells run short
// from level 6 on, and from level 4 on the robots on the road cost more than
// the truck's life, so a run that never fires cannot win. Two bots that know
// nothing of the levels win only the first ones, and no level holds them
// without an end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autopilot/Bots.h"
#include "autopilot/HeadlessLevel.h"
#include "autopilot/Rank.h"

namespace kb::autopilot {
namespace {

const std::string kReplays = std::string(KB_TESTS_DIR) + "/replays";

class LevelCurveTest : public ::testing::Test {
protected:
    /// The winning replays' figures, levels 1 to 10, played once per binary.
    static const std::vector<RunStats>& runs() {
        static const std::vector<RunStats> all = [] {
            std::vector<RunStats> r;
            for (int level = 1; level <= 10; ++level) {
                auto events = loadEvents(replayPath(kReplays, level));
                r.push_back(playEvents(level, events, framesFor(events)));
            }
            return r;
        }();
        return all;
    }
};

TEST_F(LevelCurveTest, TimeLifeLostAndShotsRiseWithTheLevel) {
    std::vector<double> level, time, lost, shots;
    for (size_t i = 0; i < runs().size(); ++i) {
        ASSERT_TRUE(runs()[i].won) << "level " << i + 1;
        level.push_back(static_cast<double>(i + 1));
        time.push_back(runs()[i].gameTime);
        lost.push_back(runs()[i].lifeLost);
        shots.push_back(runs()[i].shots);
    }
    EXPECT_GE(rankCorrelation(level, time), 0.7);
    EXPECT_GE(rankCorrelation(level, lost), 0.7);
    EXPECT_GE(rankCorrelation(level, shots), 0.7);
}

TEST_F(LevelCurveTest, ShellsRunShortFromLevel6On) {
    for (int level = 6; level <= 10; ++level)
        EXPECT_LE(runs()[level - 1].finalBile, 5) << "level " << level << " ends with shells to spare";
}

TEST_F(LevelCurveTest, EveryLevelFromTheSecondHasAKicker) {
    for (int level = 2; level <= 10; ++level)
        EXPECT_GE(runs()[level - 1].kickerJumps, 1)
            << "level " << level << ": the highest upward jump rose " << runs()[level - 1].jumpRise << " m in "
            << runs()[level - 1].jumpFrames << " frames";
}

TEST_F(LevelCurveTest, EachLevelsLargestJumpLandsOnItsWheels) {
    // From the take-off to a second after the touchdown of the highest kicker
    // (level 1 has none: its largest drop) the chassis stays off the ground.
    for (int level = 1; level <= 10; ++level) {
        const LandingStats& j = runs()[level - 1].largestJump;
        SCOPED_TRACE("level " + std::to_string(level) + ", the jump of frames " + std::to_string(j.takeOffFrame) +
                     " to " + std::to_string(j.touchdownFrame) + " at x " + std::to_string(j.x));
        ASSERT_GT(j.takeOffFrame, 0) << "the truck never left the ground";
        EXPECT_GT(j.touchdownFrame, j.takeOffFrame);
        EXPECT_EQ(j.chassisContacts, 0) << "frames the chassis touched the terrain";
    }
}

TEST(LargestJumpTest, AKickerBeatsAnyDropAndTheHigherKickerOrTheDeeperDropWins) {
    auto jump = [](bool upward, double rise, double drop, int64_t frames) {
        LandingStats j;
        j.takeOffFrame = 100;
        j.touchdownFrame = 100 + frames;
        j.upward = upward;
        j.rise = rise;
        j.drop = drop;
        return j;
    };
    const LandingStats none;
    const LandingStats kicker = jump(true, 0.8, 0.5, 25), higherKicker = jump(true, 1.1, 0.2, 22);
    const LandingStats shortHop = jump(true, 1.2, 0.3, 5), lowHop = jump(true, 0.03, 0.1, 30);
    const LandingStats drop = jump(false, 0.05, 2.5, 30), deeperDrop = jump(false, 0.0, 3.0, 20);
    struct Case {
        const char* what;
        const LandingStats &a, &b;
        bool larger;
    } cases[] = {
        {"anything beats no jump", drop, none, true},
        {"a kicker beats a deeper drop", kicker, drop, true},
        {"a drop does not beat a kicker", deeperDrop, kicker, false},
        {"the higher kicker", higherKicker, kicker, true},
        {"the lower kicker", kicker, higherKicker, false},
        {"a hop too short to be a kicker", shortHop, kicker, false},
        {"a hop too low to be a kicker", lowHop, kicker, false},
        {"the deeper drop", deeperDrop, drop, true},
        {"the deeper drop beats a hop that came down less", deeperDrop, shortHop, true},
    };
    for (const Case& c : cases) EXPECT_EQ(largerJump(c.a, c.b), c.larger) << c.what;
}

TEST(LevelBotsTest, WinTheFirstLevelAndAtMostOneOtherAndNeverStick) {
    for (const Bot& bot : theBots()) {
        std::vector<int> won;
        for (int level = 1; level <= 10; ++level) {
            const BotRun run = playBot(level, bot);
            EXPECT_FALSE(run.softLock) << bot.name << ", level " << level << ": " << run.stats.result << " after "
                                       << run.stats.gameTime / 1000 << " s, wedged " << run.stats.longestStuckBleeding
                                       << " frames at x " << run.stats.furthestX;
            if (run.stats.won) won.push_back(level);
        }
        ASSERT_FALSE(won.empty()) << bot.name;
        EXPECT_EQ(won.front(), 1) << bot.name;
        EXPECT_LE(won.size(), 2u) << bot.name << " wins " << won.size() << " levels";
        EXPECT_LT(won.back(), 5) << bot.name << " wins level " << won.back();
    }
}

TEST(LevelRobotsTest, FromLevel4OnTheRobotsCostMoreThanAllTheLifeThereIs) {
    // Ramming a robot costs 15; a life pickup gives 10. Counted once each,
    // however the truck touches them.
    for (int level = 4; level <= 10; ++level) {
        HeadlessLevel run(level);
        while (!run.game().levelRunning() && run.frame() < 1000) run.tick({});
        Main& g = run.game();
        ASSERT_TRUE(g.levelRunning());
        int robots = 0, lifePickups = 0;
        for (b2Body* b = g._world->GetBodyList(); b; b = b->GetNext()) {
            const BodySprite* s = recordOf(b);
            if (!s) continue;
            robots += s->name == "om";
            lifePickups += s->name == "viata";
        }
        EXPECT_GT(15 * robots, g.life + 10 * lifePickups)
            << "level " << level << ": " << robots << " robots, " << lifePickups << " life pickups";
    }
}

}  // namespace
}  // namespace kb::autopilot
