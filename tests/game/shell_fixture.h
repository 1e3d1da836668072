#pragma once
// A whole game on the headless platform, stepped tick by tick, with the real
// catalogue and levels.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "app/Runner.h"
#include "engine/Catalogue.h"
#include "engine/Display.h"
#include "game/level/LevelStore.h"
#include "game/shell/Main.h"
#include "platform/headless/HeadlessPlatform.h"

namespace kb::testing {

/// The game's catalogue and levels, loaded once per test binary, every level
/// read up front (so a broken level file fails every test that builds a game).
struct GameAssets : GameData {
    GameAssets() : GameData(assetsFolder(), Levels::UpFront) {}
    static GameAssets& get() {
        static GameAssets* assets = new GameAssets;
        return *assets;
    }
};

/// The game harness with the tests' defaults: the shipped data, and sounds
/// that never end on their own, so that what a test started stays to be read.
class GameRun : public HeadlessGame {
public:
    explicit GameRun(PlatformOptions options = {}, GameSettings settings = {})
        : HeadlessGame(setup(std::move(options), std::move(settings), nullptr), GameAssets::get()) {}
    /// With another HTTP client (one that answers from memory, say).
    GameRun(PlatformOptions options, GameSettings settings, std::unique_ptr<PollingHttp> http)
        : HeadlessGame(setup(std::move(options), std::move(settings), std::move(http)), GameAssets::get()) {}

    /// One tick of the runner: the clock moves, then a frame event if the rate allows.
    void tick() {
        HeadlessGame::tick();
        ticks = tickCount();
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

    int64_t ticks = 0;

private:
    static Setup setup(PlatformOptions options, GameSettings settings, std::unique_ptr<PollingHttp> http) {
        Setup s;
        s.platform = std::move(options);
        s.settings = std::move(settings);
        s.http = std::move(http);
        s.soundFiles = false;
        return s;
    }
};

/// The trace of a whole run through the runner (so the stage is drawn, or as
/// good as drawn, after every frame), `frames` ticks long.
inline std::string runnerTrace(GameSettings settings, const std::vector<InputEvent>& input, int frames,
                               PlatformOptions options = {}) {
    HeadlessGame::Setup setup;
    setup.platform = std::move(options);
    setup.settings = std::move(settings);
    setup.soundFiles = false;
    HeadlessGame run(std::move(setup), GameAssets::get());
    std::ostringstream trace;
    run.runner.setTrace(&trace);
    run.runner.setInput(input);
    run.runner.setFrameLimit(frames);
    while (run.runner.step()) {
    }
    return trace.str();
}

}  // namespace kb::testing
