// What the start of a run pays before its first frame: the catalogue, each
// level file, and the checks of the art that becomes bodies.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/Catalogue.h"
#include "game/level/LevelStore.h"

namespace {

// Source-tree asset folder fixed at compile time; the benchmarks below append "/catalogue" or
// "/levels/levelN.json" to it.
const std::string kAssets = KB_SOURCE_ASSETS_DIR;

void BM_LoadCatalogue(benchmark::State& state) {
    for (auto _ : state) {
        // Built anew in each pass, so every load starts from an empty catalogue; its destruction
        // is timed too.
        kb::Catalogue catalogue;
        catalogue.loadDirectory(kAssets + "/catalogue");
        benchmark::DoNotOptimize(catalogue);
    }
}
BENCHMARK(BM_LoadCatalogue)->Unit(benchmark::kMillisecond);

void BM_LoadLevelFile(benchmark::State& state) {
    kb::Catalogue base;
    base.loadDirectory(kAssets + "/catalogue");
    const unsigned n = static_cast<unsigned>(state.range(0));
    const std::string path = kAssets + "/levels/level" + std::to_string(n) + ".json";
    for (auto _ : state) {
        kb::LevelStore levels;
        levels.loadFile(path, n, &base);
        state.PauseTiming();
        // The base catalogue outlives the pass, so the level's entry is taken out, untimed, before
        // the same file is loaded into it again: for n = 3, level3.json and "Level3".
        base.remove("Level" + std::to_string(n));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadLevelFile)->DenseRange(1, 10)->Unit(benchmark::kMillisecond);

void BM_LoadLevelTable(benchmark::State& state) {
    const unsigned n = static_cast<unsigned>(state.range(0));
    const std::string path = kAssets + "/levels/level" + std::to_string(n) + ".json";
    for (auto _ : state) {
        kb::LevelStore levels;
        // With no catalogue passed, there is no entry to remove between passes, hence no paused
        // timing here.
        levels.loadFile(path, n, nullptr);
    }
}
BENCHMARK(BM_LoadLevelTable)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_CheckBodyArt(benchmark::State& state) {
    kb::Catalogue catalogue;
    catalogue.loadDirectory(kAssets + "/catalogue");
    // The catalogue is loaded once above, so only the checks are timed.
    for (auto _ : state) kb::checkBodyArt(catalogue);
}
BENCHMARK(BM_CheckBodyArt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
