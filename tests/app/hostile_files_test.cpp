// Broken and extreme files handed to the game through its command line: a
// designer's level file, an edited catalogue, a damaged progress store. Each
// is refused with one line naming the file, the place and the limit (status
// 1, before any physics runs), or, for the store, played without harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "support/game_process.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

json readJson(const fs::path& p) { return json::parse(test::readWholeFile(p)); }

/// A list holding one rectangle inside `depth` groups, as text: a tree that
/// deep would overflow the stack of anything that copies it as JSON, this
/// test included.
std::string deepGroups(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "[{\"group\": ";
    text += "[{\"rect\": [0, 0, 1, 1], \"fill\": \"#ffffff\"}]";
    for (int i = 0; i < depth; ++i) text += "}]";
    return text;
}

/// The one element of a one-element list's text.
std::string element(const std::string& list) { return list.substr(1, list.size() - 2); }

/// `doc` as text with `insert` placed right after the first `"key": {` or `"key": [`.
std::string dumpWith(const json& doc, const std::string& key, const std::string& insert) {
    std::string text = doc.dump();
    const auto at = text.find("\"" + key + "\":");
    return text.insert(at + key.size() + 4, insert);
}

class HostileFilesTest : public ::testing::Test {
protected:
    fs::path writeJson(const std::string& name, const json& doc) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << doc.dump();
        return p;
    }
    static json& item(json& graphics, const std::string& name) {
        for (json& i : graphics["items"])
            if (i.value("name", "") == name) return i;
        throw std::runtime_error("no item " + name);
    }
    /// A whole copy of the game's assets to edit (KB_ASSETS points the game at it).
    fs::path copyAssets() {
        const fs::path to = dir / "assets";
        fs::copy(KB_SOURCE_ASSETS_DIR, to, fs::copy_options::recursive);
        return to;
    }

    test::ScratchDir scratch{"kb_hostile"};
    fs::path dir = scratch.path();
};

struct Variant {
    const char* what;
    std::function<void(json&)> edit;  ///< applied to a copy of level 8's file
    const char* message;              ///< a part of the one line; "" for a level that must play
};

