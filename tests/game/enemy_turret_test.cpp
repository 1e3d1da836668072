// Turrets: the body and sprite they build, the aim and its accepted range,
// the 31-frame firing rhythm across the truck's absences, and destroyed
// turrets that stay inert.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "enemy_fixture.h"
#include "game/vehicles/Enemy.h"

namespace kb {
namespace {

using testing::MiniLevel;

// A small turret: a 40 x 20 base whose barrel pivots 20 px above the origin,
// a 30 px barrel, and a range area from 400 px left to 20 px right, 150 px
// up and 110 px down.
const char* kTurretSymbols = R"(
  "EnemyT": {"items": [
    {"group": [], "name": "p1", "x": -20, "y": 0},
    {"group": [], "name": "p2", "x": -20, "y": -20},
    {"group": [], "name": "p3", "x": 20, "y": -20},
    {"group": [], "name": "p4", "x": 20, "y": 0}]},
  "EnemyTC": {"items": [
    {"rect": [-20, -20, 40, 20], "fill": "#aa3333"},
    {"group": [{"rect": [-3, -30, 6, 30], "fill": "#333333"},
               {"group": [], "name": "varf", "x": 0, "y": -30}], "name": "tun", "x": 0, "y": -20},
    {"rect": [-400, -150, 420, 260], "name": "hitA"}]},
  "projectile": {"items": [{"circle": [0, 0, 3], "fill": "#222222"}]})";

class TurretTest : public ::testing::Test {
protected:
    explicit TurretTest(double scale = 1.0) : level(kTurretSymbols, scale) {}

    /// A turret at (x, y) level pixels.
    std::shared_ptr<Enemy> turretAt(double x, double y, double angleRad = 0) {
        auto e = std::make_shared<Enemy>(*level.game, level.world(), 30, level.game->levelContainer);
        e->setProperties(b2Vec2(static_cast<float>(x / 30), static_cast<float>(y / 30)), angleRad);
        level.game->botiArray.push_back(e);
        level.syncSprites();
        return e;
    }

    /// The truck's chassis sprite as the turret sees it: a 60 x 30 box named
    /// "Masina" in the level container, its origin at (x, y) level pixels.
    std::shared_ptr<Container> chassisAt(double x, double y) {
        if (!chassis) {
            chassis = std::make_shared<Container>();
            chassis->name = "Masina";
            auto body = std::make_shared<Shape>();
            body->paths.push_back(Path{{{-30, -15}, {30, -15}, {30, 15}, {-30, 15}}});
            chassis->addChild(body);
            level.container().addChild(chassis);
        }
        chassis->x = x;
        chassis->y = y;
        return chassis;
    }

    DisplayObject& barrel(Enemy& e) { return *e.sprite->getChildByName("tun"); }

    /// Turret projectiles in the world.
    std::vector<b2Body*> shots() {
        std::vector<b2Body*> out;
        for (b2Body* b = level.world()->GetBodyList(); b; b = b->GetNext())
            if (BodySprite* s = recordOf(b); s && s->name == "projectileE") out.push_back(b);
        return out;
    }

    /// Runs the frame loop's turret part for `frames` frames; returns the
    /// frames (counted from 1) on which a projectile appeared.
    std::vector<int> runFrames(Enemy& e, int frames, int firstFrame = 1) {
        std::vector<int> fired;
        for (int f = 0; f < frames; ++f) {
            size_t before = shots().size();
            e.moveEnemy();
            if (shots().size() > before) fired.push_back(firstFrame + f);
        }
        return fired;
    }

    MiniLevel level;
    std::shared_ptr<Container> chassis;
};

TEST_F(TurretTest, BuildsAStaticPolygonBodyWithItsSpriteAsRecord) {
    auto e = turretAt(300, 240, 0.25);
    ASSERT_NE(e->bodyB, nullptr);
    EXPECT_EQ(e->bodyB->GetType(), b2_staticBody);
    EXPECT_NEAR(e->bodyB->GetPosition().x, 10.0, 1e-6);
    EXPECT_NEAR(e->bodyB->GetPosition().y, 8.0, 1e-6);
    EXPECT_NEAR(e->bodyB->GetAngle(), 0.25, 1e-6);
    EXPECT_EQ(e->shootTime, 30);

    b2Fixture* f = e->bodyB->GetFixtureList();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetNext(), nullptr);
    EXPECT_FLOAT_EQ(f->GetDensity(), 5);
    EXPECT_FLOAT_EQ(f->GetFriction(), 1);
    EXPECT_EQ(f->GetFilterData().groupIndex, -2);
    ASSERT_EQ(f->GetType(), b2Shape::e_polygon);
    auto* poly = static_cast<b2PolygonShape*>(f->GetShape());
    ASSERT_EQ(poly->m_count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(std::abs(poly->m_vertices[i].x), 20.0 / 30, 1e-6);
        EXPECT_TRUE(std::abs(poly->m_vertices[i].y) < 1e-6 || std::abs(poly->m_vertices[i].y + 20.0 / 30) < 1e-6);
    }

