#include "game/vehicles/Enemy.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/state/GameState.h"
#include "game/vehicles/Shot.h"

namespace kb {

namespace {

constexpr double kPi = std::numbers::pi;

/// The range of barrel rotations (degrees) a turret accepts: from 40 degrees
/// below the horizontal (230) to 50 degrees above it (320), all to the left.
constexpr double kAimMin = 230;
constexpr double kAimMax = 320;

/// Frames between two shots, counted only while the truck is in range.
constexpr int kShotInterval = 30;

/// A turret's 3 px shell against the 4 px shell the `projectile` art shows.
constexpr double kShellArtScale = 0.75;

Point pointOf(const DisplayObject& template_, const std::string& childName) {
    const Container* c = template_.asContainer();
    DisplayPtr child = c ? c->getChildByName(childName) : nullptr;
    return child ? Point{child->x, child->y} : Point{};
}

}  // namespace

Enemy::Enemy(GameState& game, b2World* world, int worldScale, std::shared_ptr<Container> container)
    : game_(game), _world(world), world_scale(worldScale), levelContainer(std::move(container)) {}

void Enemy::setProperties(b2Vec2 position, double angle) {
    POSITION = position;
    ANGLE = angle;
    shootTime = kShotInterval;
    setupCar();
}

void Enemy::setupCar() {
    const Catalogue& catalogue = game_.catalogue();
    // A missing symbol should not take the level down: the turret is built
    // without art (and without a range area, so it never fires).
    poz = catalogue.createClipOrEmpty("EnemyT");
    sprite = catalogue.createClipOrEmpty("EnemyTC");
    levelContainer->addChild(sprite);
    sprite->nume = "Enemy";
    sprite->life = 1;
    tun_ = sprite->getChildByName("tun");
    hitA_ = sprite->getChildByName("hitA");
    if (auto barrel = tun_ ? tun_->asContainer() : nullptr) varf_ = barrel->getChildByName("varf");

    b2BodyDef bodyDef;
    bodyDef.type = b2_staticBody;
    bodyDef.userData.pointer = game_.keepRecord(sprite);

    const double scale = world_scale;
    b2Vec2 vertices[4];
    const char* names[4] = {"p1", "p2", "p3", "p4"};
    for (int i = 0; i < 4; ++i) {
        Point p = pointOf(*poz, names[i]);
        vertices[i].Set(static_cast<float>(p.x / scale), static_cast<float>(p.y / scale));
    }
    b2PolygonShape shape;
    if (!polygonUsable(vertices, 4)) {
        // A template without a usable outline still gets a body, so a hit
        // on it can be counted; Box2D aborts on a degenerate polygon.
        shape.SetAsBox(0.5f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
    } else {
        shape.Set(vertices, 4);
    }

    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = 5;
    fixture.friction = 1;
    fixture.filter.groupIndex = -2;

    bodyB = _world->CreateBody(&bodyDef);
    bodyB->CreateFixture(&fixture);
    bodyB->SetTransform(POSITION, static_cast<float>(ANGLE));
    // The sprite takes its body's place at the frame loop's first copy, as
    // the truck's sprites do. On the level's first frame both still stand at
    // the container's origin, where the range area covers the chassis, so
    // that frame counts towards the first shot.
    game_.dinamicObjects.push_back(bodyB);

    // On an unrotated turret: to the left, 20 degrees below the horizontal.
    if (tun_) tun_->setRotation(250);
}

bool Enemy::polygonUsable(const b2Vec2* vertices, int count) {
    // Box2D aborts unless the hull has three well-separated points spanning
    // some area; any triple with a real area guarantees that.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            for (int k = j + 1; k < count; ++k) {
                b2Vec2 e1 = vertices[j] - vertices[i];
                b2Vec2 e2 = vertices[k] - vertices[i];
                if (std::abs(b2Cross(e1, e2)) > 1e-4f) return true;
            }
    return false;
}

const DisplayPtr& ChassisView::sprite() {
    if (!found_) {
        sprite_ = levelContainer_.getChildByName("Masina");
        found_ = true;
    }
    return sprite_;
}

const Rect& ChassisView::bounds() {
    if (!measured_) {
        if (sprite()) bounds_ = sprite_->getBounds(nullptr);
        measured_ = true;
    }
    return bounds_;
}

bool ChassisView::overlaps(const DisplayObject& area, const Rect* inLevel) {
    if (!sprite()) return false;
    if (!hullMeasured_) {
        hullBounds_ = sprite_->getHullBounds(nullptr);
        hullMeasured_ = true;
    }
    if (inLevel && !levelMeasured_) {
        level_ = levelContainer_.globalMatrix();
        levelUpright_ = level_.b == 0 && level_.c == 0;  // boxes stay boxes
        levelMeasured_ = true;
    }
    const Rect a = inLevel && levelUpright_ ? level_.applyRect(*inLevel) : area.getHullBounds(nullptr);
    const Rect& c = hullBounds_;
    if (!a.empty && !c.empty) {
        // The hull boxes differ from the point-by-point ones only in the last
        // bits; a gap or an overlap wider than that settles the test.
        const double gaps[4] = {c.right() - a.x, a.right() - c.x, c.bottom() - a.y, a.bottom() - c.y};
        const double size = std::max({std::abs(a.x), std::abs(a.right()), std::abs(a.y), std::abs(a.bottom()),
                                      std::abs(c.x), std::abs(c.right()), std::abs(c.y), std::abs(c.bottom())});
        const double tie = 1e-6 * (1 + size);
        bool settled = true, overlap = true;
        for (double g : gaps) {
            if (!(std::abs(g) > tie)) settled = false;  // NaN too
            if (g < 0) overlap = false;
        }
        if (settled) return overlap;
    }
    return area.getBounds(nullptr).intersects(bounds());
}

void Enemy::moveEnemy() {
    ChassisView chassis(*levelContainer);
    moveEnemy(chassis);
}

void Enemy::moveEnemy(ChassisView& chassis) {
    // `life` lives on the user record, which outlasts the body: a destroyed
    // turret stays in botiArray and must not touch its (gone) body again.
    if (!sprite || sprite->life <= 0) return;
    if (!hitA_) return;
    if (&chassis.levelContainer() != levelContainer.get()) return moveEnemy();
    if (!chassis.sprite()) return;
    if (!chassis.overlaps(*hitA_, rangeInLevel())) return;
    rotateTun(chassis.sprite());
    shoot();
}

const Rect* Enemy::rangeInLevel() {
    // Only a range area drawn by itself, on a turret placed straight in the
    // level container, as setupCar builds them.
    if (!sprite || sprite->parent() != levelContainer.get() || hitA_->parent() != sprite.get() || hitA_->asContainer())
        return nullptr;
    const double placement[10] = {sprite->x, sprite->y, sprite->scaleX, sprite->scaleY, sprite->rotation(),
                                  hitA_->x,  hitA_->y,  hitA_->scaleX,  hitA_->scaleY,  hitA_->rotation()};
    if (!rangeMeasured_ || !std::equal(placement, placement + 10, rangePlacement_)) {
        rangeInLevel_ = hitA_->getHullBounds(levelContainer.get());
        std::copy(placement, placement + 10, rangePlacement_);
        rangeMeasured_ = true;
    }
    return &rangeInLevel_;
}

void Enemy::rotateTun() { rotateTun(levelContainer->getChildByName("Masina")); }

void Enemy::rotateTun(const DisplayPtr& chassis) {
    if (!tun_ || !chassis) return;
    Point p = tun_->localToGlobal({0, 0});
    Point t = chassis->localToGlobal({0, 0});
    // The barrel is drawn pointing up, so atan2 takes the horizontal
    // difference first; the 15-pixel offset aims at the chassis' middle.
    double a = 180.0 - std::atan2((t.x - p.x) + 15.0, (t.y - p.y) + 15.0) * 180.0 / kPi;
    a = std::floor(a + 0.5);
    if (a > kAimMin && a < kAimMax) tun_->setRotation(a);
}

void Enemy::shoot() {
    if (shootTime > 0) {
        --shootTime;
        return;
    }
    shootTime = kShotInterval;

    Point m = varf_ ? varf_->localToGlobal({0, 0}) : (tun_ ? tun_->localToGlobal({0, 0}) : Point{});
    Point c = levelContainer->localToGlobal({0, 0});
    Point p = tun_ ? tun_->localToGlobal({0, 0}) : m;
    double ratio = levelScale();
    b2Vec2 muzzle(static_cast<float>((m.x - c.x) / ratio), static_cast<float>((m.y - c.y) / ratio));
    double theta = std::atan2(m.y - p.y, m.x - p.x);

    b2Body* projectile = createProjectile(3, muzzle);
    shootProjectile(projectile, theta, 25);
    game_.muzzleFlash(muzzle.x, muzzle.y, theta * 180.0 / kPi, 1.3);
    game_.playEffectAt("shootProjSound", 1, muzzle.x);
}

double Enemy::levelScale() const {
    // Before a level has measured its graphics the ratio is 0; dividing by
    // it would put the projectile at infinity, which Box2D does not survive.
    return game_.rescaleRatio > 0 ? game_.rescaleRatio : 1.0;
}

b2Body* Enemy::createProjectile(double radius, b2Vec2 position) {
    const double scale = world_scale;
    const double ratio = levelScale();

    b2CircleShape circle;
    circle.m_radius = static_cast<float>(radius / scale);
    circle.m_p.Set(static_cast<float>(radius / scale / ratio), static_cast<float>(radius / scale / ratio));

    const b2Vec2 at(static_cast<float>(position.x / scale), static_cast<float>(position.y / scale));
    return createShotBody(game_, *_world, *levelContainer, game_.catalogue().createClipOrEmpty("projectile"),
                          "projectileE", position, circle, at);
}

void Enemy::shootProjectile(b2Body* projectile, double angle, double strength) {
    if (!projectile) return;
    // The shell art is the truck's, drawn flying right for a 4 px shell: a
    // turret's 3 px shell, nearly always fired to the left, is drawn at its
    // size and facing its way (the frame loop moves and turns sprites, never
    // scales them).
    if (BodySprite* shell = recordOf(projectile)) {
        shell->scaleX = std::cos(angle) < 0 ? -kShellArtScale : kShellArtScale;
        shell->scaleY = kShellArtScale;
    }
    b2Vec2 impulse(static_cast<float>(std::cos(angle) * strength / 8.0),
                   static_cast<float>(std::sin(angle) * strength / 8.0));
    projectile->ApplyLinearImpulse(impulse, projectile->GetWorldCenter(), true);
}

}  // namespace kb
