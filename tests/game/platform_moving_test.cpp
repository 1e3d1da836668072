// Moving platforms, their direction markers and the pickups: the bodies they
// build, the platform's speed phases frame by frame, and, with the game's
// contact rules installed, the shuttle between markers and what a pickup gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "enemy_fixture.h"
#include "game/level/ContactRules.h"
#include "game/level/Platforms.h"

namespace kb {
namespace {

using testing::MiniLevel;

// Each sprite is drawn centred on its origin at a natural size other than
// the marker's, so the sizing shows.
const char* kPropSymbols = R"(
  "platforma": {"items": [{"rect": [-50, -10, 100, 20], "fill": "#777777", "stroke": "#222222"}]},
  "platformaDir12": {"items": [{"rect": [-10, -10, 20, 20], "fill": "#ff0000"}]},
  "platformaDir22": {"items": [{"rect": [-10, -10, 20, 20], "fill": "#00ff00"}]},
  "viata": {"items": [{"circle": [0, 0, 15], "fill": "#ff3355"}]},
  "bile": {"items": [{"rect": [-12, -8, 24, 16], "fill": "#ffcc00"}]})";

bool listed(const std::vector<b2Body*>& list, const b2Body* body) {
    return std::find(list.begin(), list.end(), body) != list.end();
}

// Reads the first fixture's shape as a polygon without checking, so call it for boxes only, not
// for a circular pickup. The largest absolute vertex coordinate on each axis is the half size, in
// metres, as long as the box is centred on its body.
b2Vec2 halfExtents(const b2Body* body) {
    auto* box = static_cast<const b2PolygonShape*>(body->GetFixtureList()->GetShape());
    float hx = 0, hy = 0;
    for (int i = 0; i < box->m_count; ++i) {
        hx = std::max(hx, std::abs(box->m_vertices[i].x));
        hy = std::max(hy, std::abs(box->m_vertices[i].y));
    }
    return {hx, hy};
}

// Each test gets its own small level and world. The helpers take positions in metres and sizes in
// pixels, at 30 pixels to the metre.
class PlatformTest : public ::testing::Test {
protected:
    PlatformTest() : level(kPropSymbols) {}

    // With the default size of 120 by 24 pixels the body measures 4 by 0.8 m.
    std::shared_ptr<Obiect> platform(double speed, bool onX, b2Vec2 at = {10, 5}, double w = 120, double h = 24) {
        auto o = std::make_shared<Obiect>(*level.game, level.world(), 30, level.game->levelContainer);
        o->setProperties("platforma", at, w, h, speed, false, onX);
        // Listed where a running level keeps its platforms.
        level.game->platformeArray.push_back(o);
        return o;
    }

    // The default size is thin along x and tall along y, which suits a platform moving along x;
    // for one moving along y the caller swaps the two.
    std::shared_ptr<Obiect> marker(const std::string& kind, b2Vec2 at, double w = 20, double h = 60) {
        auto o = std::make_shared<Obiect>(*level.game, level.world(), 30, level.game->levelContainer);
        o->setProperties(kind, at, w, h, 0, true, false, false);
        return o;
    }

    // The shape "c" gives a circle whose radius is half of w, with h ignored, and any other shape
    // used here gives a box. The type "s" makes the body static.
    std::shared_ptr<Obiect1> pickup(const std::string& kind, const std::string& shape, b2Vec2 at, double w, double h,
                                    const std::string& type = "s") {
        auto o = std::make_shared<Obiect1>(*level.game, level.world(), 30, level.game->levelContainer);
        o->setProperties(kind, at, w, h, shape, type, true);
        return o;
    }

    /// The frame loop's platform part and its step; returns the velocity
    /// set for the frame along the platform's axis.
    double frame(Obiect& o) {
        // The velocity is read between moveXY and the step, so the result is what this frame was
        // told to do. A direction changed by a contact during the step shows only in the next
        // frame's value.
        o.moveXY();
        b2Vec2 v = o.bodyB->GetLinearVelocity();
        level.step();
        return o.moveOnX ? v.x : v.y;
    }