    // The kind tag of a turret is `nume`; its `name` carries none.
    BodySprite* record = recordOf(e->bodyB);
    ASSERT_EQ(record, e->sprite.get());
    EXPECT_EQ(record->nume, "Enemy");
    EXPECT_EQ(record->name, "");
    EXPECT_EQ(record->life, 1);
    EXPECT_EQ(e->sprite->parent(), &level.container());
    EXPECT_NE(std::find(level.game->dinamicObjects.begin(), level.game->dinamicObjects.end(), e->bodyB),
              level.game->dinamicObjects.end());
    // 250 degrees, kept as -110: left and 20 degrees below the horizontal.
    EXPECT_DOUBLE_EQ(barrel(*e).rotation(), -110);
}

TEST_F(TurretTest, TruckOutsideTheRangeAreaIsNeverAimedAtNorShot) {
    auto e = turretAt(600, 300);
    chassisAt(100, 300);  // 500 px left: beyond the 400 px range area
    EXPECT_TRUE(runFrames(*e, 100).empty());
    EXPECT_DOUBLE_EQ(barrel(*e).rotation(), -110);
    EXPECT_EQ(e->shootTime, 30);
}

// The turrets' quick overlap test gives exactly the point-by-point box test,
// also where the range area's edge lies on the chassis' box or a hair off it.
TEST_F(TurretTest, TheChassisOverlapIsExactlyTheBoxTestAtEveryEdge) {
    level.container().scaleX = level.container().scaleY = 0.69294026753035431;
    level.container().x = 8.0783729877537667;
    auto truck = chassisAt(1056.3639350082094, 0.50664000893484251);
    auto art = std::make_shared<Shape>();
    Path outline;
    for (int i = 0; i < 120; ++i) {
        const double a = i * 2 * M_PI / 120;
        outline.points.push_back({56 * std::cos(a) + 6 * std::sin(7 * a), 28 * std::sin(a)});  // outside the box
    }
    art->paths.push_back(outline);
    art->setRotation(6.0081421789932481);
    truck->addChild(art);
    auto area = std::make_shared<Shape>();
    area->paths.push_back(Path{{{0, 0}, {50, 0}, {50, 40}, {0, 40}}});
    ASSERT_NE(level.container().stage(), nullptr);
    level.container().stage()->root().addChild(area);  // in stage pixels

    // Turns at which the box from the art's hull and the point-by-point box
    // differ in their last bits, as they now and then do, and a few others.
    std::vector<double> turns = {0.0, -97.25, 180.0};
    int differing = 0;
    for (int k = 0; k < 2000 && differing < 4; ++k) {
        truck->setRotation(-180 + 0.1793 * k);
        const Rect box = ChassisView(level.container()).bounds(), hull = truck->getHullBounds(nullptr);
        if (hull.x != box.x || hull.y != box.y || hull.right() != box.right() || hull.bottom() != box.bottom()) {
            turns.push_back(truck->rotation());
            ++differing;
        }
    }
    ASSERT_GT(differing, 0);
    for (double turn : turns) {
        truck->setRotation(turn);
        ChassisView view(level.container());
        const Rect box = view.bounds(), hull = truck->getHullBounds(nullptr);
        // Each edge of the area onto the facing edge of either box, then
        // nudged by a few last bits, by less than and by more than the tie.
        struct Edge {
            double x, y;
        };
        const Edge edges[] = {{box.right(), box.y},    {box.x - 50, box.y},    {box.x, box.bottom()},
                              {box.x, box.y - 40},     {hull.right(), hull.y}, {hull.x - 50, hull.y},
                              {hull.x, hull.bottom()}, {hull.x, hull.y - 40}};
        for (const Edge& e : edges)
            for (double nudge : {0.0, 1e-13, -1e-13, 1e-9, -1e-9, 1e-3, -1e-3, 2.0, -2.0}) {
                for (int axis = 0; axis < 2; ++axis) {
                    area->x = e.x + (axis == 0 ? nudge : 0);
                    area->y = e.y + (axis == 1 ? nudge : 0);
                    const bool expected = area->getBounds(nullptr).intersects(box);
                    EXPECT_EQ(view.overlaps(*area), expected)
                        << "turn " << turn << ", area at " << area->x << ", " << area->y;
                    // The same from the area's box in the (scaled) level's space.
                    const Rect inLevel = area->getHullBounds(&level.container());
                    EXPECT_EQ(view.overlaps(*area, &inLevel), expected)
                        << "turn " << turn << ", area at " << area->x << ", " << area->y << ", from the level";
                }
            }
        area->x = box.x + 3;  // well inside, and far off
        area->y = box.y + 2;
        EXPECT_TRUE(view.overlaps(*area));
        area->x = box.x + 900;
        EXPECT_FALSE(view.overlaps(*area));
    }
}

