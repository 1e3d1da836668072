// The level description language, through kb_levelgen: what each command
// makes in the level file, and the messages bad descriptions stop with.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/Catalogue.h"
#include "game/level/LevelStore.h"
#include "support/program.h"

namespace kb {
namespace {

namespace fs = std::filesystem;

// What one run of the tool left behind. `file` stays a null json when no level file appeared, and
// the tests for refused descriptions check for that.
struct Generated {
    // The raw result of std::system, whose encoding depends on the platform, so the tests compare
    // it with 0 and read nothing more from it.
    int status = -1;
    std::string messages;  ///< what the tool wrote to stderr
    nlohmann::json file;   ///< the level file, when one was written
};

// Opens in binary so that two files can be compared byte for byte. A file that cannot be opened
// gives an empty string, not an error.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the real tool as a separate process in a folder of its own. SetUp picks the folder, run()
// fills it and reads back the result, and TearDown removes it.
class GeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        tool = fs::path(KB_BINARY_DIR) / "kb_levelgen";
        // The skip leaves SetUp before `dir` is set. GoogleTest still calls TearDown after a skip,
        // which is why TearDown tests for an empty path.
        if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not built";
        // One folder a test: ctest runs the tests side by side.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Parameterised tests have a '/' in both suite and test name, as in
        // "Cases/BadDescriptionTest", which would otherwise make nested folders. Anything but a
        // letter or digit becomes '_'.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        dir = fs::path(KB_BINARY_DIR) / "level-generator-test" / name;
        fs::create_directories(dir);
    }

    /// Runs the generator on a description whose header is supplied.
    Generated run(const std::string& body, const std::string& header = "level 1\nlength 40\nstart 3\n") {
        const fs::path src = dir / "level1.txt", out = dir / "level1.json", err = dir / "stderr.txt";
        // A test may call run() several times in one folder. Without this, a level file from an
        // earlier run would pass for the output of a run that wrote nothing.
        fs::remove(out);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the tool starts. `header` must end with a newline, or the first command of `body` would
        // join its last line.
        std::ofstream(src) << header << body;
        const std::string command = kb::test::programCommand(tool.string()) + " " + src.string() + " " + out.string() +
                                    " > /dev/null 2> " + err.string();
        Generated g;
        g.status = std::system(command.c_str());
        g.messages = readAll(err);
        // Output that is not JSON makes parse throw, which fails the test.
        if (fs::exists(out)) g.file = nlohmann::json::parse(readAll(out));
        return g;
    }

    // Copies of the records with this exact name, in file order. Call it after asserting a zero
    // status: indexing a const json by a key it lacks is undefined, and `file` is null after a
    // refused run.
    static std::vector<nlohmann::json> named(const nlohmann::json& file, const std::string& name) {
        std::vector<nlohmann::json> out;
        for (const auto& r : file["records"])
            if (r["name"] == name) out.push_back(r);
        return out;
    }
    // Like named(), but for the drawn items. An item may have no name, so the lookup falls back to
    // "" where indexing would need the key to exist.
    static std::vector<nlohmann::json> items(const nlohmann::json& file, const std::string& name) {
        std::vector<nlohmann::json> out;
        for (const auto& i : file["graphics"]["items"])
            if (i.value("name", "") == name) out.push_back(i);
        return out;
    }

    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    // `dir` stays empty until SetUp has found the tool.
    fs::path tool, dir;
};

