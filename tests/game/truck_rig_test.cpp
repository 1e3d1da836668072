// The truck's rig as it stands right after the level start: its bodies,
// fixtures, joints and sprites, and what the template and the tiers feed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/truck_fixture.h"

namespace kb {
namespace {

using testing::TruckLevel;

struct BodyRow {
    const char* what;
    const char* kind;
    b2Shape::Type shape;
    float density, friction, angularDamping;
    bool followed;  ///< in dinamicObjects, its sprite shown in the level container
};

// The rig's bodies in the order they are built.
const BodyRow kBodies[] = {
    {"chassis", "Masina", b2Shape::e_polygon, 2, 1, 5, true},
    {"front wheel", "Roata", b2Shape::e_circle, 0.7f, 15, 1, true},
    {"rear wheel", "Roata", b2Shape::e_circle, 0.8f, 6, 1, true},
    {"rear slide rod", "Suspensie", b2Shape::e_polygon, 2, 0, 0, false},
    {"front slide rod", "Suspensie", b2Shape::e_polygon, 2, 0, 0, false},
    {"front link rod", "Suspensie", b2Shape::e_polygon, 2, 0, 0, true},
    {"rear link rod", "Suspensie", b2Shape::e_polygon, 2, 0, 0, true},
};

bool listed(const std::vector<b2Body*>& list, const b2Body* b) {
    return std::find(list.begin(), list.end(), b) != list.end();
}

TEST(TruckRigTest, BuildsSevenBodiesInOrderWithTheirFixtures) {
    TruckLevel level;
    const auto rig = level.rigBodies();
    ASSERT_EQ(rig.size(), std::size(kBodies));
    Truck& t = level.truck();
    EXPECT_EQ(rig[0], t.bodyB);
    EXPECT_EQ(rig[1], t.frontWheel);
    EXPECT_EQ(rig[2], t.backWheel);
    for (size_t i = 0; i < rig.size(); ++i) {
        const BodyRow& row = kBodies[i];
        SCOPED_TRACE(row.what);
        b2Body* b = rig[i];
        EXPECT_EQ(b->GetType(), b2_dynamicBody);
        EXPECT_EQ(recordOf(b)->name, row.kind);
        EXPECT_FLOAT_EQ(b->GetAngularDamping(), row.angularDamping);
        ASSERT_NE(b->GetFixtureList(), nullptr);
        EXPECT_EQ(b->GetFixtureList()->GetNext(), nullptr) << "one fixture";
        const b2Fixture* f = b->GetFixtureList();
        EXPECT_EQ(f->GetType(), row.shape);
        EXPECT_FLOAT_EQ(f->GetDensity(), row.density);
        EXPECT_FLOAT_EQ(f->GetFriction(), row.friction);
        EXPECT_FLOAT_EQ(f->GetRestitution(), 0);
        EXPECT_FALSE(f->IsSensor());
        EXPECT_EQ(f->GetFilterData().groupIndex, -1);
        EXPECT_EQ(listed(level.game->dinamicObjects, b), row.followed);
        EXPECT_EQ(recordOf(b)->parent() == level.game->levelContainer.get(), row.followed);
    }
}

/// A point of the template `Masina`, pixels about the chassis origin.
b2Vec2 templatePx(Truck& t, const char* name) {
    const DisplayPtr c = t.poz->getChildByName(name);
    if (!c) {
        ADD_FAILURE() << "no template point " << name;
        return b2Vec2(0, 0);
    }
    return b2Vec2(static_cast<float>(c->x), static_cast<float>(c->y));
}

TEST(TruckRigTest, TakesItsShapesFromTheTemplate) {
    TruckLevel level;
    const auto rig = level.rigBodies();
    ASSERT_EQ(rig.size(), 7u);
    Truck& t = level.truck();
    // Chassis: the template's p1..p4, each a corner of the hull (Box2D keeps
    // its own vertex order).
    const auto* hull = static_cast<const b2PolygonShape*>(rig[0]->GetFixtureList()->GetShape());
    ASSERT_EQ(hull->m_count, 4);
    for (const char* corner : {"p1", "p2", "p3", "p4"}) {
        const b2Vec2 want = (1.0f / 30) * templatePx(t, corner);
        bool found = false;
        for (int i = 0; i < 4; ++i) found = found || (hull->m_vertices[i] - want).Length() < 1e-5f;
        EXPECT_TRUE(found) << corner;
    }
    // Wheels: half the displayed width of the sprite, in metres.
    for (b2Body* wheel : {rig[1], rig[2]}) {
        const double width = recordOf(wheel)->width();
        EXPECT_GT(width, 20);
        EXPECT_NEAR(wheel->GetFixtureList()->GetShape()->m_radius, width / 2 / 30, 1e-5);
    }
    // Rods: 0.1 m thick whatever the template, as long as their two points are
    // apart, and carrying their ends in metres relative to the chassis origin.
    struct Rod {
        b2Vec2 a, b;
    };
    const Rod rods[] = {{templatePx(t, "backJoint"), templatePx(t, "wheel1")},
                        {templatePx(t, "frontJoint"), templatePx(t, "wheel2")},
                        {templatePx(t, "rodJoint2"), templatePx(t, "wheel2")},
                        {templatePx(t, "rodJoint1"), templatePx(t, "wheel1")}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kBodies[3 + i].what);
        b2Body* rod = rig[3 + i];
        const auto* box = static_cast<const b2PolygonShape*>(rod->GetFixtureList()->GetShape());
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (int v = 0; v < box->m_count; ++v) {
            minX = std::min(minX, box->m_vertices[v].x), maxX = std::max(maxX, box->m_vertices[v].x);
            minY = std::min(minY, box->m_vertices[v].y), maxY = std::max(maxY, box->m_vertices[v].y);
        }
        EXPECT_NEAR(maxX - minX, (rods[i].a - rods[i].b).Length() / 30, 1e-5);
        EXPECT_NEAR(maxY - minY, 0.1, 1e-6);
        EXPECT_NEAR(recordOf(rod)->capat1.x, rods[i].a.x / 30, 1e-6);
        EXPECT_NEAR(recordOf(rod)->capat1.y, rods[i].a.y / 30, 1e-6);
        EXPECT_NEAR(recordOf(rod)->capat2.x, rods[i].b.x / 30, 1e-6);
        EXPECT_NEAR(recordOf(rod)->capat2.y, rods[i].b.y / 30, 1e-6);
        // The rod lies along its two points, pointing from the wheel end to
        // the chassis end. A frame has run: a slide rod keeps its angle, a
        // link rod may have swung with its wheel's travel on the slide.
        const b2Vec2 dir = rods[i].a - rods[i].b;
        const double swing = i < 2 ? 0.01 : 0.01 + 0.1 / (dir.Length() / 30);
        EXPECT_NEAR(rod->GetAngle(), std::atan2(dir.y, dir.x), swing);
    }
}

TEST(TruckRigTest, BuildsEightJointsInOrderAtTheirTemplatePoints) {
    TruckLevel level;
    const auto rig = level.rigBodies();
    ASSERT_EQ(rig.size(), 7u);
    b2Body *chassis = rig[0], *front = rig[1], *rear = rig[2], *rearSlide = rig[3], *frontSlide = rig[4],
           *frontLink = rig[5], *rearLink = rig[6];
    Truck& t = level.truck();
    struct JointRow {
        const char* what;
        b2JointType type;
        b2Body *a, *b;
        b2Vec2 anchorPx;  ///< the anchor on the first body, pixels in that body's frame
    };
    const b2Vec2 centroidPx = 30.0f * chassis->GetLocalCenter();
    const JointRow rows[] = {
        // Hubs and wheel ends sit on the wheel centre; the rods' chassis ends
        // on their template points; the slides at the chassis' centre of mass
        // (its hull's centroid) plus their template points.
        {"rear hub", e_revoluteJoint, rear, rearSlide, {0, 0}},
        {"rear slide", e_prismaticJoint, chassis, rearSlide, centroidPx + templatePx(t, "backJoint")},
        {"front hub", e_revoluteJoint, front, frontSlide, {0, 0}},
        {"front slide", e_prismaticJoint, chassis, frontSlide, centroidPx + templatePx(t, "frontJoint")},
        {"front rod, chassis end", e_revoluteJoint, chassis, frontLink, templatePx(t, "rodJoint2")},
        {"front rod, wheel end", e_revoluteJoint, front, frontLink, {0, 0}},
        {"rear rod, chassis end", e_revoluteJoint, chassis, rearLink, templatePx(t, "rodJoint1")},
        {"rear rod, wheel end", e_revoluteJoint, rear, rearLink, {0, 0}},
    };
    const auto joints = level.joints();
    ASSERT_EQ(joints.size(), std::size(rows));
    EXPECT_EQ(joints[0], t.motor1);
    EXPECT_EQ(joints[1], t.jointRoataSpate);
    EXPECT_EQ(joints[2], t.motor2);
    EXPECT_EQ(joints[3], t.jointRoataFata);
    for (size_t i = 0; i < joints.size(); ++i) {
        const JointRow& row = rows[i];
        SCOPED_TRACE(row.what);
        b2Joint* j = joints[i];
        EXPECT_EQ(j->GetType(), row.type);
        EXPECT_EQ(j->GetBodyA(), row.a);
        EXPECT_EQ(j->GetBodyB(), row.b);
        const b2Vec2 local = row.a->GetLocalPoint(j->GetAnchorA());
        EXPECT_NEAR(local.x, row.anchorPx.x / 30, 1e-5);
        EXPECT_NEAR(local.y, row.anchorPx.y / 30, 1e-5);
        if (row.type == e_revoluteJoint) {
            auto* r = static_cast<b2RevoluteJoint*>(j);
            EXPECT_FALSE(r->IsLimitEnabled());
            const bool hub = i == 0 || i == 2;
            EXPECT_EQ(r->IsMotorEnabled(), hub);
            EXPECT_FLOAT_EQ(r->GetMaxMotorTorque(), 0);
            EXPECT_FLOAT_EQ(r->GetMotorSpeed(), 0);
        } else {
            auto* p = static_cast<b2PrismaticJoint*>(j);
            EXPECT_TRUE(p->IsLimitEnabled());
            EXPECT_FLOAT_EQ(p->GetLowerLimit(), 0);
            EXPECT_FLOAT_EQ(p->GetUpperLimit(), 0.1f);
            EXPECT_TRUE(p->IsMotorEnabled());
            // From the chassis end towards the wheel: straight down.
            EXPECT_NEAR(p->GetLocalAxisA().x, 0, 1e-6);
            EXPECT_NEAR(p->GetLocalAxisA().y, 1, 1e-6);
        }
    }
}

TEST(TruckRigTest, StandsAtTheStartMarkerAndDrawsAboveTheLevel) {
    TruckLevel level;
    Truck& t = level.truck();
    EXPECT_NEAR(t.POSITION.x, 90 / 30.0, 1e-6);
    EXPECT_NEAR(t.POSITION.y, 160.5 / 30.0, 1e-6);
    EXPECT_DOUBLE_EQ(t.Maxspeed, 9);
    EXPECT_DOUBLE_EQ(t.speed, 9);
    EXPECT_EQ(level.game->playerCar, t.chassis);

    // From the bottom: the level's own art, then chassis, front rod, rear rod,
    // front wheel, rear wheel.
    const auto rig = level.rigBodies();
    Container& c = *level.game->levelContainer;
    auto indexOf = [&c](b2Body* b) { return c.getChildIndex(*recordOf(b)); };
    const int chassis = indexOf(rig[0]);
    EXPECT_EQ(indexOf(rig[5]), chassis + 1) << "front link rod";
    EXPECT_EQ(indexOf(rig[6]), chassis + 2) << "rear link rod";
    EXPECT_EQ(indexOf(rig[1]), chassis + 3) << "front wheel";
    EXPECT_EQ(indexOf(rig[2]), chassis + 4) << "rear wheel";
    EXPECT_LT(c.getChildIndex(*level.game->levelGraphics), chassis);
    EXPECT_EQ(c.getChildByName("Masina"), t.chassis) << "the turrets find the chassis by name";
}

TEST(TruckRigTest, NoTwoPartsOfTheRigCollideButTheTrucksOwnShotDoes) {
    TruckLevel level;
    const auto rig = level.rigBodies();
    b2ContactFilter filter;
    for (b2Body* a : rig) {
        for (b2Body* b : rig) {
            if (a != b) {
                EXPECT_FALSE(filter.ShouldCollide(a->GetFixtureList(), b->GetFixtureList()));
            }
        }
    }

    level.game->pauzaOn = true;  // the shot stays at the muzzle
    level.truck().shoot();
    b2Body* shot = level.game->dinamicObjects.back();
    ASSERT_EQ(recordOf(shot)->name, "projectile");
    EXPECT_EQ(shot->GetFixtureList()->GetFilterData().groupIndex, 0);
    for (b2Body* part : rig) EXPECT_TRUE(filter.ShouldCollide(part->GetFixtureList(), shot->GetFixtureList()));
}

struct TierCase {
    double motor, wheels;
};

class TruckTierTest : public ::testing::TestWithParam<TierCase> {};

TEST_P(TruckTierTest, ChassisAndWheelsShowTheirTierAndTheEngineSetsTheTopSpeed) {
    const TierCase tc = GetParam();
    TruckLevel level;
    level.restartWithTiers(tc.motor, tc.wheels);
    Truck& t = level.truck();
    auto frame = [](const DisplayObject* sprite) {
        const auto* c = sprite->asContainer();
        auto g = c ? c->getChildByName("grafica") : nullptr;
        auto clip = std::dynamic_pointer_cast<Clip>(g);
        return clip ? clip->currentFrame() : -1;
    };
    EXPECT_EQ(frame(t.chassis.get()), static_cast<int>(tc.motor) + 1);
    EXPECT_EQ(frame(recordOf(t.frontWheel)), static_cast<int>(tc.wheels) + 1);
    EXPECT_EQ(frame(recordOf(t.backWheel)), static_cast<int>(tc.wheels) + 1);
    EXPECT_DOUBLE_EQ(t.Maxspeed, 9 + tc.motor);
    EXPECT_DOUBLE_EQ(t.speed, 9 + tc.motor);
    for (b2Body* w : {t.frontWheel, t.backWheel})
        EXPECT_NEAR(w->GetFixtureList()->GetShape()->m_radius, recordOf(w)->width() / 2 / 30, 1e-5);
    // The old rig went with the old world: exactly one rig now.
    EXPECT_EQ(level.rigBodies().size(), 7u);
    EXPECT_EQ(level.jointCount(), 8);
}

INSTANTIATE_TEST_SUITE_P(Tiers, TruckTierTest,
                         ::testing::Values(TierCase{0, 0}, TierCase{1, 2}, TierCase{2, 1}, TierCase{3, 3}),
                         [](const auto& p) {
                             return "motor" + std::to_string(static_cast<int>(p.param.motor)) + "wheels" +
                                    std::to_string(static_cast<int>(p.param.wheels));
                         });

// ---------------------------------------------------------------------------
// The rig keeps its shape: drops onto flat ground, and a truck left at rest.

struct DropCase {
    const char* name;
    double height;           ///< metres from the wheels' bottoms to the ground
    bool chassisStaysClear;  ///< no chassis-terrain contact on the way down
};

class TruckDropTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(TruckDropTest, KeepsItsWheelsApartAndItsSlidesWithinTheirTravel) {
    TruckLevel level;
    Truck& t = level.truck();
    const double spacing = (templatePx(t, "wheel2") - templatePx(t, "wheel1")).Length() / 30;
    level.moveRig(0, -GetParam().height);
    double worstSpacing = 0, lowest = 1, highest = -1;
    bool chassisTouched = false;
    for (int i = 0; i < 120; ++i) {
        level.tick();
        const double d = (t.frontWheel->GetPosition() - t.backWheel->GetPosition()).Length();
        worstSpacing = std::max(worstSpacing, std::abs(d - spacing) / spacing);
        for (const b2PrismaticJoint* j : {t.jointRoataSpate, t.jointRoataFata}) {
            lowest = std::min(lowest, static_cast<double>(j->GetJointTranslation()));
            highest = std::max(highest, static_cast<double>(j->GetJointTranslation()));
        }
        for (b2ContactEdge* e = t.bodyB->GetContactList(); e; e = e->next)
            chassisTouched = chassisTouched || e->contact->IsTouching();
    }
    EXPECT_LT(worstSpacing, 0.03) << "the wheel centres' distance against the template's";
    // A slide may pass its travel by a centimetre and a half for a frame as
    // the wheels meet the ground.
    EXPECT_GE(lowest, 0 - 0.015);
    EXPECT_LE(highest, 0.1 + 0.015);
    if (GetParam().chassisStaysClear) {
        EXPECT_FALSE(chassisTouched);
        EXPECT_EQ(level.game->life, 200);
    }
    // Come to rest, it stays put.
    const b2Vec2 rest = t.bodyB->GetPosition();
    double wander = 0;
    for (int i = 0; i < 30 * 30; ++i) {
        level.tick();
        wander = std::max(wander, static_cast<double>((t.bodyB->GetPosition() - rest).Length()));
    }
    // The light body rides on its slide motors: it settles within 2 cm.
    EXPECT_LT(wander, 0.02) << "metres over 30 s at rest";
}

INSTANTIATE_TEST_SUITE_P(Heights, TruckDropTest,
                         ::testing::Values(DropCase{"placed", 0, true}, DropCase{"from30cm", 0.3, true},
                                           DropCase{"from1m", 1, true}, DropCase{"from2m", 2, true},
                                           DropCase{"from3m", 3, false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kb
