// The level tables: reading level records from level files, the optional
// fields, the lookup by level number, and the messages a bad file stops with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Catalogue.h"
#include "game/level/LevelStore.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {

/// Graphics with the two children every level needs.
const char* kGraphics = R"({"items": [{"name": "bg", "rect": [0, 0, 300, 240]},
                                       {"name": "carPosition", "x": 90, "y": 60, "rect": [-6, -6, 12, 12]}]})";

// Pastes the texts together without checking them, so a case can pass broken records. Several
// records need their own commas in between.
std::string levelFile(const std::string& records, const std::string& graphics = kGraphics) {
    return "{\"records\": [" + records + "], \"graphics\": " + graphics + "}";
}

// Returns a copy, because getLevel gives a reference into a store that ends with this function. No
// catalogue is passed, so the graphics are not registered anywhere.
LevelList load(const std::string& records) {
    LevelStore store;
    store.loadString(levelFile(records), "test.json", 1, nullptr);
    return store.getLevel(1);
}

// --- records and their optional fields -------------------------------------

TEST(LevelRecordTest, ReadsEveryFieldByName) {
    const LevelList list = load(R"({"x": 1.5, "y": 6.1, "width": 3.01, "height": 0.1, "rotation": -1.571,
                                    "type": "rectangle", "name": "death", "bodyType": 0, "sensor": true,
                                    "showLast": false, "f": 1, "d": 1, "rest": 0})");
    ASSERT_EQ(list.size(), 1u);
    const LevelRecord& r = list[0];
    EXPECT_DOUBLE_EQ(r.x, 1.5);
    EXPECT_DOUBLE_EQ(r.y, 6.1);
    EXPECT_DOUBLE_EQ(r.width, 3.01);
    EXPECT_DOUBLE_EQ(r.height, 0.1);
    EXPECT_DOUBLE_EQ(r.rotation, -1.571);
    EXPECT_EQ(r.type, "rectangle");
    EXPECT_EQ(r.name, "death");
    EXPECT_EQ(r.bodyType, 0);
    // Comparing with a filled optional makes an absent field fail. A plain false or 0 could not
    // tell "left out" from "given as 0", which matters for `rest` here.
    EXPECT_EQ(r.sensor, std::optional<bool>(true));
    EXPECT_EQ(r.showLast, std::optional<bool>(false));
    EXPECT_EQ(r.f, std::optional<double>(1));
    EXPECT_EQ(r.d, std::optional<double>(1));
    EXPECT_EQ(r.rest, std::optional<double>(0));
}

// Absent must stay distinct from false and 0, so that whoever reads the record can tell that the
// file gave no value.
TEST(LevelRecordTest, OptionalFieldsStayAbsentWhenLeftOut) {
    const LevelList list = load(R"({"x": 0, "y": 0, "width": 1, "height": 1, "rotation": 0,
                                    "type": "rectangle", "name": "terrain", "bodyType": 0})");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].sensor.has_value());
    EXPECT_FALSE(list[0].showLast.has_value());
    EXPECT_FALSE(list[0].f.has_value());
    EXPECT_FALSE(list[0].d.has_value());
    EXPECT_FALSE(list[0].rest.has_value());
}

TEST(LevelRecordTest, FieldOrderCarriesNoMeaning) {
    // The same record twice, the second with its keys in reverse order.
    const LevelList list = load(R"({"x": 2, "y": 3, "width": 0.5, "height": 0.25, "rotation": 0.5, "type": "rectangle",
                 "name": "Box", "bodyType": 0, "sensor": false},
                {"sensor": false, "bodyType": 0, "name": "Box", "type": "rectangle", "rotation": 0.5,
                 "height": 0.25, "width": 0.5, "y": 3, "x": 2})");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].x, list[1].x);
    EXPECT_EQ(list[0].y, list[1].y);
    EXPECT_EQ(list[0].width, list[1].width);
    EXPECT_EQ(list[0].height, list[1].height);
    EXPECT_EQ(list[0].rotation, list[1].rotation);
    EXPECT_EQ(list[0].name, list[1].name);
    EXPECT_EQ(list[0].sensor, list[1].sensor);
}

