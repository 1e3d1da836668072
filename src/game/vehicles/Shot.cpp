/*
 * Puts the sprite on the level, then builds the body that carries its record; Box2D requires the
 * world not to be mid-step here.
 */
#include "game/vehicles/Shot.h"

#include "game/state/GameState.h"

namespace kb {

b2Body* createShotBody(GameState& game, b2World& world, Container& level, std::shared_ptr<Clip> sprite,
                       const std::string& kind, b2Vec2 spriteAt, const b2CircleShape& circle, b2Vec2 bodyAt) {
    sprite->name = kind;
    sprite->x = spriteAt.x;
    sprite->y = spriteAt.y;
    level.addChild(sprite);

    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.userData.pointer = game.keepRecord(sprite);
    def.position = bodyAt;
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.density = 4;
    fixture.friction = 10;
    fixture.isSensor = false;
    // Group 0 leaves the default category and mask bits to decide, so a shot can hit both the rig
    // (-1) and turrets (-2).
    fixture.filter.groupIndex = 0;
    b2Body* body = world.CreateBody(&def);
    body->CreateFixture(&fixture);
    game.dinamicObjects.push_back(body);
    return body;
}

}  // namespace kb
