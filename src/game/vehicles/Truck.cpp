#include "game/vehicles/Truck.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/state/GameState.h"
#include "game/state/Rewards.h"
#include "game/vehicles/Shot.h"

namespace kb {

namespace {

constexpr double kPi = std::numbers::pi;

/// Every part of the rig shares this group, so no two of them ever collide.
constexpr int16 kRigGroup = -1;

/// Half the thickness of every rod, whatever the template says (3 pixels).
constexpr float kRodHalfThickness = 0.05f;

/// Suspension slide motors: maximum force and speed, rear and front.
constexpr float kRearSlideForce = 8, kRearSlideSpeed = 6;
constexpr float kFrontSlideForce = 10, kFrontSlideSpeed = 8;
/// Slide travel, metres along the slide axis.
constexpr float kSlideTravel = 0.1f;

constexpr float kTiltTorque = 10;
constexpr float kRightingTorque = 25;
/// Beyond this chassis angle (degrees) the truck rights itself.
constexpr double kRightingAngle = 42;

/// Barrel limits: raised stops at -29, lowered at 25; above 90 wraps to -180.
constexpr double kBarrelStep = 2;

b2Vec2 operator/(b2Vec2 v, double s) { return b2Vec2(static_cast<float>(v.x / s), static_cast<float>(v.y / s)); }

}  // namespace

Truck::Truck(GameState& game, b2World* world, int worldScale, std::shared_ptr<Container> container)
    : game_(game), _world(world), world_scale(worldScale), levelContainer(std::move(container)) {}

Truck::~Truck() { stopDriving(); }

void Truck::setProperties(b2Vec2 position, double topSpeed) {
    POSITION = position;
    Maxspeed = topSpeed;
    speed = topSpeed;
    setupCar();
}

b2Vec2 Truck::templatePoint(const std::string& childName) const {
    DisplayPtr c = poz ? poz->getChildByName(childName) : nullptr;
    if (!c) return b2Vec2(0, 0);
    return b2Vec2(static_cast<float>(c->x), static_cast<float>(c->y));
}

std::shared_ptr<Clip> Truck::makeWheelSprite(const std::string& linkage) {
    auto sprite = game_.catalogue().createClip(linkage);
    if (auto g = sprite->child<Clip>("grafica")) g->gotoAndStop(static_cast<int>(game_.currentWheels[0]) + 1);
    levelContainer->addChild(sprite);
    return sprite;
}

b2Body* Truck::makeWheel(const std::shared_ptr<Clip>& sprite, double density, double friction) {
    sprite->name = "Roata";
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.angularDamping = 1;
    def.userData.pointer = game_.keepRecord(sprite);
    b2Body* body = _world->CreateBody(&def);

    b2CircleShape circle;
    // The radius is read with the tier frame showing: a bigger wheel tier
    // is a bigger wheel.
    circle.m_radius = static_cast<float>(sprite->width() / 2.0 / world_scale);
    if (circle.m_radius <= b2_linearSlop) circle.m_radius = b2_linearSlop;
    b2FixtureDef fd;
    fd.shape = &circle;
    fd.density = static_cast<float>(density);
    fd.friction = static_cast<float>(friction);
    fd.restitution = 0;
    fd.filter.groupIndex = kRigGroup;
    body->CreateFixture(&fd);
    return body;
}

void Truck::setupCar() {
    const Catalogue& catalogue = game_.catalogue();
    // The template, read and never shown.
    poz = catalogue.createClip("Masina");

    // The chassis sprite, showing the engine tier.
    chassis = catalogue.createClip("CorpMasina");
    if (auto g = chassis->child<Clip>("grafica")) g->gotoAndStop(static_cast<int>(game_.currentMotor[0]) + 1);
    levelContainer->addChild(chassis);
    chassis->name = "Masina";

    // The chassis body.
    b2Vec2 outline[4];
    const char* corners[4] = {"p1", "p2", "p3", "p4"};
    for (int i = 0; i < 4; ++i) outline[i] = templatePoint(corners[i]) / world_scale;
    b2PolygonShape hull;
    // Box2D aborts on a polygon without area; a broken template must stop the
    // level with a message rather than take the process down.
    if (std::abs(b2Cross(outline[1] - outline[0], outline[2] - outline[0])) < 1e-4f &&
        std::abs(b2Cross(outline[2] - outline[0], outline[3] - outline[0])) < 1e-4f)
        throw AssetError("the template 'Masina' needs p1..p4 round an area");
    hull.Set(outline, 4);
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.angularDamping = 5;
        def.userData.pointer = game_.keepRecord(chassis);
        bodyB = _world->CreateBody(&def);
        b2FixtureDef fd;
        fd.shape = &hull;
        fd.density = 2;
        fd.friction = 1;
        fd.restitution = 0;
        fd.filter.groupIndex = kRigGroup;
        bodyB->CreateFixture(&fd);
    }

