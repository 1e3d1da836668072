// Every level can be won: each tests/replays/levelN.jsonl, played headless
// from `--level N` exactly as the command line plays it, ends in a win.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/InputScript.h"
#include "app/Options.h"
#include "app/Runner.h"

namespace kb {
namespace {

namespace fs = std::filesystem;

std::string lastLine(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

class ReplayWinTest : public ::testing::TestWithParam<int> {};

TEST_P(ReplayWinTest, TheReplayWinsTheLevel) {
    const int level = GetParam();
    const std::string replay = std::string(KB_TESTS_DIR) + "/replays/level" + std::to_string(level) + ".jsonl";
    ASSERT_TRUE(fs::exists(replay)) << replay;

    // The replay ends one frame after the win; run a second past it.
    int64_t lastFrame = 0;
    for (const auto& e : loadInputScript(replay)) lastFrame = std::max(lastFrame, e.frame);
    ASSERT_GT(lastFrame, 0);

    const fs::path dir = fs::path(KB_BINARY_DIR) / "replay-runs";
    fs::create_directories(dir);
    const std::string trace = (dir / ("level" + std::to_string(level) + ".trace.jsonl")).string();
    ParsedOptions parsed = parseOptions({"--headless", "--level", std::to_string(level), "--frames",
                                         std::to_string(lastFrame + 30), "--input", replay, "--trace", trace});
    ASSERT_EQ(parsed.action, ParsedOptions::Action::Run) << parsed.error;
    ASSERT_EQ(runGame(parsed.options), 0);

    const std::string line = lastLine(trace);
    ASSERT_FALSE(line.empty());
    const auto state = nlohmann::json::parse(line);
    EXPECT_EQ(state.value("result", ""), "win") << "level " << level << ", frame " << state.value("frame", 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, ReplayWinTest, ::testing::Range(1, 11),
                         [](const auto& param) { return "level" + std::to_string(param.param); });

}  // namespace
}  // namespace kb
