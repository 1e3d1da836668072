// A desktop window resized, maximised or switched to full screen while a
// level runs: the geometry follows the window, and the view, the camera
// window and the pads stand as they would had the game started at that size,
// all of them inside the picture.
#include <gtest/gtest.h>

#include "game/camera/Viewport.h"
#include "game/level/Backdrop.h"
#include "platform/sdl/ShowAll.h"
#include "shell_fixture.h"

namespace kb {
namespace {

using testing::GameRun;

const char* const kPads[] = {"shoot", "accPedal", "backPedal", "upPedal", "downPedal", "sus", "jos"};

/// Level 1 in a window of `size`, run for a second of play.
std::unique_ptr<GameRun> levelInAWindow(ScreenSize size) {
    PlatformOptions o;
    o.window = true;
    o.screen = size;
    GameSettings s;
    s.startLevel = 1;
    auto run = std::make_unique<GameRun>(o, s);
    run->toTitle();
    run->ticksN(30);
    return run;
}

void resizeTo(GameRun& run, ScreenSize size) {
    run.platform.resizeWindow(size);
    run.stage.onResize.emit();
}

/// The part of the stage a window of `size` shows.
Rect visibleStage(ScreenSize size) {
    const ShowAll f = ShowAll::fit(size.width, size.height);
    const Point a = f.toStage({0, 0}), b = f.toStage({double(size.width), double(size.height)});
    return Rect::of(a.x, a.y, b.x - a.x, b.y - a.y);
}

bool inside(const Rect& r, const Rect& area) {
    const double e = 0.5;
    return r.x >= area.x - e && r.y >= area.y - e && r.x + r.width <= area.x + area.width + e &&
           r.y + r.height <= area.y + area.height + e;
}

TEST(WindowResize, ALevelIsPlacedAsIfItHadStartedAtTheNewSize) {
    auto run = levelInAWindow({1280, 720});
    Main& g = *run->game;
    for (ScreenSize size : {ScreenSize{800, 600}, ScreenSize{1280, 540}, ScreenSize{1080, 1920}, ScreenSize{1920, 1200},
                            ScreenSize{1280, 720}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        resizeTo(*run, size);
        const Rect seen = visibleStage(size);
        auto fresh = levelInAWindow(size);
        const Main& f = *fresh->game;

        EXPECT_EQ(g.STAGEWIDTHScale, f.STAGEWIDTHScale);
        EXPECT_EQ(g.STAGEOFFSETTO0, f.STAGEOFFSETTO0);
        EXPECT_DOUBLE_EQ(g.rescaleRatio, f.rescaleRatio) << "still the level's scale";
        EXPECT_DOUBLE_EQ(g.dreptunghi->x, f.dreptunghi->x);
        EXPECT_DOUBLE_EQ(g.viewport->_wh, f.viewport->_wh);
        for (const char* name : kPads) {
            auto pad = g.screenControl->getChildByName(name);
            ASSERT_TRUE(pad) << name;
            EXPECT_DOUBLE_EQ(pad->x, f.screenControl->getChildByName(name)->x) << name;
            EXPECT_TRUE(inside(pad->getBounds(nullptr), seen)) << name;
        }
        EXPECT_TRUE(inside(g.interfata->getBounds(nullptr), seen));
        // The backdrop's layers are laid out for the new width.
        ASSERT_TRUE(g.backdrop && f.backdrop);
        ASSERT_EQ(g.backdrop->root()->numChildren(), f.backdrop->root()->numChildren());
        EXPECT_EQ(g.backdrop->root()->parent(), g.levelScene.get());

        // The level's art reaches both edges of the picture (but for the
        // fraction of a unit the visible width is truncated to), and after
        // the next frame the truck stands inside it.
        const Rect bg = g.levelGraphics->getChildByName("bg")->getBounds(nullptr);
        EXPECT_LE(bg.x, seen.x + 1);
        EXPECT_GE(bg.x + bg.width, seen.x + seen.width - 1);
        run->tick();
        EXPECT_TRUE(inside(g.playerCar->getBounds(nullptr), seen));
    }
}

TEST(WindowResize, APausedLevelIsPlacedAtOnceAndTheNextLevelStartsAtTheNewSize) {
    auto run = levelInAWindow({1280, 720});
    Main& g = *run->game;
    ASSERT_TRUE(run->click("pauseBtn"));
    ASSERT_TRUE(g.pauzaOn);
    resizeTo(*run, {800, 600});
    run->tick();  // a paused frame: the frame loop does nothing
    const Rect seen = visibleStage({800, 600});
    for (const char* name : kPads) EXPECT_TRUE(inside(g.screenControl->getChildByName(name)->getBounds(nullptr), seen));
    EXPECT_TRUE(inside(g.playerCar->getBounds(nullptr), seen));

    ASSERT_TRUE(run->click("menub"));
    ASSERT_TRUE(run->click("level1"));
    run->ticksN(30);
    auto fresh = levelInAWindow({800, 600});
    for (const char* name : kPads)
        EXPECT_DOUBLE_EQ(g.screenControl->getChildByName(name)->x, fresh->game->screenControl->getChildByName(name)->x);
    EXPECT_DOUBLE_EQ(g.levelContainer->x, fresh->game->levelContainer->x);
}

}  // namespace
}  // namespace kb
