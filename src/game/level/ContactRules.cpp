#include "game/level/ContactRules.h"

#include <cstdio>
#include <exception>
#include <string_view>

#include "game/state/GameState.h"
#include "game/vehicles/Truck.h"

namespace kb {

namespace {

/// Thrown when a rule's sound cannot start; ends the rules of that contact.
struct SoundUnavailable {};

constexpr double kEffectVolume = 0.3;

BodySprite* recordOfFixture(const b2Fixture* f) { return f ? recordOf(f->GetBody()) : nullptr; }

/// One side of a matched pair: the body and its user record.
struct Side {
    b2Body* body = nullptr;
    BodySprite* sprite = nullptr;
};

struct Pair {
    Side first, second;
    explicit operator bool() const { return first.body && second.body; }
};

Side sideOf(b2Fixture* f) { return f ? Side{f->GetBody(), recordOf(f->GetBody())} : Side{}; }

Pair makePair(b2Fixture* a, b2Fixture* b) {
    if (!a || !b || a == b) return {};
    return Pair{sideOf(a), sideOf(b)};
}

/// The bodies of kinds `a` and `b` (both by `name`), in either fixture order.
Pair byName(b2Contact* c, const char* a, const char* b) {
    return makePair(custom_contact_listener::getFixture(a, c), custom_contact_listener::getFixture(b, c));
}

/// A body of kind `a` by `name` and a turret (kind "Enemy" by `nume`).
Pair withTurret(b2Contact* c, const char* a) {
    return makePair(custom_contact_listener::getFixture(a, c), custom_contact_listener::getFixtureNume("Enemy", c));
}

/// A truck part (the chassis or a wheel) and a body of kind `other`.
Pair truckPartAnd(b2Contact* c, const char* other) {
    if (Pair p = byName(c, "Masina", other)) return p;
    return byName(c, "Roata", other);
}

/// Plays a rule's sound when sound is on; throws when it cannot start.
/// Plays a rule's sound from where `at` is on the screen.
void play(GameState& g, const char* sound, double volume, const BodySprite* at) {
    if (!g.soundOn) return;
    if (!(at ? g.playEffectAt(sound, volume, at->x) : g.playEffect(sound, volume))) throw SoundUnavailable{};
}

void queue(GameState& g, const Side& s) { g.deleteBodies.push_back(s.body); }
void explosionAt(GameState& g, const Side& s) { g.explodeAt(s.sprite->x, s.sprite->y); }

constexpr const char* kExplode = custom_contact_listener::explode;
constexpr const char* kColect = custom_contact_listener::Colect;

// What the rules share.

void ramTurret(GameState& g, const Side& turret) {
    turret.sprite->life -= 1;
    if (turret.sprite->life <= 0) {
        play(g, kExplode, kEffectVolume, turret.sprite);
        turret.sprite->visible = false;
        queue(g, turret);
        explosionAt(g, turret);
    }
}

void hitByTurretShot(GameState& g, const Side& shot) {
    g.life -= 5;
    queue(g, shot);
    explosionAt(g, shot);
}

/// Pickups have no upper limit.
void collectAmmo(GameState& g, const Side& pickup) {
    g.bile += 5;
    play(g, kColect, kEffectVolume, pickup.sprite);
    queue(g, pickup);
}

void collectLife(GameState& g, const Side& pickup) {
    g.life += 10;
    play(g, kColect, kEffectVolume, pickup.sprite);
    queue(g, pickup);
}

void ramOm(GameState& g, const Side& om) {
    g.life -= 15;
    queue(g, om);
    explosionAt(g, om);
}

/// A rammed fruct is kicked every time and costs life only until it is shot.
void ramFruct(GameState& g, const Side& fruct) {
    if (!fruct.sprite->self_destruct) g.life -= 8;
    g.timedDestruction2(fruct.body);
}

/// How a rule finds its two bodies in a contact.
enum class Match {
    Kinds,      ///< a body of kind `first` and one of kind `second`
    Turret,     ///< a body of kind `first` and a turret (kind "Enemy" by `nume`)
    TruckPart,  ///< the chassis, or else a wheel, and a body of kind `second`
};

struct ContactRule {
    const char* name;
    Match match;
    const char* first;
    const char* second;
    /// Applied to the pair in the order `first`, `second` (or the truck part, then the other).
    void (*apply)(GameState& g, const Pair& p);
};

// Every rule whose pair matches applies, in this order: a contact can meet
// several (a shot on a turret both dents it and blows up the shot).
const ContactRule kRules[] = {
    {"shotBlowsUpOm", Match::Kinds, "om", "projectile",
     [](GameState& g, const Pair& p) {
         play(g, kExplode, kEffectVolume, p.first.sprite);
         queue(g, p.first);
         queue(g, p.second);
         explosionAt(g, p.first);
     }},
    {"platformTurnsBack", Match::Kinds, "platformaDir12", "platforma",
     [](GameState&, const Pair& p) { p.second.sprite->dir = -1; }},
    {"platformTurnsOn", Match::Kinds, "platformaDir22", "platforma",
     [](GameState&, const Pair& p) { p.second.sprite->dir = 1; }},
    {"shotSetsOffSalata", Match::Kinds, "salata", "projectile",
     [](GameState& g, const Pair& p) {
         play(g, kExplode, kEffectVolume, p.first.sprite);
         g.timedDestruction(p.first.body);
     }},
    {"shotSetsOffFruct", Match::Kinds, "fruct", "projectile",
     [](GameState& g, const Pair& p) {
         play(g, kExplode, kEffectVolume, p.first.sprite);
         g.timedDestruction(p.first.body);
     }},
    {"tileStopsShot", Match::Kinds, "box_tile", "projectile",
     [](GameState& g, const Pair& p) {
         play(g, kExplode, kEffectVolume, p.second.sprite);
         queue(g, p.second);
     }},
    {"terrainStopsShot", Match::Kinds, "projectile", "terrain", [](GameState& g, const Pair& p) { queue(g, p.first); }},
    {"terrainStopsTurretShot", Match::Kinds, "projectileE", "terrain",
     [](GameState& g, const Pair& p) { queue(g, p.first); }},
    {"chassisRamsTurret", Match::Turret, "Masina", nullptr,
     [](GameState& g, const Pair& p) { ramTurret(g, p.second); }},
    {"wheelRamsTurret", Match::Turret, "Roata", nullptr, [](GameState& g, const Pair& p) { ramTurret(g, p.second); }},
    {"shotHitsTurret", Match::Turret, "projectile", nullptr,
     [](GameState& g, const Pair& p) {
         const Side& turret = p.second;
         turret.sprite->life -= 1;
         if (turret.sprite->life <= 0) {
             play(g, kExplode, kEffectVolume, turret.sprite);
             turret.sprite->visible = false;
             queue(g, turret);
         }
         queue(g, p.first);
         explosionAt(g, p.first);
     }},
    {"turretShotHitsChassis", Match::Kinds, "Masina", "projectileE",
     [](GameState& g, const Pair& p) { hitByTurretShot(g, p.second); }},
    {"turretShotHitsWheel", Match::Kinds, "Roata", "projectileE",
     [](GameState& g, const Pair& p) { hitByTurretShot(g, p.second); }},
    {"chassisTakesAmmo", Match::Kinds, "Masina", "bile", [](GameState& g, const Pair& p) { collectAmmo(g, p.second); }},
    {"wheelTakesAmmo", Match::Kinds, "Roata", "bile", [](GameState& g, const Pair& p) { collectAmmo(g, p.second); }},
    {"chassisTakesLife", Match::Kinds, "Masina", "viata",
     [](GameState& g, const Pair& p) { collectLife(g, p.second); }},
    {"wheelTakesLife", Match::Kinds, "Roata", "viata", [](GameState& g, const Pair& p) { collectLife(g, p.second); }},
    {"chassisRamsOm", Match::Kinds, "Masina", "om", [](GameState& g, const Pair& p) { ramOm(g, p.second); }},
    {"wheelRamsOm", Match::Kinds, "Roata", "om", [](GameState& g, const Pair& p) { ramOm(g, p.second); }},
    {"chassisRamsFruct", Match::Kinds, "Masina", "fruct", [](GameState& g, const Pair& p) { ramFruct(g, p.second); }},
    {"wheelRamsFruct", Match::Kinds, "Roata", "fruct", [](GameState& g, const Pair& p) { ramFruct(g, p.second); }},
    // A wheel on a salata has no rule.
    {"chassisRamsSalata", Match::Kinds, "Masina", "salata",
     [](GameState& g, const Pair& p) {
         if (!p.second.sprite->self_destruct) g.life -= 8;
         play(g, kExplode, kEffectVolume, p.second.sprite);
         g.timedDestruction2(p.second.body);
     }},
    // The frame loop ends the level once the life is gone.
    {"hazardEmptiesLife", Match::TruckPart, nullptr, "death", [](GameState& g, const Pair&) { g.life = 0; }},
    // The one place the truck is killed, on every terrain contact while it
    // has no life left. A wheel on the terrain costs nothing.
    {"terrainDentsChassis", Match::Kinds, "Masina", "terrain",
     [](GameState& g, const Pair&) {
         g.life -= 2;
         if (g.life <= 0 && g.masina) g.masina->kill();
     }},
    // A wheel on a platform costs nothing.
    {"platformDentsChassis", Match::Kinds, "Masina", "platforma", [](GameState& g, const Pair&) { g.life -= 15; }},
    {"finishPassesLevel", Match::TruckPart, nullptr, "finish", [](GameState& g, const Pair&) { g.levelPass = true; }},
    // A hidden box has been found already; a wheel finds none.
    {"chassisFindsBox", Match::Kinds, "Masina", "Box",
     [](GameState& g, const Pair& p) {
         if (!p.second.sprite->visible) return;
         play(g, kColect, 1, p.second.sprite);
         p.second.sprite->visible = false;
     }},
};

Pair find(b2Contact* c, const ContactRule& rule) {
    switch (rule.match) {
        case Match::Kinds:
            return byName(c, rule.first, rule.second);
        case Match::Turret:
            return withTurret(c, rule.first);
        case Match::TruckPart:
            break;
    }
    return truckPartAnd(c, rule.second);
}

}  // namespace

custom_contact_listener::custom_contact_listener(GameState& game) : game_(game) {}

b2Fixture* custom_contact_listener::getFixture(const std::string& kind, b2Contact* contact) {
    if (!contact) return nullptr;
    b2Fixture* a = contact->GetFixtureA();
    if (BodySprite* r = recordOfFixture(a); r && r->name == kind) return a;
    b2Fixture* b = contact->GetFixtureB();
    if (BodySprite* r = recordOfFixture(b); r && r->name == kind) return b;
    return nullptr;
}

b2Fixture* custom_contact_listener::getFixtureNume(const std::string& kind, b2Contact* contact) {
    if (!contact) return nullptr;
    b2Fixture* a = contact->GetFixtureA();
    if (BodySprite* r = recordOfFixture(a); r && r->nume == kind) return a;
    b2Fixture* b = contact->GetFixtureB();
    if (BodySprite* r = recordOfFixture(b); r && r->nume == kind) return b;
    return nullptr;
}

void custom_contact_listener::BeginContact(b2Contact* contact) {
    if (game_.traceContacts) {
        auto kind = [](const b2Fixture* f) {
            const BodySprite* r = recordOfFixture(f);
            return !r ? std::string() : r->nume.empty() ? r->name : r->nume;
        };
        game_.contactsSinceTrace.emplace_back(kind(contact->GetFixtureA()), kind(contact->GetFixtureB()));
    }
    if (!recordOfFixture(contact->GetFixtureA()) || !recordOfFixture(contact->GetFixtureB())) return;
    // One contact is one guarded piece: a failure ends its rules and must
    // never unwind through the physics step. A sound without a free channel
    // is expected now and then; anything else is a fault worth a word.
    try {
        applyRules(contact);
    } catch (const SoundUnavailable&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "krellbound: a contact rule failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "krellbound: a contact rule failed\n");
    }
}

void custom_contact_listener::EndContact(b2Contact*) {}

const std::vector<std::string>& custom_contact_listener::ruleNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const ContactRule& rule : kRules) v.emplace_back(rule.name);
        return v;
    }();
    return names;
}