    MiniLevel level;
};

TEST_F(PlatformTest, APlatformIsAKinematicBoxWithAWeldedDetectorSharingItsRecord) {
    auto o = platform(15, true, {10, 5}, 120, 24);
    b2Body* p = o->bodyB;
    ASSERT_NE(p, nullptr);
    ASSERT_NE(o->detector, nullptr);
    // A kinematic body moves by its set velocity alone: neither gravity nor the truck's weight
    // pushes it off its line.
    EXPECT_EQ(p->GetType(), b2_kinematicBody);
    EXPECT_NEAR(p->GetPosition().x, 10, 1e-6);
    EXPECT_NEAR(p->GetPosition().y, 5, 1e-6);
    b2Fixture* f = p->GetFixtureList();
    EXPECT_FALSE(f->IsSensor());
    EXPECT_FLOAT_EQ(f->GetDensity(), 1);
    EXPECT_FLOAT_EQ(f->GetFriction(), 5);
    EXPECT_FLOAT_EQ(f->GetRestitution(), 0);
    // 120 pixels are 60 either side of the centre, which is 2 m at 30 pixels to the metre.
    EXPECT_NEAR(halfExtents(p).x, 60.0 / 30, 1e-5);
    EXPECT_NEAR(halfExtents(p).y, 12.0 / 30, 1e-5);

    // One pixel wider and taller, a dynamic sensor without friction.
    b2Body* d = o->detector;
    // Box2D makes contacts only where at least one body is dynamic. The kinematic platform would
    // never meet the static markers, so the dynamic detector has to do it on its behalf.
    EXPECT_EQ(d->GetType(), b2_dynamicBody);
    b2Fixture* df = d->GetFixtureList();
    EXPECT_TRUE(df->IsSensor());
    EXPECT_FLOAT_EQ(df->GetDensity(), 1);
    EXPECT_FLOAT_EQ(df->GetFriction(), 0);
    // The extra pixel is spread over both sides: (120 + 1) / 2 = 60.5.
    EXPECT_NEAR(halfExtents(d).x, 60.5 / 30, 1e-5);
    EXPECT_NEAR(halfExtents(d).y, 12.5 / 30, 1e-5);
    EXPECT_NEAR(d->GetPosition().x, 10, 1e-6);

    // The very same user record, so a `dir` set through either body counts.
    BodySprite* record = recordOf(p);
    ASSERT_EQ(record, o->sprite.get());
    EXPECT_EQ(recordOf(d), record);
    EXPECT_EQ(record->name, "platforma");
    // A new platform sets out in the + direction of its axis.
    EXPECT_EQ(record->dir, 1);

    ASSERT_NE(d->GetJointList(), nullptr);
    b2Joint* weld = d->GetJointList()->joint;
    EXPECT_EQ(weld->GetType(), e_weldJoint);
    EXPECT_EQ(weld->GetBodyA(), d);
    EXPECT_EQ(weld->GetBodyB(), p);

    // Shown and followed; the detector is neither.
    EXPECT_EQ(o->sprite->parent(), &level.container());
    EXPECT_NEAR(o->sprite->width(), 120, 1e-9);
    EXPECT_NEAR(o->sprite->height(), 24, 1e-9);
    EXPECT_TRUE(listed(level.game->dinamicObjects, p));
    EXPECT_FALSE(listed(level.game->dinamicObjects, d));
}

// Markers are found by contact alone: they have no detector of their own, no place on the
// container, and no entry in dinamicObjects.
TEST_F(PlatformTest, DirectionMarkersAreStaticHiddenSensorsThatNeverMove) {
    auto left = marker("platformaDir22", {4, 5});
    auto right = marker("platformaDir12", {16, 5});
    for (auto* m : {left.get(), right.get()}) {
        EXPECT_EQ(m->bodyB->GetType(), b2_staticBody);
        EXPECT_TRUE(m->bodyB->GetFixtureList()->IsSensor());
        EXPECT_EQ(m->detector, nullptr);
        EXPECT_EQ(m->sprite->parent(), nullptr);
        EXPECT_FALSE(listed(level.game->dinamicObjects, m->bodyB));
        EXPECT_NEAR(halfExtents(m->bodyB).x, 10.0 / 30, 1e-5);
        EXPECT_NEAR(halfExtents(m->bodyB).y, 30.0 / 30, 1e-5);
    }
    EXPECT_EQ(recordOf(left->bodyB)->name, "platformaDir22");
    EXPECT_EQ(recordOf(right->bodyB)->name, "platformaDir12");
    for (int i = 0; i < 30; ++i) level.step();
    EXPECT_NEAR(left->bodyB->GetPosition().x, 4, 1e-6);
}

// The speed phases, frame by frame (frames counted from 1).
struct PhaseCase {
    const char* what;
    // In tenths of a metre per second, so 20 means 2 m/s.
    double speed;
    bool onX;
};

class PlatformPhaseTest : public PlatformTest, public ::testing::WithParamInterface<PhaseCase> {};

// For speed 20, frame 1 sets 2, frames 2 to 21 set 0.02, and from frame 22 on it is 2 again. Speed
// 15 starts with 1.5 but creeps at the same 0.02, so the creep does not scale with the speed.
// Running on to frame 40 shows that it does not come back while the direction stays the same.
TEST_P(PlatformPhaseTest, FullSpeedFirstThenTwentyCreepingFramesThenFullSpeed) {
    const PhaseCase& c = GetParam();
    auto o = platform(c.speed, c.onX);
    const double full = c.speed / 10;
    for (int f = 1; f <= 40; ++f) {
        double v = frame(*o);
        double expected = f == 1 ? full : (f <= 21 ? 0.02 : full);
        EXPECT_NEAR(v, expected, 1e-6) << c.what << ", frame " << f;
    }
    // Only the platform's own axis moves.
    b2Vec2 v = o->bodyB->GetLinearVelocity();
    EXPECT_EQ(c.onX ? v.y : v.x, 0);
}

INSTANTIATE_TEST_SUITE_P(Phases, PlatformPhaseTest,
                         ::testing::Values(PhaseCase{"speed 20 along x", 20, true},
                                           PhaseCase{"speed 15 along y", 15, false}),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

// The creep speed is a fixed 0.02 whatever the speed, so a platform at speed 0 needs its own check
// that it is not set creeping.
TEST_F(PlatformTest, SpeedZeroNeverMovesNorCreeps) {
    auto o = platform(0, true);
    for (int f = 1; f <= 40; ++f) EXPECT_EQ(frame(*o), 0) << "frame " << f;
    EXPECT_EQ(o->time, 150);
    EXPECT_NEAR(o->bodyB->GetPosition().x, 10, 1e-6);
}

TEST_F(PlatformTest, AFlippedDirectionRunsOneFullFrameThenCreepsTheNewWay) {
    auto o = platform(20, true);
    // The first creep ends with frame 21, so after thirty frames the flip meets a platform at full
    // speed.
    for (int f = 1; f <= 30; ++f) frame(*o);
    o->sprite->dir = -1;  // what a "platformaDir12" marker does
    EXPECT_NEAR(frame(*o), -2, 1e-6);
    for (int f = 2; f <= 21; ++f) EXPECT_NEAR(frame(*o), -0.02, 1e-6) << "frame " << f << " after the flip";
    EXPECT_NEAR(frame(*o), -2, 1e-6);
}

// Differs from a flip at full speed in its first frame: that one runs at the creep speed as well,
// because the platform is already creeping.
TEST_F(PlatformTest, AFlipDuringTheCreepRestartsTheTwentyFrames) {
    auto o = platform(20, true);
    for (int f = 1; f <= 10; ++f) frame(*o);  // creeping, 9 frames in
    o->sprite->dir = -1;
    // The frame that meets the flip and twenty new ones make 21. If the count went on instead of
    // restarting, the eleven frames left would be used up and frame 12 would be at full speed.
    for (int f = 1; f <= 21; ++f) EXPECT_NEAR(frame(*o), -0.02, 1e-6) << "frame " << f << " after the flip";
    EXPECT_NEAR(frame(*o), -2, 1e-6);
}

TEST_F(PlatformTest, TheDetectorFollowsThePlatform) {
    auto o = platform(30, true);
    // At 3 m/s and 30 steps a second a full frame covers 0.1 m. Frame 1 and frames 22 to 60 make
    // forty of them, about 4 m in all, so the bound of 12 below leaves a wide margin from the
    // start at 10.
    for (int f = 1; f <= 60; ++f) frame(*o);
    EXPECT_GT(o->bodyB->GetPosition().x, 12);
    // The weld is kept by the solver, not copied, so the detector may trail slightly; 0.02 m is
    // less than one full frame of travel.
    EXPECT_NEAR(o->detector->GetPosition().x, o->bodyB->GetPosition().x, 0.02);
    EXPECT_NEAR(o->detector->GetPosition().y, o->bodyB->GetPosition().y, 0.02);
}

// The name has no symbol in the catalogue above. The body takes its size from the numbers passed
// in, not from the drawing, so it comes out whole all the same.
TEST_F(PlatformTest, ASpriteMissingFromTheCatalogueStillGivesABodyOfTheMarkersSize) {
    auto o = std::make_shared<Obiect>(*level.game, level.world(), 30, level.game->levelContainer);
    o->setProperties("platformaUnknown", {3, 3}, 90, 30, 10, false, true);
    ASSERT_NE(o->bodyB, nullptr);
    EXPECT_NEAR(halfExtents(o->bodyB).x, 45.0 / 30, 1e-5);
    EXPECT_NEAR(halfExtents(o->bodyB).y, 15.0 / 30, 1e-5);
}

// Pickups.
TEST_F(PlatformTest, ALifeMarkerGivesAStaticSensorCircleOfHalfItsWidth) {
    // Width and height differ so that a radius taken from the height, 10 pixels, would be noticed.
    auto v = pickup("viata", "c", {7, 4}, 40, 20);
    b2Body* b = v->bodyB;
    EXPECT_EQ(b->GetType(), b2_staticBody);
    b2Fixture* f = b->GetFixtureList();
    ASSERT_EQ(f->GetType(), b2Shape::e_circle);
    EXPECT_NEAR(f->GetShape()->m_radius, 2.0 / 3, 1e-6);  // 20 px, whatever the height
    EXPECT_TRUE(f->IsSensor());
    EXPECT_FLOAT_EQ(f->GetDensity(), 1);
    EXPECT_FLOAT_EQ(f->GetFriction(), 5);
    EXPECT_FLOAT_EQ(f->GetRestitution(), 1);
    EXPECT_NEAR(b->GetPosition().x, 7, 1e-6);
    EXPECT_EQ(recordOf(b), v->sprite.get());
    EXPECT_EQ(v->sprite->name, "viata");
    // Unlike a direction marker, a pickup is shown, and it is listed among the objects that follow
    // their bodies although it is static.
    EXPECT_EQ(v->sprite->parent(), &level.container());
    EXPECT_TRUE(listed(level.game->dinamicObjects, b));
}

TEST_F(PlatformTest, OnlyShapeCMakesACircleAndOnlyTypeSAStaticBody) {
    auto boxed = pickup("bile", "d", {7, 4}, 36, 18);
    ASSERT_EQ(boxed->bodyB->GetFixtureList()->GetType(), b2Shape::e_polygon);
    EXPECT_NEAR(halfExtents(boxed->bodyB).x, 18.0 / 30, 1e-5);
    EXPECT_NEAR(halfExtents(boxed->bodyB).y, 9.0 / 30, 1e-5);
    EXPECT_EQ(boxed->bodyB->GetType(), b2_staticBody);

    // The capital C is there to show that the comparison minds the case: it gives a box.
    auto dynamicOne = pickup("bile", "C", {9, 4}, 36, 18, "d");
    EXPECT_EQ(dynamicOne->bodyB->GetFixtureList()->GetType(), b2Shape::e_polygon);
    EXPECT_EQ(dynamicOne->bodyB->GetType(), b2_dynamicBody);
}

// With the game's contact rules in the world.
class PlatformRulesTest : public PlatformTest {
protected:
    // The world keeps only a pointer to the listener, so the fixture owns the rules for as long as
    // they are installed.
    PlatformRulesTest() : rules(*level.game) { level.world()->SetContactListener(&rules); }
    // Taken out while the rules still exist. They are destroyed before the base class's level, and
    // Box2D reports the end of a contact when a touching body is destroyed, which would otherwise
    // call a listener that is gone.
    ~PlatformRulesTest() override { level.world()->SetContactListener(nullptr); }

    /// A stand-in for a truck part: a dynamic box of that kind tag.
    b2Body* truckPart(const std::string& kind, b2Vec2 at) {
        auto s = std::make_shared<BodySprite>();
        s->name = kind;
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = at;
        // Without gravity the part stays where it is put and touches just what a test places it
        // on.
        def.gravityScale = 0;
        // The body carries what keepRecord returns for this record, and the rules tell a chassis
        // from a wheel by the name in it.
        def.userData.pointer = level.game->keepRecord(s);
        b2Body* b = level.world()->CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        b->CreateFixture(&box, 1);
        return b;
    }

    // Built on the level's game, which the base class creates first and destroys last.
    custom_contact_listener rules;
};

// A platform shuttles along its axis between a "platformaDir22" marker behind
// it and a "platformaDir12" marker ahead of it in the + direction (right, or
// down for a platform moving along y).
struct ShuttleCase {
    const char* what;
    bool onX;
    double speed;
};

class PlatformShuttleTest : public PlatformRulesTest, public ::testing::WithParamInterface<ShuttleCase> {};

TEST_P(PlatformShuttleTest, APlatformShuttlesBetweenItsMarkers) {
    const ShuttleCase& c = GetParam();
    // A 60 x 20 platform at (10, 5); markers 20 px thick across its axis, 6 m
    // either side of its centre.
    const b2Vec2 centre(10, 5), step = c.onX ? b2Vec2(6, 0) : b2Vec2(0, 6);
    const double markerHalf = 10.0 / 30, detectorHalf = (c.onX ? 60.5 : 20.5) / 2 / 30;
    if (c.onX) {
        marker("platformaDir22", centre - step);
        marker("platformaDir12", centre + step);
    } else {
        // Width and height change places, so the thin side again lies along the travel.
        marker("platformaDir22", centre - step, 60, 20);
        marker("platformaDir12", centre + step, 60, 20);
    }
    auto o = platform(c.speed, c.onX, centre, 60, 20);
    // Takes an entry only when the direction changes, so it lists the turns in order and not the
    // frames.
    std::vector<double> dirs;
    const auto along = [&](b2Vec2 p) { return static_cast<double>(c.onX ? p.x : p.y); };
    double lo = along(centre), hi = lo;
    // At 30 steps a second this is 30 s. The slowest case covers roughly 10.6 m between turns at
    // 1.5 m/s, about 7 s with a short creep added, so both markers are reached well before the
    // end.
    for (int f = 0; f < 900; ++f) {
        frame(*o);
        double d = o->sprite->dir;
        if (dirs.empty() || dirs.back() != d) dirs.push_back(d);
        lo = std::min(lo, along(o->bodyB->GetPosition()));
        hi = std::max(hi, along(o->bodyB->GetPosition()));
        // Off its axis it does not move, whatever gravity does to the detector.
        EXPECT_NEAR(c.onX ? o->bodyB->GetPosition().y : o->bodyB->GetPosition().x, c.onX ? 5 : 10, 1e-4)
            << c.what << ", frame " << f;
    }
    // Stops the test here if there were fewer than two turns, since the next lines index the first
    // three entries.
    ASSERT_GE(dirs.size(), 3u) << c.what;
    EXPECT_EQ(dirs[0], 1) << c.what;
    EXPECT_EQ(dirs[1], -1) << c.what;
    EXPECT_EQ(dirs[2], 1) << c.what;
    // It turns where the detector's edge meets a marker's: the overlap is
    // seen by the step after the one that made it, and the new direction by
    // the frame after that, so it runs on by up to two steps.
    const double overrun = 2 * c.speed / 10 / 30 + 0.01;
    // Where the platform's centre stands when the edges meet. Along x that is 16 - 0.333 - 1.008,
    // about 14.66 m; turnLow is the mirror image on the other side.
    const double turnHigh = along(centre + step) - markerHalf - detectorHalf;
    const double turnLow = along(centre - step) + markerHalf + detectorHalf;
    // Both sides are bounded: turning early means that the platform reacted before touching the
    // marker, turning late that it missed a step.
    EXPECT_GE(hi, turnHigh) << c.what;
    EXPECT_LE(hi, turnHigh + overrun) << c.what;
    EXPECT_LE(lo, turnLow) << c.what;
    EXPECT_GE(lo, turnLow - overrun) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Axes, PlatformShuttleTest,
                         ::testing::Values(ShuttleCase{"along x at speed 30", true, 30},
                                           ShuttleCase{"along y at speed 30", false, 30},
                                           ShuttleCase{"along y at speed 15", false, 15}),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

struct PickupCase {
    const char* what;
    const char* kind;
    const char* shape;
    const char* part;
    // The amount a kind does not give is 0 and is checked too, so a life pickup that also loaded
    // ammunition would fail.
    double lifeGain, bileGain;
};

class PickupRulesTest : public PlatformRulesTest, public ::testing::WithParamInterface<PickupCase> {};

TEST_P(PickupRulesTest, ATouchGivesItsAmountOnceAndQueuesThePickup) {
    const PickupCase& c = GetParam();
    auto p = pickup(c.kind, c.shape, {10, 5}, 30, 30);
    // Placed on the pickup's own centre, so the two overlap from the start and the contact begins
    // in the first step.
    b2Body* part = truckPart(c.part, {10, 5});
    double life = level.game->life, bile = level.game->bile;
    level.step();
    EXPECT_EQ(level.game->life - life, c.lifeGain) << c.what;
    EXPECT_EQ(level.game->bile - bile, c.bileGain) << c.what;
    // The pickup is queued, not destroyed, because Box2D's world is locked while contacts are
    // reported. A count of exactly one also rules out a double entry.
    EXPECT_EQ(std::count(level.game->deleteBodies.begin(), level.game->deleteBodies.end(), p->bodyB), 1) << c.what;
    // Staying in touch gives nothing more.
    for (int i = 0; i < 5; ++i) level.step();
    EXPECT_EQ(level.game->life - life, c.lifeGain) << c.what;
    (void)part;
}

INSTANTIATE_TEST_SUITE_P(Amounts, PickupRulesTest,
                         ::testing::Values(PickupCase{"life, chassis", "viata", "c", "Masina", 10, 0},
                                           PickupCase{"life, wheel", "viata", "c", "Roata", 10, 0},
                                           PickupCase{"ammunition, chassis", "bile", "d", "Masina", 0, 5},
                                           PickupCase{"ammunition, wheel", "bile", "d", "Roata", 0, 5}),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

TEST_F(PlatformRulesTest, TheChassisPaysForTheSolidPlatformAndForItsDetector) {
    auto o = platform(0, true, {10, 5}, 120, 24);
    double life = level.game->life;
    // With y growing downwards the part reaches 4.4 + 0.5 = 4.9 m, past the platform's top edge at
    // 5 - 0.4 = 4.6 m.
    truckPart("Masina", {10, 4.4f});  // overlapping both boxes
    level.step();
    // The 30 is the total for two contacts that begin in the same step, one with the platform and
    // one with its detector.
    EXPECT_EQ(level.game->life, life - 30);
}

}  // namespace
}  // namespace kb