TEST_F(GeneratorTest, TheGroundIsAChainOfStripsWithWallsAndAFallOffStrip) {
    // The pieces add up to 10 + 10 + 20 = 40 m, exactly the length in the default header. One
    // metre more would be refused, as the terrain_too_long case shows.
    const Generated g = run("ground 2\nflat 10\nslope 10 1\nflat 20\nfinish 36\n");
    ASSERT_EQ(g.status, 0) << g.messages;
    const auto terrain = named(g.file, "terrain");
    // 10 m of slope in 0.5 m steps gives 20 strips by itself. The two flats and the walls must
    // take the count above that.
    ASSERT_GT(terrain.size(), 20u);  // the slope is sampled every 0.5 m
    for (const auto& r : terrain) {
        EXPECT_EQ(r["height"], 0.1);
        // Terrain leaves the field out altogether, while the death strip below states it as true.
        EXPECT_FALSE(r.contains("sensor"));
        EXPECT_EQ(r["showLast"], true);
    }
    // The first strip is the start wall, up from the ground to the top.
    EXPECT_DOUBLE_EQ(terrain.front()["x"].get<double>(), -0.1);
    EXPECT_DOUBLE_EQ(terrain.front()["rotation"].get<double>(), 0);
    const auto death = named(g.file, "death");
    // This description has no gap, pit or hazard, so the one death record can come from nothing
    // else.
    ASSERT_EQ(death.size(), 1u);  // the bottom strip
    EXPECT_EQ(death[0]["sensor"], true);
    EXPECT_EQ(death[0]["f"], 1);
    EXPECT_EQ(death[0]["d"], 1);
    EXPECT_EQ(death[0]["rest"], 0);
    ASSERT_EQ(named(g.file, "finish").size(), 1u);
    EXPECT_EQ(items(g.file, "carPosition").size(), 1u);
    EXPECT_EQ(items(g.file, "bg").size(), 1u);
}

TEST_F(GeneratorTest, ThingsAreMadeOnTheGroundWhereverTheyAreWritten) {
    // The turret is written before the terrain it stands on.
    const Generated g =
        run("turret 20 15\nground 2\nflat 10\ngap 4\nflat 10\npit 2 0.5\nflat 14\n"
            "finish 37 solid\nlife 5\nammo 6 2\nspikes 30 1\nlava 32 1\nbox 8\ntile 22 3 1 0.5\nprop om 28\n"
            "platform x 12 2 2 15 11 13\nplatform y 26 3 1.5 10 2 4\n");
    // The terrain is 10 + 4 + 10 + 2 + 14 = 40 m long, with the gap from 10 to 14 and the pit from
    // 24 to 26. The turret at 20 therefore stands on the second flat, though its line comes before
    // any ground exists.
    ASSERT_EQ(g.status, 0) << g.messages;
    const auto enemy = items(g.file, "pozitieEnemy");
    ASSERT_EQ(enemy.size(), 1u);
    // The second number of "turret 20 15" is the rotation.
    EXPECT_EQ(enemy[0]["rotation"], 15);
    EXPECT_EQ(items(g.file, "pozitieViata").size(), 1u);
    EXPECT_EQ(items(g.file, "pozitieBile").size(), 1u);
    // The item's name carries the axis and the fourth number of the command: 15 for the x
    // platform, 10 for the y one.
    EXPECT_EQ(items(g.file, "platformaX15").size(), 1u);
    EXPECT_EQ(items(g.file, "platformaY10").size(), 1u);
    // Each of the two platforms brings one item of both direction names, hence two of each.
    EXPECT_EQ(items(g.file, "platformaDir1").size(), 2u);
    EXPECT_EQ(items(g.file, "platformaDir2").size(), 2u);
    const auto finish = named(g.file, "finish");
    ASSERT_EQ(finish.size(), 1u);
    // The word "solid" in "finish 37 solid" is what turns the sensor off.
    EXPECT_EQ(finish[0]["sensor"], false);
    // Hazards: the pit's sensor, the spikes (solid), the lava (sensor), the bottom strip.
    int sensors = 0, solids = 0;
    for (const auto& r : named(g.file, "death")) (r["sensor"] == true ? sensors : solids)++;
    // The 4 m gap adds no death record of its own to this count.
    EXPECT_EQ(sensors, 3);
    EXPECT_EQ(solids, 1);
    EXPECT_EQ(named(g.file, "Box").size(), 1u);
    const auto tile = named(g.file, "box_tile");
    ASSERT_EQ(tile.size(), 1u);
    EXPECT_EQ(tile[0]["sensor"], false);
    const auto om = named(g.file, "om");
    ASSERT_EQ(om.size(), 1u);
    // "prop om 28" gives no angle, and the record still states a rotation, 0.
    EXPECT_EQ(om[0]["rotation"], 0);
    // Every file the generator writes loads.
    LevelStore store;
    // With a catalogue passed in, the graphics are checked along with the records.
    Catalogue catalogue;
    catalogue.loadDirectory(std::string(KB_SOURCE_ASSETS_DIR) + "/catalogue");
    EXPECT_NO_THROW(store.loadString(g.file.dump(), "generated", 1, &catalogue));
}

