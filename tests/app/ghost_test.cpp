// Racing a ghost: the player's game is the same with a ghost as without,
// the ghost re-runs its run exactly, the best run of a level is kept (and
// only a faster win replaces it), and a damaged ghost file never stops a level.
#include "game/shell/Ghost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "app/InputScript.h"
#include "app/Options.h"
#include "app/Runner.h"
#include "engine/Catalogue.h"
#include "game/level/LevelStore.h"
#include "game/shell/Main.h"
#include "support/game_process.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string replayOf(int level) {
    return std::string(KB_TESTS_DIR) + "/replays/level" + std::to_string(level) + ".jsonl";
}

std::vector<json> readTrace(const fs::path& path) {
    std::vector<json> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(json::parse(line));
    return lines;
}

/// Plays the game in this process as the command line would; the trace's lines.
std::vector<json> play(const fs::path& dir, const std::string& name, std::vector<std::string> args) {
    const fs::path trace = dir / (name + ".jsonl");
    args.insert(args.begin(), {"--headless", "--trace", trace.string()});
    ParsedOptions parsed = parseOptions(args);
    EXPECT_EQ(parsed.action, ParsedOptions::Action::Run) << parsed.error;
    EXPECT_EQ(runGame(parsed.options), 0) << name;
    return readTrace(trace);
}

/// The first frame whose line says `result` is "win" (0: none).
int64_t winFrame(const std::vector<json>& trace) {
    for (const auto& l : trace)
        if (l.value("result", "") == "win") return l.value("frame", int64_t{0});
    return 0;
}

/// The first frame on which the ghost has finished (0: never).
int64_t ghostFinishFrame(const std::vector<json>& trace) {
    for (const auto& l : trace)
        if (l.contains("ghost") && l["ghost"].value("finished", false)) return l.value("frame", int64_t{0});
    return 0;
}

int64_t lastEventFrame(const std::string& replay) {
    int64_t last = 0;
    for (const auto& e : loadInputScript(replay)) last = std::max(last, e.frame);
    return last;
}

class GhostLevelTest : public ::testing::TestWithParam<int> {};

// The winning replay played with itself as the ghost: every line is the line
// of the run without a ghost but for "ghost", and the ghost's chassis is the
// player's, frame for frame.
TEST_P(GhostLevelTest, ThePlayersTraceIsTheSameWithAGhostAndTheGhostRunsTheRunExactly) {
    const int level = GetParam();
    test::ScratchDir dir{"kb_ghost"};
    const std::string replay = replayOf(level);
    const std::string frames = std::to_string(lastEventFrame(replay) + 30);
    const std::vector<std::string> common{"--level", std::to_string(level), "--frames", frames, "--input", replay};
    std::vector<std::string> withGhost = common;
    withGhost.insert(withGhost.end(), {"--ghost", replay});
    const auto alone = play(dir.path(), "alone", common);
    const auto raced = play(dir.path(), "raced", withGhost);
    ASSERT_EQ(alone.size(), raced.size());
    int ghostLines = 0;
    for (size_t i = 0; i < alone.size(); ++i) {
        json line = raced[i];
        if (line.contains("ghost")) {
            ++ghostLines;
            const json& g = line["ghost"];
            ASSERT_TRUE(line.contains("truck")) << "frame " << line["frame"];
            EXPECT_EQ(g["x"], line["truck"]["x"]) << "frame " << line["frame"];
            EXPECT_EQ(g["y"], line["truck"]["y"]) << "frame " << line["frame"];
            EXPECT_EQ(g["angle"], line["truck"]["angle"]) << "frame " << line["frame"];
            line.erase("ghost");
        }
        ASSERT_EQ(line, alone[i]) << "frame " << alone[i]["frame"];
    }
    EXPECT_GT(ghostLines, 100);
    ASSERT_GT(winFrame(alone), 0);

    // With a player who never drives, the ghost reaches the finish on the
    // frame the run won, and waits there.
    const auto idle =
        play(dir.path(), "idle", {"--level", std::to_string(level), "--frames", frames, "--ghost", replay});
    EXPECT_EQ(ghostFinishFrame(idle), winFrame(alone));
    EXPECT_EQ(winFrame(idle), 0);
    EXPECT_TRUE(idle.back().contains("ghost"));
    EXPECT_TRUE(idle.back()["ghost"].value("finished", false));
}

