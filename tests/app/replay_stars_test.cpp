// The star thresholds fit the recorded runs: each tests/replays/levelN.jsonl,
// played from the command line into an empty progress store, earns exactly
// two stars, and its time is stored as the level's best; each three-star run
// beside it, levelN-stars.jsonl, earns three on the same stock truck.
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

/// What a recorded run did: the last trace line and the progress it stored.
struct Played {
    nlohmann::json state;
    nlohmann::json stored;
};

/// Plays `input` on `level` headless into an empty progress store; `hint`
/// says how to make the run again when it no longer wins.
void play(int level, const std::string& input, const char* hint, Played& out) {
    ASSERT_TRUE(fs::exists(input)) << input;
    int64_t lastFrame = 0;
    for (const auto& e : loadInputScript(input)) lastFrame = std::max(lastFrame, e.frame);

    const test::ScratchDir dir("kb_stars");
    const fs::path trace = dir / "trace.jsonl";
    ParsedOptions parsed =
        parseOptions({"--headless", "--level", std::to_string(level), "--frames", std::to_string(lastFrame + 30),
                      "--input", input, "--data-dir", dir.path().string(), "--trace", trace.string()});
    ASSERT_EQ(parsed.action, ParsedOptions::Action::Run) << parsed.error;
    ASSERT_EQ(runGame(parsed.options), 0);

    out.state = lastTraceLine(trace);
    ASSERT_EQ(out.state.value("result", ""), "win") << input << hint;
    std::ifstream in(dir / "KrellboundProgress.json");
    ASSERT_TRUE(in) << "the win stores the progress";
    std::stringstream text;
    text << in.rdbuf();
    out.stored = nlohmann::json::parse(text.str());
    EXPECT_EQ(out.stored.value("currentMotor", -1), 0) << "recorded runs prove the levels with the stock truck";
    EXPECT_EQ(out.stored.value("currentWheels", -1), 0);
}

constexpr const char* kRederive =
    "; after recording a replay, record the three-star runs and derive the thresholds again with"
    " scripts/record_stars.sh";
constexpr const char* kRerecord =
    "; after changing a level or its replay, record the three-star runs again with scripts/record_stars.sh";

class ReplayStarsTest : public ::testing::TestWithParam<int> {};

TEST_P(ReplayStarsTest, TheReplayEarnsTwoStars) {
    const std::string n = std::to_string(GetParam());
    Played run;
    ASSERT_NO_FATAL_FAILURE(
        play(GetParam(), std::string(KB_TESTS_DIR) + "/replays/level" + n + ".jsonl", kRederive, run));
    EXPECT_EQ(run.stored.value("stars" + n, -1), 2) << "level " << n << " won in " << run.state["gameTime"]
                                                    << " ms with " << run.state["life"] << " life" << kRederive;
    EXPECT_EQ(run.stored.value("bestTime" + n, -1.0), run.state.value("gameTime", 0.0));
}

TEST_P(ReplayStarsTest, TheThreeStarRunEarnsThree) {
    const std::string n = std::to_string(GetParam());
    Played run;
    ASSERT_NO_FATAL_FAILURE(
        play(GetParam(), std::string(KB_TESTS_DIR) + "/replays/level" + n + "-stars.jsonl", kRerecord, run));
    EXPECT_EQ(run.stored.value("stars" + n, -1), 3) << "level " << n << " won in " << run.state["gameTime"]
                                                    << " ms with " << run.state["life"] << " life" << kRerecord;
    EXPECT_EQ(run.stored.value("bestTime" + n, -1.0), run.state.value("gameTime", 0.0));
}

// The upper end of Range is left out, so this runs levels 1 to 10, named level1 to level10.
INSTANTIATE_TEST_SUITE_P(Levels, ReplayStarsTest, ::testing::Range(1, 11),
                         [](const auto& param) { return "level" + std::to_string(param.param); });

}  // namespace
}  // namespace kb
