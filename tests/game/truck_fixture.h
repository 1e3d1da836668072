#pragma once
// A whole level on the game harness (HeadlessGame), built by the shell's own
// initiateGame from a hand-made table: a flat strip by default, plus whatever
// hazards, finish zones, props or boxes a test puts in front of the truck.
// The truck, its art and the explosion come from the game's own catalogue
// file; the shell's screens are empty stand-ins, so these tests do not hang
// on the rest of the art.
#include <box2d/box2d.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "engine/Catalogue.h"
#include "game/camera/Viewport.h"
#include "game/level/LevelStore.h"
#include "game/shell/Main.h"
#include "game/vehicles/Truck.h"

namespace kb::testing {

inline std::string readAssetFile(const std::string& relative) {
    std::ifstream in(assetsFolder() + "/" + relative);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// A horizontal ground strip of the level tables: centre (x, y) metres,
/// `half` metres either way, 0.2 m thick.
inline LevelRecord strip(double x, double y, double half, const std::string& name = "terrain") {
    LevelRecord r;
    r.x = x;
    r.y = y;
    r.width = half;
    r.height = 0.1;
    r.rotation = -M_PI / 2;
    r.name = name;
    return r;
}

/// A straight ground segment from (x0, y0) to (x1, y1) metres, 0.2 m thick.
inline LevelRecord ramp(double x0, double y0, double x1, double y1, const std::string& name = "terrain") {
    LevelRecord r = strip((x0 + x1) / 2, (y0 + y1) / 2, std::hypot(x1 - x0, y1 - y0) / 2, name);
    r.rotation = -M_PI / 2 + std::atan2(y1 - y0, x1 - x0);
    return r;
}

/// A zone as the tables give hazards and finishes: rotation 0, so `halfW` runs
/// vertically and `halfH` horizontally.
inline LevelRecord zone(double x, double y, double halfW, double halfH, const std::string& name, bool sensor = true) {
    LevelRecord r;
    r.x = x;
    r.y = y;
    r.width = halfW;
    r.height = halfH;
    r.rotation = 0;
    r.name = name;
    r.sensor = sensor;
    return r;
}

/// The ground of the default strip: its top is at y = 6 m (180 px).
constexpr double kGroundTop = 6.0;

struct TruckLevelOptions {
    std::vector<LevelRecord> records{strip(50, kGroundTop + 0.1, 50)};
    /// The start marker, level pixels: 0.65 m above the ground, where the
    /// level generator puts it.
    double carX = 90, carY = 160.5;
    double graphicsWidth = 3000, graphicsHeight = 216;
    int screenWidth = 1280, screenHeight = 720;
    /// Extra catalogue symbols (a JSON object body without braces).
    std::string symbols;
};

/// The hand-made catalogue and level table of a TruckLevel, made before the
/// game that reads them.
struct TruckLevelData {
    explicit TruckLevelData(const TruckLevelOptions& o) {
        if (std::string palette = readAssetFile("catalogue/palette.json"); !palette.empty())
            catalogue.loadString(palette, "palette.json");
        catalogue.loadString(readAssetFile("catalogue/truck.json"), "truck.json");
        std::ostringstream level;
        level << R"({"symbols": {)"
              << R"("preloaderScreen_1": {"items": []}, "TitleScreen": {"items": []},)"
              << R"("Interfata": {"items": []}, "ScreenControl": {"items": []},)"
              << R"("Win": {"items": []}, "Lost": {"items": []}, "Congratulations": {"items": []},)"
              << R"("Pauza": {"items": []}, "ExitPopup": {"items": []}, "LevelSelect": {"items": []},)";
        if (!o.symbols.empty()) level << o.symbols << ",";
        level << R"("Level1": {"items": [)"
              << R"({"rect": [0, 0, )" << o.graphicsWidth << ", " << o.graphicsHeight << R"(], "name": "bg"},)"
              << R"({"rect": [-6, -6, 12, 12], "name": "carPosition", "x": )" << o.carX << R"(, "y": )" << o.carY
              << "}]}}}";
        catalogue.loadString(level.str(), "test level");
        levels.setLevel(1, o.records);
    }
    Catalogue catalogue;
    LevelStore levels;
};

class TruckLevel : public TruckLevelData, public HeadlessGame {
public:
    explicit TruckLevel(TruckLevelOptions o = {}) : TruckLevelData(o), HeadlessGame(setup(o), catalogue, levels) {
        // Through the preloader; the title entry starts level 1 (--level 1).
        while (!game->levelRunning() && ticks < 2000) tick();
        if (!game->levelRunning()) throw std::runtime_error("the test level did not start");
    }

    using TruckLevelData::catalogue;
    using TruckLevelData::levels;

    /// One tick of the runner: the clock moves, then a frame event if the rate allows.
    void tick() {
        HeadlessGame::tick();
        ticks = tickCount();
    }
    void ticksN(int n) {
        for (int i = 0; i < n; ++i) tick();
    }

    /// Ends the running level and starts level 1 again with these tiers.
    void restartWithTiers(double motorTier, double wheelTier) {
        game->resetLevel();
        game->currentMotor[0] = motorTier;
        game->currentWheels[0] = wheelTier;
        game->initiateGame(1);
    }

    /// Every body of the rig, in the order the rig builds them: chassis,
    /// front wheel, rear wheel, rear slide rod, front slide rod, front link
    /// rod, rear link rod. Box2D lists the newest body first.
    std::vector<b2Body*> rigBodies() {
        std::vector<b2Body*> all;
        for (b2Body* b = game->_world->GetBodyList(); b; b = b->GetNext()) all.insert(all.begin(), b);
        std::vector<b2Body*> rig;
        for (b2Body* b : all) {
            BodySprite* r = recordOf(b);
            if (r && (r->name == "Masina" || r->name == "Roata" || r->name == "Suspensie")) rig.push_back(b);
        }
        return rig;
    }
    /// The world's joints, oldest first.
    std::vector<b2Joint*> joints() {
        std::vector<b2Joint*> all;
        for (b2Joint* j = game->_world->GetJointList(); j; j = j->GetNext()) all.insert(all.begin(), j);
        return all;
    }
    int jointCount() { return game->_world ? game->_world->GetJointCount() : 0; }

    /// Turns the whole rig rigidly by `degrees` about the chassis origin and
    /// stops it, so the joints stay satisfied.
    void turnRig(double degrees) {
        const double a = degrees * M_PI / 180.0;
        const b2Rot rot(static_cast<float>(a));
        const b2Vec2 c = chassis()->GetPosition();
        for (b2Body* b : rigBodies()) {
            const b2Vec2 p = c + b2Mul(rot, b->GetPosition() - c);
            b->SetTransform(p, b->GetAngle() + static_cast<float>(a));
            b->SetLinearVelocity(b2Vec2(0, 0));
            b->SetAngularVelocity(0);
        }
    }
    /// Moves the whole rig by (dx, dy) metres and stops it.
    void moveRig(double dx, double dy) {
        for (b2Body* b : rigBodies()) {
            b->SetTransform(b->GetPosition() + b2Vec2(static_cast<float>(dx), static_cast<float>(dy)), b->GetAngle());
            b->SetLinearVelocity(b2Vec2(0, 0));
            b->SetAngularVelocity(0);
        }
    }
    /// Where every body of the rig stands, to put it back exactly.
    struct Pose {
        std::vector<std::pair<b2Body*, b2Transform>> at;
    };
    Pose pose() {
        Pose p;
        for (b2Body* b : rigBodies()) p.at.emplace_back(b, b->GetTransform());
        return p;
    }
    void restore(const Pose& p) {
        for (auto& [b, xf] : p.at) {
            b->SetTransform(xf.p, xf.q.GetAngle());
            b->SetLinearVelocity(b2Vec2(0, 0));
            b->SetAngularVelocity(0);
        }
    }

    /// Chassis angle in degrees, in -180..180.
    double chassisDegrees() { return Truck::Rotation(chassis()->GetAngle()); }

    Truck& truck() { return *game->masina; }
    b2Body* chassis() { return game->masina->bodyB; }
    int bodies() { return game->_world ? game->_world->GetBodyCount() : 0; }
    /// Sound names started since the last call.
    std::vector<std::string> sounds() {
        std::vector<std::string> names;
        for (auto& s : platform.recorder().takeStarted()) names.push_back(s.name);
        return names;
    }

    int64_t ticks = 0;

private:
    static Setup setup(const TruckLevelOptions& o) {
        Setup s;
        s.platform.screen = {o.screenWidth, o.screenHeight};
        s.settings.startLevel = 1;
        s.soundFiles = false;
        for (const char* name : {"explode", "Colect", "shootProjSound", "idleSound", "acc", "Music"})
            s.soundLengths[name] = 500;
        return s;
    }
};

}  // namespace kb::testing
