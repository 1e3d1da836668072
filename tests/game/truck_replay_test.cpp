// The truck played through the command line, as a tester would: headless
// runs with frame-stamped key events, judged by their trace. Small level
// files put a hazard, a finish or a cliff in front of the truck.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/Runner.h"

namespace kb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

/// The level starts on this frame after the preloader and the title entry.
constexpr int kLevelStart = 345;

fs::path runDir() {
    const fs::path dir = fs::path(KB_BINARY_DIR) / "truck-runs";
    fs::create_directories(dir);
    return dir;
}

json key(int frame, const char* type, int code) { return {{"frame", frame}, {"type", type}, {"code", code}}; }

json strip(double x, double y, double half) {
    return {{"x", x},
            {"y", y},
            {"width", half},
            {"height", 0.1},
            {"rotation", -M_PI / 2},
            {"type", "rectangle"},
            {"name", "terrain"},
            {"bodyType", 0}};
}

/// A straight ground segment from (x0, y0) to (x1, y1) metres.
json slope(double x0, double y0, double x1, double y1) {
    json r = strip((x0 + x1) / 2, (y0 + y1) / 2, std::hypot(x1 - x0, y1 - y0) / 2);
    r["rotation"] = -M_PI / 2 + std::atan2(y1 - y0, x1 - x0);
    return r;
}

json zone(double x, double y, double halfW, double halfH, const char* name) {
    return {{"x", x},          {"y", y},        {"width", halfW},
            {"height", halfH}, {"rotation", 0}, {"type", "rectangle"},
            {"name", name},    {"bodyType", 0}, {"sensor", true}};
}

/// A level file: the records, a background of w x h level pixels and the
/// start marker at (90, carY).
std::string levelFile(const std::string& name, const json& records, double w = 3000, double h = 240,
                      double carY = 150) {
    json doc = {{"records", records},
                {"graphics",
                 {{"items",
                   {{{"rect", {0, 0, w, h}}, {"name", "bg"}, {"grad", {"sky-top", "sky-bottom"}}},
                    {{"rect", {-6, -6, 12, 12}}, {"name", "carPosition"}, {"x", 90}, {"y", carY}}}}}}};
    const fs::path path = runDir() / (name + ".level.json");
    std::ofstream(path) << doc.dump();
    return path.string();
}

/// Runs krellbound --headless with these input events and returns the trace,
/// one object per frame event (index 0 is frame 1).
std::vector<json> play(const std::string& name, const std::vector<json>& input, int frames, int level = 1,
                       const std::string& levelPath = "", std::vector<std::string> extra = {}) {
    const fs::path in = runDir() / (name + ".input.jsonl");
    {
        std::ofstream out(in);
        for (const json& e : input) out << e.dump() << "\n";
    }
    const fs::path trace = runDir() / (name + ".trace.jsonl");
    std::vector<std::string> args = {"--headless",           "--level", std::to_string(level), "--frames",
                                     std::to_string(frames), "--input", in.string(),           "--trace",
                                     trace.string()};
    if (!levelPath.empty()) args.insert(args.end(), {"--level-file", levelPath});
    args.insert(args.end(), extra.begin(), extra.end());
    ParsedOptions parsed = parseOptions(args);
    EXPECT_EQ(parsed.action, ParsedOptions::Action::Run) << parsed.error;
    EXPECT_EQ(runGame(parsed.options), 0);
    std::vector<json> lines;
    std::ifstream t(trace);
    for (std::string line; std::getline(t, line);)
        if (!line.empty()) lines.push_back(json::parse(line));
    return lines;
}

const json& at(const std::vector<json>& trace, int frame) {
    static const json none;
    if (frame < 1 || frame > static_cast<int>(trace.size())) return none;
    const json& line = trace[static_cast<size_t>(frame - 1)];
    EXPECT_EQ(line.value("frame", 0), frame);
    return line;
}

/// The first frame on which `pred` holds, or 0.
template <class P>
int firstFrame(const std::vector<json>& trace, P&& pred) {
    for (const json& line : trace)
        if (pred(line)) return line.value("frame", 0);
    return 0;
}

