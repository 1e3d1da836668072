#pragma once
// Moving platforms with their direction markers (Obiect), and the life and
// ammunition pickups (Obiect1), made from the level graphics' markers.
#include <box2d/box2d.h>

#include <memory>
#include <string>

#include "engine/Display.h"

namespace kb {

class GameState;

class Obiect {
public:
    Obiect(GameState& game, b2World* world, int world_scale, std::shared_ptr<Container> levelContainer);
    /// Position in metres, size in pixels, speed in tenths of a metre per second.
    void setProperties(const std::string& name, b2Vec2 position, double width, double height, double speed,
                       bool sensor = false, bool moveOnX = true, bool show = true);
    /// Builds the sprite and the body; a "platforma" also gets its detector.
    void makeObj();
    /// Once per running frame, before the world step: sets the platform's
    /// velocity from its sprite's `dir` (full speed, or the 20 creeping
    /// frames that follow every change of speed).
    void moveXY();

    b2Body* bodyB = nullptr;
    /// The welded sensor that meets the direction markers (platforms only);
    /// it shares the platform's user record.
    b2Body* detector = nullptr;
    b2Vec2 POSITION{0, 0};
    std::string bodyName;
    double bodyWidth = 0, bodyHeight = 0;
    bool bodySenzor = false;
    double bodySpeed = 0;
    bool bodyShow = true;
    bool moveOnX = true;
    double drie = 0;
    double time = 150;
    double drieLast = 0;
    std::shared_ptr<Clip> sprite;

private:
    GameState& game_;
    b2World* _world;
    int world_scale;
    std::shared_ptr<Container> levelContainer;
};

class Obiect1 {
public:
    Obiect1(GameState& game, b2World* world, int world_scale, std::shared_ptr<Container> levelContainer);
    /// Position in metres, size in pixels; shape "c" is a circle (else a
    /// box), type "s" a static body (else dynamic).
    void setProperties(const std::string& name, b2Vec2 position, double width, double height, const std::string& shape,
                       const std::string& type = "d", bool sensor = false, double density = 1);
    /// Builds the sprite (in the level container) and the body.
    void makeObj();

    b2Body* bodyB = nullptr;
    b2Vec2 POSITION{0, 0};
    std::string bodyName, bodyShape, bodyType;
    bool bodyisSensor = false;
    double bodyWidth = 0, bodyHeight = 0, bodyDensity = 1;
    std::shared_ptr<Clip> sprite;

private:
    GameState& game_;
    b2World* _world;
    int world_scale;
    std::shared_ptr<Container> levelContainer;
};

}  // namespace kb
