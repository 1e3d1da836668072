#pragma once
// The body and sprite of a shot, as the truck and the turrets both fire them.
#include <box2d/box2d.h>

#include <memory>
#include <string>

#include "engine/Display.h"

namespace kb {

class GameState;

/// A dynamic body at `bodyAt` (metres) with one solid fixture, `circle`
/// (density 4, friction 10), carrying `sprite` as its user record. The
/// sprite is named `kind` and shown in `level` at `spriteAt` (level pixels)
/// from the start: the frame loop only moves it after the next step, which
/// a paused game does not take. The body joins the game's dynamic objects.
b2Body* createShotBody(GameState& game, b2World& world, Container& level, std::shared_ptr<Clip> sprite,
                       const std::string& kind, b2Vec2 spriteAt, const b2CircleShape& circle, b2Vec2 bodyAt);

}  // namespace kb