TEST(TruckReplayTest, HoldingUpMovesTheTruckRight) {
    const auto trace = play("up", {key(kLevelStart + 1, "key_down", 38)}, kLevelStart + 120);
    ASSERT_TRUE(at(trace, kLevelStart).contains("truck")) << "the level runs from frame " << kLevelStart;
    double x = at(trace, kLevelStart + 1)["truck"]["x"];
    const double x0 = x;
    for (int f = kLevelStart + 20; f <= kLevelStart + 119; f += 10) {
        const double next = at(trace, f)["truck"]["x"];
        EXPECT_GT(next, x) << "frame " << f;
        x = next;
    }
    EXPECT_GT(x - x0, 10) << "four seconds at about 4 m/s";
    EXPECT_LT(std::abs(at(trace, kLevelStart + 119)["truck"]["angle"].get<double>()), 0.5);
}

TEST(TruckReplayTest, ReleasingDFiresOneShotWithItsSound) {
    const int release = kLevelStart + 15;
    const auto trace = play("fire", {key(release - 3, "key_down", 68), key(release, "key_up", 68)}, release + 10);
    const json& before = at(trace, release - 1);
    const json& after = at(trace, release);
    EXPECT_EQ(before["bile"], 3) << "pressing d fires nothing";
    EXPECT_EQ(after["bile"], 2);
    EXPECT_EQ(after["hud"]["amo"], "AMO: 2");
    EXPECT_EQ(after["bodies"].get<int>(), before["bodies"].get<int>() + 1);
    int shots = 0;
    for (const json& s : after["sounds"]) {
        if (s["name"] == "shootProjSound") {
            ++shots;
            EXPECT_EQ(s["volume"], 1);
        }
    }
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(at(trace, release + 9)["bile"], 2);
}

json propRecord(const char* kind, double x, double y) {
    return {{"x", x},       {"y", y},       {"width", 0.3}, {"height", 0.3}, {"rotation", 0}, {"type", "rectangle"},
            {"name", kind}, {"bodyType", 2}};
}

/// The first frame whose trace line started that sound, or 0.
int soundFrame(const std::vector<json>& trace, const std::string& name, double* volume) {
    for (const json& l : trace)
        for (const json& s : l.value("sounds", json::array()))
            if (s["name"] == name) {
                *volume = s["volume"];
                return l.value("frame", 0);
            }
    return 0;
}

TEST(TruckReplayTest, AShotPropExplodesAndAPickupChimesThroughTheSoundPlayer) {
    const std::string file =
        levelFile("props", {strip(50, 6.1, 50), propRecord("om", 8.5, 4.6), propRecord("bile", 11.5, 5.5)});
    // Barrel lowered to level, one shot at the man, then drive through the ammunition.
    const auto trace = play(
        "props",
        {key(kLevelStart + 1, "key_down", 38), key(kLevelStart + 7, "key_up", 38), key(kLevelStart + 9, "key_down", 83),
         key(kLevelStart + 13, "key_up", 83), key(kLevelStart + 15, "key_down", 68),
         key(kLevelStart + 16, "key_up", 68), key(kLevelStart + 30, "key_down", 38)},
        kLevelStart + 200, 1, file);
    double volume = 0;
    const int blast = soundFrame(trace, "explode", &volume);
    ASSERT_GT(blast, kLevelStart + 16) << "the shot hit the man";
    EXPECT_DOUBLE_EQ(volume, 0.3);
    EXPECT_EQ(at(trace, blast + 1)["bodies"].get<int>(), at(trace, blast)["bodies"].get<int>() - 2)
        << "the man and the shot leave at the next frame";
    const int chime = soundFrame(trace, "Colect", &volume);
    ASSERT_GT(chime, blast) << "the truck drove through the pickup";
    EXPECT_DOUBLE_EQ(volume, 0.3);
    EXPECT_EQ(at(trace, chime)["bile"], 2 + 5);
    EXPECT_EQ(at(trace, chime + 1)["bodies"].get<int>(), at(trace, chime)["bodies"].get<int>() - 1);
}

