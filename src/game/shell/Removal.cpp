// The removal queue drained between steps, explosions, and the kicks that
// send shot or rammed props flying.
#include <algorithm>
#include <cstdio>
#include <exception>

#include "game/shell/Main.h"

namespace kb {

namespace {

/// Explosions play frames 1 to 10 and take themselves away on the 11th.
constexpr int kExplosionLastFrame = 11;

std::shared_ptr<Clip> makeExplosion(const Catalogue& catalogue, const std::string& linkage) {
    auto clip = catalogue.createClip(linkage);
    clip->setFrameAction(kExplosionLastFrame, [](Clip& self) {
        self.stop();
        if (Container* parent = self.parent()) parent->removeChild(self);
    });
    clip->gotoAndPlay(1);
    return clip;
}

/// Runs one step of the drain; a failure is reported and the drain goes on.
template <class Step>
void guarded(const char* what, Step&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "krellbound: %s failed: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "krellbound: %s failed\n", what);
    }
}

}  // namespace

bool Main::bodyAlive(const b2Body* body) const {
    if (!_world || !body) return false;
    for (const b2Body* b = _world->GetBodyList(); b; b = b->GetNext())
        if (b == body) return true;
    return false;
}

void Main::drainDeleteBodies() {
    if (deleteBodies.empty()) return;
    // The rules may queue a body more than once, and a body may also have
    // gone another way; only bodies still in the world are taken out.
    auto queued = std::move(deleteBodies);
    deleteBodies.clear();
    for (b2Body* body : queued) {
        if (!bodyAlive(body)) continue;
        // Each step is guarded on its own: a failure skips only that step,
        // and is said on stderr, since nothing here is expected to fail.
        guarded("taking a body off the moving list", [&] { deleteDinamicObject(body); });
        guarded("destroying a body", [&] {
            if (levelContainer) destroyBodyMc(*levelContainer, body);
        });
    }
    deleteBodies.clear();
}

void Main::deleteDinamicObject(b2Body* body) { std::erase(dinamicObjects, body); }

void Main::destroyBodyMc(Container& container, b2Body* body) {
    if (!bodyAlive(body)) return;
    if (BodySprite* sprite = recordOf(body); sprite && sprite->parent() == &container) container.removeChild(*sprite);
    // Box2D aborts on a body destroyed mid-step; the drain never runs then.
    if (stepping()) return;
    _world->DestroyBody(body);
}

void Main::explodeAt(double atX, double atY) {
    auto clip = makeExplosion(catalogue(), "explosion");
    clip->name = "explosion";
    clip->x = atX - 12;
    clip->y = atY - 25;
    // Half the drawn size each way.
    clip->scaleX *= 0.5;
    clip->scaleY *= 0.5;
    if (levelContainer) levelContainer->addChild(clip);
}

void Main::timedDestruction(b2Body* body) {
    BodySprite* sprite = recordOf(body);
    if (!sprite || sprite->self_destruct) return;
    sprite->self_destruct = true;
    body->ApplyLinearImpulse(b2Vec2(0, -3), body->GetWorldCenter(), true);
    explodeAt(sprite->x, sprite->y);
}

void Main::timedDestruction2(b2Body* body) {
    BodySprite* sprite = recordOf(body);
    if (!sprite || sprite->self_destruct) return;
    body->ApplyLinearImpulse(b2Vec2(3, -1), body->GetWorldCenter(), true);
    explodeAt(sprite->x, sprite->y);
    kickedProps_.push_back(sprite->weak_from_this());
}

void Main::hideSunkenProps() {
    if (kickedProps_.empty() || !_world) return;
    // Ground above the prop's middle: it has sunk under the surface.
    struct Above : b2RayCastCallback {
        bool hit = false;
        float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2&, float) override {
            const BodySprite* r = recordOf(f->GetBody());
            if (f->IsSensor() || !r || r->name != "terrain") return -1;
            hit = true;
            return 0;
        }
    };
    for (auto it = kickedProps_.begin(); it != kickedProps_.end();) {
        auto sprite = it->lock();
        if (!sprite || !sprite->visible) {
            it = kickedProps_.erase(it);
            continue;
        }
        const b2Vec2 at(static_cast<float>(sprite->x / world_scale), static_cast<float>(sprite->y / world_scale));
        Above above;
        _world->RayCast(&above, at, at - b2Vec2(0, 3));
        if (above.hit) sprite->visible = false;
        ++it;
    }
}

}  // namespace kb
