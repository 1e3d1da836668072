/*
 * Finds the asset and sound folders, loads the catalogue and levels, and builds a shell over a
 * headless platform from them. The constructor readies the platform and its sounds before it
 * creates the shell, and the destructor takes the shell down while the platform and stage still
 * exist. After that the caller moves the game on with ticks, or lays out a level by hand.
 */
#include "app/HeadlessGame.h"

#include <cstdlib>
#include <filesystem>

#include "platform/host/HttpClients.h"

namespace kb {

namespace fs = std::filesystem;

std::string assetsFolder(const std::string& given) {
    if (!given.empty()) return given;
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("KB_ASSETS"); env && *env) return env;
    return KB_SOURCE_ASSETS_DIR;
}

std::string soundsFolder(const std::string& given) {
    return (fs::path(given.empty() ? KB_BUILD_ASSETS_DIR : given) / "sounds").string();
}

namespace {

/// Runs the catalogue's own consistency check where the catalogue has one.
template <class C>
void validateCatalogue(C& catalogue) {
    // The test has to sit in a template: only there does a missing validate() make the condition
    // false instead of failing to compile.
    if constexpr (requires { catalogue.validate(); }) catalogue.validate();
}

}  // namespace

GameData::GameData(const std::string& assets, Levels when, unsigned fileLevel, const std::string& levelFile) {
    catalogue.loadDirectory((fs::path(assets) / "catalogue").string());
    const std::string levelsDir = (fs::path(assets) / "levels").string();
    if (when == Levels::UpFront) {
        levels.loadDirectory(levelsDir, &catalogue, fileLevel);
    } else {
        levels.openDirectory(levelsDir, &catalogue, fileLevel);
    }
    // Loaded after the folder, so that the single file replaces the level already known under that
    // number.
    if (!levelFile.empty()) levels.loadFile(levelFile, fileLevel, &catalogue);
    validateCatalogue(catalogue);
    checkBodyArt(catalogue);
}

std::unique_ptr<GameData> GameData::load(const std::string& assets, unsigned fileLevel, const std::string& levelFile) {
    return std::make_unique<GameData>(assets, Levels::WhenPlayed, fileLevel, levelFile);
}

const GameData& GameData::shared() {
    // Never freed: games may outlive any other static.
    static const GameData* data = load(assetsFolder()).release();
    return *data;
}

std::map<std::string, std::string> soundLibrary(const Catalogue& catalogue, const std::string& soundsDir) {
    std::map<std::string, std::string> sounds;
    for (const auto& name : catalogue.soundNames())
        sounds[name] = (fs::path(soundsDir) / catalogue.soundFile(name)).string();
    return sounds;
}

namespace {

HeadlessGame::Setup levelSetup(int level) {
    HeadlessGame::Setup setup;
    setup.settings.startLevel = level;
    return setup;
}

// Moves the HTTP client and the platform options out of `setup`, so neither may be used from it
// afterwards; the sound fields and the settings are left for the constructor's body.
std::unique_ptr<HeadlessPlatform> makePlatform(HeadlessGame::Setup& setup) {
    auto http = setup.http ? std::move(setup.http) : std::make_unique<CurlHttp>();
    if (setup.makePlatform) return setup.makePlatform(std::move(setup.platform), std::move(http));
    return std::make_unique<HeadlessPlatform>(std::move(setup.platform), std::move(http));
}

}  // namespace

HeadlessGame::HeadlessGame(Setup setup, const Catalogue& gameCatalogue, const LevelStore& gameLevels)
    : catalogue(gameCatalogue),
      levels(gameLevels),
      platform_(makePlatform(setup)),
      platform(*platform_),
      runner(platform, stage) {
    if (setup.soundFiles) platform.setSoundLibrary(soundLibrary(catalogue, soundsFolder()));
    for (const auto& [name, ms] : setup.soundLengths) platform.recorder().setLength(name, ms);
    game = Main::create(stage, platform, catalogue, levels, std::move(setup.settings));
    // The callback keeps `this`, which stays valid because a HeadlessGame can be neither copied
    // nor moved.
    runner.setTraceSource([this](bool first) { return game->traceState(first); });
}

HeadlessGame::HeadlessGame(int level) : HeadlessGame(levelSetup(level)) {}

HeadlessGame::~HeadlessGame() {
    if (game && preparedByHand_) game->_world.reset();
    // The parent's link goes as well as our own pointer, since either one would keep the shell
    // alive past this point.
    if (game && game->parent()) game->parent()->removeChild(*game);
    game.reset();
}

// The first call runs tick 1, as the count goes up before use. A frame rate of 0 holds back only
// the frame event: the clock and the pump still go on.
void HeadlessGame::tick() {
    platform.setTick(++tick_);
    platform.pump();
    if (platform.frameRate() > 0) stage.frame(platform.millis());
}

void HeadlessGame::prepareLevel(unsigned n) {
    preparedByHand_ = true;
    game->currentLevel = n;
    game->_world = std::make_unique<b2World>(b2Vec2(0, 12));
    game->levelContainer = std::make_shared<Container>();
    game->levelGraphics = catalogue.createClip("Level" + std::to_string(n));
    game->levelGraphics->name = "graphics";
    game->levelContainer->addChild(game->levelGraphics);
    game->addChild(game->levelContainer);
    // These lists are emptied so that nothing from an earlier level is taken for part of the new
    // world.
    game->botiArray.clear();
    game->platformeArray.clear();
    game->dinamicObjects.clear();
}

}  // namespace kb
