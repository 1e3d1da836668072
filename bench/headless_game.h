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

#include "app/Runner.h"
#include "engine/Catalogue.h"
#include "game/level/LevelStore.h"
#include "game/shell/Main.h"
#include "platform/headless/HeadlessPlatform.h"

namespace kb::bench {

inline const std::string kAssets = KB_SOURCE_ASSETS_DIR;

struct HeadlessGame {
    Catalogue catalogue;
    LevelStore levels;
    Stage stage;
    HeadlessPlatform platform;
    std::shared_ptr<Main> main;
    int64_t tick = 0;

    /// `level` 0 starts at the preloader; N goes straight into level N after
    /// the title entry.
    explicit HeadlessGame(int level) {
        catalogue.loadDirectory(kAssets + "/catalogue");
        levels.loadDirectory(kAssets + "/levels", &catalogue);
        // Sounds end after a second, as they would on a device.
        for (const auto& name : catalogue.soundNames()) platform.recorder().setLength(name, 1000);
        GameSettings s;
        s.startLevel = level;
        main = Main::create(stage, platform, catalogue, levels, s);
    }
    ~HeadlessGame() { stage.root().removeChild(*main); }
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    void frame() {
        platform.setTick(++tick);
        stage.frame(platform.millis());
        platform.recorder().takeStarted();
    }
};

inline std::string replayOf(int level) {
    return kAssets + "/../tests/replays/level" + std::to_string(level) + ".jsonl";
}

/// The catalogue and the levels, loaded once for every benchmark of a program.
struct Data {
    Catalogue catalogue;
    LevelStore levels;
    Data() {
        catalogue.loadDirectory(kAssets + "/catalogue");
        levels.loadDirectory(kAssets + "/levels", &catalogue);
    }
    static Data& get() {
        static Data* d = new Data;
        return *d;
    }
};

/// A whole game on the headless platform, driven by the command line's
/// runner from a replay, as `krellbound --headless --level N --input` is,
/// with the world step inside each tick timed.
struct ReplayGame {
    using Clock = std::chrono::steady_clock;
    HeadlessPlatform platform;
    Stage stage;
    std::shared_ptr<Main> main;
    Runner runner{platform, stage};
    Clock::duration stepTime{};
    Clock::time_point stepStart;

    ReplayGame(int level, const LevelStore& levels, std::vector<InputEvent> input, PlatformOptions options = {},
               GameSettings settings = {})
        : platform(std::move(options)) {
        settings.startLevel = level;
        std::map<std::string, std::string> sounds;
        for (const auto& name : Data::get().catalogue.soundNames())
            sounds[name] = std::string(KB_BUILD_ASSETS_DIR) + "/sounds/" + Data::get().catalogue.soundFile(name);
        platform.setSoundLibrary(sounds);
        main = Main::create(stage, platform, Data::get().catalogue, levels, settings);
        runner.setTraceSource([this](bool first) { return main->traceState(first); });
        runner.setInput(std::move(input));
        main->onWorldStep = [this](bool before) {
            if (before) {
                stepStart = Clock::now();
            } else {
                stepTime += Clock::now() - stepStart;
            }
        };
    }
    ~ReplayGame() { stage.root().removeChild(*main); }
    ReplayGame(const ReplayGame&) = delete;
    ReplayGame& operator=(const ReplayGame&) = delete;

    /// Ticks until the level runs; false if it never does.
    bool toLevelStart() {
        while (!main->levelRunning() && runner.tick() < 3000) runner.step();
        return main->levelRunning();
    }
};

}  // namespace kb::bench
