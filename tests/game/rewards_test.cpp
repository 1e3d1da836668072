// Stars, best times, banked money and the garage: the star thresholds, the
// progress store with today's and older files, and buying tiers.
#include "game/state/Rewards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>

#include "app/Runner.h"
#include "game/shell_fixture.h"
#include "support/game_process.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {

using testing::GameAssets;
using testing::GameRun;

// ---------------------------------------------------------------------------
// Star thresholds

struct StarCase {
    // The label serves twice: as the failure message and, once cleaned up, as the test's name. Two
    // cases therefore need labels that still differ after the clean-up.
    const char* what;
    int level;
    // Milliseconds and the life left at the finish, in the units of the rule table.
    double time, life;
    int stars;
};

// The fixture holds no state; each StarCase becomes a test of its own, so one wrong limit does not
// hide the others.
class StarRuleTest : public ::testing::TestWithParam<StarCase> {};

TEST_P(StarRuleTest, GivesOneToThreeStarsFromTheTimeAndTheLifeLeft) {
    // Level 4: two stars within 38 s with 70 life; three within 26.6 s with 150.
    const std::vector<StarRule> rules{{4, 38000, 70, 26600, 150}};
    const StarCase c = GetParam();
    // Both limits of a grade must be met, and both are inclusive. "Fast but hurt" has 20000 <=
    // 26600, but 149 < 150 rules out three stars; 20000 <= 38000 and 149 >= 70 then give two.
    EXPECT_EQ(starsFor(c.level, c.time, c.life, rules), c.stars) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, StarRuleTest,
                         ::testing::Values(StarCase{"slow", 4, 38001, 200, 1}, StarCase{"hurt", 4, 20000, 69, 1},
                                           StarCase{"at both two-star limits", 4, 38000, 70, 2},
                                           StarCase{"fast but hurt", 4, 20000, 149, 2},
                                           StarCase{"healthy but not fast", 4, 26601, 200, 2},
                                           StarCase{"at both three-star limits", 4, 26600, 150, 3},
                                           StarCase{"fast and above a full tank", 4, 1000, 250, 3},
                                           StarCase{"a level without a rule", 7, 1000, 200, 1}),
                         [](const auto& p) {
                             std::string n = p.param.what;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "fast but hurt" becomes fast_but_hurt. The cast matters
                             // because isalnum is undefined for negative char values.
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(StarRules, ARecordedRunEarnsTwoAndAFasterCleanerOneThree) {
    struct Run {
        double time, life;
    };
    // The runs include the edges: life above 200, a finish with no life at all, and a run of under
    // a second.
    for (Run r : {Run{23200, 198}, Run{29633, 147}, Run{40233, 204}, Run{39800, 144}, Run{900, 5}, Run{5000, 0}}) {
        const StarRule rule = deriveStarRule(1, r.time, r.life);
        const std::vector<StarRule> rules{rule};
        SCOPED_TRACE(formatStarRules(rules));
        EXPECT_EQ(starsFor(1, r.time, r.life, rules), 2);
        // Raising the life to at least 200 makes the time the deciding limit: 23200 ms becomes
        // 19720 ms, and 198 life becomes 200.
        EXPECT_EQ(starsFor(1, r.time * 0.85, std::max(r.life, 200.0), rules), 3);
        // One point under the three-star life gives two stars only if it still meets the two-star
        // life. Where the two limits lie closer than that, the run would drop to one star, so the
        // check is left out.
        if (rule.threeStarLife - 1 >= rule.twoStarLife) {
            EXPECT_EQ(starsFor(1, r.time * 0.85, rule.threeStarLife - 1, rules), 2) << "three stars keep the health";
        }
        // The added second matters for short runs: 900 ms becomes 2170 ms, where the factor alone
        // would reach only 1170. The life is unchanged, so time alone costs the star.
        EXPECT_EQ(starsFor(1, r.time * 1.3 + 1000, r.life, rules), 1);
    }
}

// Here the rule comes from two runs of a level: the replay, which must land on two stars, and a
// faster run, which must land on three. The pairs include faster runs with less life than the
// replay and with more.
TEST(StarRules, AReplayEarnsTwoAndItsFasterThreeStarRunThree) {
    struct Runs {
        double time, life, starsTime, starsLife;
    };
    // The last pair is the tightest. Its faster run earns three with 5 life, so the replay's 200
    // life passes that limit too and only time can part them: the three-star time must be at least
    // 9999 and below 10000.
    for (Runs r : {Runs{16967, 200, 16833, 200}, Runs{33767, 200, 21667, 195}, Runs{34100, 59, 32400, 41},
                   Runs{35533, 100, 22200, 80}, Runs{45833, 75, 37233, 110}, Runs{22400, 210, 22367, 220},
                   Runs{10000, 200, 9999, 5}}) {
        const StarRule rule = deriveStarRule(1, r.time, r.life, r.starsTime, r.starsLife);
        const std::vector<StarRule> rules{rule};
        SCOPED_TRACE(formatStarRules(rules));
        EXPECT_EQ(starsFor(1, r.time, r.life, rules), 2);
        EXPECT_EQ(starsFor(1, r.starsTime, r.starsLife, rules), 3);
        EXPECT_LE(rule.threeStarTime, rule.twoStarTime) << "two stars are never harder than three";
        // With a replay at 59 life and a faster run at 41, the three-star life can be at most 41,
        // so the two-star life must come down to that as well, below what the replay had left.
        EXPECT_LE(rule.twoStarLife, rule.threeStarLife);
        EXPECT_LE(rule.threeStarTime - r.starsTime, 100) << "three stars leave a tenth of a second at most";
        // This asks for more than the ordering above: the two-star time must lie at least a
        // millisecond beyond the three-star time, and the two-star life may not exceed 200, even
        // for the replay that ended with 210.
        EXPECT_EQ(starsFor(1, rule.threeStarTime + 1, 200, rules), 2);
        // At a three-star life of zero there is no lower life to try. Any positive limit must
        // stand at least one point above the two-star life, or the run below it would fall to one
        // star.
        if (rule.threeStarLife > 0) {
            EXPECT_EQ(starsFor(1, r.starsTime, rule.threeStarLife - 1, rules), 2);
        }
    }
    // A three-star run no faster than the replay proves nothing: the replay's own rule stands.
    for (double starsTime : {30000.0, 30001.0}) {
        // An equal time counts as no faster, so both 30000 and 30001 must give the same rule as
        // the call without a second run.
        const StarRule rule = deriveStarRule(2, 30000, 150, starsTime, 200);
        const StarRule alone = deriveStarRule(2, 30000, 150);
        EXPECT_EQ(formatStarRules({rule}), formatStarRules({alone}));
    }
}

TEST(StarRules, TheGamesTableHasOneRuleForEveryLevelInOrder) {
    const auto& rules = starRules();
    // A wrong size stops the test here, before the loop ties index i to level i + 1.
    ASSERT_EQ(rules.size(), 10u);
    for (size_t i = 0; i < rules.size(); ++i) {
        const StarRule& r = rules[i];
        EXPECT_EQ(r.level, static_cast<int>(i) + 1);
        // The times must differ strictly, while the life limits may be equal: a level may tell two
        // stars from three by time alone.
        EXPECT_LT(r.threeStarTime, r.twoStarTime) << "level " << r.level;
        EXPECT_GE(r.threeStarLife, r.twoStarLife) << "level " << r.level;
    }
}

// ---------------------------------------------------------------------------
// The progress store

std::filesystem::path storeFile(const test::ScratchDir& dir) { return dir / "KrellboundProgress.json"; }

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a game started on the next line can read it.
void writeJson(const std::filesystem::path& path, const nlohmann::json& j) { std::ofstream(path) << j.dump(2); }

// A missing or empty file gives empty text, on which parse throws, so a store that was never
// written fails the test instead of reading as an empty object.
nlohmann::json readJson(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return nlohmann::json::parse(s.str());
}

// Two runs given the same directory share one store; the tests below use this to play a restart.
PlatformOptions inDir(const test::ScratchDir& dir) {
    PlatformOptions o;
    o.dataDir = dir.path().string();
    return o;
}

TEST(ProgressStore, AStoreOfTheTwoLevelNumbersLoadsUnchangedAndKeepsThemOnTheNextWrite) {
    const test::ScratchDir dir("kb_rewards");
    writeJson(storeFile(dir), {{"selectableLevel", 6}, {"currentLevel", 4}});
    GameRun run(inDir(dir));
    run.toTitle();
    EXPECT_EQ(run.game->selectableLevel, 6);
    EXPECT_EQ(run.game->currentLevel, 4);
    EXPECT_EQ(run.game->rewards.money, 0);
    // The game keeps the tier in element 0 of an array, while the store holds a plain number under
    // the same name.
    EXPECT_EQ(run.game->currentMotor[0], 0);
    EXPECT_EQ(run.game->currentWheels[0], 0);
    // Stars and best times are indexed by the level number itself, from 1 to 10, with no shift by
    // one.
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(run.game->rewards.stars[n], 0);
        EXPECT_EQ(run.game->rewards.bestTime[n], 0);
    }
    // Saving turns the older file into today's form: the two level numbers stay, and the keys it
    // lacked appear with their zero values.
    run.game->SaveProgress();
    const auto j = readJson(storeFile(dir));
    EXPECT_EQ(j["selectableLevel"], 6);
    EXPECT_EQ(j["currentLevel"], 4);
    EXPECT_EQ(j["money"], 0);
    EXPECT_EQ(j["stars1"], 0);
}

TEST(ProgressStore, StarsBestTimesMoneyAndTiersComeBackAfterARestart) {
    const test::ScratchDir dir("kb_rewards");
    {
        // The inner block ends the first game before the file is read and the second game starts,
        // so the values can come back only through the store.
        GameRun run(inDir(dir));
        run.toTitle();
        Main& g = *run.game;
        g.selectableLevel = 5;
        g.currentLevel = 5;
        g.rewards.stars[2] = 3;
        g.rewards.stars[4] = 1;
        g.rewards.bestTime[2] = 27350;
        g.rewards.money = 1450;
        g.currentMotor[0] = 2;
        g.currentWheels[0] = 1;
        g.SaveProgress();
    }
    const auto j = readJson(storeFile(dir));
    EXPECT_EQ(j["stars2"], 3);
    EXPECT_EQ(j["bestTime2"], 27350);
    EXPECT_EQ(j["money"], 1450);
    EXPECT_EQ(j["currentMotor"], 2);
    EXPECT_EQ(j["currentWheels"], 1);

    GameRun again(inDir(dir));
    again.toTitle();
    Main& g = *again.game;
    EXPECT_EQ(g.selectableLevel, 5);
    EXPECT_EQ(g.currentLevel, 5);
    EXPECT_EQ(g.rewards.stars[2], 3);
    EXPECT_EQ(g.rewards.stars[4], 1);
    // Level 3 was never given stars, and level 4 got a star but no best time. Their zeros show
    // that values do not slip from one level or kind to another.
    EXPECT_EQ(g.rewards.stars[3], 0);
    EXPECT_EQ(g.rewards.bestTime[2], 27350);
    EXPECT_EQ(g.rewards.bestTime[4], 0);
    EXPECT_EQ(g.rewards.money, 1450);
    EXPECT_EQ(g.currentMotor[0], 2);
    EXPECT_EQ(g.currentWheels[0], 1);
}

TEST(ProgressStore, TheFirstWinOfTheLastLevelKeepsItsStarsAndLeavesTheLevelNumbersAsStored) {
    // Level 10 chosen on the level-select screen, while the play button
    // still starts level 4 as stored.
    const test::ScratchDir dir("kb_rewards");
    writeJson(storeFile(dir), {{"selectableLevel", 10}, {"currentLevel", 4}});
    GameRun run(inDir(dir));
    run.toTitle();
    Main& g = *run.game;
    // Writes are recorded only while this is on; without it the empty list checked below would
    // prove nothing.
    g.traceStores = true;
    g.removeAllChilds(g);
    g.initiateGame(10);
    // The level needs some frames behind it, so that the finish has a time above zero to store as
    // the best.
    run.ticksN(30);
    g.levelPass = true;
    run.tick();
    ASSERT_EQ(run.screens(), std::vector<std::string>{"Congratulations"});
    EXPECT_TRUE(g.storedSinceTrace.empty()) << "no progress written on this path";
    const auto j = readJson(storeFile(dir));
    EXPECT_EQ(j["selectableLevel"], 10);
    EXPECT_EQ(j["currentLevel"], 4);
    // The stars and the time are in the file although no progress write was recorded, so on this
    // path they are stored without touching the two level numbers.
    EXPECT_GE(j["stars10"].get<int>(), 1);
    EXPECT_GT(j["bestTime10"].get<double>(), 0);

    // The first game stays alive beside the second, because g still refers to it in the last
    // comparison.
    GameRun again(inDir(dir));
    again.toTitle();
    EXPECT_EQ(again.game->currentLevel, 4);
    EXPECT_EQ(again.game->rewards.stars[10], g.rewards.stars[10]);
}

// Each value is pulled to the nearer end of its range: 9 stars to 3, -4 to 0, tier 12 to the top
// tier. Fractions are cut, not rounded, so 2.7 stars load as 2.
TEST(ProgressStore, ValuesOutOfRangeAreClamped) {
    const test::ScratchDir dir("kb_rewards");
    writeJson(storeFile(dir), {{"selectableLevel", 3},
                               {"currentLevel", 2},
                               {"stars1", 9},
                               {"stars2", -4},
                               {"stars3", 2.7},
                               {"bestTime1", -500},
                               {"bestTime2", 1e12},
                               {"money", -75},
                               {"currentMotor", 12},
                               {"currentWheels", -1}});
    GameRun run(inDir(dir));
    run.toTitle();
    const Main& g = *run.game;
    EXPECT_EQ(g.rewards.stars[1], 3);
    EXPECT_EQ(g.rewards.stars[2], 0);
    EXPECT_EQ(g.rewards.stars[3], 2);
    EXPECT_EQ(g.rewards.bestTime[1], 0) << "no best time";
    EXPECT_EQ(g.rewards.bestTime[2], Rewards::kMaxTime);
    EXPECT_EQ(g.rewards.money, 0);
    EXPECT_EQ(g.currentMotor[0], kTopTier);
    EXPECT_EQ(g.currentWheels[0], 0);

    // This replaces the whole file, so the second game sees just these two keys. Tier 1.9 loads as
    // 1.
    writeJson(storeFile(dir), {{"money", 5e15}, {"currentMotor", 1.9}});
    GameRun big(inDir(dir));
    big.toTitle();
    EXPECT_EQ(big.game->rewards.money, Rewards::kMaxMoney);
    EXPECT_EQ(big.game->currentMotor[0], 1);
}

TEST(ProgressStore, LevelNumbersOutOfRangeAreClampedSaidOnceAndTheFileAsItWasIsKept) {
    struct Case {
        nlohmann::json stored;
        double selectable, current;
        const char* said;  ///< what the one line names
    };
    // The current level is limited by the selectable one, not by 10: with 4 selectable, a stored 7
    // reads as 4. A missing current level becomes 1 without being reported. In the last case the
    // stars are named before the money, whatever the order in the file.
    const Case cases[] = {
        {{{"selectableLevel", 11}, {"currentLevel", 10}}, 10, 10, "selectableLevel 11 read as 10"},
        {{{"selectableLevel", 0}}, 1, 1, "selectableLevel 0 read as 1"},
        {{{"selectableLevel", 4}, {"currentLevel", 7}}, 4, 4, "currentLevel 7 read as 4"},
        {{{"selectableLevel", 2.5}, {"currentLevel", -3}},
         2,
         1,
         "selectableLevel 2.5 read as 2, currentLevel -3 read as 1"},
        {{{"selectableLevel", 5}, {"money", 1e15}, {"stars4", 7}},
         5,
         1,
         "stars4 7 read as 3, money 1e+15 read as 999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        // A fresh directory for each case keeps an earlier case's .bad file from satisfying the
        // checks of a later one.
        const test::ScratchDir dir("kb_rewards");
        writeJson(storeFile(dir), c.stored);
        const std::string before = test::readWholeFile(storeFile(dir));
        ::testing::internal::CaptureStderr();
        {
            GameRun run(inDir(dir));
            run.toTitle();
            EXPECT_EQ(run.game->selectableLevel, c.selectable);
            EXPECT_EQ(run.game->currentLevel, c.current);
            // Saving inside the captured block checks two more things: the write adds no second
            // message, and the kept copy still holds the original text once the store itself has
            // been overwritten.
            run.game->SaveProgress();
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string bad = storeFile(dir).string() + ".bad";
        // Comparing the whole of stderr, not searching it, is what proves there was one line and
        // nothing else.
        EXPECT_EQ(said, "krellbound: " + storeFile(dir).string() + ": out of range, clamped: " + c.said +
                            "; the file as it was is kept as " + bad + "\n");
        EXPECT_EQ(test::readWholeFile(bad), before);
        EXPECT_EQ(readJson(storeFile(dir))["selectableLevel"], c.selectable);  // the next save writes what was played
    }
}

// ---------------------------------------------------------------------------
// Screens: the win's stars, the level select's best stars, the garage

bool clickNamed(GameRun& run, const std::string& name) {
    // The click goes in at the middle of the object's bounds on the stage, as a player's would,
    // and one tick lets the game act on it. True means that the object was found and clicked, not
    // that anything came of it.
    DisplayObject* target = findShownObject(run.stage.root(), name);
    if (!target) return false;
    const Rect b = target->getBounds(nullptr);
    run.stage.click(b.x + b.width / 2, b.y + b.height / 2);
    run.tick();
    return true;
}

// A missing clip gives -1, which matches no real frame, so the caller's comparison fails instead
// of a null being followed.
int framesOf(const Container& parent, const std::string& name) {
    auto clip = parent.child<Clip>(name);
    return clip ? clip->currentFrame() : -1;
}

/// A game on the level select.
void toLevelSelect(GameRun& run) {
    // A failed ASSERT returns from this helper only; the calling test carries on, which is why
    // GarageTest checks for its own screen again.
    run.toTitle();
    ASSERT_TRUE(clickNamed(run, "playTitle"));
    ASSERT_TRUE(clickNamed(run, "playInstr"));
    ASSERT_TRUE(run.shows("LevelSelect"));
}

TEST(LevelSelectStars, EachLevelButtonShowsItsBestStars) {
    GameRun run;
    run.toTitle();
    // The stars are set before the level select is entered, and must last through the second
    // toTitle call inside toLevelSelect.
    run.game->rewards.stars[1] = 3;
    run.game->rewards.stars[2] = 1;
    run.game->selectableLevel = 3;
    toLevelSelect(run);
    auto holder = run.game->levelSelectScreen->child<Container>("container");
    ASSERT_TRUE(holder);
    auto starsOn = [&](int n) { return framesOf(*holder->child<Container>("level" + std::to_string(n)), "stars"); };
    // The first frame of the clip shows no star, so the frame is the number of stars plus one:
    // three stars stand on frame 4.
    EXPECT_EQ(starsOn(1), 4);
    EXPECT_EQ(starsOn(2), 2);
    EXPECT_EQ(starsOn(3), 1) << "unlocked, not won yet: no star";
}

TEST(WinStars, AWinShowsItsStarsTheBestTimeAndTheMoneyBankedSoFar) {
    GameRun run;
    run.toTitle();
    Main& g = *run.game;
    // Level 1's thresholds, whatever the replays made them.
    const StarRule& rule = starRules().front();
    ASSERT_EQ(rule.level, 1);
    const double best = rule.threeStarTime;  // a best between the runs below
    g.rewards.money = 500;
    g.rewards.bestTime[1] = best;
    g.removeAllChilds(g);
    g.initiateGame(1);
    run.ticksN(3);
    // Two stars: within the two-star time and life, slower than three.
    g.gameTime = (rule.twoStarTime + rule.threeStarTime) / 2;
    // Exactly the two-star limit, which is inclusive. The time halfway between the two limits is
    // slower than the best set above, so this win must not count as a new best.
    g.life = rule.twoStarLife;
    // Setting the result and calling showResults directly keeps further frames from changing the
    // time and life chosen here.
    g.result = "win";
    g.showResults();
    ASSERT_TRUE(g.winScreen);
    EXPECT_EQ(g.lastStars, 2);
    EXPECT_EQ(framesOf(*g.winScreen, "stars"), 3);
    EXPECT_EQ(g.winScreen->child<TextField>("best")->text, "Best: " + Main::raceTime(best));
    EXPECT_FALSE(g.winScreen->getChildByName("newBest")->visible);
    EXPECT_EQ(g.winScreen->child<TextField>("score")->text, "Money: 200");
    // The 500 banked before plus the 200 for this win.
    EXPECT_EQ(g.winScreen->child<TextField>("total")->text, "Total: 700");
    EXPECT_EQ(g.rewards.stars[1], 2);
    EXPECT_EQ(g.rewards.bestTime[1], best);

    // A faster, cleaner second run: three stars, a new best, more money.
    g.removeAllChilds(g);
    g.initiateGame(1);
    run.ticksN(3);
    const double faster = best - 1000;
    g.gameTime = faster;
    // The larger of the two keeps the life sufficient even if the level's three-star limit lies
    // above 200.
    g.life = std::max(200.0, rule.threeStarLife);
    g.result = "win";
    g.showResults();
    EXPECT_EQ(framesOf(*g.winScreen, "stars"), 4);
    EXPECT_EQ(g.winScreen->child<TextField>("best")->text, "Best: " + Main::raceTime(faster));
    EXPECT_TRUE(g.winScreen->getChildByName("newBest")->visible);
    // A repeated win pays again: 700 plus another 200.
    EXPECT_EQ(g.rewards.money, 900);
    EXPECT_EQ(g.rewards.stars[1], 3);

    // A slow third run keeps the best stars and time.
    g.removeAllChilds(g);
    g.initiateGame(1);
    run.ticksN(3);
    // Thirty seconds past the two-star time gives one star whatever life is left, so the life is
    // not set.
    g.gameTime = rule.twoStarTime + 30000;
    g.result = "win";
    g.showResults();
    // The screen shows this run's single star, while the stored three stars and best time stay.
    EXPECT_EQ(framesOf(*g.winScreen, "stars"), 2);
    EXPECT_EQ(g.rewards.stars[1], 3);
    EXPECT_EQ(g.rewards.bestTime[1], faster);
}

// Each test starts in the garage with its own empty store, reached by the same clicks a player
// makes.
class GarageTest : public ::testing::Test {
protected:
    void SetUp() override {
        run = std::make_unique<GameRun>(inDir(dir));
        toLevelSelect(*run);
        ASSERT_TRUE(clickNamed(*run, "garageBtn"));
        ASSERT_TRUE(run->shows("Garage"));
    }
    Main& game() { return *run->game; }
    // A missing field reads as "(none)", so a comparison fails with a readable message.
    std::string text(const std::string& field) {
        auto t = game().garageScreen->child<TextField>(field);
        return t ? t->text : "(none)";
    }
    std::string price(const std::string& button) {
        return game().garageScreen->child<Container>(button)->child<TextField>("price")->text;
    }
    int truckFrame(const std::string& part) {
        auto truck = game().garageScreen->child<Container>("garageTruck");
        return framesOf(*truck->child<Container>(part), "grafica");
    }
    // The raw text, not parsed values, lets a test show that a refused purchase left the file
    // exactly as it was.
    std::string storeText() {
        std::ifstream in(storeFile(dir));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Declared before run, and so destroyed after it: the directory outlives the game that stores
    // its progress there.
    test::ScratchDir dir{"kb_garage"};
    std::unique_ptr<GameRun> run;
};

TEST_F(GarageTest, APurchaseWithTooLittleMoneyChangesNothing) {
    game().rewards.money = upgradePrice(Upgrade::Engine, 1) - 1;
    // This puts the chosen money into the file first, so that the store has content to compare
    // against after the refused purchase.
    game().SaveProgress();
    const std::string stored = storeText();
    // The save above recorded a write of its own, which would otherwise be taken for one made by
    // the purchase.
    game().storedSinceTrace.clear();

    ASSERT_TRUE(clickNamed(*run, "buyMotor"));
    EXPECT_EQ(game().currentMotor[0], 0);
    EXPECT_EQ(game().rewards.money, upgradePrice(Upgrade::Engine, 1) - 1);
    EXPECT_EQ(storeText(), stored);
    EXPECT_TRUE(game().storedSinceTrace.empty()) << "nothing written";
    EXPECT_EQ(text("garageMessage"), "NEED 1 MORE MONEY");
    EXPECT_EQ(truckFrame("body"), 1);
}

TEST_F(GarageTest, TheTruckOnShowIsBuiltAsTheRigIsAndFitsItsBox) {
    auto truck = game().garageScreen->child<Container>("garageTruck");
    auto rig = GameAssets::get().catalogue.createClip("Masina");
    ASSERT_TRUE(truck && rig);
    // The wheels must sit exactly on the points the rig's own clip marks for them, so moving a
    // point there moves the garage truck's wheel too.
    for (auto [wheel, point] : {std::pair{"backWheel", "wheel1"}, std::pair{"frontWheel", "wheel2"}}) {
        EXPECT_EQ(truck->getChildByName(wheel)->x, rig->getChildByName(point)->x) << wheel;
        EXPECT_EQ(truck->getChildByName(wheel)->y, rig->getChildByName(point)->y) << wheel;
    }
    const Rect box = game().garageScreen->getChildByName("truckBox")->getBounds(nullptr);
    const Rect shown = truck->getBounds(nullptr);
    EXPECT_GE(shown.x, box.x - 0.5);
    EXPECT_LE(shown.x + shown.width, box.x + box.width + 0.5);
    EXPECT_GE(shown.y, box.y - 0.5);
    EXPECT_NEAR(shown.y + shown.height, box.y + box.height, 0.5) << "standing on the box's floor";
    // Scaling that keeps the truck's proportions can fill the box in one direction only, so
    // touching either the width or the height is enough.
    EXPECT_TRUE(std::abs(shown.width - box.width) < 0.5 || std::abs(shown.height - box.height) < 0.5)
        << "as big as the box allows";
}

TEST_F(GarageTest, MoneyBuysEachTierInTurnUpToTheTopAndTheTruckShowsIt) {
    game().rewards.money = 10000;
    // The money was changed behind the open screen's back, so its texts have to be refreshed
    // before they are read.
    game().refreshGarage();
    EXPECT_EQ(text("garageMoney"), "MONEY: 10000");
    EXPECT_EQ(text("motorStat"), "TOP SPEED 9");
    EXPECT_EQ(price("buyMotor"), "BUY " + Main::formatNumber(upgradePrice(Upgrade::Engine, 1)));

    double money = 10000;
    for (int tier = 1; tier <= kTopTier; ++tier) {
        ASSERT_TRUE(clickNamed(*run, "buyMotor"));
        money -= upgradePrice(Upgrade::Engine, tier);
        EXPECT_EQ(game().currentMotor[0], tier);
        EXPECT_EQ(game().rewards.money, money);
        // Tier 0 is drawn on frame 1, so each tier stands one frame further on.
        EXPECT_EQ(truckFrame("body"), tier + 1);
        EXPECT_EQ(text("motorStat"), "TOP SPEED " + std::to_string(9 + tier));
        // Reading the file inside the loop shows that each purchase is saved at once, not on
        // leaving the garage.
        const auto stored = readJson(storeFile(dir));
        EXPECT_EQ(stored["currentMotor"], tier);
        EXPECT_EQ(stored["money"], money);
    }
    EXPECT_EQ(price("buyMotor"), "TOP TIER");
    EXPECT_EQ(framesOf(*game().garageScreen, "buyMotor"), 2) << "the steel button: nothing left to buy";
    EXPECT_EQ(framesOf(*game().garageScreen, "buyWheels"), 1);
    ASSERT_TRUE(clickNamed(*run, "buyMotor"));
    EXPECT_EQ(game().currentMotor[0], kTopTier);
    EXPECT_EQ(game().rewards.money, money) << "the top tier costs nothing more";

    ASSERT_TRUE(clickNamed(*run, "buyWheels"));
    EXPECT_EQ(game().currentWheels[0], 1);
    // One purchase changes both wheels.
    EXPECT_EQ(truckFrame("frontWheel"), 2);
    EXPECT_EQ(truckFrame("backWheel"), 2);

    ASSERT_TRUE(clickNamed(*run, "garageBack"));
    EXPECT_TRUE(run->shows("LevelSelect"));
    EXPECT_FALSE(run->shows("Garage"));
}

TEST(GaragePrices, WinningEveryLevelOnceBuysAboutHalfTheUpgrades) {
    // The win screen pays levels 1 to 9; the first win of level 10 shows the
    // congratulations screen, which pays nothing.
    const double rewards[] = {200, 200, 300, 400, 300, 300, 400, 500, 500};
    // The rewards are written out by hand and add up to 3100; a change to what the win screen pays
    // has to be made here as well.
    double money = 0;
    for (double r : rewards) money += r;
    // Cheapest first, as a player would.
    std::vector<double> prices;
    for (Upgrade u : {Upgrade::Engine, Upgrade::Wheels})
        for (int t = 1; t <= kTopTier; ++t) prices.push_back(upgradePrice(u, t));
    std::sort(prices.begin(), prices.end());
    int bought = 0;
    // With the prices in ascending order, once one is out of reach all later ones are too, so this
    // counts the most upgrades the money can buy.
    for (double p : prices)
        if (money >= p) {
            money -= p;
            ++bought;
        }
    // Two upgrades with kTopTier tiers each make an even number of prices, so half of them is
    // exactly kTopTier, with nothing lost in the division.
    EXPECT_EQ(bought, static_cast<int>(prices.size()) / 2);
}

}  // namespace
}  // namespace kb
