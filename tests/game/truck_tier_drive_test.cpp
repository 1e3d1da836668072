// The garage's tiers on the road: each engine tier is faster on the flat and
// each wheel tier climbs a steeper wall before its tyres slip.
#include <gtest/gtest.h>

#include <cmath>

#include "game/state/Rewards.h"
#include "game/truck_fixture.h"

namespace kb {
namespace {

using testing::ramp;
using testing::strip;
using testing::TruckLevel;
using testing::TruckLevelOptions;

TEST(TruckTierDrive, EachEngineTierCoversMoreGroundOnTheFlat) {
    double last = 0;
    for (int tier = 0; tier <= kTopTier; ++tier) {
        TruckLevel level;
        level.restartWithTiers(tier, 0);
        level.ticksN(5);
        level.game->isUp = true;
        const double x0 = level.chassis()->GetPosition().x;
        level.ticksN(90);
        const double run = level.chassis()->GetPosition().x - x0;
        // 3 s at one more radian a second on 0.47 m wheels: about 1.4 m, less the slip.
        if (tier > 0) {
            EXPECT_GT(run, last + 0.8) << "engine tier " << tier;
        }
        last = run;
    }
}

/// Height (metres) the chassis climbs up a straight wall of `degrees` in 5 s
/// of full throttle, with the stock engine and wheels of `tier`.
double climb(int tier, double degrees) {
    const double a = degrees * M_PI / 180;
    TruckLevelOptions o;
    o.records = {strip(4, 6.1, 4), ramp(8, 6.1, 8 + 60 * std::cos(a), 6.1 - 60 * std::sin(a))};
    TruckLevel level(o);
    level.restartWithTiers(0, tier);
    level.ticksN(5);
    level.game->isUp = true;
    double top = 1e9;  // y grows downward
    for (int i = 0; i < 150; ++i) {
        level.tick();
        top = std::min<double>(top, level.chassis()->GetPosition().y);
    }
    return testing::kGroundTop - top;
}

TEST(TruckTierDrive, EachWheelTierClimbsASteeperWall) {
    // The steepest wall, in steps of a degree from 41, that the truck still
    // climbs 10 m up in 5 s: where the tyres stop holding, not the engine.
    int last = 0;
    for (int tier = 0; tier <= kTopTier; ++tier) {
        int steepest = 40;
        while (steepest < 85 && climb(tier, steepest + 1) >= 10) steepest += 1;
        if (tier > 0) {
            EXPECT_GT(steepest, last) << "wheel tier " << tier;
        }
        last = steepest;
    }
}

}  // namespace
}  // namespace kb
