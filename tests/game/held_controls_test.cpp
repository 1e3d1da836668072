// What is held down as a level starts drives from its first frame, and the
// touch pads stay out of the way of a player on the keys or a pad.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "game/controls/HeldInputs.h"
#include "game/vehicles/Truck.h"
#include "shell_fixture.h"

namespace kb {
namespace {

using testing::GameRun;
using Flag = bool Main::*;

constexpr Flag kFlags[] = {&Main::isUp, &Main::isDown, &Main::isLeft, &Main::isRight, &Main::wPress, &Main::sPress};

/// The stage point at the middle of a touch pad of the running level.
Point padCentre(Main& game, const char* name) {
    auto pad = game.screenControl->getChildByName(name);
    EXPECT_TRUE(pad) << name;
    const Rect r = pad ? pad->getBounds(nullptr) : Rect{};
    return {r.x + r.width / 2, r.y + r.height / 2};
}

struct HeldCase {
    const char* what;
    /// Holds the control down, given the pad's point for a finger.
    std::function<void(GameRun&, Point)> hold, letGo;
    const char* pad;  ///< the touch pad whose point a finger takes
    Flag flag;
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.what; }

class HeldAtLevelStart : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldAtLevelStart, DrivesFromTheFirstFrameAndLetsGoOnItsRelease) {
    const HeldCase& c = GetParam();
    GameRun run;
    run.toTitle();
    // Where the pad lies, from a level played once.
    run.game->initiateGame(1);
    const Point at = padCentre(*run.game, c.pad);
    run.game->resetLevel();
    run.game->showLevelSelect();

    c.hold(run, at);
    // Stale flags from nowhere (nothing holds them) are still cleared.
    for (Flag f : kFlags) (*run.game).*f = true;
    ASSERT_TRUE(run.click("level1"));
    ASSERT_TRUE(run.game->levelRunning());
    for (Flag f : kFlags) EXPECT_EQ((*run.game).*f, f == c.flag) << "flag " << (&f - kFlags);

