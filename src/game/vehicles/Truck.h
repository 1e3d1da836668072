#pragma once
// The player's truck: chassis with a cannon turret, two wheels, and for each
// wheel a slide rod and a link rod as suspension.
#include <box2d/box2d.h>

#include <memory>
#include <string>

#include "engine/Display.h"

namespace kb {

class Main;
class SoundChannel;

class Truck {
public:
    /// Stores the world, the world scale and the level container; builds nothing.
    Truck(Main& game, b2World* world, int world_scale, std::shared_ptr<Container> levelContainer);
    ~Truck();

    /// Start position in metres and the top wheel speed; builds the rig.
    void setProperties(b2Vec2 position, double topSpeed);
    void setupCar();
    b2Body* makeBody(const std::string& linkageName, b2Vec2 chassisPoint, b2Vec2 wheelPoint,
                     const std::string& kind, double density);
    b2RevoluteJoint* makeRevoluteJoint(b2Body* a, b2Body* b, const b2Vec2* offset = nullptr);

    /// Hands the control flags over for the next driveCar.
    void getKeys(bool accelerate, bool reverse, bool tiltLeft, bool tiltRight, bool barrelUp, bool barrelDown);
    void driveCar();
    void shoot();
    b2Body* createProjectile(double radius, b2Vec2 position);
    void shootProjectile(b2Body* projectile, double angleDeg, double strength);
    void kill();
    static double Rotation(double radians);
    /// Detaches the per-frame handler (the level is ending).
    void stopDriving();

    b2Body* bodyB = nullptr;
    b2Body* frontWheel = nullptr;
    b2Body* backWheel = nullptr;
    b2PrismaticJoint* jointRoataSpate = nullptr;
    b2PrismaticJoint* jointRoataFata = nullptr;
    b2RevoluteJoint* motor1 = nullptr;
    b2RevoluteJoint* motor2 = nullptr;
    b2Vec2 POSITION{0, 0};
    double Maxspeed = 0;
    double speed = 0;
    bool accelerate = false, brake = false, turnLeft = false, turnRight = false;
    bool wPress = false, sPress = false;
    static constexpr double TWO_PI = 6.283185307179586;
    std::shared_ptr<Clip> poz;     ///< the template `Masina`
    std::shared_ptr<Clip> chassis; ///< the `CorpMasina` sprite

private:
    Main& game_;
    b2World* _world;
    int world_scale;
    std::shared_ptr<Container> levelContainer;
    Connection driveConnection_ = 0;
    bool killed_ = false;
};

}  // namespace kb