namespace {

/// What a rule that took the last of the truck's life says of the loss.
const char* harmOf(const ContactRule& rule, const Pair& p) {
    static const std::pair<const char*, const char*> kHarms[] = {
        {"turretShotHitsChassis", "turret"}, {"turretShotHitsWheel", "turret"}, {"chassisRamsOm", "robots"},
        {"wheelRamsOm", "robots"},           {"chassisRamsFruct", "props"},     {"wheelRamsFruct", "props"},
        {"chassisRamsSalata", "props"},      {"terrainDentsChassis", "crash"},  {"platformDentsChassis", "platform"},
    };
    if (std::string_view(rule.name) == "hazardEmptiesLife") {
        // The strip along the level's bottom catches whatever falls off.
        b2AABB box;
        const b2Fixture* f = p.second.body->GetFixtureList();
        if (!f) return "hazard";
        f->GetShape()->ComputeAABB(&box, p.second.body->GetTransform(), 0);
        return box.upperBound.x - box.lowerBound.x > 40 ? "fall" : "hazard";
    }
    for (const auto& [name, harm] : kHarms)
        if (std::string_view(rule.name) == name) return harm;
    return "";
}

}  // namespace

void custom_contact_listener::applyRules(b2Contact* c) {
    for (const ContactRule& rule : kRules)
        if (Pair p = find(c, rule)) {
            const double before = game_.life;
            rule.apply(game_, p);
            if (before > 0 && game_.life <= 0 && game_.lossCause.empty()) game_.lossCause = harmOf(rule, p);
        }
}

}  // namespace kb