TEST(TruckReplayTest, AHazardContactLosesTheLevelOnTheFifteenthFrameAfter) {
    const std::string file = levelFile("hazard", {strip(50, 6.1, 50), zone(9, 5, 1, 0.5, "death")});
    const auto trace = play("hazard", {key(kLevelStart + 1, "key_down", 38)}, kLevelStart + 120, 1, file);
    const int hit = firstFrame(trace, [](const json& l) { return l.contains("truck") && l["life"] == 0; });
    ASSERT_GT(hit, kLevelStart);
    for (int f = hit; f < hit + 15; ++f) EXPECT_EQ(at(trace, f)["result"], "undef") << "frame " << f;
    EXPECT_EQ(at(trace, hit + 14)["gameOver"], true);
    EXPECT_EQ(at(trace, hit + 15)["result"], "lost");
    EXPECT_EQ(at(trace, hit + 15)["screens"].back(), "Lost");
}

TEST(TruckReplayTest, AFinishContactWinsOnTheNextFrame) {
    const std::string file = levelFile("finish", {strip(50, 6.1, 50), zone(9, 5, 1, 0.5, "finish")});
    const auto trace = play("finish", {key(kLevelStart + 1, "key_down", 38)}, kLevelStart + 120, 1, file);
    const int hit = firstFrame(trace, [](const json& l) { return l["levelPass"] == true; });
    ASSERT_GT(hit, kLevelStart);
    EXPECT_EQ(at(trace, hit)["result"], "undef");
    EXPECT_EQ(at(trace, hit + 1)["result"], "win");
    EXPECT_EQ(at(trace, hit + 1)["screens"].back(), "Win");
}

TEST(TruckReplayTest, ADeadTruckLandingOnItsRoofIsKilledHarmlessly) {
    // Off a cliff, tilted over in the fall, through a hazard and onto its
    // roof: the chassis meeting the floor is a terrain contact at no life.
    const std::string file =
        levelFile("cliff", {strip(3, 6.1, 3), strip(15, 15, 15), zone(10, 12.5, 1.5, 3.5, "death")}, 3000, 900);
    const auto trace = play("cliff", {key(kLevelStart + 1, "key_down", 38), key(kLevelStart + 45, "key_down", 39)},
                            kLevelStart + 200, 1, file);
    const int dead = firstFrame(trace, [](const json& l) { return l.contains("truck") && l["life"] == 0; });
    ASSERT_GT(dead, kLevelStart);
    // A terrain contact after that costs 2 more and calls kill.
    EXPECT_LE(at(trace, dead + 14)["life"].get<double>(), -2) << "kill ran";
    const double roof = at(trace, dead + 14)["truck"]["angle"];
    EXPECT_GT(std::abs(roof), 2.5) << "on its roof";
    EXPECT_EQ(at(trace, dead + 15)["result"], "lost");
    EXPECT_EQ(at(trace, dead + 14)["bodies"], at(trace, dead)["bodies"]);
}

TEST(TruckReplayTest, ARunRecordedInAWindowReplaysHeadlessToTheWin) {
    // Recorded with --record from a window under Xvfb, the Up key held through
    // xdotool from the level's start to past the finish.
    const std::string recorded = std::string(KB_TESTS_DIR) + "/game/data/truck_window_level1.jsonl";
    std::vector<json> input;
    std::ifstream in(recorded);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) input.push_back(json::parse(line));
    ASSERT_FALSE(input.empty());
    const auto trace = play("window", input, 1100);
    const int win = firstFrame(trace, [](const json& l) { return l["result"] == "win"; });
    ASSERT_GT(win, 0);
    EXPECT_TRUE(at(trace, win - 1)["levelPass"]);
    EXPECT_EQ(at(trace, win)["screens"].back(), "Win");
}

TEST(TruckReplayTest, ARecordedRunReplaysToTheSameTrace) {
    const fs::path record = runDir() / "recorded.input.jsonl";
    const std::vector<json> input = {key(kLevelStart + 1, "key_down", 38), key(kLevelStart + 40, "key_down", 87),
                                     key(kLevelStart + 50, "key_up", 87), key(kLevelStart + 52, "key_up", 68),
                                     key(kLevelStart + 60, "key_up", 38)};
    const auto first = play("recording", input, kLevelStart + 90, 1, "", {"--record", record.string()});
    std::vector<json> recorded;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) recorded.push_back(json::parse(line));
    ASSERT_EQ(recorded.size(), input.size() + 1);
    EXPECT_EQ(recorded[0], (json{{"frame", 1}, {"seed", 1}, {"type", "seed"}})) << "the run's seed first";
    const auto second = play("replaying", recorded, kLevelStart + 90);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "frame " << i + 1;
    EXPECT_LT(at(first, kLevelStart + 55)["turret"].get<double>(), -20) << "w raised the barrel";
    EXPECT_EQ(at(first, kLevelStart + 55)["bile"], 2);
}

