/*
 * Turns what happens to the truck during a level into dust, flashes, tints, screen shake and
 * sounds. afterStep compares the wheels and the life count with what the step before left behind,
 * starts effects from the differences, then moves every particle on and lets the shake die down.
 * Particles live in level coordinates on a layer inside the scene, and finished ones are kept by
 * linkage name for reuse. beforeDraw lines the layer up with the level and offsets the scene by
 * the shake, and afterDraw takes that offset away, so the two must surround each drawing.
 */
#include "game/effects/LevelEffects.h"

#include <algorithm>
#include <cmath>

#include "game/state/GameState.h"
#include "game/vehicles/Truck.h"

namespace kb {

namespace {

constexpr double kPi = 3.14159265358979323846;
// A wheel must be off the ground this long before coming down counts as a landing.
constexpr int kAirborneFrames = 4;
// Downward speeds (m/s) at touchdown: dust from the first, a thud and a shake
// from the others.
constexpr double kDustLanding = 1.2;
// Both of these are tested inside the dust branch of watchWheel, so a value below kDustLanding
// would act as if it were kDustLanding.
constexpr double kSoundLanding = 2.2;
constexpr double kShakeLanding = 3.5;
// Wheel slip (m/s) that throws dust behind a spinning wheel.
constexpr double kSpinSlip = 1.0;

// Moves each channel from a towards b by t and keeps a's alpha: 200 towards 40 at 0.7 gives 88. t
// must stay within 0 to 1, or a channel could leave the range of a byte.
Color mix(Color a, Color b, double t) {
    auto ch = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(x + (y - x) * t)); };
    return Color{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), a.a};
}

// The pointers lead straight into each shape's path list, so they hold only while the shapes live
// and their lists are not rebuilt.
void collectPaths(DisplayObject& o, std::vector<Path*>& out) {
    if (auto* shape = dynamic_cast<Shape*>(&o))
        for (Path& p : shape->paths) out.push_back(&p);
    if (Container* c = o.asContainer())
        for (const DisplayPtr& child : c->children())
            if (child) collectPaths(*child, out);
}

}  // namespace

LevelEffects::LevelEffects(GameState& game, std::shared_ptr<Container> scene, std::shared_ptr<Container> level)
    : game_(game), scene_(std::move(scene)), level_(std::move(level)), layer_(std::make_shared<Container>()) {
    layer_->name = "effects";
    layer_->mouseEnabled = layer_->mouseChildren = false;
    if (scene_) scene_->addChild(layer_);
    // Starting from the current life keeps the first step from taking the difference for a hit.
    lastLife_ = game_.life;
}

// A level closed in the middle of a hit flash still gives the truck its own colours back.
LevelEffects::~LevelEffects() { endTint(); }

double LevelEffects::uniform(double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(random_() - random_.min()) /
                             static_cast<double>(random_.max() - random_.min()));
}

std::shared_ptr<Clip> LevelEffects::make(const std::string& linkage, double x, double y, Spares** sparesOut) {
    // Particles come and go by the dozen each second: a finished one's art is
    // kept and used again rather than built afresh from the catalogue.
    std::shared_ptr<Clip> clip;
    // Each particle keeps the address of this list until it ends, so entries of spares_ must stay
    // in place while particles are alive.
    auto& spare = spares_[linkage];
    if (sparesOut) *sparesOut = &spare;
    if (!spare.empty()) {
        clip = std::move(spare.back());
        spare.pop_back();
        // Undoes what the last use changed. The frame is left as it was, so dust and debris choose
        // theirs after spawning.
        clip->scaleX = clip->scaleY = 1;
        clip->setRotation(0);
        clip->alpha = 1;
        clip->visible = true;
    } else {
        clip = game_.catalogue().createClipOrEmpty(linkage);
        clip->name = linkage;
    }
    clip->x = x;
    clip->y = y;
    // A spare is still a child of the layer, only hidden; adding it again brings it to the top.
    layer_->addChild(clip);
    return clip;
}

// Finish setting up one particle before spawning the next: the reference points into particles_,
// whose elements may move as it grows.
LevelEffects::Particle& LevelEffects::spawn(const std::string& linkage, double x, double y, int life) {
    Particle p;
    p.sprite = make(linkage, x, y, &p.spares);
    p.life = life;
    p.fadeFrom = life * 0.4;
    particles_.push_back(p);
    return particles_.back();
}