TEST(LevelRecordTest, KeepsRecordsOfOtherTypesAndNamesAsTheyStand) {
    // The builder skips other types; the table keeps them, in file order.
    const LevelList list = load(R"({"x": 0, "y": 0, "width": 1, "height": 1, "rotation": 0, "type": "circle",
                                    "name": "terrain", "bodyType": 0},
                                   {"x": 0, "y": 0, "width": 1, "height": 1, "rotation": 0, "type": "rectangle",
                                    "name": "", "bodyType": 0, "sensor": true},
                                   {"x": 0, "y": 0, "width": 1, "height": 1, "rotation": 0, "type": "rectangle",
                                    "name": "\u0013", "bodyType": 0})");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].type, "circle");
    EXPECT_EQ(list[1].name, "");
    EXPECT_EQ(list[2].name, std::string(1, '\x13'));
}

// --- the lookup -------------------------------------------------------------

TEST(LevelStoreTest, NumbersOutsideTheTablesGiveAnEmptyList) {
    LevelStore store;
    // Three default records. The numbers tried next are the neighbours 0 and 2, then one far off
    // and one too large for a signed 32-bit int.
    store.setLevel(1, LevelList(3));
    for (unsigned n : {0u, 2u, 16u, 4000000000u}) EXPECT_TRUE(store.getLevel(n).empty()) << n;
    EXPECT_EQ(store.getLevel(1).size(), 3u);
}

TEST(LevelStoreTest, GivesTheListItselfNotACopy) {
    LevelStore store;
    store.setLevel(4, LevelList(2));
    // Equal addresses show that both calls refer to one stored list.
    EXPECT_EQ(&store.getLevel(4), &store.getLevel(4));
}

TEST(LevelStoreTest, TheShippedLevelsLoadWithTheirGraphics) {
    LevelStore store;
    Catalogue catalogue;
    catalogue.loadDirectory(std::string(KB_SOURCE_ASSETS_DIR) + "/catalogue");
    // The catalogue is filled first and then passed along, and the level graphics are added to it
    // under "Level1", "Level2" and so on.
    store.loadDirectory(std::string(KB_SOURCE_ASSETS_DIR) + "/levels", &catalogue);
    for (unsigned n = 1; n <= 5; ++n) {
        EXPECT_FALSE(store.getLevel(n).empty()) << n;
        EXPECT_TRUE(catalogue.has("Level" + std::to_string(n))) << n;
    }
    EXPECT_TRUE(store.getLevel(0).empty());
}

// A folder with two good levels and one unrelated file. Level 1 has one record and level 2 has
// two, so the size of a list tells which file it came from.
class LevelFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        write("level1.json", levelFile(record("terrain")));
        write("level2.json", levelFile(record("terrain") + "," + record("finish")));
        write("notes.txt", "not a level");
    }
    // A valid record that differs from the others in its name alone.
    static std::string record(const std::string& name) {
        return R"({"x": 1, "y": 1, "width": 1, "height": 0.1, "rotation": 0, "type": "rectangle", "name": ")" + name +
               R"(", "bodyType": 0})";
    }
    // The temporary stream closes at once, so the file is complete before a store reads it. An
    // existing file of that name is replaced.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

    // Must stay above `dir`: members are initialised in the order of declaration, and `dir` takes
    // its value from this one.
    test::ScratchDir scratch{"kb_level_folder"};
    std::filesystem::path dir = scratch.path();
};

TEST_F(LevelFolderTest, LoadsEveryLevelFileWithItsGraphics) {
    LevelStore store;
    Catalogue catalogue;
    store.loadDirectory(dir.string(), &catalogue);
    EXPECT_EQ(store.getLevel(1).size(), 1u);
    EXPECT_EQ(store.getLevel(2).size(), 2u);
    // notes.txt is in the folder as well and neither stops the load nor counts as a level.
    EXPECT_EQ(store.highestLevel(), 2u);
    EXPECT_TRUE(catalogue.has("Level1"));
    EXPECT_TRUE(catalogue.has("Level2"));
}

TEST_F(LevelFolderTest, AnOpenedFolderReadsALevelWhenItIsFirstWanted) {
    // The blank and newline after the closing brace are allowed.
    write("level3.json", levelFile(record("terrain")) + " \n");
    LevelStore store;
    Catalogue catalogue;
    store.openDirectory(dir.string(), &catalogue);
    EXPECT_EQ(store.highestLevel(), 3u);
    // After opening, the levels are known by number though their graphics are not yet in the
    // catalogue.
    for (unsigned n : {1u, 2u, 3u}) EXPECT_TRUE(store.hasLevel(n)) << n;
    EXPECT_FALSE(store.hasLevel(4));
    EXPECT_FALSE(catalogue.has("Level1"));
    EXPECT_FALSE(catalogue.has("Level2"));
    // Reads level 2 alone; level 1 goes on waiting.
    store.prepare(2);
    EXPECT_TRUE(catalogue.has("Level2"));
    EXPECT_FALSE(catalogue.has("Level1"));
    // getLevel reads what is still waiting; a second read changes nothing.
    EXPECT_EQ(store.getLevel(1).size(), 1u);
    EXPECT_TRUE(catalogue.has("Level1"));
    EXPECT_EQ(&store.getLevel(2), &store.getLevel(2));
    ASSERT_EQ(store.getLevel(2).size(), 2u);
    EXPECT_EQ(store.getLevel(2)[1].name, "finish");
    // Preparing a level that has been read already does no harm.
    store.prepare(2);
    EXPECT_EQ(store.getLevel(3).size(), 1u);
}

