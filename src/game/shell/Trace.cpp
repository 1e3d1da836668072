// The state the runner writes to the trace after every frame event.
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/JsonText.h"
#include "game/controls/MenuFocus.h"
#include "game/level/Platforms.h"
#include "game/online/BigAdContainerHolder_43.h"
#include "game/online/_mobileSmallAd_49.h"
#include "game/shell/Ghost.h"
#include "game/shell/Main.h"
#include "game/vehicles/Enemy.h"
#include "game/vehicles/Truck.h"

namespace kb {

namespace {
// Whole numbers go out as integers, so the trace reads "life": 200.
std::string num(double v) {
    std::string out;
    // The finite test and the bound come before the cast because converting NaN, infinity or a
    // value too large for int64_t is undefined. Below 9e15 a double still holds every whole number
    // exactly. So 200.0 is written as 200, while 2.5 takes the other branch.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9e15)
        appendJson(out, static_cast<int64_t>(v));
    else
        appendJson(out, v);
    return out;
}

// Writes the position in the physics world's own units, with no conversion to pixels.
std::string point(b2Vec2 p) {
    JsonObjectText o;
    o.add("x", p.x);
    o.add("y", p.y);
    return o.str();
}
}  // namespace

// Not a plain read: it empties storedSinceTrace and clears geometryChanged_, so a second call in
// the same frame would miss what the first one wrote.
JsonObjectText Main::traceState(bool firstLine) {
    JsonObjectText j;
    std::string screens = "[";
    for (const auto& c : children()) {
        // A length above 1 means something already follows the opening bracket, so a comma is due.
        // Two screens A and B give ["A","B"], and none gives []. The other hand-built lists use
        // the same test.
        if (screens.size() > 1) screens += ',';
        appendJson(screens, c->name);
    }
    screens += ']';
    j.addText("screens", std::move(screens));
    j.addText("level", num(currentLevel));
    j.addText("selectableLevel", num(selectableLevel));
    j.addText("life", num(life));
    j.addText("bile", num(bile));
    j.addText("money", num(colectedMoney));
    j.addText("gameTime", num(gameTime));
    j.add("result", result);
    j.add("pauzaOn", pauzaOn);
    j.add("exitScreenPop", exitScreenPop);
    j.add("gameOver", gameOver);
    j.add("levelPass", levelPass);
    j.add("soundOn", soundOn);
    // Outside a level these keys are absent rather than null, so a reader of the trace must allow
    // for both.
    if (levelRunning()) {
        JsonObjectText hud;
        if (interfata) {
            for (const char* f : {"level", "time", "life", "amo", "score"})
                if (auto t = interfata->child<TextField>(f)) hud.add(f, t->text);
        }
        // No fields at all: null, as an untouched json value writes.
        if (hud.empty())
            j.addText("hud", "null");
        else
            j.add("hud", hud);
        if (masina && masina->bodyB) {
            const b2Vec2 p = masina->bodyB->GetPosition();
            JsonObjectText truck;
            truck.add("x", p.x);
            truck.add("y", p.y);
            // This is the physics body's angle in radians, while turret below is the rotation of a
            // display object.
            truck.add("angle", masina->bodyB->GetAngle());
            j.add("truck", truck);
            if (masina->chassis)
                if (auto tun = masina->chassis->getChildByName("tun")) j.add("turret", tun->rotation());
        }
        if (_world) j.add("bodies", _world->GetBodyCount());
        // A ghost that has finished but is not yet retired is still written, with finished true; a
        // retired one drops out of the line.
        if (ghost && !ghost->retired()) {
            JsonObjectText g;
            g.add("x", ghost->pose().position.x);
            g.add("y", ghost->pose().position.y);
            g.add("angle", ghost->pose().angle);
            g.add("finished", ghost->finished());
            j.add("ghost", g);
        }
    }
    // Only while the focus ring is shown, so runs without menu keys trace as before.
    if (menuFocus)
        if (DisplayObject* f = menuFocus->focused()) j.add("focus", f->name);
    // Only with a feed host, so runs without one trace as before.
    if (!settings_.online.feedHost.empty()) j.add("online", onlineState());
    std::string stored = "[";
    for (const auto& s : storedSinceTrace) {
        if (stored.size() > 1) stored += ',';
        stored += s.dump();
    }
    stored += ']';
    j.addText("stored", std::move(stored));
    // Each stored entry goes out on one line only, the first one traced after it was added.
    storedSinceTrace.clear();
    if (firstLine || geometryChanged_) {
        // Cleared on the first line too, so a change made before it is not reported a second time
        // on the next.
        geometryChanged_ = false;
        JsonObjectText g;
        g.add("STAGEWIDTHScale", STAGEWIDTHScale);
        g.add("STAGEOFFSETTO0", STAGEOFFSETTO0);
        g.add("rescaleRatio", rescaleRatio);
        j.add("geometry", g);
    }
    return j;
}

JsonObjectText Main::onlineState() const {
    JsonObjectText o;
    const BigAdContainerHolder_43* holder = bigAdHolder.get();
    // Without a holder this is false, the panel reads "none" and panelImage is null, so the keys
    // stay the same in every case.
    o.add("isOnline", holder && holder->isOnline);
    o.add("panel", std::string(holder ? holder->panelState() : "none"));
    if (holder && holder->isInit)
        o.add("panelImage", holder->_next);
    else
        o.addText("panelImage", "null");
    const _mobileSmallAd_49* shown = nullptr;
    // The loop does not stop at a match, so if several are showing, the last in miniAds_ is the
    // one reported.
    for (const auto& m : miniAds_)
        if (m->showing()) shown = m.get();
    if (shown)
        o.add("miniAd", shown->_next);
    else
        o.addText("miniAd", "null");
    return o;
}

// Returns finished JSON text, and like traceState it uses up what it reports: contactsSinceTrace
// is empty afterwards.
std::string Main::traceDetail() {
    std::string contacts = "[";
    for (const auto& [a, b] : contactsSinceTrace) {
        if (contacts.size() > 1) contacts += ',';
        contacts += '[';
        appendJson(contacts, a);
        contacts += ',';
        appendJson(contacts, b);
        contacts += ']';
    }
    contacts += ']';
    // Emptied before the early return below, so contacts left over from a level that has ended do
    // not turn up in the first detail line of the next one.
    contactsSinceTrace.clear();
    if (!levelRunning() || !_world) return "null";

    JsonObjectText d;
    if (masina && masina->bodyB) {
        const Truck& t = *masina;
        JsonObjectText wheels;
        // Only masina and its bodyB are tested above, so this relies on both wheels and both wheel
        // joints existing for as long as that body does.
        wheels.addText("rear", point(t.backWheel->GetPosition()));
        wheels.addText("front", point(t.frontWheel->GetPosition()));
        d.add("wheels", wheels);
        JsonObjectText slides;
        slides.add("rear", t.jointRoataSpate->GetJointTranslation());
        slides.add("front", t.jointRoataFata->GetJointTranslation());
        d.add("slides", slides);
    }
    std::string turrets = "[";
    for (const auto& e : botiArray) {
        // Empty slots are skipped without a placeholder, so a position in the written list need
        // not match the index in botiArray.
        if (!e) continue;
        // An enemy may have no sprite, or a sprite without this child. Its entry is still written,
        // with null for whatever cannot be read.
        const DisplayPtr tun = e->sprite ? e->sprite->getChildByName("tun") : nullptr;
        JsonObjectText o;
        o.add("x", e->POSITION.x);
        o.add("y", e->POSITION.y);
        if (tun)
            o.add("barrel", tun->rotation());
        else
            o.addText("barrel", "null");
        o.add("shootTime", e->shootTime);
        o.addText("life", e->sprite ? num(e->sprite->life) : "null");
        if (turrets.size() > 1) turrets += ',';
        o.appendTo(turrets);
    }
    turrets += ']';
    d.addText("turrets", std::move(turrets));
    std::string platforms = "[";
    for (const auto& o : platformeArray) {
        // The entry can outlast its body, so bodyAlive has to be asked before the position is
        // read.
        if (!o || !bodyAlive(o->bodyB)) continue;
        JsonObjectText p;
        const b2Vec2 at = o->bodyB->GetPosition();
        p.add("x", at.x);
        p.add("y", at.y);
        p.addText("dir", o->sprite ? num(o->sprite->dir) : "null");
        p.addText("phase", num(o->time));
        if (platforms.size() > 1) platforms += ',';
        p.appendTo(platforms);
    }
    platforms += ']';
    d.addText("platforms", std::move(platforms));
    int shots = 0;
    for (const b2Body* b = _world->GetBodyList(); b; b = b->GetNext()) {
        // Counts from the world's own body list, which also holds bodies without a user record;
        // recordOf gives null for those and they are passed over.
        const BodySprite* r = recordOf(b);
        if (r && (r->name == "projectile" || r->name == "projectileE")) ++shots;
    }
    d.add("shots", shots);
    d.addText("contacts", std::move(contacts));
    return d.str();
}

}  // namespace kb
