#pragma once
// A whole game on the headless platform for the benchmarks: the catalogue and
// the levels loaded from the source tree, the shell built, frames stepped one
// at a time.
#include <cstdint>
#include <memory>
#include <string>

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

}  // namespace kb::bench
