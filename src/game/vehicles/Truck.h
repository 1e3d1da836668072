#pragma once
// The player's truck: chassis with a cannon turret, two wheels, and for each
// wheel a slide rod and a link rod as suspension.
#include <box2d/box2d.h>

#include <memory>
#include <string>

#include "engine/Display.h"

namespace kb {

class GameState;

/// Whether a body (a wheel, say) touches anything solid: sensors do not count.
inline bool touchesGround(const b2Body* body) {
    if (!body) return false;
    for (const b2ContactEdge* e = body->GetContactList(); e; e = e->next) {
        const b2Contact* c = e->contact;
        if (c->IsTouching() && !c->GetFixtureA()->IsSensor() && !c->GetFixtureB()->IsSensor()) return true;
    }
    return false;
}

class Truck {
public:
    /// Stores the world, the world scale and the level container; builds nothing.
    Truck(GameState& game, b2World* world, int world_scale, std::shared_ptr<Container> levelContainer);
    /// Detaches the per-frame handler; never touches the world, which may be gone.
    ~Truck();
    Truck(const Truck&) = delete;
    Truck& operator=(const Truck&) = delete;

    /// Start position in metres (chassis origin) and the top wheel speed in
    /// radians per second; builds the rig.
    void setProperties(b2Vec2 position, double topSpeed);
    /// Builds the chassis, the wheels, the four rods and the eight joints from
    /// the template `Masina`, then starts driveCar on every frame event.
    void setupCar();
    /// Builds one rod from template point `chassisPoint` to `wheelPoint`
    /// (pixels, relative to the chassis origin). "null" as the linkage name
    /// gives a rod without a sprite.
    b2Body* makeBody(const std::string& linkageName, b2Vec2 chassisPoint, b2Vec2 wheelPoint, const std::string& kind,
                     double density);
    /// A revolute joint between `a` and `b` at the chassis position plus
    /// `offset` (metres), or plus b's `capat1` when no offset is given.
    b2RevoluteJoint* makeRevoluteJoint(b2Body* a, b2Body* b, const b2Vec2* offset = nullptr);

    /// Hands the control flags over for the next driveCar.
    void getKeys(bool accelerate, bool reverse, bool tiltLeft, bool tiltRight, bool barrelUp, bool barrelDown);
    /// The per-frame handler: suspension, pedals, tilt, self-righting, turret.
    void driveCar();
    /// Fires one projectile from the muzzle if there is ammunition.
    void shoot();
    /// A projectile of `radius` pixels at `position` level pixels.
    b2Body* createProjectile(double radius, b2Vec2 position);
    /// Launches a projectile at `angleDeg` degrees with impulse strength / 4.
    void shootProjectile(b2Body* projectile, double angleDeg, double strength);
    /// Shuts the truck down: the hub joints go once the step is over and
    /// driving stops. A second call changes nothing.
    void kill();
    /// An angle in radians as degrees in [-180, 180).
    static double Rotation(double radians);
    /// Detaches the per-frame handler (the level is ending).
    void stopDriving();
    /// Whether driveCar still runs on every frame event.
    bool driving() const { return driveConnection_ != 0; }
    bool killed() const { return killed_; }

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
    /// The shot sound's catalogue name.
    const std::string shootProj = "shootProjSound";
    std::shared_ptr<Clip> poz;      ///< the template `Masina`
    std::shared_ptr<Clip> chassis;  ///< the `CorpMasina` sprite, the chassis' user record

private:
    /// A template point by child name, in pixels (0, 0 when absent).
    b2Vec2 templatePoint(const std::string& childName) const;
    /// A wheel sprite showing its tier frame, on top of the level container.
    std::shared_ptr<Clip> makeWheelSprite(const std::string& linkage);
    b2Body* makeWheel(const std::shared_ptr<Clip>& sprite, double density, double friction);

    GameState& game_;
    b2World* _world;
    int world_scale;
    std::shared_ptr<Container> levelContainer;
    Connection driveConnection_ = 0;
    bool killed_ = false;
};

}  // namespace kb
