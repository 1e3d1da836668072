#pragma once
// Bodies of any kind dropped into a running test level beside the truck, so a
// contact rule can be met in a real physics step: two small boxes placed on
// top of each other begin touching in the next step.
#include <box2d/box2d.h>

#include <memory>
#include <string>
#include <vector>

#include "game/truck_fixture.h"

namespace kb::testing {

/// One body of a contact: its kind tag, where the tag lives, and its body.
struct Thing {
    std::string kind;
    bool nume = false;  ///< the tag is `nume` (turrets), not `name`
    b2BodyType type = b2_dynamicBody;
    bool sensor = false;
    bool record = true;  ///< false: a body without user record
};

inline Thing prop(const std::string& kind) { return {kind, false, b2_dynamicBody, true}; }
inline Thing solid(const std::string& kind) { return {kind, false, b2_dynamicBody, false}; }
inline Thing ground(const std::string& kind, bool sensor = false) { return {kind, false, b2_staticBody, sensor}; }
inline Thing turret() { return {"Enemy", true, b2_staticBody, false}; }

/// A 0.5 m box of that kind centred at (x, y) metres, its sprite in the level
/// container at the body's position (as the frame loop would have put it).
inline b2Body* addThing(TruckLevel& level, const Thing& t, double x, double y) {
    Main& g = *level.game;
    b2BodyDef def;
    def.type = t.type;
    def.position.Set(static_cast<float>(x), static_cast<float>(y));
    if (t.record) {
        auto sprite = std::make_shared<DisplayObject>();
        if (t.nume) {
            sprite->nume = t.kind;
        } else {
            sprite->name = t.kind;
        }
        sprite->x = x * g.world_scale;
        sprite->y = y * g.world_scale;
        g.levelContainer->addChild(sprite);
        def.userData.pointer = g.keepRecord(sprite);
    }
    b2Body* body = g._world->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.25f, 0.25f);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = 1;
    fd.isSensor = t.sensor;
    body->CreateFixture(&fd);
    return body;
}

/// Explosion clips now showing in the level container.
inline std::vector<DisplayPtr> explosions(TruckLevel& level) {
    std::vector<DisplayPtr> out;
    for (const DisplayPtr& c : level.game->levelContainer->children())
        if (c->name == "explosion") out.push_back(c);
    return out;
}

/// The effect sounds (explode, Colect) started since the last call.
inline std::vector<SoundStart> effectSounds(TruckLevel& level) {
    std::vector<SoundStart> out;
    for (auto& s : level.platform.recorder().takeStarted())
        if (s.name == "explode" || s.name == "Colect") out.push_back(s);
    return out;
}

}  // namespace kb::testing