// The watchers run before stepParticles, so a new particle makes its first move in the same call.
// The waits count down last: a wait of 3 set in this step reads 2, then 1, then 0, which allows
// the next puff three steps later.
void LevelEffects::afterStep() {
    Truck* truck = game_.masina.get();
    if (truck && truck->bodyB) {
        wheels_[0].body = truck->frontWheel;
        wheels_[1].body = truck->backWheel;
        for (Wheel& w : wheels_) {
            if (!w.body || w.body->GetFixtureList() == nullptr) continue;
            const double radius = w.body->GetFixtureList()->GetShape()->m_radius * game_.world_scale;
            watchWheel(w, radius);
        }
    }
    watchLife();
    stepParticles();
    if (hitSoundWait_ > 0) --hitSoundWait_;
    if (landSoundWait_ > 0) --landSoundWait_;
    if (spinWait_ > 0) --spinWait_;
    // A shake of 14 started in this step first shows as about 10 and is cut to nothing after
    // twelve steps.
    shakeAmp_ *= 0.72;
    if (shakeAmp_ < 0.3) shakeAmp_ = 0;
    shakeX_ = shakeAmp_ * uniform(-1, 1);
    shakeY_ = shakeAmp_ * uniform(-1, 1);
}

void LevelEffects::watchWheel(Wheel& w, double radiusPx) {
    const b2Vec2 v = w.body->GetLinearVelocity();
    const b2Vec2 p = w.body->GetPosition();
    const double x = p.x * game_.world_scale, groundY = p.y * game_.world_scale + radiusPx;
    if (!touchesGround(w.body)) {
        ++w.airborne;
        // Kept from the last step in the air, because by the time contact is seen the ground has
        // already changed the wheel's speed. Positive is downward.
        w.fallSpeed = v.y;
        return;
    }
    if (w.airborne >= kAirborneFrames && w.fallSpeed > kDustLanding) {
        // An impact of 4 gives dust of strength 2, a thud at volume 0.65 and a shake of 6.4. The
        // sound wait is shared, so two wheels landing together thud once.
        const double impact = w.fallSpeed;
        dust(x, groundY, std::min(3.0, impact / 2.0), 0);
        if (impact > kSoundLanding && landSoundWait_ == 0) {
            game_.playEffectAt("landSound", std::clamp(0.25 + 0.1 * impact, 0.3, 0.8), x);
            landSoundWait_ = 8;
        }
        if (impact > kShakeLanding) shake(std::min(9.0, 1.6 * impact));
    }
    w.airborne = 0;
    w.fallSpeed = 0;
    // A wheel turning faster or slower than it rolls throws dust back.
    const double rim = w.body->GetAngularVelocity() * radiusPx / game_.world_scale;
    // Zero when the wheel rolls cleanly. Positive means it turns too fast to the right, so the
    // dust starts at its left side and flies left.
    const double slip = rim - v.x;
    if (std::abs(slip) > kSpinSlip && spinWait_ == 0) {
        dust(x - (slip > 0 ? radiusPx * 0.8 : -radiusPx * 0.8), groundY, 0.2, slip > 0 ? -1 : 1);
        spinWait_ = 3;
    }
}

void LevelEffects::dust(double x, double y, double strength, double dirX) {
    // Strength 0.2 from a spinning wheel makes 4 puffs, and the strongest landing, 3, makes 18.
    const int puffs = 3 + static_cast<int>(std::lround(5 * strength));
    for (int i = 0; i < puffs; ++i) {
        Particle& p = spawn("fxDust", x + uniform(-9, 9), y - uniform(0, 4), static_cast<int>(uniform(16, 28)));
        p.sprite->gotoAndStop(dustFrame_);
        const double side = dirX != 0 ? dirX * uniform(0.3, 1.0) : (i % 2 ? 1 : -1) * uniform(0.4, 1.2);
        p.vx = side * (0.6 + 0.9 * strength);
        p.vy = -uniform(0.2, 0.8) * (0.5 + 0.5 * strength);
        p.gravity = 0.02;
        p.drag = 0.9;
        const double s = uniform(0.8, 1.3) * (0.8 + 0.4 * strength);
        p.sprite->scaleX = p.sprite->scaleY = s;
        p.grow = 0.035;
        // The fade multiplies alpha0, so both must be set or the puff would jump in opacity when
        // fading begins.
        p.alpha0 = p.sprite->alpha = uniform(0.7, 0.95);
        p.fadeFrom = 2;
    }
}

