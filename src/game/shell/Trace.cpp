// The state the runner writes to the trace after every frame event.
#include <cmath>

#include <nlohmann/json.hpp>

#include "game/level/Platforms.h"
#include "game/shell/Main.h"
#include "game/shell/MenuFocus.h"
#include "game/vehicles/Enemy.h"
#include "game/vehicles/Truck.h"

namespace kb {

namespace {
// Whole numbers go out as integers, so the trace reads "life": 200.
nlohmann::json num(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9e15) return static_cast<int64_t>(v);
    return v;
}
}  // namespace

nlohmann::json Main::traceState(bool firstLine) {
    nlohmann::json j;
    nlohmann::json screens = nlohmann::json::array();
    for (const auto& c : children()) screens.push_back(c->name);
    j["screens"] = screens;
    j["level"] = num(currentLevel);
    j["selectableLevel"] = num(selectableLevel);
    j["life"] = num(life);
    j["bile"] = num(bile);
    j["money"] = num(colectedMoney);
    j["gameTime"] = num(gameTime);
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
    // Only while the focus ring is shown, so runs without menu keys trace as before.
    if (menuFocus)
        if (DisplayObject* f = menuFocus->focused()) j["focus"] = f->name;
    j["stored"] = storedSinceTrace;
    storedSinceTrace.clear();
    if (firstLine || geometryChanged_) {
        geometryChanged_ = false;
        j["geometry"] = {{"STAGEWIDTHScale", STAGEWIDTHScale},
                         {"STAGEOFFSETTO0", STAGEOFFSETTO0},
                         {"rescaleRatio", rescaleRatio}};
    }
    return j;
}

nlohmann::json Main::traceDetail() {
    nlohmann::json contacts = nlohmann::json::array();
    for (const auto& [a, b] : contactsSinceTrace) contacts.push_back({a, b});
    contactsSinceTrace.clear();
    if (!levelRunning() || !_world) return nullptr;

    auto point = [](b2Vec2 p) { return nlohmann::json{{"x", p.x}, {"y", p.y}}; };
    nlohmann::json d;
    if (masina && masina->bodyB) {
        const Truck& t = *masina;
        d["wheels"] = {{"rear", point(t.backWheel->GetPosition())}, {"front", point(t.frontWheel->GetPosition())}};
        d["slides"] = {{"rear", t.jointRoataSpate->GetJointTranslation()},
                       {"front", t.jointRoataFata->GetJointTranslation()}};
    }
    nlohmann::json turrets = nlohmann::json::array();
    for (const auto& e : botiArray) {
        if (!e) continue;
        const DisplayPtr tun = e->sprite ? e->sprite->getChildByName("tun") : nullptr;
        turrets.push_back({{"x", e->POSITION.x},
                           {"y", e->POSITION.y},
                           {"barrel", tun ? nlohmann::json(tun->rotation()) : nlohmann::json(nullptr)},
                           {"shootTime", e->shootTime},
                           {"life", e->sprite ? num(e->sprite->life) : nlohmann::json(nullptr)}});
    }
    d["turrets"] = std::move(turrets);
    nlohmann::json platforms = nlohmann::json::array();
    for (const auto& o : platformeArray) {
        if (!o || !bodyAlive(o->bodyB)) continue;
        nlohmann::json p = point(o->bodyB->GetPosition());
        p["dir"] = o->sprite ? num(o->sprite->dir) : nlohmann::json(nullptr);
        p["phase"] = num(o->time);
        platforms.push_back(std::move(p));
    }
    d["platforms"] = std::move(platforms);
    int shots = 0;
    for (const b2Body* b = _world->GetBodyList(); b; b = b->GetNext()) {
        const BodySprite* r = recordOf(b);
        if (r && (r->name == "projectile" || r->name == "projectileE")) ++shots;
    }
    d["shots"] = shots;
    d["contacts"] = std::move(contacts);
    return d;
}

}  // namespace kb