TEST_F(TurretTest, NoChassisOnTheDisplayMeansNothingHappens) {
    auto e = turretAt(600, 300);
    EXPECT_TRUE(runFrames(*e, 40).empty());
    EXPECT_EQ(e->shootTime, 30);
}

TEST_F(TurretTest, FiresOnThe31stFrameInRangeThenEvery31Frames) {
    auto e = turretAt(600, 300);
    chassisAt(400, 300);
    EXPECT_EQ(runFrames(*e, 100), (std::vector<int>{31, 62, 93}));
}

TEST_F(TurretTest, TheCountSurvivesTheTrucksAbsences) {
    auto e = turretAt(600, 300);
    chassisAt(400, 300);
    EXPECT_TRUE(runFrames(*e, 20).empty());
    EXPECT_EQ(e->shootTime, 10);
    chassisAt(50, 300);  // out of range for a while: the count holds
    EXPECT_TRUE(runFrames(*e, 57).empty());
    EXPECT_EQ(e->shootTime, 10);
    chassisAt(400, 300);  // back: the 11th frame fires
    EXPECT_EQ(runFrames(*e, 12), (std::vector<int>{11}));
    EXPECT_EQ(e->shootTime, 29);
}

TEST_F(TurretTest, ADestroyedTurretStaysInertEvenWithItsBodyGone) {
    auto e = turretAt(600, 300);
    chassisAt(400, 300);
    runFrames(*e, 25);
    double aim = barrel(*e).rotation();
    // What the contact rules and the removal queue do to a hit turret.
    e->sprite->life = 0;
    e->sprite->visible = false;
    level.world()->DestroyBody(e->bodyB);
    chassisAt(300, 250);  // a new aim, in range
    EXPECT_TRUE(runFrames(*e, 100).empty());
    EXPECT_EQ(barrel(*e).rotation(), aim);
    EXPECT_EQ(e->shootTime, 5);
    EXPECT_EQ(level.game->botiArray.size(), 1u);
}

TEST_F(TurretTest, ShotSoundPlaysAtFullVolumeOnlyWithSoundOn) {
    auto e = turretAt(600, 300);
    chassisAt(400, 300);
    level.sounds();
    runFrames(*e, 31);
    auto started = level.sounds();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].name, "shootProjSound");
    EXPECT_EQ(started[0].volume, 1);
    EXPECT_EQ(started[0].offsetMs, 0);

    level.game->soundOn = false;
    runFrames(*e, 31);
    EXPECT_EQ(shots().size(), 2u);
    EXPECT_TRUE(level.sounds().empty());
}

// The aim, from the barrel's pivot (stage point P) towards the chassis
// origin T plus (15, 15): a = 180 - atan2(dx + 15, dy + 15) in degrees,
// rounded, taken only strictly between 230 and 320.
struct AimCase {
    const char* what;
    double dx, dy;  ///< chassis origin minus pivot, stage pixels, before the +15
    bool accepted;
    double expected;  ///< the barrel's rotation as read back (-180..180)
};

class TurretAimTest : public TurretTest, public ::testing::WithParamInterface<AimCase> {};

