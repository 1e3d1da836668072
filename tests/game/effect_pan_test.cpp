// Effects are heard from where they happen on the screen: left of the truck
// in the left speaker, ahead of it in the right one.
#include <gtest/gtest.h>

#include "contact_fixture.h"

namespace kb {
namespace {

using testing::TruckLevel;

/// The level x (metres) at a share of the visible screen's width.
double levelXAt(Main& g, double share) {
    const Point p = g.levelContainer->globalToLocal({g.STAGEOFFSETTO0 + share * g.STAGEWIDTHScale, 0});
    return p.x / g.world_scale;
}

/// The pan of the newest channel playing, or NaN with none.
double newestPan(TruckLevel& level) {
    double pan = std::nan("");
    for (const auto& c : level.platform.recorder().playingChannels()) pan = c->pan();
    return pan;
}

TEST(EffectPan, FollowsWhereOnTheScreenTheEffectHappens) {
    struct Case {
        double share;  ///< across the visible screen, 0 its left edge
        double lo, hi;
    };
    for (const Case c : {Case{0.05, -0.8, -0.6}, Case{0.5, -0.05, 0.05}, Case{0.95, 0.6, 0.8}, Case{2.0, 0.8, 0.8}}) {
        TruckLevel level;
        Main& g = *level.game;
        for (const auto& s : g.catalogue().soundNames()) level.platform.recorder().setLength(s, 5000);
        g.soundOn = true;
        auto channel = g.playEffectAt("explode", 0.3, levelXAt(g, c.share) * g.world_scale);
        ASSERT_TRUE(channel);
        EXPECT_GE(channel->pan(), c.lo) << c.share;
        EXPECT_LE(channel->pan(), c.hi) << c.share;
    }
}

TEST(EffectPan, AContactRulesBlastIsPlacedByWhereItHappens) {
    for (double share : {0.1, 0.9}) {
        TruckLevel level;
        Main& g = *level.game;
        for (const auto& s : g.catalogue().soundNames()) level.platform.recorder().setLength(s, 5000);
        g.soundOn = true;
        const double x = levelXAt(g, share);
        testing::addThing(level, testing::prop("om"), x, 2);
        testing::addThing(level, testing::solid("projectile"), x, 2);
        level.tick();
        const double pan = newestPan(level);
        ASSERT_FALSE(std::isnan(pan));
        if (share < 0.5)
            EXPECT_LT(pan, -0.4);
        else
            EXPECT_GT(pan, 0.4);
    }
}

}  // namespace
}  // namespace kb
