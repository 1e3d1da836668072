// Spearman's rank correlation as kb_levelstats reports it for the levels'
// figures: ranks with ties shared, +1 and -1 for any rising or falling
// series, and no figure at all where one series never changes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "autopilot/Rank.h"

namespace kb::autopilot {
namespace {

TEST(RankTest, TiedValuesShareTheMeanOfTheirRanks) {
    EXPECT_EQ(ranks({30, 10, 20}), (std::vector<double>{3, 1, 2}));
    EXPECT_EQ(ranks({0, 0, 7, 0}), (std::vector<double>{2, 2, 4, 2}));
    EXPECT_EQ(ranks({5, 1, 5, 1}), (std::vector<double>{3.5, 1.5, 3.5, 1.5}));
    EXPECT_TRUE(ranks({}).empty());
}

struct Case {
    const char* what;
    std::vector<double> b;
    double rho;
};

TEST(RankTest, CorrelatesTheRanksOfTheLevelsFigures) {
    const std::vector<double> level{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Case cases[] = {
        {"rising by any steps", {1, 2, 30, 31, 90, 91, 200, 201, 202, 999}, 1.0},
        {"falling", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, -1.0},
        // d = (0,0,...,1,-1) for the last two swapped: 1 - 6*2/(10*99).
        {"the last two swapped", {1, 2, 3, 4, 5, 6, 7, 8, 10, 9}, 1 - 12.0 / 990},
        // The shots of levels without turrets are all 0: ties, Pearson on ranks.
        {"zeros before a rise", {0, 0, 0, 7, 2, 8, 0, 20, 18, 14}, 0.7754},
    };
    for (const Case& c : cases) EXPECT_NEAR(rankCorrelation(level, c.b), c.rho, 1e-4) << c.what;
}

TEST(RankTest, GivesNoFigureWithoutTwoValuesThatDiffer) {
    EXPECT_TRUE(std::isnan(rankCorrelation({1, 2, 3}, {4, 4, 4})));
    EXPECT_TRUE(std::isnan(rankCorrelation({1}, {1})));
    EXPECT_TRUE(std::isnan(rankCorrelation({1, 2}, {1, 2, 3})));
}

}  // namespace
}  // namespace kb::autopilot