TEST_F(LevelFolderTest, PassesOverFilesThatOnlyLookLikeLevels) {
    // These names come close to the pattern: a zero, a leading zero, a number too large for any
    // integer type, and an extra ending. The next group lacks digits, has a letter or a plus sign
    // beside them, starts with a capital or goes up to 1001.
    write("level0.json", levelFile(record("terrain")));
    write("level01.json", levelFile(record("terrain")));
    write("level99999999999999999999.json", levelFile(record("terrain")));
    write("level3.json.bak", levelFile(record("terrain")));
    for (const char* name : {"level.json", "level7x.json", "Level5.json", "level1001.json", "level+6.json"})
        write(name, levelFile(record("terrain")));
    // A folder with a proper level name must be passed over too, not opened as a file.
    std::filesystem::create_directories(dir / "level4.json");
    LevelStore store;
    Catalogue catalogue;
    store.loadDirectory(dir.string(), &catalogue);
    // Had any of the higher numbers been taken, this would be more than 2.
    EXPECT_EQ(store.highestLevel(), 2u);
    EXPECT_FALSE(store.hasLevel(0));
    EXPECT_EQ(store.getLevel(1).size(), 1u);
}

TEST_F(LevelFolderTest, ALevelFileTakesThePlaceOfTheFoldersLevel) {
    // As `--level-file F --level 2` loads them: the folder without level 2,
    // then the file as level 2, its graphics as "Level2".
    write("mine.json", levelFile(record("death") + "," + record("death") + "," + record("finish")));
    LevelStore store;
    Catalogue catalogue;
    // The last argument is the level to leave out. Without it the folder's level 2 and its
    // graphics would already be in place when the file is loaded.
    store.loadDirectory(dir.string(), &catalogue, 2);
    EXPECT_FALSE(store.hasLevel(2));
    EXPECT_FALSE(catalogue.has("Level2"));
    store.loadFile((dir / "mine.json").string(), 2, &catalogue);
    ASSERT_EQ(store.getLevel(2).size(), 3u);
    EXPECT_EQ(store.getLevel(2)[0].name, "death");
    EXPECT_TRUE(catalogue.has("Level2"));
    // Loading a file as level 2 leaves the other levels alone.
    EXPECT_EQ(store.getLevel(1).size(), 1u);
}

// --- bad files ----------------------------------------------------------------

struct BadFile {
    // Shown in failures and turned into the test's name, where other characters become '_'. Two
    // labels must not become equal that way.
    const char* what;
    std::string text;
    std::vector<std::string> mentions;  ///< parts the message must contain
    bool seenAtOpen = false;            ///< a fault of the whole file, which opening a folder finds at once
};

// Makes GoogleTest print the label in place of the object's bytes.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.what; }

// The fields without their braces, so that a case can add one more before closing, as the misspelt
// "senzor" does.
const std::string kGood = R"("x": 1, "y": 2, "width": 1, "height": 0.1, "rotation": 0, "type": "rectangle",
                              "name": "terrain", "bodyType": 0)";

