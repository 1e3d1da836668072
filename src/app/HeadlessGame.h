#pragma once
// A game built the way the command line builds it, on the headless platform:
// the catalogue and the levels from the asset folder, the sounds from the
// build's sound folder, the shell on its own stage, and the command line's
// Runner beside it. `krellbound` itself loads its data with GameData::load
// and its sounds with soundLibrary; the tests, the benchmarks and the tools
// build their games with HeadlessGame, so none of them drifts from the game.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/Runner.h"
#include "engine/Catalogue.h"
#include "engine/Display.h"
#include "game/level/LevelStore.h"
#include "game/shell/Main.h"
#include "platform/headless/HeadlessPlatform.h"

namespace kb {

/// The asset folder: `given` when set, else $KB_ASSETS, else the source tree's.
std::string assetsFolder(const std::string& given = "");

/// The folder of the synthesised sounds: beside the catalogue of a phone's
/// package (`given`), else the build's.
std::string soundsFolder(const std::string& given = "");

/// The game's read-only data: the catalogue and the level table.
struct GameData {
    Catalogue catalogue;
    LevelStore levels;

    /// When the level files are read: as each level is first played (the
    /// command line), or all at once, so that a broken level file fails
    /// whatever loads the data (the tests' and the benchmarks' data).
    enum class Levels { WhenPlayed, UpFront };

    GameData() = default;
    /// Loads both from `assets` as the command line does, checked;
    /// `levelFile`, when given, takes the place of level `fileLevel`.
    explicit GameData(const std::string& assets, Levels when = Levels::WhenPlayed, unsigned fileLevel = 0,
                      const std::string& levelFile = "");

    /// The command line's data: GameData(assets, WhenPlayed, ...).
    static std::unique_ptr<GameData> load(const std::string& assets, unsigned fileLevel = 0,
                                          const std::string& levelFile = "");
    /// The data of assetsFolder(), loaded once per process and shared by
    /// every HeadlessGame built without data of its own.
    static const GameData& shared();
};

/// Each sound name of the catalogue to its file in `soundsDir`.
std::map<std::string, std::string> soundLibrary(const Catalogue& catalogue, const std::string& soundsDir);

class HeadlessGame {
public:
    struct Setup {
        PlatformOptions platform;
        GameSettings settings;
        /// Another HTTP client (one that answers from memory, say); none: libcurl.
        std::unique_ptr<PollingHttp> http;
        /// Sounds last as long as their files, as on the command line. Off,
        /// they never end on their own (tests that count what was started).
        bool soundFiles = true;
        /// Sounds made known with these lengths (milliseconds) before the
        /// game is built: the stand-ins of a hand-made catalogue that has
        /// no sound files.
        std::map<std::string, double> soundLengths;
        /// A headless platform of the caller's own (one that overrides a
        /// facility, say), built from `platform` and the HTTP client; none:
        /// a plain HeadlessPlatform.
        std::function<std::unique_ptr<HeadlessPlatform>(PlatformOptions, std::unique_ptr<PollingHttp>)> makePlatform;
    };

    explicit HeadlessGame(Setup setup, const GameData& data = GameData::shared())
        : HeadlessGame(std::move(setup), data.catalogue, data.levels) {}
    /// With a level table of its own (a level changed for a benchmark, say).
    HeadlessGame(Setup setup, const Catalogue& catalogue, const LevelStore& levels);
    /// `--headless --level level` (0: from the preloader).
    explicit HeadlessGame(int level = 0);
    ~HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    /// One tick as the runner takes it, without input, trace or drawing: the
    /// clock moves, the platform is pumped, then a frame event if the frame
    /// rate allows. For whole command-line runs (input, trace, screenshots)
    /// step `runner` instead.
    void tick();
    int64_t tickCount() const { return tick_; }

    /// Level `n` laid out without starting it: a fresh world and level
    /// container on the shell with the level's graphics in them, as the
    /// level start has them just before the marker scan. For benchmarks and
    /// tools that build a level step by step (scanMarkers,
    /// removeEnemyMarkers, constructLevel); the world goes first when the
    /// game does, so the shell finds no level to end.
    void prepareLevel(unsigned n);

    /// The data the game reads (not owned).
    const Catalogue& catalogue;
    const LevelStore& levels;
    Stage stage;

private:
    std::unique_ptr<HeadlessPlatform> platform_;  // declared before `platform`, so made first

public:
    /// The headless platform: Setup::makePlatform's when given.
    HeadlessPlatform& platform;
    /// The shell, on `stage`.
    std::shared_ptr<Main> game;
    /// The command line's runner over `platform` and `stage`, its trace
    /// reading `game`.
    Runner runner;

private:
    int64_t tick_ = 0;
    bool preparedByHand_ = false;
};

}  // namespace kb