    // The wheels, front first.
    // Better wheel tiers grip better.
    const double grip = wheelGrip(static_cast<int>(game_.currentWheels[0]));
    auto frontSprite = makeWheelSprite("WheelFront");
    frontWheel = makeWheel(frontSprite, 0.7, 15 * grip);
    auto backSprite = makeWheelSprite("WheelBack");
    backWheel = makeWheel(backSprite, 0.8, 6 * grip);

    // Everything at the start position, unturned.
    const b2Vec2 wheel1 = templatePoint("wheel1");
    const b2Vec2 wheel2 = templatePoint("wheel2");
    const b2Vec2 backJoint = templatePoint("backJoint");
    const b2Vec2 frontJoint = templatePoint("frontJoint");
    bodyB->SetTransform(POSITION, 0);
    backWheel->SetTransform(POSITION + wheel1 / world_scale, 0);
    frontWheel->SetTransform(POSITION + wheel2 / world_scale, 0);

    auto slide = [this](b2Body* rod, b2Vec2 chassisEnd, b2Vec2 wheelEnd) {
        b2Vec2 axis = wheelEnd - chassisEnd;
        axis.Normalize();
        b2PrismaticJointDef def;
        def.Initialize(bodyB, rod, bodyB->GetWorldCenter() + chassisEnd / world_scale, axis);
        def.enableLimit = true;
        def.lowerTranslation = 0;
        def.upperTranslation = kSlideTravel;
        def.enableMotor = true;
        return static_cast<b2PrismaticJoint*>(_world->CreateJoint(&def));
    };
    auto hub = [this](b2Body* wheel, b2Body* rod) {
        const Point end = recordOf(rod)->capat2;
        const b2Vec2 offset(static_cast<float>(end.x), static_cast<float>(end.y));
        b2RevoluteJoint* joint = makeRevoluteJoint(wheel, rod, &offset);
        // Speed 0 and torque 0: the hubs spin freely; the pedals set the
        // wheels' angular velocity directly.
        joint->EnableMotor(true);
        return joint;
    };

    // Rear slide rod, its hub and its slide.
    b2Body* rearSlide = makeBody("null", backJoint, wheel1, "Suspensie", 2);
    motor1 = hub(backWheel, rearSlide);
    jointRoataSpate = slide(rearSlide, backJoint, wheel1);

    // The same at the front.
    b2Body* frontSlide = makeBody("null", frontJoint, wheel2, "Suspensie", 2);
    motor2 = hub(frontWheel, frontSlide);
    jointRoataFata = slide(frontSlide, frontJoint, wheel2);

    // The link rods, pinned to the chassis and to their wheel.
    auto link = [this](b2Body* wheel, b2Vec2 chassisEnd, b2Vec2 wheelEnd) {
        b2Body* rod = makeBody("suspensie", chassisEnd, wheelEnd, "Suspensie", 2);
        makeRevoluteJoint(bodyB, rod);
        const Point end = recordOf(rod)->capat2;
        const b2Vec2 offset(static_cast<float>(end.x), static_cast<float>(end.y));
        makeRevoluteJoint(wheel, rod, &offset);
    };
    link(frontWheel, templatePoint("rodJoint2"), wheel2);
    link(backWheel, templatePoint("rodJoint1"), wheel1);