TEST_P(TurretAimTest, TurnsOnlyWithinTheAcceptedRange) {
    const AimCase& c = GetParam();
    // Pivot at level (600, 280); the range area covers all these points.
    auto e = turretAt(600, 300);
    chassisAt(600 + c.dx, 280 + c.dy);
    ASSERT_TRUE(e->sprite->getChildByName("hitA")->hitTestObject(*chassis)) << c.what;
    e->moveEnemy();
    EXPECT_DOUBLE_EQ(barrel(*e).rotation(), c.accepted ? c.expected : -110) << c.what;
}

// dx + 15, dy + 15 give the direction actually aimed at.
INSTANTIATE_TEST_SUITE_P(
    Aims, TurretAimTest,
    ::testing::Values(
        AimCase{"level, straight left", -215, -15, true, -90}, AimCase{"45 degrees up-left", -115, -115, true, -45},
        AimCase{"40 degrees below, the lower edge (230): excluded", -15 - 76.6044, -15 + 64.2788, false, 0},
        AimCase{"just inside the lower edge (231)", -15 - 77.7146, -15 + 62.9320, true, -129},
        AimCase{"50 degrees up, the upper edge (320): excluded", -15 - 64.2788, -15 - 76.6044, false, 0},
        AimCase{"just inside the upper edge (319)", -15 - 65.6059, -15 - 75.4710, true, -41},
        AimCase{"steeply down-left (225)", -115, 85, false, 0}, AimCase{"steeply up-left (330)", -65, -101.6, false, 0},
        AimCase{"to the right of the turret", 10, -15, false, 0}),
    [](const auto& param) { return "case" + std::to_string(param.index); });

// The aim is worked out on the stage but set as the barrel's rotation inside
// the turret sprite, so a turret whose marker was turned aims off by its turn.
TEST_F(TurretTest, ARotatedTurretSetsTheStageAimAsTheBarrelsOwnRotation) {
    auto e = turretAt(600, 300, 20 * M_PI / 180);
    chassisAt(420, 260);
    Point p = barrel(*e).localToGlobal({0, 0});
    Point t = chassis->localToGlobal({0, 0});
    double a = std::floor(180 - std::atan2(t.x - p.x + 15, t.y - p.y + 15) * 180 / M_PI + 0.5);
    ASSERT_GT(a, 230);
    ASSERT_LT(a, 320);
    e->moveEnemy();
    EXPECT_DOUBLE_EQ(barrel(*e).rotation(), a - 360);
}

TEST_F(TurretTest, ARejectedAimStillFiresAlongTheCurrentBarrel) {
    auto e = turretAt(600, 300);
    chassisAt(500, 390);  // down-left, steeper than 40 degrees
    runFrames(*e, 31);
    ASSERT_EQ(barrel(*e).rotation(), -110);
    auto fired = shots();
    ASSERT_EQ(fired.size(), 1u);
    b2Vec2 v = fired[0]->GetLinearVelocity();
    // Along the barrel drawn up and turned by 250 degrees: (sin 250, -cos 250).
    double r = 250 * M_PI / 180;
    EXPECT_NEAR(std::atan2(v.y, v.x), std::atan2(-std::cos(r), std::sin(r)), 1e-4);
}

TEST_F(TurretTest, AProjectileIsASmallDynamicCircleLeavingAtAbout25MetresPerSecond) {
    auto e = turretAt(600, 300);
    chassisAt(400, 300);
    runFrames(*e, 31);
    auto fired = shots();
    ASSERT_EQ(fired.size(), 1u);
    b2Body* p = fired[0];
    EXPECT_EQ(p->GetType(), b2_dynamicBody);
    EXPECT_NEAR(p->GetAngle(), 0, 1e-9);
    b2Fixture* f = p->GetFixtureList();
    ASSERT_EQ(f->GetType(), b2Shape::e_circle);
    EXPECT_NEAR(f->GetShape()->m_radius, 0.1, 1e-6);
    EXPECT_FLOAT_EQ(f->GetDensity(), 4);
    EXPECT_FLOAT_EQ(f->GetFriction(), 10);
    EXPECT_FALSE(f->IsSensor());
    EXPECT_EQ(f->GetFilterData().groupIndex, 0);
    EXPECT_NEAR(p->GetLinearVelocity().Length(), 24.87, 0.05);
    // The sprite is the record, on the level container, following the body.
    BodySprite* s = recordOf(p);
    EXPECT_EQ(s->parent(), &level.container());
    EXPECT_NE(std::find(level.game->dinamicObjects.begin(), level.game->dinamicObjects.end(), p),
              level.game->dinamicObjects.end());
}

