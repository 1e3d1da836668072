#pragma once
// An enemy turret: a static body whose barrel follows the truck and fires
// every 31 frames while the truck is inside its range area.
#include <box2d/box2d.h>

#include <memory>

#include "engine/Display.h"

namespace kb {

class Main;

class Enemy {
public:
    Enemy(Main& game, b2World* world, int world_scale, std::shared_ptr<Container> levelContainer);

    /// Position in metres, angle in radians; builds the turret.
    void setProperties(b2Vec2 position, double angle);
    void setupCar();
    void moveEnemy();
    void rotateTun();
    void shoot();
    b2Body* createProjectile(double radius, b2Vec2 position);
    void shootProjectile(b2Body* projectile, double angle, double strength);

    b2Vec2 POSITION{0, 0};
    double ANGLE = 0;
    int shootTime = 0;
    std::shared_ptr<Clip> poz;     ///< the template `EnemyT`
    std::shared_ptr<Clip> sprite;  ///< the `EnemyTC` sprite, the body's user record
    b2Body* bodyB = nullptr;

private:
    Main& game_;
    b2World* _world;
    int world_scale;
    std::shared_ptr<Container> levelContainer;
};

}  // namespace kb