INSTANTIATE_TEST_SUITE_P(Levels, GhostLevelTest, ::testing::Range(1, 11),
                         [](const auto& param) { return "level" + std::to_string(param.param); });

fs::path keptFile(const fs::path& dataDir, int level) {
    return dataDir / ("KrellboundGhost" + std::to_string(level) + ".jsonl");
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A first win keeps its run beside the progress store; the next start of the
// level races it, and the kept run re-runs to the same finish frame.
TEST(GhostKeptRunTest, AWinKeepsItsRunAndTheNextStartRacesIt) {
    test::ScratchDir dir{"kb_ghost_kept"};
    const fs::path data = dir / "data";
    const std::string replay = replayOf(2);
    const std::string frames = std::to_string(lastEventFrame(replay) + 30);
    const auto won =
        play(dir.path(), "won", {"--data-dir", data.string(), "--level", "2", "--frames", frames, "--input", replay});
    const int64_t win = winFrame(won);
    ASSERT_GT(win, 0);
    ASSERT_TRUE(fs::exists(keptFile(data, 2)));
    for (const auto& l : won) EXPECT_FALSE(l.contains("ghost"));  // nothing kept yet when it started

    // The kept file is an input file: played with --level 2 it wins too.
    const auto replayed =
        play(dir.path(), "replayed", {"--level", "2", "--frames", frames, "--input", keptFile(data, 2).string()});
    EXPECT_EQ(winFrame(replayed), win);

    const auto raced = play(dir.path(), "raced", {"--data-dir", data.string(), "--level", "2", "--frames", frames});
    EXPECT_EQ(ghostFinishFrame(raced), win);

    // The level select's switch turns the kept ghosts off, and the choice is stored.
    writeFile(dir / "switch.jsonl",
              "{\"frame\": 400, \"type\": \"click\", \"target\": \"playTitle\"}\n"
              "{\"frame\": 405, \"type\": \"click\", \"target\": \"playInstr\"}\n"
              "{\"frame\": 410, \"type\": \"click\", \"target\": \"ghostBtn\"}\n");
    play(dir.path(), "switch",
         {"--data-dir", data.string(), "--frames", "420", "--input", (dir / "switch.jsonl").string()});
    EXPECT_EQ(json::parse(test::readWholeFile(data / "KrellboundProgress.json")).value("ghosts", -1), 0);
    const auto off = play(dir.path(), "off", {"--data-dir", data.string(), "--level", "2", "--frames", "400"});
    for (const auto& l : off) EXPECT_FALSE(l.contains("ghost"));
}

// Played again with the same input, the kept run's ghost drives exactly as
// the player does, frame for frame; also when a key was already held down
// as the level started (it drives from the first frame, and so must the ghost).
TEST(GhostKeptRunTest, TheKeptRunRacedWithTheSameInputIsThePlayerFrameForFrame) {
    struct Case {
        const char* what;
        int64_t firstKeyFrame;  // 0: as the replay has it
    };
    for (const Case& c : {Case{"the replay", 0}, Case{"Up held from before the start", 300}}) {
        test::ScratchDir dir{"kb_ghost_same"};
        std::vector<InputEvent> events = loadInputScript(replayOf(1));
        if (c.firstKeyFrame) events.front().frame = c.firstKeyFrame;
        std::string text;
        for (const auto& e : events) text += formatInputEvent(e) + "\n";
        writeFile(dir / "input.jsonl", text);
        const std::vector<std::string> args{
            "--data-dir", (dir / "data").string(),       "--level", "1", "--frames", "1100",
            "--input",    (dir / "input.jsonl").string()};
        ASSERT_GT(winFrame(play(dir.path(), "first", args)), 0) << c.what;
        const auto again = play(dir.path(), "again", args);
        int ghostLines = 0;
        for (const auto& l : again) {
            if (!l.contains("ghost")) continue;
            ++ghostLines;
            EXPECT_EQ(l["ghost"]["x"], l["truck"]["x"]) << c.what << ", frame " << l["frame"];
            EXPECT_EQ(l["ghost"]["angle"], l["truck"]["angle"]) << c.what << ", frame " << l["frame"];
        }
        EXPECT_GT(ghostLines, 300) << c.what;
    }
}

// Only a win faster than the level's best time replaces the kept run.
TEST(GhostKeptRunTest, OnlyAFasterWinReplacesTheKeptRun) {
    struct Case {
        double bestTime;
        bool replaced;
    };
    // The replay of level 1 wins in about 11 s.
    for (const Case& c : {Case{5000, false}, Case{10966, false}, Case{60000, true}}) {
        test::ScratchDir dir{"kb_ghost_faster"};
        const fs::path data = dir / "data";
        fs::create_directories(data);
        writeFile(data / "KrellboundProgress.json",
                  json{{"selectableLevel", 2}, {"currentLevel", 1}, {"bestTime1", c.bestTime}, {"stars1", 1}}.dump());
        const std::string earlier = "{\"frame\":400,\"type\":\"key_down\",\"code\":38}\n";
        writeFile(keptFile(data, 1), earlier);
        const std::string replay = replayOf(1);
        const auto run = play(dir.path(), "run",
                              {"--data-dir", data.string(), "--level", "1", "--frames",
                               std::to_string(lastEventFrame(replay) + 30), "--input", replay});
        ASSERT_GT(winFrame(run), 0);
        const std::string kept = test::readWholeFile(keptFile(data, 1));
        EXPECT_EQ(kept != earlier, c.replaced) << "best time " << c.bestTime;
    }
}

// A damaged or oversized kept run is set aside, once, and the level plays
// without a ghost; a --ghost file that is not an input file stops the start
// with a one-line message, as --input does.
TEST(GhostKeptRunTest, ADamagedGhostFileIsSetAsideAndTheLevelPlays) {
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases{
        {"not JSON", "{\"frame\": 400, \"type\": \"key_down\", \"code\": 38}\nnot json at all\n"},
        {"an unknown type", "{\"frame\": 400, \"type\": \"warp\"}\n"},
        {"oversized", std::string((1u << 20) + 1, '\n')},
        {"no level started", "{\"frame\": 1, \"type\": \"quit\"}\n"},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir{"kb_ghost_damaged"};
        const fs::path data = dir / "data";
        fs::create_directories(data);
        writeFile(keptFile(data, 1), c.text);
        const auto result = test::runKrellbound(dir.path(), "--headless --data-dir " + data.string() +
                                                                " --level 1 --frames 1100 --input " + replayOf(1) +
                                                                " --trace " + (dir / "t.jsonl").string());
        EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
        const auto trace = readTrace(dir / "t.jsonl");
        EXPECT_GT(winFrame(trace), 0) << c.what;
        for (const auto& l : trace) EXPECT_FALSE(l.contains("ghost")) << c.what;
        EXPECT_TRUE(fs::exists(keptFile(data, 1).string() + ".bad")) << c.what;
        EXPECT_NE(result.err.find("set aside"), std::string::npos) << c.what << ": " << result.err;
        // The win kept its own run in the damaged one's place.
        EXPECT_TRUE(fs::exists(keptFile(data, 1))) << c.what;
    }

    test::ScratchDir dir{"kb_ghost_option"};
    writeFile(dir / "bad.jsonl", "{\"frame\": 0, \"type\": \"key_down\", \"code\": 38}\n");
    const auto refused =
        test::runKrellbound(dir.path(), "--headless --level 1 --frames 10 --ghost " + (dir / "bad.jsonl").string());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("bad.jsonl: line 1:"), std::string::npos) << refused.err;
}