// ---------------------------------------------------------------------------
// What the truck can do, measured from the detailed trace of small levels
// (the figures in docs/levels.md come from these runs).

/// The ground's top on these levels, metres; the start marker 0.65 m above
/// it, as the level generator puts it.
constexpr double kTop = 6.0;
/// The height of the shipped levels' art, level pixels (7.2 m): it sets the
/// camera's zoom.
constexpr double kLevelArtHeight = 216;
constexpr double kCarY = (kTop - 0.65) * 30;

/// The run's detail lines while the level runs, with the line's truck and life.
struct DetailFrame {
    int frame;
    double x, angle, life;
    json d;
};
std::vector<DetailFrame> levelFrames(const std::vector<json>& trace) {
    std::vector<DetailFrame> out;
    for (const json& l : trace)
        if (l.contains("truck") && l["detail"].is_object())
            out.push_back({l["frame"], l["truck"]["x"], l["truck"]["angle"], l["life"], l["detail"]});
    return out;
}
double wheelY(const json& d, const char* w) { return d["wheels"][w]["y"]; }
bool began(const json& d, const char* a, const char* b) {
    for (const json& c : d["contacts"])
        if ((c[0] == a && c[1] == b) || (c[0] == b && c[1] == a)) return true;
    return false;
}

TEST(TruckFeelTest, AtFullSpeedItCrossesAScreenOfLevelInUnderTwoAndAHalfSeconds) {
    const std::string file =
        levelFile("flat", json::array({strip(100, kTop + 0.1, 100)}), 6000, kLevelArtHeight, kCarY);
    const auto trace =
        play("flat", {key(kLevelStart + 1, "key_down", 38)}, kLevelStart + 200, 1, file, {"--trace-detail"});
    // The width of level a 16:9 screen shows (the default 1280 x 720): the
    // visible stage, in level pixels once the level's 216 px of art are
    // scaled to the stage's 525 units of height.
    const double screenMetres =
        trace.front()["geometry"]["STAGEWIDTHScale"].get<double>() / (525.0 / kLevelArtHeight) / 30;
    ASSERT_NEAR(screenMetres, 12.8, 0.1);
    const auto frames = levelFrames(trace);
    ASSERT_GT(frames.size(), 150u);
    const double speed = (frames[150].x - frames[90].x) / 2.0;  // m/s, two seconds at full speed
    EXPECT_LT(screenMetres / speed, 2.5) << screenMetres << " m at " << speed << " m/s";
}

TEST(TruckFeelTest, TheKickerThrowsTheTruckOverItsLipForHalfASecondInTheAir) {
    // The kicker of docs/levels.md: a straight 38 degree ramp 3.5 m long on
    // flat ground, its back open.
    const double x0 = 20, len = 3.5, a = 38 * M_PI / 180;
    const double lipX = x0 + len * std::cos(a), lipY = kTop - len * std::sin(a);
    const std::string file = levelFile("kicker", json::array({strip(50, kTop + 0.1, 50), slope(x0, kTop, lipX, lipY)}),
                                       3000, kLevelArtHeight, kCarY);
    const auto trace =
        play("kicker", {key(kLevelStart + 1, "key_down", 38)}, kLevelStart + 200, 1, file, {"--trace-detail"});
    const auto frames = levelFrames(trace);
    ASSERT_GT(frames.size(), 30u);
    // The wheel's radius: its centre's height over the flat at rest.
    const double r = kTop - wheelY(frames[20].d, "rear");
    ASSERT_GT(r, 0.5);

    int takeoff = 0, landing = 0;
    double lowestAboveLip = -99;
    for (const DetailFrame& f : frames) {
        const json& w = f.d["wheels"];
        if (!takeoff) {
            if (w["rear"]["x"].get<double>() >= lipX) takeoff = f.frame;
            continue;
        }
        if (began(f.d, "Roata", "terrain") || began(f.d, "Masina", "terrain")) {
            landing = f.frame;
            break;
        }
        const double lowest = std::max(wheelY(f.d, "rear"), wheelY(f.d, "front")) + r;
        lowestAboveLip = std::max(lowestAboveLip, lipY - lowest);
    }
    ASSERT_GT(takeoff, 0);
    ASSERT_GT(landing, takeoff);
    EXPECT_GE(lowestAboveLip, 0.2) << "the truck's lowest point over the lip";
    EXPECT_GE((landing - takeoff) / 30.0, 0.5) << "seconds in the air";
    EXPECT_EQ(frames.back().life, 200) << "it lands on its wheels";
}

