// The krellbound executable as tests, tools and people drive it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "support/game_process.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {
namespace fs = std::filesystem;

using Result = test::ProcessResult;

// Google Test builds the fixture anew for each test, so nothing held in these members passes from
// one test to the next. Files made with write and files named through dir sit in the same folder
// that run is given.
class CommandLineTest : public ::testing::Test {
protected:
    /// Runs the game with `args` (and `env` assignments before it).
    Result run(const std::string& args, const std::string& env = "") { return test::runKrellbound(dir, args, env); }
    static std::string read(const fs::path& p) { return test::readWholeFile(p); }
    std::string write(const std::string& name, const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path is handed to a run.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }

    test::ScratchDir scratch{"kb_cli"};
    // Must stay below scratch: members are initialised in the order they are declared, and this
    // one reads its path from it.
    fs::path dir = scratch.path();
};

TEST_F(CommandLineTest, CommandLineErrorsExitWithTwoAndTheUsage) {
    // In turn: an option that does not exist, one without its value, a size without its second
    // number, and a value the option does not take.
    for (const char* bad : {"--bogus", "--headless --frames", "--headless --screen 12", "--device pc"}) {
        SCOPED_TRACE(bad);
        const Result r = run(bad);
        EXPECT_EQ(r.status, 2);
        // rfind with position 0 can match only at the very start, so this asks whether the text
        // begins with the prefix.
        EXPECT_EQ(r.err.rfind("krellbound: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage: krellbound"), std::string::npos);
    }
    // Usage that was asked for is a success: status 0 and on stdout, where the errors above put it
    // on stderr.
    const Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--screenshot N:FILE"), std::string::npos);
}

