// Two games on one data folder: the first holds it; a second plays from the
// progress stored there, keeps its own in memory, says so once and touches
// none of the first one's files. A first game that was killed leaves the
// folder to the next.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/host/FileStore.h"
#include "support/game_process.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

class SharedDataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data);
        std::ofstream(store, std::ios::binary) << kStored;
        std::ofstream(temporary, std::ios::binary) << "{\"selec";
    }
    /// Wins level 1 from its replay with the store in `data`.
    test::ProcessResult winLevel1() {
        const std::string replay = std::string(KB_TESTS_DIR) + "/replays/level1.jsonl";
        return test::runKrellbound(dir.path(), "--headless --level 1 --frames 1200 --input " + replay + " --data-dir " +
                                                   data.string() + " --trace " + trace.string());
    }
    /// The progress writes of the trace, and whether each reached the file.
    std::vector<bool> writes() {
        std::vector<bool> out;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            const json j = json::parse(line);
            if (j.contains("stored"))
                for (const auto& w : j["stored"]) out.push_back(w["ok"].get<bool>());
        }
        return out;
    }

    static constexpr const char* kStored = R"({"currentLevel": 1, "money": 700, "selectableLevel": 4})";
    test::ScratchDir dir{"kb_shared"};
    fs::path data = dir / "data";
    fs::path store = data / "KrellboundProgress.json";
    fs::path temporary = data / "KrellboundProgress.json.tmp-Ab12Cd";  ///< the first game's save in progress
    fs::path trace = dir / "t.jsonl";
};

TEST_F(SharedDataFolderTest, ASecondGamePlaysInMemoryAndLeavesTheFirstOnesFilesAlone) {
    auto first = DataFolderLock::take(data.string());  // this test is the first game
    ASSERT_TRUE(first);
    const test::ProcessResult r = winLevel1();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "krellbound: " + data.string() + " is in use by another running game (process " +
                         std::to_string(::getpid()) + "); this game's progress is kept in memory and not saved\n");
    EXPECT_EQ(writes(), std::vector<bool>{false});
    EXPECT_EQ(test::readWholeFile(store), kStored);
    EXPECT_TRUE(fs::exists(temporary));
    // It played from the stored progress: level 1 won with 4 unlocked.
    std::ifstream in(trace);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    EXPECT_EQ(json::parse(last)["selectableLevel"], 4);
}

TEST_F(SharedDataFolderTest, AKilledFirstGameDoesNotKeepTheNextOut) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto lock = DataFolderLock::take(data.string());
        (void)!::write(ready[1], lock ? "y" : "n", 1);
        for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(c, 'y');
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    const test::ProcessResult r = winLevel1();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(writes(), std::vector<bool>{true});
    const json saved = json::parse(test::readWholeFile(store));
    EXPECT_EQ(saved["selectableLevel"], 4);
    EXPECT_EQ(saved["currentLevel"], 2);
    EXPECT_EQ(saved["money"], 900);
    EXPECT_FALSE(fs::exists(temporary));  // a write cut short, now that the folder is ours
}

}  // namespace
}  // namespace kb
