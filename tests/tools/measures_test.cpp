// The truck measures of the level tools read what the rig really does: a
// rig pulled apart or pushed together by hand, or a slide dragged past its
// travel, reads as such, frame by frame.
#include "autopilot/Measures.h"

#include <gtest/gtest.h>

#include "autopilot/HeadlessLevel.h"

namespace kb::autopilot {
namespace {

/// Level 1 with its truck built, before the truck has moved much.
class RigWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2000 && !run.truck(); ++i) run.tick({});
        ASSERT_NE(run.truck(), nullptr);
        truck = run.truck();
        rest = restWheelSpacing(*truck, run.game().world_scale);
        ASSERT_GT(rest, 0);
    }

    /// Puts the front wheel `distance` metres from the rear one, along the chassis.
    void spaceWheels(double distance) {
        b2Body* back = truck->backWheel;
        const b2Vec2 along = truck->bodyB->GetWorldVector(b2Vec2(1, 0));
        truck->frontWheel->SetTransform(back->GetPosition() + static_cast<float>(distance) * along, 0);
    }

    HeadlessLevel run{1};
    Truck* truck = nullptr;
    double rest = 0;
};

TEST_F(RigWatchTest, RestSpacingIsWhereTheWheelsWereBuilt) {
    // The wheels have barely moved since the build: the measure agrees with
    // the bodies, whatever the template's numbers are.
    const double d = (truck->frontWheel->GetPosition() - truck->backWheel->GetPosition()).Length();
    EXPECT_NEAR(d / rest, 1.0, 0.03);
}

TEST_F(RigWatchTest, SpacingPulledApartAndPushedTogetherByHand) {
    const double radii = wheelRadius(truck->frontWheel) + wheelRadius(truck->backWheel);
    struct Case {
        double spacing;  // fraction of rest
        bool outside3, outside7;
    };
    const Case cases[] = {
        {1.00, false, false}, {1.02, false, false}, {1.05, true, false},
        {0.95, true, false},  {1.10, true, true},   {0.90, true, true},
    };
    for (const Case& c : cases) {
        RigWatch watch(rest);
        spaceWheels(c.spacing * rest);
        watch.observe(*truck, 7);
        SCOPED_TRACE(c.spacing);
        EXPECT_NEAR(watch.f.low, c.spacing, 1e-4);
        EXPECT_NEAR(watch.f.high, c.spacing, 1e-4);
        EXPECT_EQ(watch.f.lowFrame, 7);
        EXPECT_EQ(watch.f.outside3, c.outside3 ? 1 : 0);
        EXPECT_EQ(watch.f.outside7, c.outside7 ? 1 : 0);
        EXPECT_EQ(watch.f.overlapFrames, radii > c.spacing * rest ? 1 : 0);
    }

    // Tyres pushed into each other by 0.1 m: one overlapping frame, that deep,
    // and the worst frames of a run of three are the ones that were worst.
    RigWatch watch(rest);
    spaceWheels(rest);
    watch.observe(*truck, 1);
    spaceWheels(radii - 0.1);
    watch.observe(*truck, 2);
    spaceWheels(1.2 * rest);
    watch.observe(*truck, 3);
    EXPECT_EQ(watch.f.frames, 3);
    EXPECT_EQ(watch.f.overlapFrames, 1);
    EXPECT_NEAR(watch.f.deepestOverlap, 0.1, 1e-4);
    EXPECT_EQ(watch.f.deepestOverlapFrame, 2);
    EXPECT_EQ(watch.f.lowFrame, 2);
    EXPECT_EQ(watch.f.highFrame, 3);
    EXPECT_NEAR(watch.f.high, 1.2, 1e-4);
}

TEST_F(RigWatchTest, SlideDraggedPastItsTravel) {
    b2PrismaticJoint* slide = truck->jointRoataSpate;
    const double before = slide->GetJointTranslation();
    b2Body* rod = slide->GetBodyB();
    const b2Vec2 axis = slide->GetBodyA()->GetWorldVector(slide->GetLocalAxisA());
    const double upper = slide->GetUpperLimit();
    const double push = upper - before + 0.05;  // 5 cm beyond the end of the travel
    rod->SetTransform(rod->GetPosition() + static_cast<float>(push) * axis, rod->GetAngle());

    RigWatch watch(rest);
    watch.observe(*truck, 12);
    EXPECT_NEAR(watch.f.slideHigh[0], upper + 0.05, 1e-3);
    EXPECT_NEAR(watch.f.slideWorst, 0.05, 1e-3);
    EXPECT_EQ(watch.f.slideWorstFrame, 12);
    EXPECT_EQ(watch.f.slideOutside, 1);
    EXPECT_DOUBLE_EQ(watch.f.upperLimit, upper);
}

}  // namespace
}  // namespace kb::autopilot
