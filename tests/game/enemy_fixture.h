#pragma once
// A game shell on the game harness (HeadlessGame) with a hand-made level: a fresh
// world, an empty level container on the shell and a small catalogue, so
// turrets, platforms and pickups can be built and stepped one frame at a time
// without the rest of a level.
#include <box2d/box2d.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/HeadlessGame.h"
#include "engine/Catalogue.h"
#include "engine/Display.h"
#include "game/level/LevelStore.h"
#include "game/shell/Main.h"

namespace kb::testing {

/// The game's own catalogue and a level 1 given as text, made before the
/// game that reads them.
struct RunningLevelData {
    explicit RunningLevelData(const std::string& levelJson) {
        catalogue.loadDirectory(assetsFolder() + "/catalogue");
        levels.loadString(levelJson, "test level", 1, &catalogue);
    }
    Catalogue catalogue;
    LevelStore levels;
};

/// A whole game on the game harness with the game's own catalogue, running
/// level 1 from a level file given as text (its table and its graphics with
/// the editor markers), ticked as the runner ticks it.
class RunningLevel : public RunningLevelData, public HeadlessGame {
public:
    explicit RunningLevel(const std::string& levelJson)
        : RunningLevelData(levelJson), HeadlessGame(setup(catalogue), catalogue, levels) {
        while (!game->levelRunning() && ticks < 1000) tick();
    }

    using RunningLevelData::catalogue;
    using RunningLevelData::levels;

    /// One tick of the runner: the clock moves, then a frame event if the rate allows.
    void tick() {
        HeadlessGame::tick();
        ticks = tickCount();
    }

    int64_t ticks = 0;

private:
    static Setup setup(const Catalogue& catalogue) {
        Setup s;
        s.settings.startLevel = 1;
        s.soundFiles = false;
        for (const auto& name : catalogue.soundNames()) s.soundLengths[name] = 500;
        return s;
    }
};

/// Symbols the shell insists on at construction, empty.
inline std::string shellSymbols() {
    return R"("preloaderScreen_1": {"items": []},
              "TitleScreen": {"items": []},
              "Interfata": {"items": []},
              "ScreenControl": {"items": []})";
}

/// The catalogue of a MiniLevel: hand-made symbols or the game's own.
struct MiniLevelData {
    explicit MiniLevelData(const std::string& symbols) {
        catalogue.loadString("{\"symbols\": {" + shellSymbols() + (symbols.empty() ? "" : ",") + symbols + "}}",
                             "test catalogue");
    }
    struct GameArt {};
    explicit MiniLevelData(GameArt) { catalogue.loadDirectory(assetsFolder() + "/catalogue"); }
    Catalogue catalogue;
    LevelStore levels;
};

/// A level under test: the shell on the game harness plus a world and a
/// level container, with nothing else of a level running.
class MiniLevel : public MiniLevelData, public HeadlessGame {
public:
    /// `symbols`: extra catalogue symbols, a JSON object body without braces;
    /// `scale`: the level container's scale (rescaleRatio).
    explicit MiniLevel(const std::string& symbols, double scale = 1.0)
        : MiniLevelData(symbols), HeadlessGame(setup(), catalogue, levels) {
        start(scale);
    }

    /// The game's own catalogue instead of hand-made symbols.
    using GameArt = MiniLevelData::GameArt;
    MiniLevel(GameArt art, double scale) : MiniLevelData(art), HeadlessGame(setup(), catalogue, levels) {
        start(scale);
    }

    ~MiniLevel() {
        // The world goes first, so the shell's destructor finds no level to end.
        if (game) game->_world.reset();
    }

    using MiniLevelData::catalogue;
    using MiniLevelData::levels;

    b2World* world() { return game->_world.get(); }
    Container& container() { return *game->levelContainer; }

    /// What the frame loop does with the bodies after its step: every listed
    /// sprite takes its body's position (level pixels) and angle (degrees).
    void syncSprites() {
        for (b2Body* body : game->dinamicObjects) {
            BodySprite* s = recordOf(body);
            if (!s) continue;
            s->x = body->GetPosition().x * game->world_scale;
            s->y = body->GetPosition().y * game->world_scale;
            s->setRotation(body->GetAngle() * 180.0 / M_PI);
        }
    }

    /// One physics step of the frame loop, then the sprite copy.
    void step() {
        world()->Step(1.0f / 30.0f, 8, 3);
        syncSprites();
        world()->ClearForces();
    }

    /// Names of the sounds started since the last call.
    std::vector<SoundStart> sounds() { return platform.recorder().takeStarted(); }

private:
    static Setup setup() {
        Setup s;
        s.soundFiles = false;
        // Known sounds, so that the contact rules' effects can start.
        for (const char* sound : {"shootProjSound", "Colect", "explode"}) s.soundLengths[sound] = 400;
        return s;
    }
    void start(double scale) {
        game->_world = std::make_unique<b2World>(b2Vec2(0, 12));
        game->levelContainer = std::make_shared<Container>();
        game->levelContainer->scaleX = game->levelContainer->scaleY = scale;
        game->addChild(game->levelContainer);
        game->rescaleRatio = scale;
    }
};

}  // namespace kb::testing