TEST_F(GeneratorTest, ALookChangesTheArtAndNeverABody) {
    // A level with every kind of ground, hazard and dressing, in three looks.
    const std::string body =
        "ground 2\nflat 10\ngap 2\nflat 8\npit 1.5\nflat 8\nwater 2\nflat 10\nlava 25 2\nspikes 16 1\n"
        "tree 5\npine 8\nbush 15\nrock 18\nflower 22\ncloud 30 7.5\nfinish 36\n";
    // The terrain covers 10 + 2 + 8 + 1.5 + 8 + 2 + 10 = 41.5 m of these 50. Ground may stop short
    // of the length; it may not run past it.
    const std::string header = "level 1\nlength 50\nstart 3\n";
    std::vector<Generated> looks;
    // Each run replaces level1.json, but run() has already parsed it into the result, so the three
    // can be compared afterwards.
    for (const char* look : {"meadow", "nightcity", "snow"}) looks.push_back(run(body, header + "look " + look + "\n"));
    for (const Generated& g : looks) ASSERT_EQ(g.status, 0) << g.messages;
    // The first look, meadow, is the reference for the other two.
    for (size_t i = 1; i < looks.size(); ++i) {
        EXPECT_EQ(looks[i].file["records"], looks[0].file["records"]) << "bodies are the geometry's alone";
        EXPECT_NE(looks[i].file["graphics"], looks[0].file["graphics"]);
    }
    // Collects plain fills only; colours used in a gradient are not in the set.
    auto fills = [](const Generated& g) {
        std::set<std::string> out;
        for (const auto& i : g.file["graphics"]["items"])
            if (i.contains("fill")) out.insert(i["fill"].get<std::string>());
        return out;
    };
    // The night's ground and trees are night-coloured, and its lamps are lit;
    // the snow's pines carry snow.
    const auto night = fills(looks[1]), snow = fills(looks[2]);
    for (const char* c : {"grass-night", "soil-night", "leaf-night", "window-lit"}) EXPECT_TRUE(night.count(c)) << c;
    EXPECT_FALSE(night.count("terrain-top")) << "no daylight grass at night";
    EXPECT_TRUE(snow.count("snow"));
    // The background only measures: the sky behind it is the backdrop's.
    const auto bg = items(looks[0].file, "bg");
    ASSERT_EQ(bg.size(), 1u);
    EXPECT_FALSE(bg[0].contains("grad") || bg[0].contains("fill"));
    // A chasm is drawn with depth: a wall fading into the dark.
    bool deep = false;
    // Looks at the second colour of the gradient. The contains() test must come first, as many
    // items may have no "grad" to index.
    for (const auto& i : looks[0].file["graphics"]["items"])
        deep = deep || (i.contains("grad") && i["grad"][1] == "pit-deep");
    EXPECT_TRUE(deep);
}

/// The colours that say "this kills": hazards and their warnings wear them,
/// nothing else in a level does.
const std::set<std::string> kHazardColours = {"hazard",    "danger", "danger-light", "lava",
                                              "lava-glow", "water",  "water-dark"};

/// The palette names an item paints with: its fill, its outline, its gradient.
std::set<std::string> colours(const nlohmann::json& item) {
    std::set<std::string> out;
    // A value that is not text is passed over, so that get<std::string> cannot throw on it.
    for (const char* k : {"fill", "stroke", "color"})
        if (item.contains(k) && item[k].is_string()) out.insert(item[k].get<std::string>());
    // A gradient counts with all its colours, so a hazard colour at either end is found.
    if (item.contains("grad"))
        for (const auto& c : item["grad"]) out.insert(c.get<std::string>());
    return out;
}