std::vector<BadFile> badFiles() {
    // Records are counted from 0 in the messages. One good record in front makes the bad one
    // "record 1", and two make it "record 2", which shows that the number is really counted.
    const std::string good = "{" + kGood + "}";
    // Faults inside a record or inside the graphics leave the last flag false, since opening a
    // folder may not notice them. Widths and heights of 0, 1e-9 and -0.1 all fall below the least
    // size of 0.001. The case without "bg" holds an item called "bgx", so a match on the start of
    // a name would not be enough to pass.
    return {
        {"missing x",
         levelFile(good + R"(, {"y": 2, "width": 1, "height": 0.1, "rotation": 0, "type": "rectangle",
                                          "name": "terrain", "bodyType": 0})"),
         {"bad.json", "record 1", "\"x\"", "missing"}},
        {"missing name",
         levelFile(R"({"x": 1, "y": 2, "width": 1, "height": 0.1, "rotation": 0,
                                       "type": "rectangle", "bodyType": 0})"),
         {"bad.json", "record 0", "\"name\"", "missing"}},
        {"missing bodyType",
         levelFile(R"({"x": 1, "y": 2, "width": 1, "height": 0.1, "rotation": 0,
                                           "type": "rectangle", "name": "terrain"})"),
         {"record 0", "\"bodyType\"", "missing"}},
        {"a number as text",
         levelFile(good + "," + good + R"(, {"x": "3", "y": 2, "width": 1, "height": 0.1,
                                          "rotation": 0, "type": "rectangle", "name": "terrain", "bodyType": 0})"),
         {"record 2", "\"x\"", "number"}},
        {"sensor as a number",
         levelFile("{" + kGood + R"(, "sensor": 1})"),
         {"record 0", "\"sensor\"", "true or false"}},
        {"name as a number",
         levelFile(R"({"x": 1, "y": 2, "width": 1, "height": 0.1, "rotation": 0,
                                           "type": "rectangle", "name": 7, "bodyType": 0})"),
         {"record 0", "\"name\"", "text"}},
        {"a misspelt field", levelFile("{" + kGood + R"(, "senzor": true})"), {"record 0", "\"senzor\"", "unknown"}},
        {"a whole number that is not",
         levelFile(R"({"x": 1, "y": 2, "width": 1, "height": 0.1, "rotation": 0,
                                                     "type": "rectangle", "name": "terrain", "bodyType": 0.5})"),
         {"record 0", "\"bodyType\"", "whole"}},
        {"no area",
         levelFile(R"({"x": 1, "y": 2, "width": 0, "height": 0.1, "rotation": 0, "type": "rectangle",
                                  "name": "terrain", "bodyType": 0})"),
         {"record 0", "\"width\"", "at least 0.001"}},
        {"too thin to weigh",
         levelFile(R"({"x": 1, "y": 2, "width": 1, "height": 1e-9, "rotation": 0,
                                            "type": "rectangle", "name": "d", "bodyType": 0})"),
         {"record 0", "\"height\"", "at least 0.001"}},
        {"negative height",
         levelFile(R"({"x": 1, "y": 2, "width": 1, "height": -0.1, "rotation": 0,
                                          "type": "rectangle", "name": "terrain", "bodyType": 0})"),
         {"record 0", "\"height\""}},
        {"far out",
         levelFile(R"({"x": 1e9, "y": 2, "width": 1, "height": 0.1, "rotation": 0, "type": "rectangle",
                                  "name": "terrain", "bodyType": 0})"),
         {"record 0", "\"x\""}},
        {"a record that is not an object", levelFile(good + ", [1, 2]"), {"record 1", "object"}},
        {"records not a list",
         R"({"records": {}, "graphics": {"items": []}})",
         {"bad.json", "\"records\"", "list"},
         true},
        {"no records", std::string(R"({"graphics": )") + kGraphics + "}", {"bad.json", "\"records\""}, true},
        {"no graphics", R"({"records": []})", {"bad.json", "\"graphics\""}, true},
        {"not JSON", "{\"records\": [\n  {\"x\": 1,,}\n]}", {"bad.json", "line 2"}, true},
        {"not an object", "[]", {"bad.json", "one JSON object"}, true},
        {"an unknown member",
         std::string(R"({"records": [], "graphics": )") + kGraphics + R"(, "extra": 1})",
         {"bad.json", "\"extra\""},
         true},
        {"graphics without carPosition",
         levelFile(good, R"({"items": [{"name": "bg", "rect": [0, 0, 10, 10]}]})"),
         {"bad.json", "carPosition"}},
        {"graphics without bg",
         levelFile(good, R"({"items": [{"name": "carPosition", "rect": [0, 0, 10, 10]},
                                       {"name": "bgx", "rect": [0, 0, 10, 10]}]})"),
         {"bad.json", "\"bg\""}},
        {"graphics without items", levelFile(good, "{}"), {"bad.json", "items"}},
    };
}

class BadLevelFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadLevelFileTest, StopsWithAMessageNamingTheFileRecordAndField) {
    const BadFile& c = GetParam();
    LevelStore store;
    // Five records stand in for a level loaded earlier; the last check looks for them after the
    // refusal.
    store.setLevel(1, LevelList(5));
    try {
        // The null catalogue means the refusal comes from the store's own checks, those on the
        // graphics included.
        store.loadString(c.text, "bad.json", 1, nullptr);
        // Reached only when nothing was thrown. An exception of another type is not caught below
        // and fails the test as well.
        FAIL() << "loaded: " << c.what;
    } catch (const LevelError& e) {
        const std::string message = e.what();
        for (const auto& part : c.mentions) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
    // A refused file leaves the table it would have replaced alone.
    EXPECT_EQ(store.getLevel(1).size(), 5u);
}

/// The message a folder holding `text` as level1.json stops with: loading it
/// outright, or opening it and playing level 1 (`atOpen` says which of the two
/// steps of opening found it). The folder, a new one each time, reads
/// "<folder>".
std::string folderFault(const std::string& text, bool open, bool* atOpen = nullptr) {
    test::ScratchDir scratch{"kb_bad_level_folder"};
    // Written and closed before the store looks at the folder.
    std::ofstream(scratch.path() / "level1.json") << text;
    LevelStore store;
    Catalogue catalogue;
    try {
        if (!open) {
            store.loadDirectory(scratch.path().string(), &catalogue);
            // Stands for "no fault". FAIL() cannot be used here, because it needs a function that
            // returns void.
            return "loaded";
        }
        store.openDirectory(scratch.path().string(), &catalogue);
        // Runs only when openDirectory has returned. If that call throws, the caller's own
        // starting value stays, so the caller must set it to true beforehand.
        if (atOpen) *atOpen = false;
        // A fault that opening did not find leaves the level on offer until it is prepared.
        EXPECT_TRUE(store.hasLevel(1));
        store.prepare(1);
        return "loaded";
    } catch (const LevelError& e) {
        // A file that fails when first played is not offered again.
        EXPECT_FALSE(open && store.hasLevel(1));
        // A level that failed must leave no graphics behind, whichever way it was read.
        EXPECT_FALSE(catalogue.has("Level1"));
        std::string message = e.what();
        const std::string folder = scratch.path().string();
        // The folder's name differs from call to call, so it has to go before two messages can be
        // compared. The search goes on from the place just replaced, and since "<folder>" does not
        // contain the path, the loop ends.
        for (auto at = message.find(folder); at != std::string::npos; at = message.find(folder, at))
            message.replace(at, folder.size(), "<folder>");
        return message;
    }
}

TEST_P(BadLevelFileTest, AnOpenedFolderStopsWithTheSameMessageAsALoadedOne) {
    const BadFile& c = GetParam();
    // folderFault changes this to false once opening has succeeded, so true here means that
    // opening itself threw.
    bool atOpen = true;
    const std::string loaded = folderFault(c.text, false);
    EXPECT_NE(loaded, "loaded");
    // The wording must not depend on when the fault is found: reading a level late gives the same
    // text as loading the whole folder.
    EXPECT_EQ(folderFault(c.text, true, &atOpen), loaded);
    // A fault of the whole file must be found on opening. The others may turn up at either step.
    EXPECT_TRUE(atOpen || !c.seenAtOpen) << "found only when played";
}

// Test names allow only letters, digits and underscores, so "missing x" becomes "missing_x".
INSTANTIATE_TEST_SUITE_P(Cases, BadLevelFileTest, ::testing::ValuesIn(badFiles()), [](const auto& p) {
    std::string name = p.param.what;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST(LevelFileTest, AMissingFileIsNamed) {
    LevelStore store;
    try {
        store.loadFile("/nonexistent/level9.json", 9, nullptr);
        FAIL();
    } catch (const LevelError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/level9.json"), std::string::npos);
    }
    // A folder that does not exist is an error too, not a store without levels.
    EXPECT_THROW(store.loadDirectory("/nonexistent", nullptr), LevelError);
}

TEST(LevelFileTest, GraphicsTheCatalogueRefusesAreReportedAsTheLevelFiles) {
    LevelStore store;
    Catalogue catalogue;
    const std::string text =
        levelFile("{" + kGood + "}", R"({"items": [{"name": "bg", "rect": [0, 0, 10, 10], "fill": "no-such-colour"},
                                                    {"name": "carPosition", "rect": [0, 0, 1, 1]}]})");
    try {
        store.loadString(text, "colours.json", 3, &catalogue);
        FAIL();
    } catch (const LevelError& e) {
        // The catalogue's refusal arrives as a LevelError that names the level file, so a caller
        // has one type to catch.
        EXPECT_NE(std::string(e.what()).find("colours.json"), std::string::npos) << e.what();
    }
    // Neither side keeps half a level: the store has no records for 3 and the catalogue has no
    // graphics for it.
    EXPECT_FALSE(store.hasLevel(3));
    EXPECT_FALSE(catalogue.has("Level3"));
}

}  // namespace
}  // namespace kb
