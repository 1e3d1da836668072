// The touch overlay over a level's end: a pad held when the level ends lets
// go of its flag with the overlay, so nothing carries into the next level.
#include <gtest/gtest.h>

#include <ostream>

#include "shell_fixture.h"

namespace kb {
namespace {

using testing::GameRun;

struct PadCase {
    const char* pad;
    bool Main::*flag;
};

void PrintTo(const PadCase& c, std::ostream* os) { *os << c.pad; }

class HeldPadTest : public ::testing::TestWithParam<PadCase> {};

TEST_P(HeldPadTest, IsReleasedWhenTheOverlayLeaves) {
    GameSettings s;
    s.startLevel = 1;
    GameRun run({}, s);
    run.toTitle();
    ASSERT_TRUE(run.game->levelRunning());
    auto overlay = run.game->screenControl;
    auto pad = overlay->child<Clip>(GetParam().pad);
    ASSERT_TRUE(pad);
    const Rect r = pad->getBounds(nullptr);
    run.stage.touchBegin({2, r.x + r.width / 2, r.y + r.height / 2});
    ASSERT_TRUE((*run.game).*GetParam().flag);
    ASSERT_EQ(pad->currentFrame(), 2);

    run.game->levelPass = true;
    run.tick();
    ASSERT_TRUE(run.shows("Win"));
    EXPECT_FALSE((*run.game).*GetParam().flag);
    EXPECT_EQ(pad->currentFrame(), 1);
    // The finger lifts on the win screen: nothing is left to release.
    run.stage.touchEnd({2, r.x + r.width / 2, r.y + r.height / 2});
    EXPECT_FALSE((*run.game).*GetParam().flag);
}

INSTANTIATE_TEST_SUITE_P(Pads, HeldPadTest,
                         ::testing::Values(PadCase{"accPedal", &Main::isUp}, PadCase{"backPedal", &Main::isDown},
                                           PadCase{"upPedal", &Main::isRight}, PadCase{"downPedal", &Main::isLeft},
                                           PadCase{"sus", &Main::wPress}, PadCase{"jos", &Main::sPress}),
                         [](const auto& param) { return std::string(param.param.pad); });

}  // namespace
}  // namespace kb