TEST_F(HostileFilesTest, LevelFilesOutsideTheLimitsAreRefusedAndTheirNeighboursPlay) {
    const json level8 = readJson(fs::path(KB_SOURCE_ASSETS_DIR) / "levels" / "level8.json");
    const Variant variants[] = {
        {"a huge background", [](json& l) { item(l["graphics"], "bg")["rect"][2] = 1e308; },
         "'rect' is 1e+308, beyond the limit of 1e+06"},
        {"a level graphic with no height",
         [](json& l) {
             l["graphics"]["items"] = json::array(
                 {{{"name", "bg"}, {"rect", {0, 0, 2880, 0}}}, {{"name", "carPosition"}, {"rect", {0, 0, 12, 0}}}});
         },
         "0 px high; it needs at least 1 px"},
        {"a platform scaled by 1e300", [](json& l) { item(l["graphics"], "platformaX15")["scale"] = 1e300; },
         "'scale' is 1e+300, beyond the limit of 1000"},
        {"a platform scaled up 900 times", [](json& l) { item(l["graphics"], "platformaX15")["scale"] = 900; }, ""},
        {"a platform wider than the limit",
         [](json& l) {
             json& p = item(l["graphics"], "platformaX15");
             p["group"] = json::array({{{"rect", {0, 0, 5000, 10}}, {"scale", 700}}});
             p.erase("rect");
         },
         "graphics: the level is 3.5"},
        {"a record turned 1e308 radians", [](json& l) { l["records"][0]["rotation"] = 1e308; },
         "record 0: field \"rotation\": is 1e+308, beyond the limit of 100"},
        {"a record turned 100 radians", [](json& l) { l["records"][0]["rotation"] = 100; }, ""},
        {"a truck start far right", [](json& l) { item(l["graphics"], "carPosition")["x"] = 1e308; },
         "'x' is 1e+308, beyond the limit of 1e+06"},
        {"a truck start far up", [](json& l) { item(l["graphics"], "carPosition")["y"] = -1e300; },
         "'y' is -1e+300, beyond the limit of 1e+06"},
        {"100,000 records in one place",
         [](json& l) {
             json r = l["records"][0];
             l["records"] = json::array();
             for (int i = 0; i < 100000; ++i) l["records"].push_back(r);
         },
         "100000 records, beyond the limit of 10000"},
        {"3,000 records in one place",
         [](json& l) {
             json r = l["records"][0];
             for (int i = 0; i < 3000; ++i) l["records"].push_back(r);
         },
         "records piled in one place: more than the limit of 30000 overlapping pairs"},
        {"300 props",
         [](json& l) {
             json r = l["records"][0];
             r["name"] = "fruct";
             for (int i = 0; i < 300; ++i) l["records"].push_back(r);
         },
         " props and dynamic boxes, beyond the limit of 200"},
        {"2,000 turrets in one place",
         [](json& l) {
             json t = {{"name", "pozitieEnemy"}, {"rect", {-12, -12, 24, 24}}, {"x", 900}, {"y", 150}};
             for (int i = 0; i < 2000; ++i) l["graphics"]["items"].push_back(t);
         },
         " turrets (pozitieEnemy), beyond the limit of 100"},
        {"a level graphic of 100,000 items",
         [](json& l) {
             for (int i = 0; i < 100000; ++i)
                 l["graphics"]["items"].push_back({{"rect", {i, 0, 1, 1}}, {"fill", "#ffffff"}});
         },
         "more than the limit of 50000 items"},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.what);
        json level = level8;
        v.edit(level);
        const fs::path file = writeJson("level.json", level);
        const auto r = test::runKrellbound(dir, "--headless --frames 400 --level-file " + file.string());
        if (*v.message == 0) {
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("krellbound: " + file.string() + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(v.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // Art nested 5,000 groups deep, and just within the group limit.
    for (auto [depth, message] : {std::pair{5000, "nested deeper than the limit of 100 levels"},
                                  std::pair{40, "groups nested deeper than the limit of 32"}, std::pair{30, ""}}) {
        SCOPED_TRACE(depth);
        const fs::path file = dir / "deep.json";
        std::ofstream(file, std::ios::binary) << dumpWith(level8, "items", element(deepGroups(depth)) + ",");
        const auto r = test::runKrellbound(dir, "--headless --frames 400 --level-file " + file.string());
        EXPECT_EQ(r.status, *message ? 1 : 0) << r.err;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
}

TEST_F(HostileFilesTest, CatalogueEditsThatWouldBreakTheTruckAreRefused) {
    struct CatalogueVariant {
        const char* what;
        std::function<void(json&)> edit;  ///< applied to truck.json
        const char* message;
    };
    const CatalogueVariant variants[] = {
        {"a wheel scaled by 1e300", [](json& c) { c["symbols"]["WheelFront"]["items"][0]["scale"] = 1e300; },
         "'scale' is 1e+300, beyond the limit of 1000"},
        {"a wheel scaled 1000 times inside a group scaled 1000 times",
         [](json& c) {
             json& items = c["symbols"]["WheelFront"]["items"];
             items = json::array({{{"group", items}, {"scale", 1000}}});
             items[0]["group"][0]["scale"] = 1000;
         },
         "symbol 'WheelFront': width is "},
    };
    const fs::path assets = copyAssets();
    const json truck = readJson(assets / "catalogue" / "truck.json");
    for (const auto& v : variants) {
        SCOPED_TRACE(v.what);
        json edited = truck;
        v.edit(edited);
        std::ofstream(assets / "catalogue" / "truck.json", std::ios::binary) << edited.dump();
        const auto r = test::runKrellbound(dir, "--headless --frames 2", "KB_ASSETS=" + assets.string());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("truck.json"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(v.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // A symbol nested 5,000 groups deep.
    std::ofstream(assets / "catalogue" / "truck.json", std::ios::binary)
        << dumpWith(truck, "symbols", "\"Deep\": {\"items\": " + deepGroups(5000) + "},");
    const auto r = test::runKrellbound(dir, "--headless --frames 2", "KB_ASSETS=" + assets.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("truck.json: nested deeper than the limit of 100 levels"), std::string::npos) << r.err;
}

TEST_F(HostileFilesTest, DamagedStoresNeverCostProgress) {
    const fs::path store = dir / "data" / "KrellboundProgress.json";
    fs::create_directories(store.parent_path());
    auto play = [&] {
        return test::runKrellbound(dir, "--headless --frames 5 --data-dir " + store.parent_path().string());
    };

    // Two damaged stores in turn: both copies are kept.
    for (const char* damaged : {"{\"selectableLevel\": 7", "\x01\x02"}) {
        std::ofstream(store, std::ios::binary) << damaged;
        const auto r = play();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("set aside as"), std::string::npos) << r.err;
    }
    EXPECT_EQ(test::readWholeFile(store.string() + ".bad"), "{\"selectableLevel\": 7");
    EXPECT_EQ(test::readWholeFile(store.string() + ".bad.1"), "\x01\x02");

    // A write cut short left its temporary behind: the next start clears it.
    fs::remove(store);
    std::ofstream(store.string() + ".tmp-Qw3rTy") << "{\"selec";
    EXPECT_EQ(play().status, 0);
    EXPECT_FALSE(fs::exists(store.string() + ".tmp-Qw3rTy"));

    // A folder in the store's place: the game plays, says so once, and leaves it.
    fs::create_directories(store / "keep");
    const auto r = play();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "krellbound: " + store.string() + ": is a folder, not a file; progress is not saved this run\n");
    EXPECT_TRUE(fs::is_directory(store / "keep"));
}

}  // namespace
}  // namespace kb
