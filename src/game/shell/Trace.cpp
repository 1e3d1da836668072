// The state the runner writes to the trace after every frame event.
#include <nlohmann/json.hpp>

#include "game/shell/Main.h"
#include "game/vehicles/Truck.h"

namespace kb {

nlohmann::json Main::traceState(bool firstLine) {
    nlohmann::json j;
    nlohmann::json screens = nlohmann::json::array();
    for (const auto& c : children()) screens.push_back(c->name);
    j["screens"] = screens;
    j["level"] = currentLevel;
    j["selectableLevel"] = selectableLevel;
    j["life"] = life;
    j["bile"] = bile;
    j["money"] = colectedMoney;
    j["gameTime"] = gameTime;
    j["result"] = result;
    j["pauzaOn"] = pauzaOn;
    j["exitScreenPop"] = exitScreenPop;
    j["gameOver"] = gameOver;
    j["levelPass"] = levelPass;
    j["soundOn"] = soundOn;
    if (levelRunning()) {
        nlohmann::json hud;
        if (interfata) {
            for (const char* f : {"level", "time", "life", "amo", "score"})
                if (auto t = interfata->child<TextField>(f)) hud[f] = t->text;
        }
        j["hud"] = hud;
        if (masina && masina->bodyB) {
            const b2Vec2 p = masina->bodyB->GetPosition();
            j["truck"] = {{"x", p.x}, {"y", p.y}, {"angle", masina->bodyB->GetAngle()}};
            if (masina->chassis)
                if (auto tun = masina->chassis->getChildByName("tun")) j["turret"] = tun->rotation();
        }
        if (_world) j["bodies"] = _world->GetBodyCount();
    }
    j["stored"] = storedSinceTrace;
    storedSinceTrace.clear();
    if (firstLine) {
        j["geometry"] = {{"STAGEWIDTHScale", STAGEWIDTHScale},
                         {"STAGEOFFSETTO0", STAGEOFFSETTO0},
                         {"rescaleRatio", rescaleRatio}};
    }
    return j;
}

}  // namespace kb