// A --ghost run that never starts the level is not raced, says so, and the
// player's level plays on as it would.
TEST(GhostKeptRunTest, AGhostThatStartsNoLevelIsNotRaced) {
    test::ScratchDir dir{"kb_ghost_other"};
    writeFile(dir / "quits.jsonl", "{\"frame\": 1, \"type\": \"quit\"}\n");
    const auto result =
        test::runKrellbound(dir.path(), "--headless --level 1 --frames 1100 --input " + replayOf(1) + " --ghost " +
                                            (dir / "quits.jsonl").string() + " --trace " + (dir / "t.jsonl").string());
    EXPECT_EQ(result.status, 0) << result.err;
    const auto trace = readTrace(dir / "t.jsonl");
    for (const auto& l : trace) EXPECT_FALSE(l.contains("ghost"));
    EXPECT_GT(winFrame(trace), 0);
    EXPECT_NE(result.err.find("quits.jsonl: starts no level"), std::string::npos) << result.err;
}

/// The events of a replay with every event from the level's first key on
/// `by` frames later: the same drive, that much slower off the start.
std::vector<InputEvent> delayed(const std::vector<InputEvent>& events, int64_t by) {
    std::vector<InputEvent> out = events;
    for (auto& e : out) e.frame += by;
    return out;
}

