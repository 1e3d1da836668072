// The largest level the level loader accepts, built as adversarially as its
// limits let it be: every record, prop, turret, platform and pickup they
// allow (exactly kMaxMovingRecords props, piled as high as
// kMaxOverlappingPairs lets them), all crowded around the truck's start, and
// as many art items as a symbol may hold. What it costs to read the file, to
// build the level, and to play one frame of it (the budget is one 33 ms
// frame; the start-up should stay within a few seconds). A ctest reads the
// level once, so it stays one the loader takes when the limits change.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "engine/TextFile.h"
#include "headless_game.h"

namespace {
using nlohmann::json;
namespace lim = kb::level_limits;

std::string largestLevel() {
    std::string text, error;
    kb::readTextFile(kb::bench::kAssets + "/levels/level8.json", text, error);
    json level = json::parse(text);
    // The level's ground stays; its own props make way for the crowd below,
    // so that the crowd holds exactly as many props as the loader takes.
    json ground = json::array();
    for (const json& r : level["records"]) {
        const std::string name = r.value("name", "");
        if (name == "terrain" || name == "death" || name == "finish") ground.push_back(r);
    }
    level["records"] = ground;
    json& records = level["records"];
    const std::size_t moving = lim::kMaxMovingRecords;
    auto box = [](double x, double y, double half, const char* name) {
        return json{{"x", x},         {"y", y},        {"width", half},
                    {"height", half}, {"rotation", 0}, {"type", "rectangle"},
                    {"name", name},   {"bodyType", 0}};
    };
    // All the props on top of each other just ahead of the start, a pile of
    // solid boxes on the road after them, as high as the overlap limit lets
    // it be, and the rest of the records in a row above the level.
    // 100 props and 220 boxes: 4,950 and 24,090 overlapping pairs, the other
    // 100 props in a row.
    for (std::size_t i = 0; i < moving; ++i)
        records.push_back(i < moving / 2 ? box(4.0 + 0.001 * static_cast<double>(i), 4.0, 0.3, i % 2 ? "fruct" : "bile")
                                         : box(10.0 + 0.7 * static_cast<double>(i), 3.0, 0.3, "om"));
    for (int i = 0; i < 220; ++i) records.push_back(box(6.0 + 0.001 * i, 4.5, 0.3, "Box"));
    for (int i = 0; records.size() < lim::kMaxRecords; ++i) records.push_back(box(0.25 * i, -20.0, 0.1, "box_tile"));
    json& items = level["graphics"]["items"];
    json kept = json::array();  // the level's own markers make way for the crowd below
    for (const json& i : items) {
        const std::string name = i.value("name", "");
        if (name.rfind("pozitie", 0) != 0 && name.rfind("platforma", 0) != 0) kept.push_back(i);
    }
    items = kept;
    auto marker = [&](const char* name, double x, double y, double w, double h) {
        items.push_back({{"name", name}, {"rect", {-w / 2, -h / 2, w, h}}, {"x", x}, {"y", y}});
    };
    for (int i = 0; i < lim::kMaxTurrets; ++i) marker("pozitieEnemy", 300 + i % 10, 150, 24, 24);
    for (int i = 0; i < lim::kMaxPlatforms; ++i) {
        marker(i % 2 ? "platformaX15" : "platformaY8", 200 + i, 160, 84, 12);
        marker("platformaDir1", 320 + i, 160, 9, 36);
        marker("platformaDir2", 150 + i, 160, 9, 36);
    }
    for (int i = 0; i < lim::kMaxPickups; ++i)
        marker(i % 2 ? "pozitieViata" : "pozitieBile", 150 + i % 50, 120, 24, 24);
    int count = 0;
    std::function<void(const json&)> countItems = [&](const json& list) {
        for (const json& i : list) {
            ++count;
            if (i.contains("group")) countItems(i["group"]);
        }
    };
    countItems(items);
    while (count++ < kb::catalogue_limits::kMaxItems)
        items.push_back({{"rect", {count % 2000, 0, 3, 3}}, {"fill", "#ffffff"}});
    return level.dump();
}

struct LargestLevel {
    const std::string text = largestLevel();
};
const LargestLevel& largest() {
    static LargestLevel l;
    return l;
}

// Reading and checking the file, its graphics going into the catalogue.
void BM_LoadLargestLevel(benchmark::State& state) {
    kb::bench::Data data;
    for (auto _ : state) {
        data.catalogue.remove("Level1");
        data.levels.loadString(largest().text, "largest.json", 1, &data.catalogue);
    }
}
BENCHMARK(BM_LoadLargestLevel)->Unit(benchmark::kMillisecond);

// Building it: graphics, the marker scan, the table build, the truck.
/// The game at its title with the largest level as level 1.
/// Data of its own, built before the game that reads it.
struct OwnData {
    kb::bench::Data data;
};
struct LargestLevelGame : OwnData, kb::bench::FrameGame {
    LargestLevelGame() : FrameGame(0, data.catalogue, data.levels) {
        data.catalogue.remove("Level1");
        data.levels.loadString(largest().text, "largest.json", 1, &data.catalogue);
        while (!main->titleScreen && tickCount() < 1000) frame();
    }
};

void BM_StartLargestLevel(benchmark::State& state) {
    LargestLevelGame game;
    for (auto _ : state) {
        game.main->initiateGame(1);
        state.PauseTiming();
        game.main->resetLevel();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartLargestLevel)->Unit(benchmark::kMillisecond);

// One frame of play with the truck driving into the pile, turrets firing.
void BM_FrameOfLargestLevel(benchmark::State& state) {
    LargestLevelGame game;
    game.main->initiateGame(1);
    int played = 0;
    double worst = 0;
    for (auto _ : state) {
        if (++played % 200 == 0 || !game.main->levelRunning()) {
            state.PauseTiming();
            game.main->resetLevel();
            game.main->initiateGame(1);
            state.ResumeTiming();
        }
        game.main->isUp = true;
        const auto t0 = std::chrono::steady_clock::now();
        game.frame();
        worst =
            std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["worst_ms"] = worst;
    game.main->resetLevel();
}
BENCHMARK(BM_FrameOfLargestLevel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
