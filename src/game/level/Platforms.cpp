#include "game/level/Platforms.h"

#include <algorithm>

#include "game/shell/Main.h"

namespace kb {

namespace {

/// Creeping speed, metres per second, of the frames after a change of speed.
constexpr double kCreep = 0.02;
/// Number of creeping frames after each change of speed.
constexpr double kCreepFrames = 20;

std::shared_ptr<Clip> makeSprite(const Catalogue& catalogue, const std::string& linkage) {
    // A missing symbol still gives a body (sized from the marker) so that the
    // level stays playable; it just has no art.
    if (!catalogue.has(linkage)) return std::make_shared<Clip>();
    return catalogue.createClip(linkage);
}

/// The size a body takes from its sprite: the sprite's box after sizing, or
/// the marker's size when the sprite has no drawn extent. Never below one
/// pixel, since Box2D aborts on a degenerate shape.
double shapeSize(double spriteSize, double markerSize) {
    double s = spriteSize > 0 ? spriteSize : markerSize;
    return std::max(s, 1.0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Obiect: a moving platform or a direction marker
// ---------------------------------------------------------------------------

Obiect::Obiect(Main& game, b2World* world, int worldScale, std::shared_ptr<Container> container)
    : game_(game), _world(world), world_scale(worldScale), levelContainer(std::move(container)) {}

void Obiect::setProperties(const std::string& name, b2Vec2 position, double width, double height, double speed,
                           bool sensor, bool onX, bool show) {
    bodyName = name;
    POSITION = position;
    bodyWidth = width;
    bodyHeight = height;
    bodySpeed = speed;
    bodySenzor = sensor;
    moveOnX = onX;
    bodyShow = show;
    makeObj();
}

void Obiect::makeObj() {
    const double scale = world_scale;
    sprite = makeSprite(game_.catalogue(), bodyName);
    sprite->setWidth(bodyWidth);
    sprite->setHeight(bodyHeight);
    sprite->x = POSITION.x * scale;
    sprite->y = POSITION.y * scale;
    if (bodyShow) levelContainer->addChild(sprite);

    sprite->name = bodyName;
    sprite->dir = 1;
    const uintptr_t record = game_.keepRecord(sprite);

    const double w = shapeSize(sprite->width(), bodyWidth);
    const double h = shapeSize(sprite->height(), bodyHeight);

    b2BodyDef bodyDef;
    bodyDef.type = bodySenzor ? b2_staticBody : b2_kinematicBody;
    bodyDef.userData.pointer = record;
    bodyDef.position = POSITION;

    b2PolygonShape box;
    box.SetAsBox(static_cast<float>(w / 2 / scale), static_cast<float>(h / 2 / scale));
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.density = 1;
    fixture.friction = 5;
    fixture.restitution = 0;
    fixture.isSensor = bodySenzor;

    bodyB = _world->CreateBody(&bodyDef);
    bodyB->CreateFixture(&fixture);
    bodyB->SetTransform(POSITION, 0);

    if (bodyName == "platforma") {
        // A kinematic body makes no contacts with the static direction
        // markers; this slightly larger dynamic sensor, welded on, does.
        b2BodyDef detectorDef;
        detectorDef.type = b2_dynamicBody;
        detectorDef.userData.pointer = record;
        detectorDef.position = POSITION;

        b2PolygonShape detectorBox;
        detectorBox.SetAsBox(static_cast<float>((w + 1) / 2 / scale), static_cast<float>((h + 1) / 2 / scale));
        b2FixtureDef detectorFixture;
        detectorFixture.shape = &detectorBox;
        detectorFixture.density = 1;
        detectorFixture.friction = 0;
        detectorFixture.restitution = 0;
        detectorFixture.isSensor = true;

        detector = _world->CreateBody(&detectorDef);
        detector->CreateFixture(&detectorFixture);
        detector->SetTransform(POSITION, 0);

        b2WeldJointDef weld;
        weld.Initialize(detector, bodyB, bodyB->GetWorldCenter());
        _world->CreateJoint(&weld);
    }

    if (bodyShow) game_.dinamicObjects.push_back(bodyB);
}

void Obiect::moveXY() {
    if (!bodyB || !sprite) return;
    const double dir = sprite->dir;
    drie = dir * bodySpeed / 10;
    b2Vec2 velocity;
    if (time >= kCreepFrames) {
        velocity = moveOnX ? b2Vec2(static_cast<float>(drie), 0) : b2Vec2(0, static_cast<float>(drie));
    } else {
        time += 1;
        const float creep = static_cast<float>(kCreep * dir);
        velocity = moveOnX ? b2Vec2(creep, 0) : b2Vec2(0, creep);
    }
    bodyB->SetLinearVelocity(velocity);
    if (drie != drieLast) {
        time = 0;
        drieLast = drie;
    }
}

// ---------------------------------------------------------------------------
// Obiect1: a life or ammunition pickup
// ---------------------------------------------------------------------------

Obiect1::Obiect1(Main& game, b2World* world, int worldScale, std::shared_ptr<Container> container)
    : game_(game), _world(world), world_scale(worldScale), levelContainer(std::move(container)) {}

void Obiect1::setProperties(const std::string& name, b2Vec2 position, double width, double height,
                            const std::string& shape, const std::string& type, bool sensor, double density) {
    bodyName = name;
    POSITION = position;
    bodyWidth = width;
    bodyHeight = height;
    bodyShape = shape;
    bodyType = type;
    bodyisSensor = sensor;
    bodyDensity = density;
    makeObj();
}

void Obiect1::makeObj() {
    const double scale = world_scale;
    sprite = makeSprite(game_.catalogue(), bodyName);
    sprite->setWidth(bodyWidth);
    sprite->setHeight(bodyHeight);
    sprite->x = POSITION.x * scale;
    sprite->y = POSITION.y * scale;
    levelContainer->addChild(sprite);
    sprite->name = bodyName;

    b2BodyDef bodyDef;
    bodyDef.type = bodyType == "s" ? b2_staticBody : b2_dynamicBody;
    bodyDef.userData.pointer = game_.keepRecord(sprite);
    bodyDef.position = POSITION;

    const double w = shapeSize(sprite->width(), bodyWidth);
    const double h = shapeSize(sprite->height(), bodyHeight);

    b2CircleShape circle;
    b2PolygonShape box;
    b2FixtureDef fixture;
    if (bodyShape == "c") {
        // The height is not used: a round pickup takes its width as diameter.
        circle.m_radius = static_cast<float>(w / 2 / scale);
        fixture.shape = &circle;
    } else {
        box.SetAsBox(static_cast<float>(w / 2 / scale), static_cast<float>(h / 2 / scale));
        fixture.shape = &box;
    }
    fixture.density = static_cast<float>(bodyDensity);
    fixture.friction = 5;
    fixture.restitution = 1;
    fixture.isSensor = bodyisSensor;

    bodyB = _world->CreateBody(&bodyDef);
    bodyB->CreateFixture(&fixture);
    bodyB->SetTransform(POSITION, 0);
    game_.dinamicObjects.push_back(bodyB);
}

}  // namespace kb
