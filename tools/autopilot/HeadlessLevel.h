#pragma once
// One headless run of the game from its start to a level, tick by tick,
// built exactly as `krellbound --headless --level N` builds it (same
// catalogue, level files, sounds, platform defaults and Runner), so the input
// a tool feeds it replays identically through the command line.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/InputScript.h"
#include "app/Runner.h"
#include "engine/Catalogue.h"
#include "engine/Display.h"
#include "game/level/LevelStore.h"
#include "game/shell/Main.h"
#include "game/vehicles/Enemy.h"
#include "game/vehicles/Truck.h"
#include "platform/headless/HeadlessPlatform.h"

namespace kb::autopilot {

/// Where the game's assets are: $KB_ASSETS as the runner reads it, else the
/// source tree's.
inline std::string assetsDir() {
    if (const char* env = std::getenv("KB_ASSETS"); env && *env) return env;
    return KB_SOURCE_ASSETS_DIR;
}

class HeadlessLevel {
public:
    /// Builds the game with `--level level`; nothing has run yet.
    explicit HeadlessLevel(int level) {
        namespace fs = std::filesystem;
        catalogue_.loadDirectory((fs::path(assetsDir()) / "catalogue").string());
        levels_.loadDirectory((fs::path(assetsDir()) / "levels").string(), &catalogue_);
        if (!levels_.hasLevel(static_cast<unsigned>(level)))
            throw std::runtime_error("there is no level " + std::to_string(level));
        platform_ = std::make_unique<HeadlessPlatform>(PlatformOptions{});
        std::map<std::string, std::string> sounds;
        for (const auto& name : catalogue_.soundNames())
            sounds[name] = (fs::path(KB_BUILD_ASSETS_DIR) / "sounds" / catalogue_.soundFile(name)).string();
        platform_->setSoundLibrary(sounds);
        GameSettings settings;
        settings.startLevel = level;
        game_ = Main::create(stage_, *platform_, catalogue_, levels_, settings);
        runner_ = std::make_unique<Runner>(*platform_, stage_);
    }

    ~HeadlessLevel() {
        runner_.reset();
        game_.reset();
    }

    HeadlessLevel(const HeadlessLevel&) = delete;
    HeadlessLevel& operator=(const HeadlessLevel&) = delete;

    /// Runs the next tick with these events delivered before its frame event
    /// (their frame stamps are replaced by the tick's).
    void tick(std::vector<InputEvent> events) {
        const int64_t next = runner_->tick() + 1;
        for (auto& e : events) e.frame = next;
        runner_->setInput(std::move(events));
        runner_->step();
    }

    int64_t frame() const { return runner_->tick(); }
    Main& game() { return *game_; }
    Stage& stage() { return stage_; }

    /// The truck of the running level, or nullptr.
    Truck* truck() {
        if (!game_->levelRunning() || !game_->masina || !game_->masina->bodyB) return nullptr;
        return game_->masina.get();
    }

private:
    Catalogue catalogue_;
    LevelStore levels_;
    std::unique_ptr<HeadlessPlatform> platform_;
    Stage stage_;
    std::shared_ptr<Main> game_;
    std::unique_ptr<Runner> runner_;
};

/// Input events by frame, as an input file holds them.
inline std::vector<InputEvent> loadEvents(const std::string& path) { return loadInputScript(path); }

inline void saveEvents(const std::string& path, const std::vector<InputEvent>& events) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(path + ": cannot be written");
    for (const auto& e : events) out << formatInputEvent(e) << '\n';
    if (!out) throw std::runtime_error(path + ": could not be written");
}

/// What a played input file did to a level.
struct RunStats {
    bool won = false;
    std::string result;      ///< "win", "lost" or "undef"
    int64_t levelStart = 0;  ///< the first frame of the level
    int64_t endFrame = 0;    ///< the frame that showed the result (or the last frame played)
    double gameTime = 0;     ///< the level clock at the end, ms
    double lifeLost = 0;     ///< every decrease of life added up
    double lifeGained = 0;   ///< every increase added up
    double finalLife = 0;
    int shots = 0;  ///< truck shots (ammunition spent)
    int turretsDestroyed = 0;
    int turrets = 0;
};

/// Plays `events` on `level` for at most `frames` ticks, watching the level.
inline RunStats playEvents(int level, const std::vector<InputEvent>& events, int64_t frames) {
    HeadlessLevel run(level);
    RunStats s;
    std::map<int64_t, std::vector<InputEvent>> byFrame;
    for (const auto& e : events) byFrame[e.frame].push_back(e);
    bool seenLevel = false;
    double life = 0, bile = 0;
    for (int64_t f = 1; f <= frames; ++f) {
        auto it = byFrame.find(f);
        run.tick(it == byFrame.end() ? std::vector<InputEvent>{} : it->second);
        Main& g = run.game();
        if (!seenLevel && g.levelRunning()) {
            seenLevel = true;
            s.levelStart = f;
            life = g.life;
            bile = g.bile;
            s.turrets = static_cast<int>(g.botiArray.size());
        }
        if (!seenLevel) continue;
        if (g.life < life) s.lifeLost += life - g.life;
        if (g.life > life) s.lifeGained += g.life - life;
        if (g.bile < bile) s.shots += static_cast<int>(std::lround(bile - g.bile));
        life = g.life;
        bile = g.bile;
        if (g.levelRunning()) {
            int destroyed = 0;
            for (const auto& e : g.botiArray)
                if (e->sprite && e->sprite->life <= 0) ++destroyed;
            s.turretsDestroyed = destroyed;
        }
        if (g.result != "undef" || !g.levelRunning()) {
            s.result = g.result;
            s.won = g.result == "win";
            s.endFrame = f;
            s.gameTime = g.gameTime;
            s.finalLife = g.life;
            return s;
        }
    }
    s.result = run.game().result;
    s.endFrame = frames;
    s.gameTime = run.game().gameTime;
    s.finalLife = run.game().life;
    return s;
}

/// The replay file of a level in the source tree.
inline std::string replayPath(const std::string& dir, int level) {
    return dir + "/level" + std::to_string(level) + ".jsonl";
}

/// Ticks a replay needs: a little beyond its last event, which the bot
/// writes on the frame after the win.
inline int64_t framesFor(const std::vector<InputEvent>& events) {
    int64_t last = 0;
    for (const auto& e : events) last = std::max(last, e.frame);
    return last + 30;
}

}  // namespace kb::autopilot
