// The star thresholds fit the recorded runs: each tests/replays/levelN.jsonl,
// played from the command line into an empty progress store, earns exactly
// two stars, and its time is stored as the level's best.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/InputScript.h"
#include "app/Options.h"
#include "app/Runner.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {

namespace fs = std::filesystem;

// Keeps the last line that isn't empty, which holds the state at the end of the run. A missing or
// empty file gives a JSON null.
nlohmann::json lastTraceLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last.empty() ? nlohmann::json() : nlohmann::json::parse(last);
}

class ReplayStarsTest : public ::testing::TestWithParam<int> {};

TEST_P(ReplayStarsTest, TheReplayEarnsTwoStars) {
    const int level = GetParam();
    const std::string n = std::to_string(level);
    const std::string replay = std::string(KB_TESTS_DIR) + "/replays/level" + n + ".jsonl";
    ASSERT_TRUE(fs::exists(replay)) << replay;
    int64_t lastFrame = 0;
    // Takes the highest frame number, so the result doesn't depend on the order of the events.
    for (const auto& e : loadInputScript(replay)) lastFrame = std::max(lastFrame, e.frame);

    const test::ScratchDir dir("kb_stars");
    const fs::path trace = dir / "trace.jsonl";
    // The run goes 30 frames past the last event: one at frame 1200 gives a limit of 1230. The
    // data folder is needed because a headless run otherwise keeps its progress in memory, with no
    // file to read back.
    ParsedOptions parsed =
        parseOptions({"--headless", "--level", n, "--frames", std::to_string(lastFrame + 30), "--input", replay,
                      "--data-dir", dir.path().string(), "--trace", trace.string()});
    ASSERT_EQ(parsed.action, ParsedOptions::Action::Run) << parsed.error;
    ASSERT_EQ(runGame(parsed.options), 0);

    const auto state = lastTraceLine(trace);
    ASSERT_EQ(state.value("result", ""), "win");
    std::ifstream in(dir / "KrellboundProgress.json");
    ASSERT_TRUE(in) << "the win stores the progress";
    std::stringstream text;
    text << in.rdbuf();
    const auto stored = nlohmann::json::parse(text.str());
    // The fallback of -1 turns a missing key into a plain mismatch. Three stars fail as well as
    // one, since the thresholds must fit the recorded run.
    EXPECT_EQ(stored.value("stars" + n, -1), 2)
        << "level " << n << " won in " << state["gameTime"] << " ms with " << state["life"]
        << " life; after recording a replay, derive the thresholds again with"
           " build/kb_levelstats --update-stars src/game/shell/Rewards.cpp";
    // The two fallbacks differ on purpose: if both values were missing, -1 against 0 would still
    // fail.
    EXPECT_EQ(stored.value("bestTime" + n, -1.0), state.value("gameTime", 0.0));
    EXPECT_EQ(stored.value("currentMotor", -1), 0) << "replays prove the levels with the stock truck";
    EXPECT_EQ(stored.value("currentWheels", -1), 0);
}

// The upper end of Range is left out, so this runs levels 1 to 10, named level1 to level10.
INSTANTIATE_TEST_SUITE_P(Levels, ReplayStarsTest, ::testing::Range(1, 11),
                         [](const auto& param) { return "level" + std::to_string(param.param); });

}  // namespace
}  // namespace kb
