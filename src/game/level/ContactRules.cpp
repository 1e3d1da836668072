#include "game/level/ContactRules.h"

#include "game/shell/Main.h"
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

}  // namespace

custom_contact_listener::custom_contact_listener(Main& game) : game_(game) {}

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
    // never unwind through the physics step.
    try {
        applyRules(contact);
    } catch (...) {
    }
}

void custom_contact_listener::EndContact(b2Contact*) {}

void custom_contact_listener::play(const char* sound, double volume) {
    if (!game_.soundOn) return;
    if (!game_.playEffect(sound, volume)) throw SoundUnavailable{};
}

void custom_contact_listener::applyRules(b2Contact* c) {
    Main& g = game_;
    auto queue = [&g](const Side& s) { g.deleteBodies.push_back(s.body); };
    auto explosionAt = [&g](const Side& s) { g.explodeAt(s.sprite->x, s.sprite->y); };
    // Rules 9 and 10: a rammed turret.
    auto ramTurret = [&](const Side& turret) {
        turret.sprite->life -= 1;
        if (turret.sprite->life <= 0) {
            play(explode, kEffectVolume);
            turret.sprite->visible = false;
            queue(turret);
            explosionAt(turret);
        }
    };
    // Rules 12 and 13.
    auto hitByTurretShot = [&](const Side& shot) {
        g.life -= 5;
        queue(shot);
        explosionAt(shot);
    };
    // Rules 14 and 15.
    auto collectAmmo = [&](const Side& pickup) {
        g.bile += 5;
        play(Colect, kEffectVolume);
        queue(pickup);
    };
    // Rules 16 and 17.
    auto collectLife = [&](const Side& pickup) {
        g.life += 10;
        play(Colect, kEffectVolume);
        queue(pickup);
    };
    // Rules 18 and 19.
    auto ramOm = [&](const Side& om) {
        g.life -= 15;
        queue(om);
        explosionAt(om);
    };
    // Rules 20 and 21.
    auto ramFruct = [&](const Side& fruct) {
        if (!fruct.sprite->self_destruct) g.life -= 8;
        g.timedDestruction2(fruct.body);
    };

    // 1
    if (Pair p = byName(c, "om", "projectile")) {
        play(explode, kEffectVolume);
        queue(p.first);
        queue(p.second);
        explosionAt(p.first);
    }
    // 2
    if (Pair p = byName(c, "platformaDir12", "platforma")) p.second.sprite->dir = -1;
    // 3
    if (Pair p = byName(c, "platformaDir22", "platforma")) p.second.sprite->dir = 1;
    // 4
    if (Pair p = byName(c, "salata", "projectile")) {
        play(explode, kEffectVolume);
        g.timedDestruction(p.first.body);
    }
    // 5
    if (Pair p = byName(c, "fruct", "projectile")) {
        play(explode, kEffectVolume);
        g.timedDestruction(p.first.body);
    }
    // 6
    if (Pair p = byName(c, "box_tile", "projectile")) {
        play(explode, kEffectVolume);
        queue(p.second);
    }
    // 7
    if (Pair p = byName(c, "projectile", "terrain")) queue(p.first);
    // 8
    if (Pair p = byName(c, "projectileE", "terrain")) queue(p.first);
    // 9
    if (Pair p = withTurret(c, "Masina")) ramTurret(p.second);
    // 10
    if (Pair p = withTurret(c, "Roata")) ramTurret(p.second);
    // 11
    if (Pair p = withTurret(c, "projectile")) {
        const Side& turret = p.second;
        turret.sprite->life -= 1;
        if (turret.sprite->life <= 0) {
            play(explode, kEffectVolume);
            turret.sprite->visible = false;
            queue(turret);
        }
        queue(p.first);
        explosionAt(p.first);
    }
    // 12
    if (Pair p = byName(c, "Masina", "projectileE")) hitByTurretShot(p.second);
    // 13
    if (Pair p = byName(c, "Roata", "projectileE")) hitByTurretShot(p.second);
    // 14
    if (Pair p = byName(c, "Masina", "bile")) collectAmmo(p.second);
    // 15
    if (Pair p = byName(c, "Roata", "bile")) collectAmmo(p.second);
    // 16
    if (Pair p = byName(c, "Masina", "viata")) collectLife(p.second);
    // 17
    if (Pair p = byName(c, "Roata", "viata")) collectLife(p.second);
    // 18
    if (Pair p = byName(c, "Masina", "om")) ramOm(p.second);
    // 19
    if (Pair p = byName(c, "Roata", "om")) ramOm(p.second);
    // 20
    if (Pair p = byName(c, "Masina", "fruct")) ramFruct(p.second);
    // 21
    if (Pair p = byName(c, "Roata", "fruct")) ramFruct(p.second);
    // 22: a wheel on a salata has no rule.
    if (Pair p = byName(c, "Masina", "salata")) {
        if (!p.second.sprite->self_destruct) g.life -= 8;
        play(explode, kEffectVolume);
        g.timedDestruction2(p.second.body);
    }
    // 23: a hazard empties the life; the frame loop ends the level.
    if (truckPartAnd(c, "death")) g.life = 0;
    // 24: the one place the truck is killed, on every terrain contact while
    // it has no life left.
    if (byName(c, "Masina", "terrain")) {
        g.life -= 2;
        if (g.life <= 0 && g.masina) g.masina->kill();
    }
    // 25: a wheel on a platform costs nothing.
    if (byName(c, "Masina", "platforma")) g.life -= 15;
    // 26
    if (truckPartAnd(c, "finish")) g.levelPass = true;
    // 27
    if (Pair p = byName(c, "Masina", "Box"); p && p.second.sprite->visible) {
        play(Colect, 1);
        p.second.sprite->visible = false;
    }
}

}  // namespace kb