void LevelEffects::muzzleFlash(double x, double y, double angleDeg, double size) {
    Particle& f = spawn("fxFlash", x, y, 4);
    f.sprite->setRotation(angleDeg);
    f.sprite->scaleX = f.sprite->scaleY = size;
    f.grow = 0.12 * size;
    f.fadeFrom = 1;
    const double a = angleDeg * kPi / 180.0;
    for (int i = 0; i < 3; ++i) {
        Particle& s =
            spawn("fxSmoke", x + std::cos(a) * 6 * size, y + std::sin(a) * 6 * size, static_cast<int>(uniform(12, 20)));
        s.vx = std::cos(a) * uniform(0.4, 1.0) + uniform(-0.2, 0.2);
        s.vy = std::sin(a) * uniform(0.4, 1.0) - uniform(0.1, 0.3);
        s.drag = 0.9;
        s.sprite->scaleX = s.sprite->scaleY = 0.35 * size;
        s.grow = 0.04 * size;
        s.alpha0 = s.sprite->alpha = 0.8;
        s.fadeFrom = 2;
    }
}

void LevelEffects::watchLife() {
    const double life = game_.life;
    if (life < lastLife_ && !blasted_) {
        Truck* truck = game_.masina.get();
        if (life <= 0 && truck && truck->chassis) {
            blasted_ = true;
            truckBlast(truck->chassis->x, truck->chassis->y);
        } else if (truck && truck->chassis) {
            startTint(truck->chassis);
            // Counted down in this same call, so the steps show white at 6 and 5, red from 0.48
            // down to 0.12 at 4 to 1, and the own colours at 0. Another hit starts the count
            // again.
            flashFrames_ = 7;
            if (hitSoundWait_ == 0) {
                game_.playEffectAt("damageSound", 0.6, truck->chassis->x);
                hitSoundWait_ = 6;
            }
        }
    }
    lastLife_ = life;
    if (flashFrames_ > 0) {
        --flashFrames_;
        // White at once, then back to the truck's own colours through red.
        if (flashFrames_ == 0)
            endTint();
        else if (flashFrames_ >= 5)
            applyTint(Color{255, 255, 255, 255}, 0.85);
        else
            applyTint(Color{255, 59, 79, 255}, 0.12 * flashFrames_);
    }
}

void LevelEffects::truckBlast(double x, double y) {
    game_.playEffectAt("truckBlast", 1.0, x);
    shake(14);
    // The truck is left charred under the smoke.
    endTint();
    if (game_.masina && game_.masina->chassis) {
        // Any hit flash has been undone by now, so the charring mixes with the truck's own colours
        // and not with white or red.
        startTint(game_.masina->chassis);
        applyTint(Color{40, 36, 48, 255}, 0.7);
        tint_ = Tint{};  // forgotten, so it stays charred: the level ends under it
    }
    Particle& flash = spawn("fxBlast", x, y, 8);
    flash.grow = 0.2;
    flash.fadeFrom = 2;
    Particle& ring = spawn("fxRing", x, y, 9);
    ring.grow = 0.7;
    ring.fadeFrom = 0;
    for (int i = 0; i < 3; ++i) {
        auto boom = game_.catalogue().createClipOrEmpty("explosion");
        boom->name = "explosion";
        boom->x = x - 20 + uniform(-12, 12);
        boom->y = y - 35 + uniform(-8, 4);
        boom->scaleX = boom->scaleY = uniform(0.7, 1.0);
        // The three start on frames 1, 3 and 5, so they burst one after another. They play their
        // own timeline outside particles_ and remove themselves at frame 11.
        boom->gotoAndPlay(1 + i * 2);
        boom->setFrameAction(11, [](Clip& self) {
            self.stop();
            if (Container* parent = self.parent()) parent->removeChild(self);
        });
        layer_->addChild(boom);
    }
    for (int i = 0; i < 16; ++i) {
        Particle& d = spawn("fxDebris", x + uniform(-10, 10), y + uniform(-6, 4), static_cast<int>(uniform(22, 34)));
        d.sprite->gotoAndStop(1 + i % 4);
        // y grows downward, so negative angles throw the pieces up, in a fan that stops 9 degrees
        // short of level on either side.
        const double a = uniform(-kPi * 0.95, -kPi * 0.05);
        const double speed = uniform(2.5, 6.5);
        d.vx = std::cos(a) * speed;
        d.vy = std::sin(a) * speed;
        d.gravity = 0.35;
        d.spin = uniform(-25, 25);
        d.sprite->scaleX = d.sprite->scaleY = uniform(0.8, 1.3);
        d.fadeFrom = d.life * 0.7;
    }
    for (int i = 0; i < 10; ++i) {
        Particle& s = spawn("fxSmoke", x + uniform(-14, 14), y + uniform(-10, 4), static_cast<int>(uniform(25, 40)));
        s.vx = uniform(-0.6, 0.6);
        s.vy = -uniform(0.4, 1.2);
        s.drag = 0.95;
        s.sprite->scaleX = s.sprite->scaleY = uniform(0.8, 1.4);
        s.grow = 0.05;
        s.alpha0 = s.sprite->alpha = 0.9;
    }
    for (int i = 0; i < 14; ++i) {
        Particle& s = spawn("fxSpark", x, y, static_cast<int>(uniform(10, 20)));
        const double a = uniform(-kPi, 0);
        const double speed = uniform(3, 8);
        s.vx = std::cos(a) * speed;
        s.vy = std::sin(a) * speed;
        s.gravity = 0.3;
        s.drag = 0.96;
    }
}

