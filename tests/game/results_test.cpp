// Ends of a level as the player meets them: the congratulations screen's way
// back to the title, a loss and a finish that fall on the same frame, and a
// progress write that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "shell_fixture.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {

using testing::GameRun;

PlatformOptions simulatedAds() {
    PlatformOptions o;
    o.config = nlohmann::json{{"ads", {{"simulate", true}}}};
    return o;
}

GameSettings startingLevel(int n) {
    GameSettings s;
    s.startLevel = n;
    return s;
}

int shownOnStage(GameRun& run, const std::string& name) {
    const auto& kids = run.stage.root().children();
    return static_cast<int>(std::count_if(kids.begin(), kids.end(), [&](auto& c) { return c->name == name; }));
}

TEST(Congratulations, PlayAgainEntersTheTitleOnce) {
    GameRun run(simulatedAds(), startingLevel(10));
    for (const auto& s : testing::GameAssets::get().catalogue.soundNames()) run.platform.recorder().setLength(s, 500);
    run.toTitle();
    ASSERT_TRUE(run.game->levelRunning());
    run.tick();
    run.game->levelPass = true;
    run.tick();
    ASSERT_EQ(run.screens(), std::vector<std::string>{"Congratulations"});
    const int panels = shownOnStage(run, "mobileBigAd");
    run.platform.recorder().takeStarted();

    ASSERT_TRUE(run.click("playAgain"));
    EXPECT_EQ(run.screens(), std::vector<std::string>{"TitleScreen"});
    EXPECT_EQ(run.game->currentFrame(), 3);
    // A later title entry replaces the promotion container, never piles another on.
    EXPECT_EQ(shownOnStage(run, "mobileBigAd"), panels);
    int music = 0;
    for (const auto& s : run.platform.recorder().takeStarted()) music += s.name == "Music";
    EXPECT_EQ(music, 1);
    // The run's one-time set-up is not repeated: the progression carries over.
    EXPECT_TRUE(run.game->done);
    EXPECT_TRUE(run.game->lvl10done);

    // The title works as on the first entry: one click, one screen.
    ASSERT_TRUE(run.click("playTitle"));
    EXPECT_EQ(run.screens(), std::vector<std::string>{"Instructions"});
}

TEST(SameFrameEnds, ALossAndAFinishOnOneFrameShowOnlyTheWin) {
    GameRun run(simulatedAds(), startingLevel(1));
    run.toTitle();
    ASSERT_TRUE(run.game->levelRunning());
    run.ticksN(3);
    run.game->life = 0;
    run.ticksN(14);  // the countdown stands at 1
    ASSERT_EQ(run.game->timeBeforEndScreen, 1);
    ASSERT_EQ(run.game->result, "undef");
    run.platform.simulatedAds().takeCalls();

    run.game->levelPass = true;  // the frame that shows the loss also finds the finish
    run.tick();
    EXPECT_EQ(run.game->result, "win");
    EXPECT_EQ(run.screens(), std::vector<std::string>{"Win"});
    EXPECT_EQ(run.game->selectableLevel, 2);
    EXPECT_EQ(run.game->currentLevel, 2);
    const auto calls = run.platform.simulatedAds().takeCalls();
    EXPECT_EQ(std::count_if(
                  calls.begin(), calls.end(),
                  [](const std::string& c) { return c.rfind("loadInterstitial", 0) == 0 || c == "showInterstitial"; }),
              1)
        << ::testing::PrintToString(calls);
    EXPECT_EQ(run.game->storedSinceTrace.size(), 1u);
}

TEST(ProgressWrite, AFailedWriteIsSaidOnceKeepsTheProgressAndTheNextSaveWritesIt) {
    const test::ScratchDir scratch("kb_results");
    const std::filesystem::path dir = scratch / "progress";  // not there yet: a first start makes it
    PlatformOptions o;
    o.dataDir = dir.string();
    GameSettings s;
    s.startLevel = 1;
    GameRun run(o, s);
    run.toTitle();
    // The folder is gone and cannot be made again: a file stands where it would go.
    std::filesystem::remove_all(dir);
    std::ofstream(dir.string()) << "in the way";
    auto win = [&] {
        run.tick();
        run.game->levelPass = true;
        run.tick();
    };

    ::testing::internal::CaptureStderr();
    win();
    ASSERT_TRUE(run.click("nextLevel"));  // a second save, failing the same way
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(run.game->storedSinceTrace.size(), 2u);
    for (const auto& write : run.game->storedSinceTrace) EXPECT_FALSE(write["ok"].get<bool>());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(dir.string()), std::string::npos) << said;
    // The win counts in this run all the same.
    EXPECT_EQ(run.game->selectableLevel, 2);
    EXPECT_EQ(run.game->currentLevel, 2);

    std::filesystem::remove(dir);
    ASSERT_TRUE(run.click("level2"));
    win();
    EXPECT_TRUE(run.game->storedSinceTrace.back()["ok"].get<bool>());
    GameRun again(o);
    again.toTitle();
    EXPECT_EQ(again.game->selectableLevel, 3);
    EXPECT_EQ(again.game->currentLevel, 3);
}

}  // namespace
TEST(ProgressWrite, WritesAreKeptForTheTraceOnlyWhileOneIsWritten) {
    GameSettings s;
    s.startLevel = 1;
    GameRun run(PlatformOptions{}, s);
    run.toTitle();
    run.game->traceStores = false;  // as a run without --trace sets it
    for (int i = 0; i < 3; ++i) run.game->SaveProgress();
    EXPECT_TRUE(run.game->storedSinceTrace.empty());
    run.game->traceStores = true;
    run.game->SaveProgress();
    ASSERT_EQ(run.game->storedSinceTrace.size(), 1u);
    run.game->traceState(false);
    EXPECT_TRUE(run.game->storedSinceTrace.empty()) << "taken by the trace line";
}

}  // namespace kb