    // The bodies the level moves and removes with the rest.
    game_.dinamicObjects.push_back(bodyB);
    game_.dinamicObjects.push_back(backWheel);
    game_.dinamicObjects.push_back(frontWheel);

    // The truck drives itself every frame from now on.
    if (driveConnection_ == 0) driveConnection_ = game_.stage().onEnterFrame.connect([this] { driveCar(); });
}

b2Body* Truck::makeBody(const std::string& linkageName, b2Vec2 a, b2Vec2 b, const std::string& kind, double density) {
    const double angle = std::atan2(a.y - b.y, a.x - b.x);
    const b2Vec2 centre = POSITION + (0.5f * (a + b)) / world_scale;
    const double length = (a - b).Length();

    std::shared_ptr<BodySprite> record;
    if (linkageName != "null") {
        record = game_.catalogue().createClip(linkageName);
        levelContainer->addChild(record);
        // Beneath the two wheels, which are the topmost children by now.
        levelContainer->setChildIndex(*record, levelContainer->numChildren() - 3);
    } else {
        record = std::make_shared<BodySprite>();
    }
    record->capat1 = Point{a.x / world_scale, a.y / world_scale};
    record->capat2 = Point{b.x / world_scale, b.y / world_scale};
    record->name = kind;

    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.userData.pointer = game_.keepRecord(record);
    b2Body* body = _world->CreateBody(&def);

    b2PolygonShape box;
    // A rod between coincident points would have no area, which Box2D
    // does not accept.
    const float halfLength = std::max(static_cast<float>(length / 2.0 / world_scale), b2_linearSlop);
    box.SetAsBox(halfLength, kRodHalfThickness);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = static_cast<float>(density);
    fd.friction = 0;
    fd.restitution = 0;
    fd.filter.groupIndex = kRigGroup;
    body->CreateFixture(&fd);
    body->SetTransform(centre, static_cast<float>(angle));

    if (linkageName != "null") game_.dinamicObjects.push_back(body);
    return body;
}

