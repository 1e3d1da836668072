#include "game/level/Platforms.h"

#include <algorithm>

#include "game/state/GameState.h"

namespace kb {

namespace {

/// Creeping speed, metres per second, of the frames after a change of speed.
constexpr double kCreep = 0.02;
/// Number of creeping frames after each change of speed.
constexpr double kCreepFrames = 20;

/// The object's sprite, sized and placed. A missing symbol still gives a
/// body (sized from the marker) so that the level stays playable; it just
/// has no art.
std::shared_ptr<Clip> placedSprite(const Catalogue& catalogue, const std::string& linkage, double width, double height,
                                   b2Vec2 position, double scale) {
    auto sprite = catalogue.createClipOrEmpty(linkage);
    sprite->setWidth(width);
    sprite->setHeight(height);
    sprite->x = position.x * scale;
    sprite->y = position.y * scale;
    return sprite;
}

/// How a body's one fixture behaves.
struct Material {
    float density, friction, restitution;
    bool sensor;
};

/// A body with one fixture of `shape`, carrying `record` as its user record.
b2Body* addBody(b2World& world, b2BodyType type, uintptr_t record, b2Vec2 position, const b2Shape& shape, Material m) {
    b2BodyDef def;
    def.type = type;
    def.userData.pointer = record;
    def.position = position;
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = m.density;
    fixture.friction = m.friction;
    fixture.restitution = m.restitution;
    fixture.isSensor = m.sensor;
    b2Body* body = world.CreateBody(&def);
    body->CreateFixture(&fixture);
    body->SetTransform(position, 0);
    return body;
}

b2PolygonShape boxOf(double widthPx, double heightPx, double scale) {
    b2PolygonShape box;
    box.SetAsBox(static_cast<float>(widthPx / 2 / scale), static_cast<float>(heightPx / 2 / scale));
    return box;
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

Obiect::Obiect(GameState& game, b2World* world, int worldScale, std::shared_ptr<Container> container)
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
    sprite = placedSprite(game_.catalogue(), bodyName, bodyWidth, bodyHeight, POSITION, scale);
    if (bodyShow) levelContainer->addChild(sprite);

    sprite->name = bodyName;
    sprite->dir = 1;
    const uintptr_t record = game_.keepRecord(sprite);

    const double w = shapeSize(sprite->width(), bodyWidth);
    const double h = shapeSize(sprite->height(), bodyHeight);

    bodyB = addBody(*_world, bodySenzor ? b2_staticBody : b2_kinematicBody, record, POSITION, boxOf(w, h, scale),
                    {1, 5, 0, bodySenzor});

    if (bodyName == "platforma") {
        // A kinematic body makes no contacts with the static direction
        // markers; this slightly larger dynamic sensor, welded on, does.
        detector = addBody(*_world, b2_dynamicBody, record, POSITION, boxOf(w + 1, h + 1, scale), {1, 0, 0, true});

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

Obiect1::Obiect1(GameState& game, b2World* world, int worldScale, std::shared_ptr<Container> container)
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
    sprite = placedSprite(game_.catalogue(), bodyName, bodyWidth, bodyHeight, POSITION, scale);
    levelContainer->addChild(sprite);
    sprite->name = bodyName;
    const uintptr_t record = game_.keepRecord(sprite);

    const double w = shapeSize(sprite->width(), bodyWidth);
    const double h = shapeSize(sprite->height(), bodyHeight);
    const b2BodyType type = bodyType == "s" ? b2_staticBody : b2_dynamicBody;
    const Material material{static_cast<float>(bodyDensity), 5, 1, bodyisSensor};
    if (bodyShape == "c") {
        // The height is not used: a round pickup takes its width as diameter.
        b2CircleShape circle;
        circle.m_radius = static_cast<float>(w / 2 / scale);
        bodyB = addBody(*_world, type, record, POSITION, circle, material);
    } else {
        bodyB = addBody(*_world, type, record, POSITION, boxOf(w, h, scale), material);
    }
    game_.dinamicObjects.push_back(bodyB);
}

}  // namespace kb