// The shell art is drawn flying right at the truck's shell size: a turret's
// shell is drawn at its own size and facing the way it flies.
struct ShellFacingCase {
    const char* what;
    double angle;  ///< radians, screen convention
    double scaleX;
};

class ShellFacingTest : public TurretTest, public ::testing::WithParamInterface<ShellFacingCase> {};

TEST_P(ShellFacingTest, TheShellFacesItsFlight) {
    const ShellFacingCase& c = GetParam();
    auto e = turretAt(600, 300);
    b2Body* shell = e->createProjectile(3, b2Vec2(500, 250));
    e->shootProjectile(shell, c.angle, 25);
    BodySprite* s = recordOf(shell);
    EXPECT_DOUBLE_EQ(s->scaleX, c.scaleX) << c.what;
    EXPECT_DOUBLE_EQ(s->scaleY, 0.75) << c.what;
    // The frame loop moves and turns it; the facing stays.
    level.step();
    EXPECT_DOUBLE_EQ(s->scaleX, c.scaleX) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Facings, ShellFacingTest,
                         ::testing::Values(ShellFacingCase{"left and a little down", M_PI - 0.3, -0.75},
                                           ShellFacingCase{"left and up", -M_PI + 0.6, -0.75},
                                           ShellFacingCase{"right", 0.2, 0.75},
                                           ShellFacingCase{"straight down", M_PI / 2, 0.75}),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

// The level container scaled and shifted as a real level is: the muzzle's
// stage position must come back to level pixels.
class ScaledTurretTest : public TurretTest {
protected:
    ScaledTurretTest() : TurretTest(0.5) { level.container().x = -140; }
};

TEST_F(ScaledTurretTest, TheProjectileStartsAtTheMuzzleInLevelPixels) {
    auto e = turretAt(1200, 600);
    chassisAt(800, 560);
    runFrames(*e, 31);
    auto fired = shots();
    ASSERT_EQ(fired.size(), 1u);
    DisplayObject& muzzle = *barrel(*e).asContainer()->getChildByName("varf");
    Point stagePoint = muzzle.localToGlobal({0, 0});
    Point levelPoint = level.container().globalToLocal(stagePoint);
    // The body was created there; one impulse does not move it before a step.
    EXPECT_NEAR(fired[0]->GetPosition().x * 30, levelPoint.x, 1e-3);
    EXPECT_NEAR(fired[0]->GetPosition().y * 30, levelPoint.y, 1e-3);
    // The circle sits 0.1 / 0.5 m right of and below the body origin.
    auto* circle = static_cast<b2CircleShape*>(fired[0]->GetFixtureList()->GetShape());
    EXPECT_NEAR(circle->m_p.x, 0.2, 1e-6);
    EXPECT_NEAR(circle->m_p.y, 0.2, 1e-6);
}

TEST_F(TurretTest, APolygonWithoutAreaGetsAFallbackBodyInsteadOfAnAbort) {
    b2Vec2 line[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    b2Vec2 square[4] = {{0, 0}, {0, -1}, {1, -1}, {1, 0}};
    b2Vec2 same[4] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    EXPECT_FALSE(Enemy::polygonUsable(line, 4));
    EXPECT_FALSE(Enemy::polygonUsable(same, 4));
    EXPECT_TRUE(Enemy::polygonUsable(square, 4));
}

// A turret whose symbols are missing from the catalogue is built without art
// and never fires, rather than stopping the level.
TEST(TurretWithoutArt, IsBuiltAndStaysQuiet) {
    MiniLevel level("");
    auto e = std::make_shared<Enemy>(*level.game, level.world(), 30, level.game->levelContainer);
    e->setProperties(b2Vec2(10, 10), 0);
    ASSERT_NE(e->bodyB, nullptr);
    for (int i = 0; i < 40; ++i) e->moveEnemy();
    EXPECT_EQ(level.world()->GetBodyCount(), 1);
}

}  // namespace
}  // namespace kb
