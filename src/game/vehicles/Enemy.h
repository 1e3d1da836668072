#pragma once
// An enemy turret: a static body whose barrel follows the truck and fires
// every 31 frames while the truck is inside its range area.
#include <box2d/box2d.h>

#include <memory>

#include "engine/Display.h"

namespace kb {

class GameState;

/// The truck's chassis sprite as the turrets see it during one frame: found
/// by its name in the level container and measured on first use, then shared
/// by every turret of that frame (a turret moves nothing of the chassis).
class ChassisView {
public:
    explicit ChassisView(const Container& levelContainer) : levelContainer_(levelContainer) {}
    /// The child of the level container named "Masina", or nullptr.
    const DisplayPtr& sprite();
    /// Its bounds on the stage.
    const Rect& bounds();
    /// Whether the stage bounds of `area` overlap the chassis' bounds:
    /// exactly `area.getBounds(nullptr).intersects(bounds())`, settled from
    /// the art's hulls unless the two boxes nearly touch. `inLevel`, when
    /// given, is the hull box of `area` in the level container's space.
    bool overlaps(const DisplayObject& area, const Rect* inLevel = nullptr);
    const Container& levelContainer() const { return levelContainer_; }

private:
    const Container& levelContainer_;
    DisplayPtr sprite_;
    Rect bounds_, hullBounds_;
    bool found_ = false, measured_ = false, hullMeasured_ = false;
    Matrix level_;  ///< the level container to the stage
    bool levelMeasured_ = false, levelUpright_ = false;
};

class Enemy {
public:
    Enemy(GameState& game, b2World* world, int world_scale, std::shared_ptr<Container> levelContainer);

    /// Position in metres, angle in radians; resets the shot count and
    /// builds the turret.
    void setProperties(b2Vec2 position, double angle);
    /// Builds the static body (template `EnemyT`) and the sprite `EnemyTC`.
    void setupCar();
    /// Once per running frame: aims and counts towards a shot while the
    /// chassis sprite overlaps the range area `hitA`; nothing once destroyed.
    void moveEnemy();
    /// The same with the frame's view of the chassis, shared by all turrets.
    void moveEnemy(ChassisView& chassis);
    /// Turns the barrel towards the chassis when the aim is in range.
    void rotateTun();
    /// Counts down `shootTime`; fires along the barrel when it has run out.
    void shoot();
    /// A turret projectile of `radius` pixels at `position` level pixels.
    b2Body* createProjectile(double radius, b2Vec2 position);
    /// Launches a projectile in direction `angle` (radians).
    void shootProjectile(b2Body* projectile, double angle, double strength);

    b2Vec2 POSITION{0, 0};
    double ANGLE = 0;
    int shootTime = 0;
    std::shared_ptr<Clip> poz;     ///< the template `EnemyT`
    std::shared_ptr<Clip> sprite;  ///< the `EnemyTC` sprite, the body's user record
    b2Body* bodyB = nullptr;

    /// Whether four template points make a polygon Box2D can take.
    static bool polygonUsable(const b2Vec2* vertices, int count);

private:
    void rotateTun(const DisplayPtr& chassis);
    /// The level container's display scale, never 0.
    double levelScale() const;

    /// The range area's hull box in the level container's space, made again
    /// when the turret or its range area is placed otherwise.
    const Rect* rangeInLevel();

    DisplayPtr tun_;  ///< the barrel
    Rect rangeInLevel_;
    double rangePlacement_[10] = {};
    bool rangeMeasured_ = false;
    DisplayPtr varf_;  ///< the muzzle point inside the barrel
    DisplayPtr hitA_;  ///< the range area
    GameState& game_;
    b2World* _world;
    int world_scale;
    std::shared_ptr<Container> levelContainer;
};

}  // namespace kb