struct RamCase {
    const char* name;
    const char* kind;
    double halfHeight, halfWidth;  ///< metres
    bool sensor;
};

class TruckRamTest : public ::testing::TestWithParam<RamCase> {};

TEST_P(TruckRamTest, WhatTheTruckDrivesIntoMeetsTheChassis) {
    // Standing on the ground 8 m ahead, the size the catalogue draws it at.
    const RamCase& c = GetParam();
    json thing = zone(12, kTop - c.halfHeight, c.halfHeight, c.halfWidth, c.kind);
    thing["sensor"] = c.sensor;
    if (c.sensor) thing["bodyType"] = 2;
    const std::string file = levelFile(std::string("ram-") + c.name, json::array({strip(50, kTop + 0.1, 50), thing}),
                                       3000, kLevelArtHeight, kCarY);
    const auto trace = play(std::string("ram-") + c.name, {key(kLevelStart + 1, "key_down", 38)}, kLevelStart + 90, 1,
                            file, {"--trace-detail"});
    bool chassis = false;
    for (const DetailFrame& f : levelFrames(trace)) chassis = chassis || began(f.d, "Masina", c.kind);
    EXPECT_TRUE(chassis);
}

INSTANTIATE_TEST_SUITE_P(Obstacles, TruckRamTest,
                         ::testing::Values(RamCase{"robot", "om", 0.67, 0.5, true},
                                           RamCase{"fruitBarrel", "fruct", 0.5, 0.5, true},
                                           RamCase{"cabbageCrate", "salata", 0.5, 0.5, true},
                                           RamCase{"brickWall", "box_tile", 0.75, 0.5, false},
                                           RamCase{"stepUp", "terrain", 0.5, 2, false}),
                         [](const auto& p) { return std::string(p.param.name); });

class TruckNoseFirstTest : public ::testing::TestWithParam<double> {};

TEST_P(TruckNoseFirstTest, ABigDropAtFullSpeedLandsOnTheWheelsUnlessThePlayerTiltsForward) {
    // Off the end of a plateau at full speed onto flat ground this far below:
    // left alone the truck comes down on its wheels; tilted forward from the
    // edge, its nose, just ahead of the front tyre, reaches the ground first.
    const double drop = GetParam();
    const json records = json::array({strip(15, kTop + 0.1, 15), strip(60, kTop + drop + 0.1, 30)});
    const std::string name = "ledge" + std::to_string(static_cast<int>(drop * 10));
    const std::string file = levelFile(name, records, 3000, 420, kCarY);
    int edge = 0;  // the frame the truck's centre reaches the edge, from the plain run
    for (bool tilt : {false, true}) {
        SCOPED_TRACE(tilt ? "tilting forward" : "not tilting");
        std::vector<json> input = {key(kLevelStart + 1, "key_down", 38)};
        // Right from the edge until well after the landing.
        if (tilt) input.push_back(key(edge, "key_down", 39));
        const auto trace = play(tilt ? name + "-tilt" : name, input, kLevelStart + 300, 1, file, {"--trace-detail"});
        const auto frames = levelFrames(trace);
        ASSERT_FALSE(frames.empty());
        bool chassisHit = false;
        for (const DetailFrame& f : frames) {
            chassisHit = chassisHit || began(f.d, "Masina", "terrain");
            if (!edge && f.x >= 30) edge = f.frame;
        }
        ASSERT_GT(edge, 0);
        EXPECT_GT(frames.back().x, 40) << "it went over the edge and drove on";
        EXPECT_EQ(chassisHit, tilt);
        EXPECT_EQ(frames.back().life < 200, tilt);
    }
}

INSTANTIATE_TEST_SUITE_P(Drops, TruckNoseFirstTest, ::testing::Values(2.0, 3.0),
                         [](const auto& p) { return "from" + std::to_string(static_cast<int>(p.param)) + "m"; });

}  // namespace
}  // namespace kb
