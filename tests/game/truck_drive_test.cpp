// Driving, aiming, firing and shutting the truck down, on small test levels:
// the control flags' effects one driveCar at a time, and whole runs over a
// flat strip, a slope, a drop and a fall on the side.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/truck_fixture.h"

namespace kb {
namespace {

using testing::ramp;
using testing::strip;
using testing::TruckLevel;
using testing::TruckLevelOptions;

// Checks the truck on small levels built for each test, at two depths. The first tests set the
// control flags through getKeys and call driveCar or shoot by hand, then read velocities, torques,
// turret angles or the new shot. The later ones set the game's own flags, such as isUp, and tick
// the whole game, so that input, driving, physics and contacts act together. Physics positions are
// in metres, at 30 level pixels each, with y growing downwards, so a positive angle turns
// clockwise on the screen.
constexpr double kDeg = M_PI / 180.0;

// Steps the physics alone, by one frame of a thirtieth of a second, without the game's tick. No
// driveCar runs on the way, so only the torques applied by the caller act.
void stepWorld(TruckLevel& level) { level.game->_world->Step(1.0f / 30.0f, 8, 3); }

// Takes everything recorded so far and returns the sounds of one name. The others are dropped too,
// so a second call cannot find them.
std::vector<SoundStart> soundsNamed(TruckLevel& level, const std::string& name) {
    std::vector<SoundStart> out;
    for (auto& s : level.platform.recorder().takeStarted())
        if (s.name == name) out.push_back(s);
    return out;
}

// ---------------------------------------------------------------------------
// Rotation

struct RotationCase {
    double radians, degrees;
};

class TruckRotationTest : public ::testing::TestWithParam<RotationCase> {};

// The range is half open, so both pi and -pi give -180, never 180. Larger angles lose whole turns
// first: 7 pi is 1260 degrees, three turns and 180 more, which becomes -180.
TEST_P(TruckRotationTest, GivesDegreesFromMinus180IncludedTo180Excluded) {
    EXPECT_NEAR(Truck::Rotation(GetParam().radians), GetParam().degrees, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Angles, TruckRotationTest,
                         ::testing::Values(RotationCase{0, 0}, RotationCase{M_PI / 2, 90}, RotationCase{-M_PI / 2, -90},
                                           RotationCase{M_PI, -180}, RotationCase{-M_PI, -180},
                                           RotationCase{3 * M_PI / 2, -90}, RotationCase{-3 * M_PI / 2, 90},
                                           RotationCase{2 * M_PI, 0}, RotationCase{7 * M_PI, -180},
                                           RotationCase{42.5 * kDeg, 42.5},
                                           RotationCase{-42.5 * kDeg + 4 * M_PI, -42.5},
                                           RotationCase{-100 * M_PI - 0.25, -0.25 / kDeg}));

// ---------------------------------------------------------------------------
// Pedals

struct PedalCase {
    const char* name;
    bool up, down;
    double spin;  ///< expected wheel angular velocity, rad/s, as a multiple of speed
};

class TruckPedalTest : public ::testing::TestWithParam<PedalCase> {};

// The wheel speeds are read without a physics step in between, so driveCar must write them to the
// bodies itself; a motor target alone would not pass.
TEST_P(TruckPedalTest, SetsBothWheelsToTurnAtTheTopSpeed) {
    const PedalCase pc = GetParam();
    TruckLevel level;
    Truck& t = level.truck();
    // Both wheels start with a spin that none of the cases expects, so an untouched wheel fails.
    t.frontWheel->SetAngularVelocity(1.5f);
    t.backWheel->SetAngularVelocity(1.5f);
    // The flags are, in order, accelerate, reverse, tilt left, tilt right, turret up and turret
    // down. They stay set until the next getKeys.
    t.getKeys(pc.up, pc.down, false, false, false, false);
    t.driveCar();
    EXPECT_FLOAT_EQ(t.frontWheel->GetAngularVelocity(), static_cast<float>(pc.spin * t.speed));
    EXPECT_FLOAT_EQ(t.backWheel->GetAngularVelocity(), static_cast<float>(pc.spin * t.speed));
    // The slides push the wheels out on every frame.
    EXPECT_FLOAT_EQ(t.jointRoataSpate->GetMaxMotorForce(), 8);
    EXPECT_FLOAT_EQ(t.jointRoataSpate->GetMotorSpeed(), 6);
    EXPECT_FLOAT_EQ(t.jointRoataFata->GetMaxMotorForce(), 10);
    EXPECT_FLOAT_EQ(t.jointRoataFata->GetMotorSpeed(), 8);
}

INSTANTIATE_TEST_SUITE_P(Pedals, TruckPedalTest,
                         ::testing::Values(PedalCase{"accelerate", true, false, 1},
                                           PedalCase{"reverse", false, true, -1},
                                           PedalCase{"bothAccelerateWins", true, true, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

// A motor with no torque neither drives nor brakes, so the spin of 4 must survive driveCar
// unchanged. A torque left over from a pedal would act as a brake towards speed 0.
TEST(TruckDriveTest, WithNoPedalTheWheelsRollOnFreely) {
    TruckLevel level;
    Truck& t = level.truck();
    t.frontWheel->SetAngularVelocity(4);
    t.getKeys(false, false, false, false, false, false);
    t.driveCar();
    EXPECT_FLOAT_EQ(t.frontWheel->GetAngularVelocity(), 4);
    EXPECT_FLOAT_EQ(t.motor1->GetMaxMotorTorque(), 0);
    EXPECT_FLOAT_EQ(t.motor2->GetMaxMotorTorque(), 0);
    EXPECT_FLOAT_EQ(t.motor1->GetMotorSpeed(), 0);
    EXPECT_FLOAT_EQ(t.motor2->GetMotorSpeed(), 0);
}

TEST(TruckDriveTest, DoesNothingWhilePausedOrUnderTheExitPopup) {
    for (int which = 0; which < 2; ++which) {
        TruckLevel level;
        (which == 0 ? level.game->pauzaOn : level.game->exitScreenPop) = true;
        Truck& t = level.truck();
        // Accelerate and turret up are both held, so a driveCar that went ahead would change the
        // wheel's spin as well as the turret's angle.
        t.getKeys(true, false, false, false, true, false);
        auto tun = t.chassis->getChildByName("tun");
        const double turret = tun->rotation();
        const float spin = t.frontWheel->GetAngularVelocity();
        t.driveCar();
        EXPECT_FLOAT_EQ(t.frontWheel->GetAngularVelocity(), spin) << which;
        EXPECT_DOUBLE_EQ(tun->rotation(), turret) << which;
    }
}

// ---------------------------------------------------------------------------
// Tilt and self-righting, measured in the air: the chassis' spin after one
// step from rest is proportional to the torque that driveCar applied.

struct TorqueCase {
    const char* name;
    double angle;  ///< chassis angle, degrees
    bool left, right;
    double torque;  ///< expected torque on the chassis
};

class TruckTorqueTest : public ::testing::TestWithParam<TorqueCase> {};

// Compares spins instead of reading the torque. One step is run from the same pose with no torque,
// with a torque of 10, with the table's torque applied by hand, and with driveCar under the case's
// keys; the last two must agree.
TEST_P(TruckTorqueTest, TiltsAndRightsWithTheTableTorques) {
    const TorqueCase tc = GetParam();
    TruckLevelOptions o;
    o.carY = -3000;  // far above the ground: nothing touches the rig
    TruckLevel level(o);
    Truck& t = level.truck();

    // turnRig turns by a difference, so the angle the rig already has is taken off first.
    level.turnRig(tc.angle - level.chassisDegrees());
    const auto pose = level.pose();
    // Each measurement starts from the same state: no impulses carried over
    // from the last step, the slides as driveCar sets them.
    level.game->_world->SetWarmStarting(false);
    // Restores the pose, sets up the slides, applies the given action and returns the chassis'
    // spin after one step. The slides are set here because the runs without driveCar would
    // otherwise have other motor settings than the run with it.
    auto spinAfter = [&](auto&& act) {
        level.restore(pose);
        t.jointRoataSpate->SetMaxMotorForce(8);
        t.jointRoataSpate->SetMotorSpeed(6);
        t.jointRoataFata->SetMaxMotorForce(10);
        t.jointRoataFata->SetMotorSpeed(8);
        act();
        stepWorld(level);
        return t.bodyB->GetAngularVelocity();
    };
    // The rig's own settling from that pose, and what a torque of 10 adds.
    const float none = spinAfter([] {});
    const float per10 = spinAfter([&] { t.bodyB->ApplyTorque(10, true); }) - none;
    // The tolerance below is a share of this value, so it has to be a clear, positive effect for
    // the comparison to mean anything.
    ASSERT_GT(per10, 0.01f);
    // The slides rest on their limits, so the spin is not proportional to
    // the torque: compare with the table's torque applied by hand.
    const float expected = spinAfter([&] {
                               if (tc.torque != 0) t.bodyB->ApplyTorque(static_cast<float>(tc.torque), true);
                           }) -
                           none;

    const float spin = spinAfter([&] {
                           // Only the tilt flags are set. With neither held, what driveCar adds to
                           // the chassis is the righting torque alone.
                           t.getKeys(false, false, tc.left, tc.right, false, false);
                           t.driveCar();
                       }) -
                       none;
    // Two percent of the effect of a torque of 10 is far less than the gaps between 0, 10 and 25,
    // so a wrong table entry cannot pass.
    EXPECT_NEAR(spin, expected, std::abs(per10) * 0.02) << "angle " << tc.angle;
}

// Righting starts between 41.5 and 42.5 degrees either way and turns against the lean: -25 at a
// positive angle, 25 at a negative one. Any tilt key switches it off, even when both are held and
// their own torques cancel to 0.
INSTANTIATE_TEST_SUITE_P(Cases, TruckTorqueTest,
                         ::testing::Values(TorqueCase{"level", 0, false, false, 0},
                                           TorqueCase{"tiltRight", 0, false, true, 10},
                                           TorqueCase{"tiltLeft", 0, true, false, -10},
                                           TorqueCase{"bothTiltsCancelAndNoRighting", 70, true, true, 0},
                                           TorqueCase{"tiltingOverridesRighting", 70, false, true, 10},
                                           TorqueCase{"justInside", 41.5, false, false, 0},
                                           TorqueCase{"justInsideBack", -41.5, false, false, 0},
                                           TorqueCase{"beyondForward", 42.5, false, false, -25},
                                           TorqueCase{"beyondBack", -42.5, false, false, 25},
                                           TorqueCase{"onItsRoofForward", 170, false, false, -25},
                                           TorqueCase{"onItsRoofBack", -170, false, false, 25}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Turret

struct TurretCase {
    const char* name;
    double start;
    bool up, down;
    int frames;
    double end;
};

class TruckTurretTest : public ::testing::TestWithParam<TurretCase> {};

// A held key moves the barrel 2 degrees a frame, and the limits act on the result. From -28 it
// reaches -30, which is allowed; from -29 it would reach -31 and is put back to -29.
TEST_P(TruckTurretTest, MovesTheBarrelWithinItsClamps) {
    const TurretCase tc = GetParam();
    TruckLevel level;
    Truck& t = level.truck();
    auto tun = t.chassis->getChildByName("tun");
    tun->setRotation(tc.start);
    t.getKeys(false, false, false, false, tc.up, tc.down);
    // Keys are set once and the frames repeat. Raising from -8 goes through the even angles to
    // -30, then -32 is put back to -29, where the barrel stays. Lowering goes to 24, then 26 is
    // put back to 25.
    for (int i = 0; i < tc.frames; ++i) t.driveCar();
    EXPECT_NEAR(tun->rotation(), tc.end, 1e-9);
}

// The last three cases hold no key and show that the limits act on every driveCar. An angle of
// 26.5 goes to 25, exactly 90 is left alone, and 91 becomes -180.
INSTANTIATE_TEST_SUITE_P(Cases, TruckTurretTest,
                         ::testing::Values(TurretCase{"raise", -8, true, false, 1, -10},
                                           TurretCase{"lower", -8, false, true, 1, -6},
                                           TurretCase{"raiseToTheStop", -28, true, false, 1, -30},
                                           TurretCase{"raisePastTheStop", -29, true, false, 1, -29},
                                           TurretCase{"holdRaise", -8, true, false, 60, -29},
                                           TurretCase{"lowerIntoTheGap", 24, false, true, 1, 25},
                                           TurretCase{"lowerFromTheStop", 25, false, true, 1, 25},
                                           TurretCase{"holdLower", -8, false, true, 60, 25},
                                           TurretCase{"bothCancel", -8, true, true, 5, -8},
                                           TurretCase{"aboveNinetyWraps", 91, false, false, 1, -180},
                                           TurretCase{"ninetyStays", 90, false, false, 1, 90},
                                           TurretCase{"gapSnapsWithoutKeys", 26.5, false, false, 1, 25}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Firing

/// The muzzle in level pixels for a level chassis: the turret's pivot plus
/// its barrel (out to `varf`) turned by the turret angle.
b2Vec2 expectedMuzzle(Truck& t, double turretDeg) {
    const double a = turretDeg * kDeg;
    const DisplayPtr tun = t.chassis->getChildByName("tun");
    const double barrel = tun->asContainer()->getChildByName("varf")->x;
    // The pivot is added without turning it by the chassis' angle, so the result holds only for a
    // chassis that stands nearly level. A negative turret angle has a negative sine and so gives a
    // smaller y, which is higher on the screen.
    return b2Vec2(static_cast<float>(t.chassis->x + tun->x + barrel * std::cos(a)),
                  static_cast<float>(t.chassis->y + tun->y + barrel * std::sin(a)));
}

struct ShotCase {
    const char* name;
    double turret;
};

class TruckShotTest : public ::testing::TestWithParam<ShotCase> {};

TEST_P(TruckShotTest, LeavesTheMuzzleAlongTheBarrelAtAboutThirteenMetresASecond) {
    TruckLevel level;
    // The rig needs some frames to come to rest; the muzzle formula and the angle check below rely
    // on a level chassis.
    level.ticksN(20);  // settled on the strip
    Truck& t = level.truck();
    t.chassis->getChildByName("tun")->setRotation(GetParam().turret);
    // Half a degree is the most that expectedMuzzle can ignore and still stay within the half
    // pixel allowed below.
    ASSERT_NEAR(t.chassis->rotation(), 0, 0.5);
    const int bodies = level.bodies();
    level.sounds();

    t.shoot();
    EXPECT_EQ(level.game->bile, 2);
    EXPECT_EQ(level.bodies(), bodies + 1);
    // A shot is appended to the dynamic objects, so the newest one is the last.
    b2Body* shot = level.game->dinamicObjects.back();
    ASSERT_EQ(recordOf(shot)->name, "projectile");
    EXPECT_EQ(recordOf(shot)->parent(), level.game->levelContainer.get());
    // The turret's angle is relative to the chassis, so the small remaining tilt of the chassis is
    // added to get the angle in the level.
    const b2Vec2 muzzle = expectedMuzzle(t, GetParam().turret + t.chassis->rotation());
    // Box2D works in metres and the display in pixels, 30 to the metre.
    EXPECT_NEAR(shot->GetPosition().x * 30, muzzle.x, 0.5);
    EXPECT_NEAR(shot->GetPosition().y * 30, muzzle.y, 0.5);
    const double firing = (GetParam().turret + t.chassis->rotation()) * kDeg;
    EXPECT_NEAR(shot->GetAngle(), firing, 1e-5);
    const b2Vec2 v = shot->GetLinearVelocity();
    EXPECT_NEAR(v.Length(), 13.4, 0.1);
    // The direction of the velocity must equal the barrel's angle, so the shot leaves along the
    // barrel whatever the turret's setting.
    EXPECT_NEAR(std::atan2(v.y, v.x), firing, 1e-4);
    // A 4 px ball of density 4, the truck's own shot: group 0.
    const b2Fixture* f = shot->GetFixtureList();
    // Four pixels are 4 / 30 = 0.133 m.
    EXPECT_NEAR(f->GetShape()->m_radius, 4 / 30.0, 1e-6);
    EXPECT_FLOAT_EQ(f->GetDensity(), 4);
    EXPECT_FLOAT_EQ(f->GetFriction(), 10);
    EXPECT_FALSE(f->IsSensor());

    const auto shots = soundsNamed(level, "shootProjSound");
    // Stops the test here if there is no sound, since the next line reads the first entry.
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_DOUBLE_EQ(shots[0].volume, 1);
}

INSTANTIATE_TEST_SUITE_P(Barrel, TruckShotTest,
                         ::testing::Values(ShotCase{"asBuilt", -8}, ShotCase{"raised", -29}, ShotCase{"lowered", 25}),
                         [](const auto& p) { return std::string(p.param.name); });

// A count below 0 must block the shot just like 0, and must be left as it was instead of being
// reset.
TEST(TruckFireTest, WithoutAmmunitionNothingHappens) {
    for (double bile : {0.0, -1.0}) {
        TruckLevel level;
        level.game->bile = bile;
        const int bodies = level.bodies();
        level.sounds();
        level.truck().shoot();
        EXPECT_EQ(level.game->bile, bile);
        EXPECT_EQ(level.bodies(), bodies);
        EXPECT_TRUE(soundsNamed(level, "shootProjSound").empty());
    }
}

// soundOn governs only the sound: the body must still be created.
TEST(TruckFireTest, WithSoundOffTheShotFliesSilently) {
    TruckLevel level;
    level.game->soundOn = false;
    level.sounds();
    const int bodies = level.bodies();
    level.truck().shoot();
    EXPECT_EQ(level.bodies(), bodies + 1);
    EXPECT_TRUE(soundsNamed(level, "shootProjSound").empty());
}

// shoot itself does not look at the pause: the body is created at once, and only the stopped
// physics keeps it in place.
TEST(TruckFireTest, AShotFiredWhilePausedWaitsAtTheMuzzle) {
    TruckLevel level;
    level.ticksN(20);
    Truck& t = level.truck();
    level.game->pauzaOn = true;
    t.shoot();
    b2Body* shot = level.game->dinamicObjects.back();
    const b2Vec2 at = shot->GetPosition();
    BodySprite* sprite = recordOf(shot);
    level.ticksN(10);
    // Exact equality is right here, because without a step the position is not computed again.
    EXPECT_EQ(shot->GetPosition(), at);
    // The sprite must be placed when the shot is created, since no frame of play comes along to
    // copy the body's position to it.
    EXPECT_NEAR(sprite->x, at.x * 30, 1e-3) << "shown at the muzzle from the start";
    EXPECT_NEAR(sprite->y, at.y * 30, 1e-3);
    level.game->pauzaOn = false;
    level.ticksN(2);
    // At about 13.4 m/s two frames carry the shot 13.4 * 2 / 30 = 0.89 m, well over the half metre
    // asked for.
    EXPECT_GT(shot->GetPosition().x, at.x + 0.5);
}

// ---------------------------------------------------------------------------
// Shut-down

TEST(TruckKillTest, RemovesTheHubJointsOnceAndStopsDriving) {
    // kill takes away the two joints that hold the wheels' hubs and leaves the other six and all
    // seven bodies, so the wreck keeps hanging together.
    TruckLevel level;
    level.ticksN(10);
    Truck& t = level.truck();
    ASSERT_EQ(level.jointCount(), 8);
    t.kill();
    EXPECT_EQ(level.jointCount(), 6);
    EXPECT_FALSE(t.driving());
    t.kill();  // a second call changes nothing
    EXPECT_EQ(level.jointCount(), 6);
    EXPECT_EQ(level.rigBodies().size(), 7u);

    // Pedals and tilt act no more; the wheels still hang on their link rods.
    level.game->isUp = true;
    level.game->isRight = true;
    level.ticksN(30);
    // Far from the pedals' 9 rad/s: whatever turns them is the rig settling.
    EXPECT_LT(std::abs(t.frontWheel->GetAngularVelocity()), 3);
    EXPECT_LT(std::abs(t.backWheel->GetAngularVelocity()), 3);
    // The remaining rods must hold the wheel near the chassis; a wheel set free could roll away.
    EXPECT_LT((t.frontWheel->GetPosition() - t.bodyB->GetPosition()).Length(), 1.5);
    // The cannon still fires.
    const double bile = level.game->bile;
    t.shoot();
    EXPECT_EQ(level.game->bile, bile - 1);
}

TEST(TruckKillTest, ATerrainContactWithoutLifeKillsAfterTheStepAndLaterOnesAreHarmless) {
    TruckLevel level;
    level.ticksN(10);
    Truck& t = level.truck();
    // Stood on its nose a little above the strip (the nose reaches lower
    // than the front wheel), with one point of life left.
    level.turnRig(90);
    // y grows downwards, so -0.6 lifts the rig by 0.6 m and lets it fall onto its nose.
    level.moveRig(0, -0.6);
    level.game->life = 1;
    // Zero stands for not killed yet, which is why the loop counts from 1 and the assertion below
    // asks for more than 0.
    int killedAt = 0;
    for (int i = 1; i <= 30 && !killedAt; ++i) {
        level.tick();
        if (t.killed()) killedAt = i;
    }
    ASSERT_GT(killedAt, 0) << "the chassis landed on the terrain";
    // Box2D refuses to destroy joints while a step is running, and the contact is reported during
    // the step. The joints must therefore go after it, but still before the tick returns.
    EXPECT_EQ(level.jointCount(), 6) << "the hub joints went once the step was over";
    EXPECT_LE(level.game->life, -1);
    // The dead truck keeps bouncing on the terrain; each new contact calls
    // kill again until the loss ends the level.
    while (level.game->levelRunning() && level.ticks < 2000) {
        level.tick();
        // Asked again after the tick, because the tick that ends the level also empties the world
        // and its joints.
        if (level.game->levelRunning()) {
            EXPECT_EQ(level.jointCount(), 6);
        }
    }
    EXPECT_EQ(level.game->result, "lost");
}

// The reference to the truck is used after resetLevel, so the truck object has to outlive its
// bodies until the next level. After initiateGame the test asks the level for the new truck and
// leaves the old reference alone.
TEST(TruckKillTest, TheLevelsEndStopsDrivingWithoutTouchingTheDestroyedRig) {
    TruckLevel level;
    level.game->isUp = true;
    level.ticksN(10);
    Truck& t = level.truck();
    // Makes sure that the later change to not driving comes from the reset.
    ASSERT_TRUE(t.driving());
    level.game->resetLevel();
    EXPECT_FALSE(t.driving());
    EXPECT_EQ(level.bodies(), 0);
    level.ticksN(5);              // frame events go on; nothing drives the gone bodies
    t.shoot();                    // the touch pad or a key could still ask for a shot
    level.game->initiateGame(1);  // a new truck for the new level
    level.ticksN(5);
    EXPECT_TRUE(level.truck().driving());
}

// ---------------------------------------------------------------------------
// Whole runs

struct DriveLog {
    // The extremes start out of reach on the wrong side, so the first frame sets both. The tilt is
    // kept as an absolute angle in degrees.
    double minX = 1e9, maxX = -1e9, maxTilt = 0;
};

// Ticks the whole game with whatever flags the caller has set, and records the chassis' range
// along x in metres and its largest tilt.
DriveLog drive(TruckLevel& level, int frames) {
    DriveLog r;
    for (int i = 0; i < frames; ++i) {
        level.tick();
        const double x = level.chassis()->GetPosition().x;
        r.minX = std::min(r.minX, x);
        r.maxX = std::max(r.maxX, x);
        r.maxTilt = std::max(r.maxTilt, std::abs(level.chassisDegrees()));
    }
    return r;
}

TEST(TruckRunTest, HoldingUpDrivesRightAtAboutFiveAndAHalfMetresASecondOnTheFlat) {
    TruckLevel level;
    level.ticksN(10);
    level.game->isUp = true;
    drive(level, 30);  // up to speed
    const double x0 = level.chassis()->GetPosition().x;
    // Sixty frames are two seconds, hence the division by 2.0 below. The first 30 frames are left
    // out so that the speeding up does not lower the average.
    const DriveLog r = drive(level, 60);
    const double x = level.chassis()->GetPosition().x;
    // 9 rad/s on 0.62 m wheels, less what the tyres slip: a 16:9 screen's
    // width of level (12.8 m) in under 2.5 s.
    EXPECT_GT((x - x0) / 2.0, 12.8 / 2.5);
    // 9 * 0.62 = 5.58 m/s is the speed of wheels that roll without slipping, which the truck
    // cannot exceed on the flat. With the lower bound of 5.12 m/s this leaves a narrow band.
    EXPECT_LT((x - x0) / 2.0, 9 * 0.62);
    EXPECT_LT(r.maxTilt, 2);
    EXPECT_EQ(level.game->life, 200) << "the wheels carry the chassis clear of the ground";
}

TEST(TruckRunTest, HoldingDownReverses) {
    TruckLevelOptions o;
    // The start lies further to the right, so that there is ground behind the truck to reverse
    // over.
    o.carX = 900;
    TruckLevel level(o);
    level.ticksN(10);
    const double x0 = level.chassis()->GetPosition().x;
    level.game->isDown = true;
    drive(level, 60);
    EXPECT_LT(level.chassis()->GetPosition().x, x0 - 5);
}

TEST(TruckRunTest, ClimbsAndDescendsAnEighteenDegreeSlopeSteadily) {
    TruckLevelOptions o;
    // A strip is given by its centre, height and half length, a ramp by its two ends, so the
    // pieces join: the first strip ends at 8, where the ramp starts. The ramp rises 4 m over 12 m,
    // and atan(4 / 12) is 18.4 degrees.
    o.records = {strip(4, 6.1, 4), ramp(8, 6.1, 20, 2.1), strip(24, 2.1, 4), ramp(28, 2.1, 40, 6.1),
                 strip(55, 6.1, 15)};
    TruckLevel level(o);
    level.game->isUp = true;
    double climbTilt = 0, maxX = 0;
    for (int i = 0; i < 330; ++i) {
        level.tick();
        const double x = level.chassis()->GetPosition().x;
        maxX = std::max(maxX, x);
        // Uphill to the right is a negative angle, so adding 18.4 gives the deviation from the
        // slope. The window from 10 to 18 leaves out the foot and the crest, where the truck has
        // to change its pitch.
        if (x > 10 && x < 18) climbTilt = std::max(climbTilt, std::abs(level.chassisDegrees() + 18.4));
    }
    EXPECT_GT(maxX, 42) << "over the hill";
    // At full speed it leaves the crest in a hop; on the way up it keeps to the slope.
    EXPECT_LT(climbTilt, 8) << "the slope is 18.4 degrees; the truck follows it without pitching";
    EXPECT_EQ(level.game->life, 200);
}

TEST(TruckRunTest, TakesADropOffTheEndOfARampAndLandsOnItsWheels) {
    TruckLevelOptions o;
    // The ramp ends at 16, at height 5.1. The lower strip runs from 45 - 28 = 17 at height 6.6, so
    // the truck has to cross a gap of 1 m and fall 1.5 m.
    o.records = {strip(6, 6.1, 6), ramp(12, 6.1, 16, 5.1), strip(45, 6.6, 28)};
    TruckLevel level(o);
    level.game->isUp = true;
    drive(level, 200);
    EXPECT_GT(level.chassis()->GetPosition().x, 24) << "drove on after landing";
    // A smaller y is higher, so this means above the strip's surface.
    EXPECT_LT(level.chassis()->GetPosition().y, 6.6) << "on the lower strip, not under it";
    // A fresh log, so that the tilt on the ramp and in the flight does not count.
    const DriveLog after = drive(level, 30);
    EXPECT_LT(after.maxTilt, 10);
    EXPECT_TRUE(level.game->levelRunning());
}

// High above the ground no wheel contact can turn the chassis, so the angle comes from the tilt
// key alone. The sign is turned for the left key, so one bound serves both.
TEST(TruckRunTest, TiltKeysTurnTheTruckInTheAir) {
    for (bool right : {true, false}) {
        TruckLevelOptions o;
        o.carY = -3000;
        TruckLevel level(o);
        (right ? level.game->isRight : level.game->isLeft) = true;
        level.ticksN(20);
        const double a = level.chassisDegrees();
        EXPECT_GT(right ? a : -a, 8) << (right ? "right: clockwise" : "left: anticlockwise");
    }
}

struct SideCase {
    const char* name;
    double angle;
};

class TruckRightingTest : public ::testing::TestWithParam<SideCase> {};

// No key is held, so only the righting torque in driveCar can bring the truck back. All the cases
// start beyond the angle of about 42 degrees where it sets in.
TEST_P(TruckRightingTest, GetsBackOnItsWheelsFromItsSide) {
    TruckLevelOptions o;
    o.carX = 900;
    TruckLevel level(o);
    level.ticksN(20);
    level.turnRig(GetParam().angle);
    // Lifts the rig a little, since turning it on the spot could leave parts of it inside the
    // ground.
    level.moveRig(0, -0.3);
    // 150 frames give the truck five seconds to roll over and settle; the log itself is not
    // needed.
    drive(level, 150);
    EXPECT_LT(std::abs(level.chassisDegrees()), 12);
}

INSTANTIATE_TEST_SUITE_P(Sides, TruckRightingTest,
                         // Stood on its nose past the upright, the truck goes over onto its roof.
                         ::testing::Values(SideCase{"nose", 90}, SideCase{"tail", -95}, SideCase{"leaning", 60},
                                           SideCase{"leaningBack", -60}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kb