/// An item's leftmost x, metres.
double leftOf(const nlohmann::json& item) {
    // The first of these keys the item has decides the result. Only the shape's own coordinates
    // are read.
    for (const char* k : {"poly", "line", "rect", "circle", "ellipse"})
        if (item.contains(k)) {
            // Starts beyond any real coordinate, so the first point replaces it.
            double x = 1e9;
            const auto& g = item[k];
            // A poly or line is a flat list x, y, x, y, so steps of two visit the x values.
            if (std::string(k) == "poly" || std::string(k) == "line") {
                for (size_t i = 0; i < g.size(); i += 2) x = std::min(x, g[i].get<double>());
            } else {
                // A rect starts with its left edge. A circle or ellipse starts with its centre and
                // has the horizontal radius third: [90, 60, 30] gives 90 - 30 = 60, which is 2 m.
                x = g[0].get<double>() - (std::string(k) == "rect" ? 0 : g[2].get<double>());
            }
            // Graphics are drawn at 30 units to the metre.
            return x / 30;
        }
    // An item without a shape lands far to the right, outside any range a caller tests.
    return 1e9;
}

TEST_F(GeneratorTest, OnlyHazardsAndTheirWarningsWearTheHazardColours) {
    // Every kind of dressing and ground, in every look, and nothing that kills.
    const std::string dressing =
        "ground 2\nflat 20\nhill 8 1\nbumps 6 0.3 2\nflat 70\nfinish 100\nturret 60\n"
        "platform x 80 2 2 15 79 81\ntile 70 3 1 0.5\ntree 5\npine 8\nbush 15\nrock 18\nflower 22\n"
        "cactus 25\ncrate 28\nfence 31 2\nsign 35 \"GO\"\npost 38\ncloud 40 7\nbox 45\n";
    std::ifstream in(std::string(KB_SOURCE_ASSETS_DIR) + "/levels/src/looks.json");
    const nlohmann::json looks = nlohmann::json::parse(in);
    // The looks come from the shipped file, so one added there is tested without a change here.
    for (const auto& [look, unused] : looks["looks"].items()) {
        const Generated g = run(dressing, "level 1\nlength 110\nstart 3\nlook " + look + "\n");
        ASSERT_EQ(g.status, 0) << g.messages;
        for (const auto& item : g.file["graphics"]["items"])
            for (const std::string& c : colours(item))
                EXPECT_FALSE(kHazardColours.count(c)) << look << ": " << item.dump();
    }

    // Each thing that kills wears them, and a warning sign stands before it
    // (its red triangle) 3 m to 11 m ahead, where the road is clear.
    const Generated g = run(
        "ground 2\nflat 20\ngap 2\nflat 16\npit 1.5\nflat 16\nwater 2\nflat 40\nspikes 70 1\nlava 90 2\nfinish 105\n",
        "level 1\nlength 110\nstart 3\n");
    ASSERT_EQ(g.status, 0) << g.messages;
    // The left edges of the hazards. The terrain puts the gap at 20, the pit at 20 + 2 + 16 = 38
    // and the water at 38 + 1.5 + 16 = 55.5. Spikes and lava are given by their middle: 70 - 0.5 =
    // 69.5 and 90 - 1 = 89.
    for (double hazard : {20.0, 38.0, 55.5, 69.5, 89.0}) {
        bool warned = false;
        for (const auto& item : g.file["graphics"]["items"])
            if (item.value("fill", "") == "danger") {
                const double x = leftOf(item);
                // For the hazard at 20 this accepts 8.5 to 17, for the one at 38 it accepts 26.5
                // to 35. The five ranges do not overlap, so one sign cannot count for two hazards.
                warned = warned || (x > hazard - 11.5 && x < hazard - 3);
            }
        EXPECT_TRUE(warned) << "no warning before the hazard at " << hazard << " m";
    }
}

TEST_F(GeneratorTest, AnUnknownLookStopsWithItsName) {
    const Generated g = run("ground 2\nflat 40\n", "level 1\nlength 40\nstart 3\nlook moon\n");
    EXPECT_NE(g.status, 0);
    // The message must repeat the word the author wrote, so that it can be found in the
    // description.
    EXPECT_NE(g.messages.find("moon"), std::string::npos) << g.messages;
    EXPECT_TRUE(g.file.is_null());
}

TEST_F(GeneratorTest, TheSameDescriptionGivesTheSameBytes) {
    const std::string body = "ground 2\nflat 10\nhill 8 1\nbumps 6 0.3 2\nflat 14\nfinish 36\ntree 5\ncloud 20 7\n";
    ASSERT_EQ(run(body).status, 0);
    // The bytes must be read now, because the next run() deletes the file before it starts the
    // tool.
    const std::string first = readAll(dir / "level1.json");
    ASSERT_EQ(run(body).status, 0);
    EXPECT_EQ(readAll(dir / "level1.json"), first);
}