TEST_F(CommandLineTest, StartUpProblemsAreOneLineAndExitOne) {
    const std::string badInput = write("in.jsonl", "{\"frame\": 1, \"type\": \"back\"}\n{\"frame\": 2}\n");
    const std::string badConfig = write("config.json", "{\"network\": tru");
    // Nested far deeper than the stack of anything that copies it would take.
    const std::string deepConfig =
        write("deep.json", "{\"x\": " + std::string(300000, '[') + std::string(300000, ']') + "}");
    // message is a piece to be found in stderr, not the whole of it; env holds assignments put
    // before the command.
    struct Case {
        std::string args, env, message;
    };
    // The write calls run while this table is built, so the input files all exist before the first
    // run. Most messages leave out the program's prefix, which the loop checks for every case.
    const Case cases[] = {
        {"--headless --input " + badInput, "", "krellbound: " + badInput + ": line 2: missing \"type\"\n"},
        {"--headless --input " + (dir / "none.jsonl").string(), "", "none.jsonl: cannot be read (no such file)\n"},
        {"--headless --config " + badConfig, "", "config.json: not valid JSON\n"},
        {"--headless --config " + deepConfig, "", "deep.json: nested deeper than the limit of 100 levels\n"},
        {"--headless --config " + write("ads.json", "{\"ads\": \"yes\"}"), "", "ads.json: ads must be"},
        {"--headless --config " + write("sim.json", "{\"ads\": {\"simulate\": 1}}"), "",
         "sim.json: ads.simulate must be true or false\n"},
        {"--headless --level 99", "", "krellbound: there is no level 99\n"},
        {"--headless --frames 5", "KB_ASSETS=" + (dir / "nothing").string(), "krellbound: "},
        {"--headless --level-file " + write("level.json", "{\"records\": 5}"), "", "level.json"},
        {"--headless --trace " + (dir / "no" / "t.jsonl").string(), "", "t.jsonl: cannot be written\n"},
        // Folders and devices where a file belongs.
        {"--headless --input " + dir.string(), "", dir.string() + ": is a folder, not a file\n"},
        {"--headless --config " + dir.string(), "", dir.string() + ": is a folder, not a file\n"},
        {"--headless --level-file " + dir.string(), "", dir.string() + ": is a folder, not a file\n"},
        {"--headless --frames 20 --record /dev/full --input " +
             write("keys.jsonl", "{\"frame\": 3, \"type\": \"key_down\", \"code\": 38}\n"),
         "", "krellbound: /dev/full: cannot be written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = run(c.args, c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("krellbound: ", 0), 0u) << r.err;
        // Exactly one newline means one finished line: a usage text after it, or a second
        // complaint, would fail here.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// A level whose truck drops straight into the finish.
const char* kWonAtOnce = R"({
  "records": [
    {"x": 30, "y": 8, "width": 30, "height": 0.1, "rotation": -1.5708, "type": "rectangle",
     "name": "terrain", "bodyType": 0},
    {"x": 10, "y": 7, "width": 2, "height": 2, "rotation": 0, "type": "rectangle",
     "name": "finish", "bodyType": 0, "sensor": true}
  ],
  "graphics": {"items": [
    {"rect": [0, 0, 1800, 525], "name": "bg", "fill": "sky-top"},
    {"rect": [-6, -6, 12, 12], "name": "carPosition", "x": 300, "y": 200}
  ]}
})";

TEST_F(CommandLineTest, ALevelFileRunTakesOnlyOfferedLevelsAndNeverStoresProgress) {
    const std::string level = write("mine.json", kWonAtOnce);
    // These are refused even though a level file is given, while 10 and 3 are accepted further
    // down.
    for (const char* n : {"11", "15", "99"}) {
        const Result r = run("--headless --frames 5 --level-file " + level + " --level " + n);
        EXPECT_EQ(r.status, 1) << n;
        EXPECT_EQ(r.err, std::string("krellbound: there is no level ") + n + "\n");
    }

    const fs::path data = dir / "data";
    // Made beforehand because fs::is_empty throws for a path that does not exist; the game not
    // making the folder would otherwise look like an error.
    fs::create_directories(data);
    const std::string trace = (dir / "t.jsonl").string();
    const Result r = run("--headless --frames 420 --level-file " + level + " --level 10 --data-dir " + data.string() +
                         " --trace " + trace);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string t = read(trace);
    // Shows that the level really was won. Without this an empty data folder would prove nothing,
    // as a run that never finished has no progress to store.
    EXPECT_NE(t.find("\"screens\":[\"Congratulations\"]"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(data)) << "the player's progress is not a level file's to change";

    // Level 3 from a file: the win is played out in memory, the folder stays empty.
    ASSERT_EQ(run("--headless --frames 420 --level-file " + level + " --level 3 --data-dir " + data.string() +
                  " --trace " + trace)
                  .status,
              0);
    // The list opens with an entry, so the trace did record something stored; the folder staying
    // empty is then down to where it was kept.
    EXPECT_NE(read(trace).find("\"stored\":[{"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(data));
}

TEST_F(CommandLineTest, ARecordedRunReplaysToTheSameTraceByteForByte) {
    // Through the title into the instructions, then a few keys and a pause.
    const std::string input = write("in.jsonl",
                                    "{\"frame\": 400, \"type\": \"click\", \"target\": \"playTitle\"}\n"
                                    "{\"frame\": 410, \"type\": \"key_down\", \"code\": 38}\n"
                                    "{\"frame\": 430, \"type\": \"key_up\", \"code\": 38}\n"
                                    "{\"frame\": 440, \"type\": \"deactivate\"}\n"
                                    "{\"frame\": 445, \"type\": \"activate\"}\n");
    const std::string first = (dir / "first.jsonl").string(), second = (dir / "second.jsonl").string();
    const std::string record = (dir / "record.jsonl").string();
    const std::string shot = (dir / "shot.png").string();
    // The first run reads the hand-written input and records itself; the second is fed only that
    // recording. Both last 460 frames, so their traces can be compared whole.
    Result r = run("--headless --frames 460 --input " + input + " --record " + record + " --trace " + first +
                   " --screenshot 401:" + shot);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("--headless --frames 460 --input " + record + " --trace " + second);
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string a = read(first), b = read(second);
    // One line a tick, less the pause: 460 - 5 = 455.
    EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 460 - 5);  // no frame events in ticks 440 to 444
    EXPECT_EQ(a, b);
    // Position 0 means the recording opens with these lines. The seed is written although none was
    // given, and the click's keys come out in alphabetical order, unlike in the input above.
    EXPECT_EQ(read(record).find("{\"frame\":1,\"seed\":1,\"type\":\"seed\"}\n"
                                "{\"frame\":400,\"target\":\"playTitle\",\"type\":\"click\"}\n"),
              0u);
    // A PNG file starts with one byte that is not text, then these three letters. On an empty file
    // substr throws, which also fails the test.
    EXPECT_EQ(read(shot).substr(1, 3), "PNG");
}

TEST_F(CommandLineTest, AHeadlessRunWithoutFramesEndsThirtySecondsAfterItsLastEvent) {
    // Out of order on purpose: counting from the last line would give 25 + 900 = 925, from the
    // latest event 40 + 900 = 940.
    const std::string keys = write("keys.jsonl",
                                   "{\"frame\": 40, \"type\": \"key_down\", \"code\": 38}\n"
                                   "{\"frame\": 25, \"type\": \"key_up\", \"code\": 38}\n");
    const std::string quit = write("quit.jsonl", "{\"frame\": 50, \"type\": \"quit\"}\n");
    const std::string shot = (dir / "late.png").string();
    struct Case {
        std::string args;
        int64_t lastTick;  ///< the trace's last frame
        bool said;         ///< the limit is told on stderr
    };
    // Thirty seconds are 900 ticks, added to the latest tick that is waited for: 0 + 900 = 900, 40
    // + 900 = 940, and 1000 + 900 = 1900 when the screenshot comes after the keys. The quit case
    // still expects the limit to be told, though the run ends at 50.
    const Case cases[] = {
        {"", 900, true},                                                  // nothing to wait for
        {" --input " + keys, 940, true},                                  // the latest event, not the last line
        {" --input " + keys + " --screenshot 1000:" + shot, 1900, true},  // a screenshot still to take
        {" --input " + quit, 50, true},                                   // a quit ends it sooner
        {" --input " + keys + " --frames 60", 60, false},                 // --frames wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string trace = (dir / "t.jsonl").string();
        const Result r = run("--headless --trace " + trace + c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string t = read(trace);
        // Keeps size() - 2 below from wrapping round on an empty trace.
        ASSERT_GT(t.size(), 2u);
        // Starts the search before the closing newline. For "a\nb\n" it looks back from index 2,
        // finds the newline at 1, and the last line starts at 2.
        const size_t lastLine = t.rfind('\n', t.size() - 2) + 1;  // npos + 1 is 0: a one-line trace
        EXPECT_EQ(nlohmann::json::parse(t.substr(lastLine))["frame"], c.lastTick);
        // Compared with said both ways, so a run with --frames must also stay quiet about the
        // limit.
        EXPECT_EQ(r.err.find("no --frames") != std::string::npos, c.said) << r.err;
    }
    // Only the third case asks for this picture, at tick 1000, which is past the 940 its keys
    // alone would allow.
    EXPECT_EQ(read(shot).substr(1, 3), "PNG");
}

TEST_F(CommandLineTest, TheSeedAndTheScreenReachTheGame) {
    const std::string t1 = (dir / "a.jsonl").string(), t2 = (dir / "b.jsonl").string();
    ASSERT_EQ(run("--headless --frames 1 --screen 1400x1050 --trace " + t1).status, 0);
    ASSERT_EQ(run("--headless --frames 1 --screen 1920x1080 --trace " + t2).status, 0);
    // The offset is 0 on a 4:3 screen and -116 on the wider 16:9 one. The comma in the searched
    // text keeps a longer number from matching, such as 0.5 for 0.
    EXPECT_NE(read(t1).find("\"STAGEOFFSETTO0\":0,"), std::string::npos) << read(t1);
    EXPECT_NE(read(t2).find("\"STAGEOFFSETTO0\":-116,"), std::string::npos) << read(t2);
}

// Parses each line that ends in a newline; text after the last newline is left out, and an empty
// text gives an empty list. A blank or broken line makes parse throw, which fails the calling
// test.
std::vector<nlohmann::json> lines(const std::string& text) {
    std::vector<nlohmann::json> out;
    size_t from = 0;
    for (size_t to; (to = text.find('\n', from)) != std::string::npos; from = to + 1)
        out.push_back(nlohmann::json::parse(text.substr(from, to - from)));
    return out;
}

TEST_F(CommandLineTest, ARecordingKeepsItsSeedAndItsReplayTakesIt) {
    // The feed's query number is the first draw of the run's random source;
    // a host that refuses every connection is enough to see it.
    const std::string config = write("config.json", "{\"feedHost\": \"http://127.0.0.1:9\"}");
    const std::string record = (dir / "record.jsonl").string();
    // Runs the game with the extra arguments and returns the first address its trace shows being
    // asked for, or an empty string when there was none.
    auto feedAsked = [&](const std::string& args) {
        const std::string trace = (dir / "t.jsonl").string();
        const Result r = run("--headless --frames 360 --config " + config + " --trace " + trace + args);
        // Not an ASSERT: that returns without a value, which a lambda returning a string cannot
        // do.
        EXPECT_EQ(r.status, 0) << r.err;
        // The line is const, and nlohmann's operator[] then needs the key to be there, so every
        // trace line read up to the first request must have "http".
        for (const auto& line : lines(read(trace)))
            for (const auto& url : line["http"]) return url.get<std::string>();
        return std::string();
    };
    // The order matters: the second call writes the recording that the checks below read and
    // replay.
    const std::string plain = feedAsked(""), seeded = feedAsked(" --seed 77 --record " + record);
    // Also rules out the empty string that stands for no request at all.
    EXPECT_EQ(plain.rfind("http://127.0.0.1:9/reclm/mobilegames.xml?", 0), 0u) << plain;
    EXPECT_NE(seeded, plain);
    // The run had no input, so the seed is all there is to record.
    EXPECT_EQ(read(record), "{\"frame\":1,\"seed\":77,\"type\":\"seed\"}\n");
    EXPECT_EQ(feedAsked(" --input " + record), seeded) << "the replay draws as the recorded run did";
    // The recording says 77; given 5 as well, the run must ask for what a plain run with 5 asks
    // for.
    EXPECT_EQ(feedAsked(" --input " + record + " --seed 5"), feedAsked(" --seed 5")) << "--seed wins";
}

TEST_F(CommandLineTest, TraceDetailAddsTheRigAndTheWorldAndChangesNothingElse) {
    // Level 5 has moving platforms and a turret; the truck drives off at the start.
    const std::string input = write("in.jsonl", "{\"frame\": 346, \"type\": \"key_down\", \"code\": 38}\n");
    const std::string plain = (dir / "plain.jsonl").string(), detailed = (dir / "detail.jsonl").string();
    ASSERT_EQ(run("--headless --frames 560 --level 5 --input " + input + " --trace " + plain).status, 0);
    const Result r =
        run("--headless --frames 560 --level 5 --input " + input + " --trace " + detailed + " --trace-detail");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string a = read(plain), b = read(detailed);
    EXPECT_EQ(a.find("\"detail\""), std::string::npos);

    const auto withDetail = lines(b);
    const auto without = lines(a);
    // An ASSERT, because the loop uses one index for both lists.
    ASSERT_EQ(withDetail.size(), without.size());
    bool wheelOnTerrain = false, sawLevel = false;
    for (size_t i = 0; i < withDetail.size(); ++i) {
        // A copy, since the detail is cut out of it before the comparison.
        nlohmann::json line = withDetail[i];
        // Has to come before the lookup: operator[] on a line that is not const would add a
        // missing key as null, and a line without detail would then pass the null check below.
        ASSERT_TRUE(line.contains("detail")) << "line " << i;
        const nlohmann::json d = line["detail"];
        line.erase("detail");
        // With the detail gone the two lines must be the same text, so a detailed run may not
        // alter any other value.
        EXPECT_EQ(line.dump(), without[i].dump()) << "line " << i << " differs beyond its detail";
        // Lines without a truck still carry the key, but with null in it, and have nothing more to
        // check.
        if (!line.contains("truck")) {
            EXPECT_TRUE(d.is_null()) << "line " << i;
            continue;
        }
        sawLevel = true;
        const double x = line["truck"]["x"];
        for (const char* w : {"rear", "front"}) {
            EXPECT_NEAR(d["wheels"][w]["x"].get<double>(), x, 3.0) << w;
            // A slide's translation, not a position: near its 0 to 0.1 m.
            EXPECT_LT(std::abs(d["slides"][w].get<double>() - 0.05), 0.5) << w;
        }
        // Asked first because the loop below would check nothing on an empty list; the platforms
        // are treated the same way.
        EXPECT_FALSE(d["turrets"].empty());
        for (const auto& t : d["turrets"])
            for (const char* k : {"x", "y", "barrel", "shootTime", "life"}) EXPECT_TRUE(t.contains(k)) << k;
        EXPECT_FALSE(d["platforms"].empty());
        for (const auto& p : d["platforms"]) {
            EXPECT_EQ(std::abs(p["dir"].get<int>()), 1);
            EXPECT_GE(p["phase"].get<int>(), 0);
        }
        EXPECT_GE(d["shots"].get<int>(), 0);
        // Each contact is a pair of names in either order, so both are tried. The flag gathers
        // over the whole run, as one touch on any line is enough.
        for (const auto& c : d["contacts"]) {
            ASSERT_EQ(c.size(), 2u);
            wheelOnTerrain =
                wheelOnTerrain || (c[0] == "Roata" && c[1] == "terrain") || (c[0] == "terrain" && c[1] == "Roata");
        }
    }
    // Without this, a run that never got into the level would skip every check on the rig and
    // still pass them.
    EXPECT_TRUE(sawLevel);
    EXPECT_TRUE(wheelOnTerrain) << "a driving truck's wheels begin touching the ground";
}

}  // namespace
}  // namespace kb
