// The truck on its side or its roof: it rolls back onto its wheels by
// itself, and upside down it cannot drive away.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/truck_fixture.h"

namespace kb {
namespace {

using testing::kGroundTop;
using testing::TruckLevel;
using testing::TruckLevelOptions;

/// A level whose ground runs through (40, 6) m at `slopeDeg` (positive rises
/// to the right), long enough that a truck rolling down it stays on it.
TruckLevelOptions slopeLevel(double slopeDeg) {
    TruckLevelOptions o;
    const double s = std::tan(slopeDeg * M_PI / 180);
    const double x0 = 1, x1 = 79;
    o.records = {testing::ramp(x0, kGroundTop + (40 - x0) * s, x1, kGroundTop - (x1 - 40) * s)};
    o.carX = 40 * 30;
    o.carY = (kGroundTop - 0.65) * 30;
    return o;
}

/// The lowest point of every fixture of the rig, metres (y down).
double rigBottom(TruckLevel& level) {
    double bottom = -1e9;
    for (b2Body* b : level.rigBodies())
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            b2AABB box;
            f->GetShape()->ComputeAABB(&box, b->GetTransform(), 0);
            bottom = std::max(bottom, static_cast<double>(box.upperBound.y));
        }
    return bottom;
}

bool touching(b2Body* body) {
    for (b2ContactEdge* e = body->GetContactList(); e; e = e->next)
        if (e->contact->IsTouching()) return true;
    return false;
}

/// Turns the rig by `degrees`, sets it down just above the ground and lets
/// it come to rest with both tilt keys held (their torques cancel and the
/// truck does not right itself), then lets go of every key.
void layDown(TruckLevel& level, double degrees) {
    level.game->isLeft = level.game->isRight = true;
    level.tick();
    level.moveRig(0, -3);
    level.turnRig(degrees);
    level.moveRig(0, kGroundTop - 0.02 - rigBottom(level));
    level.ticksN(60);
    level.game->isLeft = level.game->isRight = false;
}

struct FlipCase {
    const char* name;
    double slope;   ///< degrees, rising to the right
    double turned;  ///< degrees the truck is turned from upright
};

class TruckFlipTest : public ::testing::TestWithParam<FlipCase> {};

TEST_P(TruckFlipTest, BackOnItsWheelsWithinThreeSecondsWithNoKeyHeld) {
    const FlipCase& c = GetParam();
    TruckLevel level(slopeLevel(c.slope));
    layDown(level, c.turned - c.slope);
    Truck& t = level.truck();
    int back = -1;
    for (int i = 0; i < 90 && back < 0; ++i) {
        level.tick();
        // Upright on this slope: the chassis at the slope's angle, give or take.
        const double offUpright = std::abs(level.chassisDegrees() + c.slope);
        if (offUpright < 25 && touching(t.frontWheel) && touching(t.backWheel)) back = i;
    }
    EXPECT_GE(back, 0) << "still at " << level.chassisDegrees() << " degrees after 3 s";
}

INSTANTIATE_TEST_SUITE_P(Rests, TruckFlipTest,
                         ::testing::Values(FlipCase{"onItsTailFlat", 0, -90}, FlipCase{"onItsNoseFlat", 0, 90},
                                           FlipCase{"onItsRoofFlat", 0, 180}, FlipCase{"roofAndTailFlat", 0, -135},
                                           FlipCase{"roofAndNoseFlat", 0, 135}, FlipCase{"onItsRoofUphill", 20, 180},
                                           FlipCase{"onItsNoseUphill", 20, 90}, FlipCase{"roofAndTailUphill", 20, -135},
                                           FlipCase{"onItsRoofDownhill", -20, 180},
                                           FlipCase{"onItsTailDownhill", -20, -90},
                                           FlipCase{"roofAndNoseDownhill", -20, 135}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TruckRoofTest, UpsideDownItRestsOnItsRoofAndCannotDriveAway) {
    TruckLevel level;
    layDown(level, 180);
    Truck& t = level.truck();
    EXPECT_FALSE(touching(t.frontWheel));
    EXPECT_FALSE(touching(t.backWheel));
    // Throttle with both tilt keys held, so nothing rights it: the wheels spin
    // in the air.
    level.game->isUp = level.game->isLeft = level.game->isRight = true;
    const double x0 = t.bodyB->GetPosition().x;
    for (int i = 0; i < 150; ++i) {
        level.tick();
        ASSERT_GT(std::abs(level.chassisDegrees()), 135);
    }
    EXPECT_LT(std::abs(t.bodyB->GetPosition().x - x0), 1.0);
}

TEST(TruckTiltTest, HalfASecondOfATiltKeyInTheAirTurnsItBetween25And90Degrees) {
    for (bool right : {true, false}) {
        SCOPED_TRACE(right ? "Right" : "Left");
        TruckLevel level;
        level.ticksN(20);
        level.moveRig(0, -40);  // far above the ground: half a second of free fall
        const double before = level.chassisDegrees();
        (right ? level.game->isRight : level.game->isLeft) = true;
        level.ticksN(15);
        const double turned = (level.chassisDegrees() - before) * (right ? 1 : -1);
        EXPECT_GE(turned, 25);
        EXPECT_LE(turned, 90);
    }
}

}  // namespace
}  // namespace kb