    run.ticksN(20);
    EXPECT_TRUE((*run.game).*c.flag) << "still held";
    c.letGo(run, at);
    EXPECT_FALSE((*run.game).*c.flag);
}

void key(GameRun& r, int code, bool down) { down ? r.stage.keyDown(code) : r.stage.keyUp(code); }
void button(GameRun& r, PadButton b, bool down) { (down ? r.stage.onPadDown : r.stage.onPadUp).emit({1, b}); }
void finger(GameRun& r, Point p, bool down) {
    down ? r.stage.touchBegin({2, p.x, p.y}) : r.stage.touchEnd({2, p.x, p.y});
}

INSTANTIATE_TEST_SUITE_P(
    Sources, HeldAtLevelStart,
    ::testing::Values(HeldCase{"UpKey", [](GameRun& r, Point) { key(r, 38, true); },
                               [](GameRun& r, Point) { key(r, 38, false); }, "accPedal", &Main::isUp},
                      HeldCase{"WKey", [](GameRun& r, Point) { key(r, 87, true); },
                               [](GameRun& r, Point) { key(r, 87, false); }, "sus", &Main::wPress},
                      HeldCase{"PadDpadDown", [](GameRun& r, Point) { button(r, PadButton::DpDown, true); },
                               [](GameRun& r, Point) { button(r, PadButton::DpDown, false); }, "backPedal",
                               &Main::isDown},
                      HeldCase{"PadStickLeft",
                               [](GameRun& r, Point) {
                                   r.stage.onPadAxis.emit({1, {}, PadAxis::LeftX, -30000});
                               },
                               [](GameRun& r, Point) {
                                   r.stage.onPadAxis.emit({1, {}, PadAxis::LeftX, 0});
                               },
                               "downPedal", &Main::isLeft},
                      HeldCase{"FingerOnAccelerator", [](GameRun& r, Point p) { finger(r, p, true); },
                               [](GameRun& r, Point p) { finger(r, p, false); }, "accPedal", &Main::isUp},
                      HeldCase{"FingerOnBarrelDown", [](GameRun& r, Point p) { finger(r, p, true); },
                               [](GameRun& r, Point p) { finger(r, p, false); }, "jos", &Main::sPress}),
    [](const auto& p) { return std::string(p.param.what); });

TEST(HeldAtLevelStart, HeldUpStartsTheAccelerateLoopAndTheTruckMoves) {
    GameRun run;
    for (const auto& s : testing::GameAssets::get().catalogue.soundNames()) run.platform.recorder().setLength(s, 60000);
    run.toTitle();
    run.game->showLevelSelect();
    run.stage.keyDown(38);
    run.platform.recorder().takeStarted();
    ASSERT_TRUE(run.click("level1"));
    const double x = run.game->masina->bodyB->GetPosition().x;
    run.ticksN(30);
    EXPECT_GT(run.game->masina->bodyB->GetPosition().x, x + 1);
    bool acc = false;
    for (const auto& s : run.platform.recorder().takeStarted()) acc = acc || s.name == "acc";
    EXPECT_TRUE(acc) << "the engine is heard accelerating, not idling";
}

TEST(HeldAtLevelStart, AFingerOnTheFirePadDoesNotFireUntilItsOwnTouch) {
    GameRun run;
    run.toTitle();
    run.game->initiateGame(1);
    const Point at = padCentre(*run.game, "shoot");
    run.game->resetLevel();
    finger(run, at, true);
    run.game->initiateGame(1);
    EXPECT_EQ(run.game->bile, 3);
    finger(run, at, false);
    finger(run, at, true);
    EXPECT_EQ(run.game->bile, 2);
}

TEST(TouchPads, HideFromAKeyOrPadPressUntilTheNextTouchAndKeepWorking) {
    GameSettings s;
    s.startLevel = 1;
    GameRun run({}, s);
    run.toTitle();
    ASSERT_TRUE(run.game->levelRunning());
    auto overlay = run.game->screenControl;
    EXPECT_TRUE(overlay->visible) << "a phone shows its pads from the start";

    run.stage.keyDown(keys::Back);  // a phone's back key says nothing of a keyboard
    ASSERT_TRUE(run.shows("ExitPopup"));
    EXPECT_TRUE(overlay->visible);
    ASSERT_TRUE(run.click("noBtn"));

    run.stage.keyDown(38);
    EXPECT_FALSE(overlay->visible);
    run.stage.keyUp(38);
    EXPECT_FALSE(overlay->visible) << "hidden until the next touch, not for the key's length";

    // A touch on a hidden pad still presses it, and brings the pads back.
    const Point acc = padCentre(*run.game, "accPedal");
    run.stage.touchBegin({3, acc.x, acc.y});
    EXPECT_TRUE(overlay->visible);
    EXPECT_TRUE(run.game->isUp);
    run.stage.touchEnd({3, acc.x, acc.y});

    run.stage.onPadDown.emit({1, PadButton::A});
    EXPECT_FALSE(overlay->visible);
    run.stage.onPadUp.emit({1, PadButton::A});
    run.stage.touchBegin({1, 350, 100});  // the mouse on the road
    run.stage.touchEnd({1, 350, 100});
    EXPECT_TRUE(overlay->visible);
    run.stage.onPadAxis.emit({1, {}, PadAxis::LeftX, 2000});  // a stick at rest drifts
    EXPECT_TRUE(overlay->visible);

    // The choice carries into the next level: keys in the menus, pads hidden.
    run.game->resetLevel();
    run.game->showLevelSelect();
    run.stage.keyDown(keys::Right);
    run.stage.keyUp(keys::Right);
    run.game->initiateGame(1);
    EXPECT_FALSE(run.game->screenControl->visible);
}

}  // namespace
}  // namespace kb