void LevelEffects::startTint(const std::shared_ptr<DisplayObject>& target) {
    if (!tint_.owner.expired()) return;  // already tinted: the first colours stay the ones to restore
    tint_ = Tint{};
    std::vector<Path*> paths;
    collectPaths(*target, paths);
    for (Path* p : paths) {
        if (p->filled) tint_.fills.push_back({p, {p->fill, p->fill2}});
        if (p->strokeWidth > 0) tint_.strokes.push_back({p, p->stroke});
    }
    tint_.owner = target;
}

// Mixes from the remembered colours, not the current ones, so calling it step after step does not
// pile up.
void LevelEffects::applyTint(Color to, double amount) {
    if (tint_.owner.expired()) return;
    for (auto& [p, c] : tint_.fills) {
        p->fill = mix(c.first, to, amount);
        p->fill2 = mix(c.second, to, amount);
    }
}

void LevelEffects::endTint() {
    // With the target gone the path pointers are dead too, so nothing may be written through them.
    if (tint_.owner.expired()) return;
    for (auto& [p, c] : tint_.fills) {
        p->fill = c.first;
        p->fill2 = c.second;
    }
    for (auto& [p, c] : tint_.strokes) p->stroke = c;
    tint_ = Tint{};
}

void LevelEffects::stepParticles() {
    for (Particle& p : particles_) {
        ++p.age;
        p.vy += p.gravity;
        p.vx *= p.drag;
        p.vy *= p.drag;
        p.sprite->x += p.vx;
        p.sprite->y += p.vy;
        if (p.spin != 0) p.sprite->setRotation(p.sprite->rotation() + p.spin);
        if (p.grow != 0) {
            p.sprite->scaleX += p.grow;
            p.sprite->scaleY += p.grow;
        }
        // The second test avoids dividing by zero when the fade would start at the end of life.
        // With life 20 and fadeFrom 8, age 14 shows half of alpha0.
        if (p.age > p.fadeFrom && p.life > p.fadeFrom)
            p.sprite->alpha = p.alpha0 * std::max(0.0, 1.0 - (p.age - p.fadeFrom) / (p.life - p.fadeFrom));
    }
    auto gone = std::remove_if(particles_.begin(), particles_.end(), [this](const Particle& p) {
        if (p.age < p.life) return false;
        // Spares stay hidden in the layer, up to kMaxSpares for each linkage; a sprite beyond that
        // is taken out for good.
        if (p.spares->size() < kMaxSpares && p.sprite->parent() == layer_.get()) {
            p.sprite->visible = false;
            p.spares->push_back(p.sprite);
        } else {
            layer_->removeChild(*p.sprite);
        }
        return true;
    });
    particles_.erase(gone, particles_.end());
}

// Takes the stronger of the two, so a light landing neither weakens nor adds to a blast's shake.
void LevelEffects::shake(double amplitude) { shakeAmp_ = std::max(shakeAmp_, amplitude); }

void LevelEffects::beforeDraw() {
    if (level_) {
        layer_->x = level_->x;
        layer_->y = level_->y;
        layer_->scaleX = level_->scaleX;
        layer_->scaleY = level_->scaleY;
    }
    if (scene_) {
        // Set outright rather than added, which relies on the scene resting at 0, where afterDraw
        // puts it back.
        scene_->x = shakeX_;
        scene_->y = shakeY_;
    }
}

void LevelEffects::afterDraw() {
    if (scene_) scene_->x = scene_->y = 0;
}

}  // namespace kb