b2RevoluteJoint* Truck::makeRevoluteJoint(b2Body* a, b2Body* b, const b2Vec2* offset) {
    b2Vec2 rel;
    if (offset) {
        rel = *offset;
    } else {
        const Point p = recordOf(b)->capat1;
        rel.Set(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    b2RevoluteJointDef def;
    def.Initialize(a, b, bodyB->GetPosition() + rel);
    return static_cast<b2RevoluteJoint*>(_world->CreateJoint(&def));
}

void Truck::getKeys(bool accel, bool reverse, bool tiltLeft, bool tiltRight, bool barrelUp, bool barrelDown) {
    accelerate = accel;
    brake = reverse;
    turnLeft = tiltLeft;
    turnRight = tiltRight;
    wPress = barrelUp;
    sPress = barrelDown;
}

void Truck::driveCar() {
    if (game_.pauzaOn || game_.exitScreenPop) return;
    if (killed_ || !bodyB) return;

    // The slides push each wheel outwards to the end of its travel.
    jointRoataSpate->SetMaxMotorForce(kRearSlideForce);
    jointRoataSpate->SetMotorSpeed(kRearSlideSpeed);
    jointRoataFata->SetMaxMotorForce(kFrontSlideForce);
    jointRoataFata->SetMotorSpeed(kFrontSlideSpeed);

    // Pedals; accelerate wins when both are held.
    const auto spin = static_cast<float>(speed);
    if (brake) {
        frontWheel->SetAngularVelocity(-spin);
        backWheel->SetAngularVelocity(-spin);
    }
    if (accelerate) {
        frontWheel->SetAngularVelocity(spin);
        backWheel->SetAngularVelocity(spin);
    }
    if (!brake && !accelerate) {
        motor1->SetMotorSpeed(0);
        motor1->SetMaxMotorTorque(0);
        motor2->SetMotorSpeed(0);
        motor2->SetMaxMotorTorque(0);
    }

    // Tilt.
    if (turnRight) bodyB->ApplyTorque(kTiltTorque, true);
    if (turnLeft) bodyB->ApplyTorque(-kTiltTorque, true);

    // Self-righting, only while the player is not tilting.
    if (!turnLeft && !turnRight) {
        const double a = Rotation(bodyB->GetAngle());
        if (a < -kRightingAngle)
            bodyB->ApplyTorque(kRightingTorque, true);
        else if (a > kRightingAngle)
            bodyB->ApplyTorque(-kRightingTorque, true);
    }

    // Turret.
    auto tun = chassis->getChildByName("tun");
    if (!tun) return;
    if (wPress) {
        tun->setRotation(tun->rotation() - kBarrelStep);
        if (tun->rotation() < -30) tun->setRotation(-29);
    }
    if (sPress) tun->setRotation(tun->rotation() + kBarrelStep);
    if (tun->rotation() > 90)
        tun->setRotation(-180);
    else if (tun->rotation() > 25 && tun->rotation() < 28)
        tun->setRotation(25);
}

void Truck::shoot() {
    if (!(game_.bile > 0)) return;
    game_.bile -= 1;
    if (!chassis) return;
    auto tun = chassis->child<Container>("tun");
    DisplayPtr varf = tun ? tun->getChildByName("varf") : nullptr;
    const DisplayObject& muzzlePoint = varf ? *varf : tun ? static_cast<const DisplayObject&>(*tun) : *chassis;

    const Point m = muzzlePoint.localToGlobal({0, 0});
    const Point o = levelContainer->localToGlobal({0, 0});
    // The ratio is 0 before any level has measured its graphics; a shot
    // at infinity would break the world.
    const double ratio = game_.rescaleRatio > 0 ? game_.rescaleRatio : 1.0;
    const b2Vec2 muzzle(static_cast<float>((m.x - o.x) / ratio), static_cast<float>((m.y - o.y) / ratio));
    const double angle = chassis->rotation() + (tun ? tun->rotation() : 0.0);

    b2Body* projectile = createProjectile(4, muzzle);
    projectile->SetTransform(projectile->GetPosition(), static_cast<float>(angle * kPi / 180.0));
    if (auto* sprite = recordOf(projectile)) sprite->setRotation(angle);
    shootProjectile(projectile, angle, 12);
    game_.muzzleFlash(muzzle.x, muzzle.y, angle, 1.6);
    if (game_.soundOn) game_.playEffectAt(shootProj, 1, muzzle.x);
}

b2Body* Truck::createProjectile(double radius, b2Vec2 position) {
    const double r = radius / world_scale;
    b2CircleShape circle;
    circle.m_radius = static_cast<float>(r);
    circle.m_p.Set(static_cast<float>(r), static_cast<float>(r));
    return createShotBody(game_, *_world, *levelContainer, game_.catalogue().createClip("projectile"), "projectile",
                          position, circle, position / world_scale);
}

void Truck::shootProjectile(b2Body* projectile, double angleDeg, double strength) {
    if (!projectile) return;
    const double a = angleDeg * kPi / 180.0;
    const b2Vec2 impulse(static_cast<float>(std::cos(a) * strength / 4.0),
                         static_cast<float>(std::sin(a) * strength / 4.0));
    projectile->ApplyLinearImpulse(impulse, projectile->GetWorldCenter(), true);
}

void Truck::kill() {
    // The terrain rule calls this on every later terrain contact of a dead truck; the
    // joints must be handed over for destruction exactly once.
    if (killed_) return;
    killed_ = true;
    game_.destroyJointAfterStep(motor1);
    game_.destroyJointAfterStep(motor2);
    motor1 = nullptr;
    motor2 = nullptr;
    stopDriving();
}

void Truck::stopDriving() {
    if (driveConnection_ == 0) return;
    game_.stage().onEnterFrame.disconnect(driveConnection_);
    driveConnection_ = 0;
}

double Truck::Rotation(double radians) {
    double a = std::fmod(radians, TWO_PI);
    if (a >= 0) {
        if (a >= kPi) a -= TWO_PI;
    } else if (a < -kPi) {
        a += TWO_PI;
    }
    return a * 180.0 / kPi;
}

}  // namespace kb
