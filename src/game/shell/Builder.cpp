// The level builder: the marker scan over the level graphics (turrets,
// platforms, direction markers, pickups) and the table build (terrain,
// hazards, the finish zone, boxes and props from the level records).
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "game/level/LevelStore.h"
#include "game/level/Platforms.h"
#include "game/shell/Main.h"
#include "game/vehicles/Enemy.h"

namespace kb {

namespace {

bool isPropName(const std::string& name) {
    return name == "bile" || name == "om" || name == "fruct" || name == "salata" || name == "viata";
}

bool hasCatalogueSprite(const std::string& name) { return name == "Box" || name == "Key" || name == "bani"; }

/// Platform speed from the marker name after its ten-character prefix. Empty
/// text is 0; text that does not read as a number is 0 as well (a platform
/// that stands still), where a NaN speed would poison the physics world.
double platformSpeed(const std::string& markerName) {
    std::string rest = markerName.substr(10);
    const auto first = rest.find_first_not_of(" \t");
    if (first == std::string::npos) return 0;
    rest = rest.substr(first, rest.find_last_not_of(" \t") - first + 1);
    char* end = nullptr;
    const double v = std::strtod(rest.c_str(), &end);
    if (end != rest.c_str() + rest.size() || !std::isfinite(v)) return 0;
    return v;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

/// A missing symbol still builds the body, so a level stays playable
/// without its art; the catalogue check at start-up reports the name.
std::shared_ptr<BodySprite> spriteOrBlank(const Catalogue& catalogue, const std::string& linkage) {
    if (!catalogue.has(linkage)) return std::make_shared<Clip>();
    return catalogue.createClip(linkage);
}

}  // namespace

void Main::scanMarkers() {
    if (!levelGraphics) return;
    const double scale = world_scale;
    for (int i = 0; i < levelGraphics->numChildren(); ++i) {
        DisplayPtr c = levelGraphics->getChildAt(i);
        if (!c) continue;
        const std::string& n = c->name;
        const b2Vec2 p(static_cast<float>(c->x / scale), static_cast<float>(c->y / scale));

        if (n == "pozitieEnemy") {
            auto enemy = std::make_shared<Enemy>(*this, _world.get(), world_scale, levelContainer);
            const Point g = levelGraphics->localToGlobal(Point{c->x, c->y});
            enemy->setProperties(b2Vec2(static_cast<float>(g.x / scale), static_cast<float>(g.y / scale)),
                                 c->rotation() * std::numbers::pi / 180.0);
            botiArray.push_back(enemy);
        }
        if (startsWith(n, "platformaX") || startsWith(n, "platformaY")) {
            auto platform = std::make_shared<Obiect>(*this, _world.get(), world_scale, levelContainer);
            platformeArray.push_back(platform);
            platform->setProperties("platforma", p, c->width(), c->height(), platformSpeed(n), false, n[9] == 'X');
        }
        if (n == "platformaDir1" || n == "platformaDir2") {
            Obiect marker(*this, _world.get(), world_scale, levelContainer);
            marker.setProperties(n == "platformaDir1" ? "platformaDir12" : "platformaDir22", p, c->width(), c->height(),
                                 0, true, false, false);
        }
        if (n == "pozitieViata" || n == "pozitieBile") {
            Obiect1 pickup(*this, _world.get(), world_scale, levelContainer);
            pickup.setProperties(n == "pozitieViata" ? "viata" : "bile", p, c->width(), c->height(),
                                 n == "pozitieViata" ? "c" : "d", "s", true);
        }
    }
}

void Main::removeEnemyMarkers() {
    if (!levelGraphics) return;
    // Downward, so that the children still to visit keep their indices.
    for (int i = levelGraphics->numChildren() - 1; i >= 0; --i) {
        DisplayPtr c = levelGraphics->getChildAt(i);
        if (c && c->name == "pozitieEnemy") levelGraphics->removeChildAt(i);
    }
}

void Main::constructLevel(b2World& world) {
    const double level = currentLevel;
    if (!(level >= 1) || level != std::floor(level) || level > 1e6) return;
    const LevelList& records = levels_.getLevel(static_cast<unsigned>(level));
    for (const LevelRecord& r : records) {
        if (r.type != "rectangle") continue;
        draw_box(world, r.x, r.y, r.width, r.height, r.rotation + std::numbers::pi / 2, r.name,
                 r.sensor.value_or(false));
    }
}

b2Body* Main::draw_box(b2World& world, double cx, double cy, double width, double height, double angle,
                       const std::string& kind, bool sensor) {
    if (isPropName(kind)) {
        b2FixtureDef fixture;
        b2PolygonShape shape;
        b2BodyDef bodyDef;
        std::shared_ptr<BodySprite> sprite;
        const b2Vec2 offset = create_fixture(width, height, kind, fixture, shape, bodyDef, sprite);
        create_poly(world, cx, cy, offset, fixture, bodyDef, sprite);
        return nullptr;
    }

    b2BodyDef bodyDef;
    bodyDef.type = kind == "d" ? b2_dynamicBody : b2_staticBody;
    if (kind.size() > 2) {
        std::shared_ptr<BodySprite> record;
        if (hasCatalogueSprite(kind)) {
            record = spriteOrBlank(catalogue_, kind);
            record->x = cx * world_scale;
            record->y = cy * world_scale;
            record->name = kind;
            if (levelContainer) levelContainer->addChild(record);
        } else {
            record = std::make_shared<DisplayObject>();
            record->name = kind;
        }
        bodyDef.userData.pointer = keepRecord(record);
    }

    b2PolygonShape box;
    box.SetAsBox(static_cast<float>(width), static_cast<float>(height),
                 b2Vec2(static_cast<float>(cx), static_cast<float>(cy)), static_cast<float>(angle));
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.restitution = 0.3f;
    fixture.friction = 0.2f;
    fixture.density = 0;
    fixture.isSensor = sensor;

    b2Body* body = world.CreateBody(&bodyDef);
    body->CreateFixture(&fixture);
    return body;
}

b2Vec2 Main::create_fixture(double width, double height, const std::string& kind, b2FixtureDef& fixture,
                            b2PolygonShape& shape, b2BodyDef& bodyDef, std::shared_ptr<BodySprite>& sprite) {
    sprite = spriteOrBlank(catalogue_, kind);
    sprite->setWidth(sprite->width() / 3);
    sprite->setHeight(sprite->height() / 3);
    sprite->name = kind;
    if (levelContainer) levelContainer->addChild(sprite);

    // Half-extent `height` along x and `width` along y, with the body origin
    // at the box's corner of least x and least y.
    const auto hx = static_cast<float>(height);
    const auto hy = static_cast<float>(width);
    shape.SetAsBox(hx, hy, b2Vec2(hx, hy), 0);
    fixture.shape = &shape;
    fixture.density = 1;
    fixture.friction = 0.2f;
    fixture.restitution = 0;
    bodyDef.type = b2_dynamicBody;
    return b2Vec2(-hx, -hy);
}

void Main::create_poly(b2World& world, double cx, double cy, b2Vec2 offset, b2FixtureDef& fixture, b2BodyDef& bodyDef,
                       const std::shared_ptr<BodySprite>& sprite) {
    bodyDef.userData.pointer = keepRecord(sprite);
    b2Body* body = world.CreateBody(&bodyDef);
    fixture.isSensor = true;
    body->CreateFixture(&fixture);
    body->SetSleepingAllowed(true);
    body->SetAwake(false);
    const b2Vec2 origin(static_cast<float>(cx) + offset.x, static_cast<float>(cy) + offset.y);
    body->SetTransform(origin, 0);
    // Until the first step moves it, the sprite stands where its body is.
    if (sprite) {
        sprite->x = origin.x * world_scale;
        sprite->y = origin.y * world_scale;
    }
    dinamicObjects.push_back(body);
}

}  // namespace kb