/// A game in this process racing `ghost` while `input` drives, up to the
/// end of the level; what the HUD's mark said along the way and what the
/// win screen says.
struct Race {
    std::vector<std::string> marks;
    std::string verdict;
    int64_t winTick = 0;
};

Race race(const std::vector<InputEvent>& input, const std::vector<InputEvent>& ghost) {
    HeadlessGame::Setup setup;
    setup.settings.startLevel = 1;
    auto run = std::make_shared<GhostRun>();
    run->startLevel = 1;
    run->events = ghost;
    setup.settings.ghostRun = run;
    HeadlessGame harness(std::move(setup));
    auto& game = harness.game;
    auto& runner = harness.runner;
    runner.setInput(input);
    Race r;
    while (runner.tick() < 1200 && game->result != "win") {
        runner.step();
        if (!game->interfata) continue;
        if (auto mark = game->interfata->child<Container>("ghostMark"); mark && mark->visible)
            if (auto text = mark->child<TextField>("text")) r.marks.push_back(text->text);
    }
    if (game->result == "win") r.winTick = runner.tick();
    if (game->winScreen)
        if (auto t = game->winScreen->child<TextField>("ghostResult")) r.verdict = t->text;
    return r;
}

// The HUD says which truck leads and by how long ago the leader passed where
// the other one is; the win screen says by how much the race was won.
TEST(GhostRaceTest, TheMarkAndTheWinScreenSayWhoLeadsAndByHowMuch) {
    const auto replay = loadInputScript(replayOf(1));
    // 20 frames later off the start: two thirds of a second slower.
    const auto slower = delayed(replay, 20);
    // Each run's own finish, raced against itself.
    const int64_t fast = race(replay, replay).winTick, slow = race(slower, slower).winTick;
    ASSERT_GT(fast, 0);
    ASSERT_GT(slow, fast);
    char gap[32];
    std::snprintf(gap, sizeof gap, "%.1f s", static_cast<double>(slow - fast) / 30.0);
    struct Case {
        const char* what;
        const std::vector<InputEvent>& player;
        const std::vector<InputEvent>& ghost;
        std::string lastMarkEnd;
        std::string verdict;
    };
    const Case cases[] = {
        {"the player is faster", replay, slower, " s BEHIND", std::string("You beat the ghost by ") + gap + "!"},
        {"the ghost is faster", slower, replay, " s AHEAD", std::string("The ghost was ") + gap + " faster"},
        {"the same run", replay, replay, "GHOST LEVEL", "Level with the ghost!"},
    };
    for (const Case& c : cases) {
        const Race r = race(c.player, c.ghost);
        ASSERT_FALSE(r.marks.empty()) << c.what;
        const std::string& last = r.marks.back();
        EXPECT_TRUE(last.size() >= c.lastMarkEnd.size() &&
                    last.compare(last.size() - c.lastMarkEnd.size(), c.lastMarkEnd.size(), c.lastMarkEnd) == 0)
            << c.what << ": " << last;
        EXPECT_EQ(r.verdict, c.verdict) << c.what;
        EXPECT_EQ(r.winTick, &c.player == &replay ? fast : slow) << c.what << ": the ghost never changes the race";
    }
}

}  // namespace
}  // namespace kb
