#pragma once
// What a level shows and plays on top of its physics: dust where a wheel lands
// or spins, muzzle flashes, the flash of a hit on the chassis, the truck's
// blast and debris, and a short camera shake.
//
// Effects only watch: they read the bodies, never touch them, and draw their
// own random numbers, so a run plays the same with them as without them. The
// shake moves the level's scene (the parent of the level container) only
// while the stage is being drawn; the camera and everything that measures
// the display between frames see the scene at rest.
#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/Display.h"

namespace kb {

class GameState;

class LevelEffects {
public:
    /// `scene` is the parent of the level container; the effects put their
    /// own layer into it, above the level container.
    LevelEffects(GameState& game, std::shared_ptr<Container> scene, std::shared_ptr<Container> level);
    ~LevelEffects();
    LevelEffects(const LevelEffects&) = delete;
    LevelEffects& operator=(const LevelEffects&) = delete;

    /// Once a running frame, after the physics step: watches the wheels and
    /// the life, moves the particles, lets the shake die down.
    void afterStep();
    /// A muzzle flash at a level point (pixels), pointing at `angleDeg`.
    void muzzleFlash(double x, double y, double angleDeg, double size);
    /// Which dust the wheels kick up: 1 earth, 2 sand, 3 snow.
    void setDustFrame(int frame) { dustFrame_ = frame; }

    /// Display-only pose for drawing, and back to rest.
    void beforeDraw();
    void afterDraw();

    /// The effects' own layer (level pixels, following the level container).
    const std::shared_ptr<Container>& layer() const { return layer_; }
    /// How far the scene is pushed while it is drawn (stage pixels).
    double shakeX() const { return shakeX_; }
    double shakeY() const { return shakeY_; }
    /// Starts a shake of `amplitude` stage pixels (a stronger one wins).
    void shake(double amplitude);

private:
    using Spares = std::vector<std::shared_ptr<Clip>>;
    struct Particle {
        std::shared_ptr<Clip> sprite;
        Spares* spares = nullptr;  ///< where its art goes when it is done
        double vx = 0, vy = 0;     // level pixels a frame
        double gravity = 0;        // added to vy every frame
        double drag = 1;           // velocity kept each frame
        double spin = 0;           // degrees a frame
        double grow = 0;           // added to the scale every frame
        double fadeFrom = 0;       // the frame (of its life) from which it fades
        int age = 0, life = 0;     // frames
        double alpha0 = 1;
    };
    struct Wheel {
        b2Body* body = nullptr;
        int airborne = 0;      ///< frames without ground under it
        double fallSpeed = 0;  ///< its downward speed on the frame before (m/s)
    };
    /// Restores a display subtree's shape colours after a tint.
    struct Tint {
        std::vector<std::pair<Path*, std::pair<Color, Color>>> fills;
        std::vector<std::pair<Path*, Color>> strokes;
        std::weak_ptr<DisplayObject> owner;
    };

    std::shared_ptr<Clip> make(const std::string& linkage, double x, double y, Spares** spares = nullptr);
    Particle& spawn(const std::string& linkage, double x, double y, int life);
    double uniform(double lo, double hi);
    void watchWheel(Wheel& wheel, double radiusPx);
    void dust(double x, double y, double strength, double dirX);
    void watchLife();
    void truckBlast(double x, double y);
    void startTint(const std::shared_ptr<DisplayObject>& target);
    void applyTint(Color to, double amount);
    void endTint();
    void stepParticles();

    GameState& game_;
    std::shared_ptr<Container> scene_, level_, layer_;
    std::vector<Particle> particles_;
    /// Finished particles' art by linkage name, to be used again. It stays
    /// in the layer, hidden, so taking it up again is only a move to the top.
    std::map<std::string, Spares> spares_;
    static constexpr std::size_t kMaxSpares = 64;
    Wheel wheels_[2];
    std::minstd_rand random_{0x6b62};  // the effects' own: the game's seeded stream stays untouched
    int dustFrame_ = 1;
    double lastLife_ = 0;
    bool blasted_ = false;
    int flashFrames_ = 0;
    int hitSoundWait_ = 0, landSoundWait_ = 0, spinWait_ = 0;
    Tint tint_;
    double shakeAmp_ = 0, shakeX_ = 0, shakeY_ = 0;
};

}  // namespace kb
