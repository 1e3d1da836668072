#pragma once
// What the game's subsystems share, below all of them: the state a running
// game keeps (the world, life and ammunition, the control flags, the stage
// geometry, ...) and the few services the subsystems ask of the shell. The
// shell's Main is a GameState; the level, the vehicles, the camera, the
// controls, the effects and the online pieces take a GameState& and never
// include the shell.
#include <box2d/box2d.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/Catalogue.h"
#include "engine/Display.h"
#include "game/online/OnlineConfig.h"
#include "game/state/ControlFlags.h"
#include "platform/Platform.h"

namespace kb {

class Truck;
class MenuFocus;
class HeldInputs;
struct GhostRun;
class BigAdContainerHolder_43;

/// Start-up choices that come from the command line and the config file.
struct GameSettings {
    std::string device = "android";                    ///< TYPE_DEVICE: "android" or "ios"
    int startLevel = 0;                                ///< --level N: start level N right after the title entry
    nlohmann::json config = nlohmann::json::object();  ///< --config file contents
    bool effects = true;                               ///< dust, flashes, blasts and shakes (display only)
    OnlineConfig online;                               ///< the outside services, from the config file
    /// --ghost FILE: the run raced on the level it plays, instead of the kept one.
    std::shared_ptr<const GhostRun> ghostRun;
    /// Whether the sound starts on (a ghost's game starts as its run did).
    bool soundOn = true;
    /// The game is a ghost's own: it keeps no runs and races no ghost.
    bool ghostGame = false;
    /// Where the game says what it could not use (a ghost file); one line each.
    std::function<void(const std::string&)> report;
};

/// The user record of a physics body (a display object carrying the kind tag).
using BodySprite = DisplayObject;

/// The user record of a body, or nullptr for a body without one.
inline BodySprite* recordOf(const b2Body* body) {
    return body ? reinterpret_cast<BodySprite*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

class GameState : public ControlFlags {
public:
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    Stage& stage() { return stage_; }
    Platform& platform() { return platform_; }
    const Catalogue& catalogue() const { return catalogue_; }
    const GameSettings& settings() const { return settings_; }

    // The level being played and the player's progress.
    std::unique_ptr<b2World> _world;
    /// The bodies whose sprites follow them each frame.
    std::vector<b2Body*> dinamicObjects;
    bool gameOver = false;
    bool levelPass = false;
    double life = 200;
    double bile = 3;
    double currentLevel = 1;
    double selectableLevel = 1;
    std::shared_ptr<Clip> levelGraphics;
    std::shared_ptr<Container> levelContainer;
    bool exitScreenPop = false;
    double totalLevels = 10;
    /// The levels the game offers, numbered from 1: what initiateOnce puts
    /// in totalLevels, and all that the command line may start.
    static constexpr int kOfferedLevels = 10;
    bool pauzaOn = false;
    bool soundOn = true;
    std::shared_ptr<Truck> masina;
    std::array<double, 3> currentMotor{0, 0, 0};
    std::array<double, 3> currentWheels{0, 0, 0};
    double colectedMoney = 0;
    std::shared_ptr<Clip> bigAdContainer;
    /// Bodies to take out of the world at the start of the next frame (the
    /// contact rules run inside the step, when no body may go).
    std::vector<b2Body*> deleteBodies;

    /// What took the last of the truck's life in this level ("fall",
    /// "hazard", "turret", "robots", "props", "crash", "platform"), told on
    /// the lost screen; empty while the truck has life.
    std::string lossCause;

    // Stage geometry.
    static constexpr int STAGEWIDTH = 700;
    static constexpr int STAGEHEIGHT = 525;
    int STAGEWIDTHScale = 700;
    int STAGEHEIGHTScale = 525;
    int STAGEOFFSETTO0 = 0;
    double rescaleRatio = 0;

    // Build settings and constants.
    static constexpr const char* ANDROID_DEVICE = "android";
    static constexpr const char* iOS_DEVICE = "ios";
    static constexpr const char* CATEGORY_0 = "strategy";
    static constexpr const char* CATEGORY_1 = "hunting-shooting";
    static constexpr const char* CATEGORY_2 = "car-bike";
    static constexpr const char* CATEGORY_3 = "platformer";
    std::string TYPE_DEVICE = ANDROID_DEVICE;
    std::string TYPE_CATEGORY = CATEGORY_2;
    std::string gameName = "Krellbound";
    std::string TRACK_ID = "112";

    /// Pixels a metre in the level.
    int world_scale = 30;

    /// Set for --trace-detail: the contact rules note every contact begun.
    bool traceContacts = false;
    /// The two kind tags of each contact begun since the last detail line
    /// ("" for a body without a user record).
    std::vector<std::pair<std::string, std::string>> contactsSinceTrace;

    // What the subsystems ask of the shell.

    /// Plays an effect once from its start when sound is on.
    virtual std::shared_ptr<SoundChannel> playEffect(const std::string& name, double volume) = 0;
    /// Where a level x (pixels) lies between the speakers, from -1 at the
    /// screen's left edge to +1 at its right (0 with no level).
    virtual double panAt(double levelX) const = 0;
    /// An effect heard from where it happens on the screen.
    std::shared_ptr<SoundChannel> playEffectAt(const std::string& name, double volume, double levelX) {
        auto channel = playEffect(name, volume);
        if (channel) channel->setPan(panAt(levelX));
        return channel;
    }
    /// A muzzle flash at a level point (pixels) pointing at `angleDeg`.
    virtual void muzzleFlash(double atX, double atY, double angleDeg, double size) = 0;
    /// Keeps a user record alive for the level and returns the pointer value
    /// to store in b2BodyDef::userData.pointer.
    virtual uintptr_t keepRecord(const std::shared_ptr<BodySprite>& record) = 0;
    /// Joints to destroy once the current world step has finished.
    virtual void destroyJointAfterStep(b2Joint* joint) = 0;
    /// An explosion clip at a level point (pixels).
    virtual void explodeAt(double x, double y) = 0;
    /// A shot prop: kicked up once, with an explosion.
    virtual void timedDestruction(b2Body* body) = 0;
    /// A rammed prop: kicked forward, with an explosion.
    virtual void timedDestruction2(b2Body* body) = 0;
    /// Whether a level is running (paused or not).
    virtual bool levelRunning() const = 0;
    /// The device back key.
    virtual void onBackBtn(int keyCode) = 0;
    /// Pauses a running level, or resumes a paused one, as the pause button does.
    virtual void togglePause() = 0;
    /// Keys and pads in the menus: the focus ring (none before start-up ends).
    virtual MenuFocus* menus() = 0;
    /// The keys and touches held now, and whether the touch pads show.
    virtual HeldInputs* held() = 0;
    /// The promotion panel's logic, when a feed host is configured.
    virtual BigAdContainerHolder_43* promotionPanel() = 0;

protected:
    GameState(Stage& stage, Platform& platform, const Catalogue& catalogue, GameSettings settings)
        : stage_(stage), platform_(platform), catalogue_(catalogue), settings_(std::move(settings)) {}
    virtual ~GameState() = default;

    Stage& stage_;
    Platform& platform_;
    const Catalogue& catalogue_;
    GameSettings settings_;
};

}  // namespace kb
