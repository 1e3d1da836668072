#pragma once
// A game shell on the headless platform with a hand-made level: a fresh
// world, an empty level container on the shell and a small catalogue, so
// turrets, platforms and pickups can be built and stepped one frame at a time
// without the rest of a level.
#include <box2d/box2d.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/Catalogue.h"
#include "engine/Display.h"
#include "game/level/LevelStore.h"
#include "game/shell/Main.h"
#include "platform/headless/HeadlessPlatform.h"

namespace kb::testing {

/// A whole game on the headless platform with the game's own catalogue,
/// running level 1 from a level file given as text (its table and its
/// graphics with the editor markers), ticked as the runner ticks it.
class RunningLevel {
public:
    explicit RunningLevel(const std::string& levelJson) {
        catalogue.loadDirectory(std::string(KB_SOURCE_ASSETS_DIR) + "/catalogue");
        levels.loadString(levelJson, "test level", 1, &catalogue);
        for (const auto& s : catalogue.soundNames()) platform.recorder().setLength(s, 500);
        GameSettings settings;
        settings.startLevel = 1;
        game = Main::create(stage, platform, catalogue, levels, settings);
        while (!game->levelRunning() && ticks < 1000) tick();
    }
    ~RunningLevel() {
        if (game && game->parent()) game->parent()->removeChild(*game);
        game.reset();
    }
    RunningLevel(const RunningLevel&) = delete;
    RunningLevel& operator=(const RunningLevel&) = delete;

    /// One tick: the clock moves, then one frame event.
    void tick() {
        platform.setTick(++ticks);
        platform.pump();
        stage.frame(platform.millis());
    }

    Catalogue catalogue;
    LevelStore levels;
    HeadlessPlatform platform;
    Stage stage;
    std::shared_ptr<Main> game;
    int64_t ticks = 0;
};

/// Symbols the shell insists on at construction, empty.
inline std::string shellSymbols() {
    return R"("preloaderScreen_1": {"items": []},
              "TitleScreen": {"items": []},
              "Interfata": {"items": []},
              "ScreenControl": {"items": []})";
}

/// A level under test: the shell plus a world and a level container, with
/// nothing else of a level running.
class MiniLevel {
public:
    /// `symbols`: extra catalogue symbols, a JSON object body without braces;
    /// `scale`: the level container's scale (rescaleRatio).
    explicit MiniLevel(const std::string& symbols, double scale = 1.0) {
        catalogue.loadString("{\"symbols\": {" + shellSymbols() + (symbols.empty() ? "" : ",") + symbols + "}}",
                             "test catalogue");
        start(scale);
    }

    /// The game's own catalogue instead of hand-made symbols.
    struct GameArt {};
    MiniLevel(GameArt, double scale) {
        catalogue.loadDirectory(KB_SOURCE_ASSETS_DIR "/catalogue");
        start(scale);
    }

    ~MiniLevel() {
        // The world goes first, so the shell's destructor finds no level to end.
        if (game) game->_world.reset();
    }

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

    Stage stage;
    HeadlessPlatform platform;
    Catalogue catalogue;
    LevelStore levels;
    std::shared_ptr<Main> game;

private:
    void start(double scale) {
        game = Main::create(stage, platform, catalogue, levels);
        game->_world = std::make_unique<b2World>(b2Vec2(0, 12));
        game->levelContainer = std::make_shared<Container>();
        game->levelContainer->scaleX = game->levelContainer->scaleY = scale;
        game->addChild(game->levelContainer);
        game->rescaleRatio = scale;
        // Known sounds, so that the contact rules' effects can start.
        for (const char* sound : {"shootProjSound", "Colect", "explode"}) platform.recorder().setLength(sound, 400);
    }
};

}  // namespace kb::testing
