#pragma once
// A whole game on the headless platform for the benchmarks: the catalogue and
// the levels loaded from the source tree, the shell built, frames stepped one
// at a time.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "app/Runner.h"
#include "engine/Catalogue.h"
#include "game/level/LevelStore.h"
#include "game/shell/Main.h"
#include "platform/headless/HeadlessPlatform.h"

namespace kb::bench {

inline const std::string kAssets = assetsFolder();

/// The catalogue and the levels, loaded once for every benchmark of a program.
struct Data : GameData {
    Data() : GameData(kAssets, Levels::UpFront) {}
    static Data& get() {
        static Data* d = new Data;
        return *d;
    }
};

inline HeadlessGame::Setup levelSetup(int level, PlatformOptions options = {}) {
    HeadlessGame::Setup setup;
    setup.platform = std::move(options);
    setup.settings.startLevel = level;
    return setup;
}

inline HeadlessGame::Setup replaySetup(int level, PlatformOptions options, GameSettings settings) {
    HeadlessGame::Setup setup;
    setup.platform = std::move(options);
    setup.settings = std::move(settings);
    setup.settings.startLevel = level;
    return setup;
}

/// The game harness stepped one frame at a time, the sounds it started
/// dropped after each.
struct FrameGame : kb::HeadlessGame {
    /// `level` 0 starts at the preloader; N goes straight into level N after
    /// the title entry.
    explicit FrameGame(int level) : FrameGame(level, Data::get().catalogue, Data::get().levels) {}
    FrameGame(int level, const Catalogue& data, const LevelStore& table)
        : kb::HeadlessGame(levelSetup(level), data, table) {}

    void frame() {
        tick();
        platform.recorder().takeStarted();
    }
    std::shared_ptr<Main>& main = game;
};

inline std::string replayOf(int level) {
    return kAssets + "/../tests/replays/level" + std::to_string(level) + ".jsonl";
}

/// A whole game on the headless platform, driven by the command line's
/// runner from a replay, as `krellbound --headless --level N --input` is,
/// with the world step inside each tick timed.
struct ReplayGame : kb::HeadlessGame {
    using Clock = std::chrono::steady_clock;
    std::shared_ptr<Main>& main = game;
    Clock::duration stepTime{};
    Clock::time_point stepStart;

    ReplayGame(int level, const LevelStore& levelStore, std::vector<InputEvent> input, PlatformOptions options = {},
               GameSettings settings = {})
        : kb::HeadlessGame(replaySetup(level, std::move(options), std::move(settings)), Data::get().catalogue,
                           levelStore) {
        runner.setInput(std::move(input));
        main->onWorldStep = [this](bool before) {
            if (before) {
                stepStart = Clock::now();
            } else {
                stepTime += Clock::now() - stepStart;
            }
        };
    }

    /// Ticks until the level runs; false if it never does.
    bool toLevelStart() {
        while (!main->levelRunning() && runner.tick() < 3000) runner.step();
        return main->levelRunning();
    }
};

}  // namespace kb::bench
