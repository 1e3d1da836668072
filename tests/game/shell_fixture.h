#pragma once
// A whole game on the headless platform, stepped tick by tick, with the real
// catalogue and levels.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Runner.h"
#include "engine/Catalogue.h"
#include "engine/Display.h"
#include "game/level/LevelStore.h"
#include "game/shell/Main.h"
#include "platform/headless/HeadlessPlatform.h"

namespace kb::testing {

/// The game's catalogue and levels, loaded once per test binary.
struct GameAssets {
    Catalogue catalogue;
    LevelStore levels;
    static GameAssets& get() {
        static GameAssets* assets = [] {
            auto* a = new GameAssets;
            a->catalogue.loadDirectory(std::string(KB_SOURCE_ASSETS_DIR) + "/catalogue");
            a->levels.loadDirectory(std::string(KB_SOURCE_ASSETS_DIR) + "/levels", &a->catalogue);
            return a;
        }();
        return *assets;
    }
};

class GameRun {
public:
    explicit GameRun(PlatformOptions options = {}, GameSettings settings = {}) : platform(std::move(options)) {
        auto& a = GameAssets::get();
        game = Main::create(stage, platform, a.catalogue, a.levels, std::move(settings));
    }
    /// With another HTTP client (one that answers from memory, say).
    GameRun(PlatformOptions options, GameSettings settings, std::unique_ptr<PollingHttp> http)
        : platform(std::move(options), std::move(http)) {
        auto& a = GameAssets::get();
        game = Main::create(stage, platform, a.catalogue, a.levels, std::move(settings));
    }
    ~GameRun() {
        if (game && game->parent()) game->parent()->removeChild(*game);
        game.reset();
    }

    /// One tick of the runner: the clock moves, then a frame event if the rate allows.
    void tick() {
        platform.setTick(++ticks);
        platform.pump();
        if (platform.frameRate() > 0) stage.frame(platform.millis());
    }
    void ticksN(int n) {
        for (int i = 0; i < n; ++i) tick();
    }
    /// Runs through the preloader to the title.
    void toTitle() {
        while (!game->titleScreen && ticks < 1000) tick();
    }
    /// Clicks the topmost shown object of that name at the centre of what the
    /// screen shows of it, as a replay's click does; false when nothing of
    /// that name is on the screen.
    bool click(const std::string& name) {
        Rect bounds;
        if (!findClickTarget(stage, name, &bounds)) return false;
        stage.click(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2);
        return true;
    }
    /// The shell's screens, bottom to top, as the trace lists them.
    std::vector<std::string> screens() const {
        std::vector<std::string> out;
        for (auto& c : game->children()) out.push_back(c->name);
        return out;
    }
    bool shows(const std::string& screen) const {
        for (auto& c : game->children())
            if (c->name == screen) return true;
        return false;
    }

    Stage stage;
    HeadlessPlatform platform;
    std::shared_ptr<Main> game;
    int64_t ticks = 0;
};

/// The trace of a whole run through the runner (so the stage is drawn, or as
/// good as drawn, after every frame), `frames` ticks long.
inline std::string runnerTrace(GameSettings settings, const std::vector<InputEvent>& input, int frames,
                               PlatformOptions options = {}) {
    auto& assets = GameAssets::get();
    Stage stage;
    HeadlessPlatform platform(std::move(options));
    auto game = Main::create(stage, platform, assets.catalogue, assets.levels, std::move(settings));
    std::ostringstream trace;
    Runner runner(platform, stage);
    runner.setTraceSource([&](bool first) { return game->traceState(first); });
    runner.setTrace(&trace);
    runner.setInput(input);
    runner.setFrameLimit(frames);
    while (runner.step()) {
    }
    stage.root().removeChild(*game);
    return trace.str();
}

}  // namespace kb::testing