// One description the tool must refuse. The whole header is part of the case, since some cases
// leave out or spoil a header line.
struct BadDescription {
    // Becomes the test's name unchanged, so it must be unique and made of letters, digits and
    // underscores.
    const char* what;
    std::string body;
    std::string header;
    // Each part must occur somewhere in stderr; the order and the words between are free.
    std::vector<std::string> mentions;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the object's
// bytes.
void PrintTo(const BadDescription& c, std::ostream* os) { *os << c.what; }

// Three lines, so "level1.txt:6" in a case means the third line of its body. A line added here
// would shift the expected numbers.
const std::string kHeader = "level 1\nlength 40\nstart 3\n";

// GeneratorTest is already a ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BadDescriptionTest : public GeneratorTest, public ::testing::WithParamInterface<BadDescription> {};

TEST_P(BadDescriptionTest, StopsAtTheLineWithAMessageAndWritesNothing) {
    const BadDescription& c = GetParam();
    const Generated g = run(c.body, c.header);
    EXPECT_NE(g.status, 0);
    // Holds because run() removes old output first: a file found here could only come from this
    // run.
    EXPECT_TRUE(g.file.is_null()) << "a level file was written";
    for (const auto& part : c.mentions) EXPECT_NE(g.messages.find(part), std::string::npos) << g.messages;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadDescriptionTest,
    ::testing::Values(
        BadDescription{"unknown_command", "ground 2\nflat 40\njump 5\n", kHeader, {"level1.txt:6", "jump"}},
        BadDescription{"not_a_number", "ground 2\nflat forty\n", kHeader, {"level1.txt:5", "forty"}},
        BadDescription{"huge_number", "ground 2\nflat 1e300\n", kHeader, {"level1.txt:5", "beyond the limit of 10000"}},
        BadDescription{
            "endless_bumps", "ground 2\nbumps 10 0.2 1e4\nflat 30\n", kHeader, {"level1.txt:5", "1 to 1000"}},
        BadDescription{"no_ground", "flat 10\n", kHeader, {"ground"}},
        BadDescription{
            "ground_leaves_the_level", "ground 2\nflat 5\nline 5 7\n", kHeader, {"level1.txt:6", "leaves the level"}},
        BadDescription{"terrain_too_long", "ground 2\nflat 50\n", kHeader, {"past the level's length"}},
        BadDescription{"over_a_gap",
                       "ground 2\nflat 10\ngap 5\nflat 25\nturret 12\n",
                       kHeader,
                       {"level1.txt:8", "no ground under it"}},
        BadDescription{"gap_after_gap",
                       "ground 2\nflat 10\ngap 3\ngap 3\nflat 5\n",
                       kHeader,
                       {"level1.txt:7", "ground before it"}},
        BadDescription{"unclosed_quote", "ground 2\nflat 40\nsign 5 \"GO\n", kHeader, {"level1.txt:6", "quote"}},
        BadDescription{"unknown_prop", "ground 2\nflat 40\nprop cow 5\n", kHeader, {"level1.txt:6", "cow"}},
        BadDescription{"unknown_theme", "ground 2\nflat 40\n", "level 1\nlength 40\nstart 3\ntheme mars\n", {"mars"}},
        BadDescription{"platform_outside_its_travel",
                       "ground 2\nflat 40\nplatform x 20 2 2 15 10 15\n",
                       kHeader,
                       {"level1.txt:6", "FROM and TO"}},
        BadDescription{"lava_without_width", "ground 2\nflat 40\nlava 5 -1\n", kHeader, {"level1.txt:6", "width"}},
        BadDescription{"no_level_line", "ground 2\nflat 40\n", "length 40\nstart 3\n", {"level N"}},
        BadDescription{"no_start", "ground 2\nflat 40\n", "level 1\nlength 40\n", {"start"}},
        BadDescription{"start_over_a_gap", "ground 2\nflat 1\ngap 5\nflat 34\n", kHeader, {"start"}}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace kb
