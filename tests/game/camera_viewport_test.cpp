// The camera: the limits it measures from the background, the scroll it
// decides from where the followed sprite stands, and the shell applying it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "game/camera/Viewport.h"
#include "game/truck_fixture.h"

namespace kb {
namespace {

using testing::TruckLevel;
using testing::TruckLevelOptions;

// Checks the camera on hand-built scenes first and then inside a running level. A Scene ties a
// Viewport to a container, a followed sprite and a window of one pixel, and collects the scroll
// events in a list; a test places the container, then the sprite, calls updateViewport and reads
// the offset. The viewport reports a whole-pixel offset and leaves moving the container to its
// listener, which is apply in a Scene and the shell's onScroll in the level.
std::shared_ptr<Shape> rect(const std::string& name, double w, double h) {
    auto s = std::make_shared<Shape>();
    s->name = name;
    Path p;
    p.points = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    p.filled = true;
    s->paths.push_back(p);
    return s;
}

/// A level container as the shell builds it: the level art "graphics" at its
/// origin holding the background "bg", the container scaled to the stage
/// height, and the followed sprite inside it.
struct Scene {
    // The default background is already 525 high, so the scale is 1 and level distances equal
    // stage distances. A 2880 x 240 background gets 525 / 240 = 2.1875 and the same fitted width
    // of 6300.
    explicit Scene(double bgWidth = 6300, double bgHeight = 525, int screenWidth = 933, int stageOffset = 0)
        : offset(stageOffset) {
        container = std::make_shared<Container>();
        auto art = std::make_shared<Container>();
        art->name = "graphics";
        art->addChild(rect("bg", bgWidth, bgHeight));
        container->addChild(art);
        actor = std::make_shared<DisplayObject>();
        container->addChild(actor);
        scale = 525.0 / bgHeight;
        container->scaleX = container->scaleY = scale;
        container->x = stageOffset;
        window = std::make_shared<RectD>(RectD{screenWidth / 3.0, 262.5, 1, 1});
        view = std::make_shared<Viewport>(window, container, actor, screenWidth, 525, stageOffset);
        // The listener captures this, so a Scene has to stay where it was built: a copy would
        // share the view, whose events would still land in the first Scene's list.
        view->addEventListener(ViewportScroll::ON_SCROLL, [this](const ViewportScroll& e) { got.push_back(e); });
    }
    /// Puts the followed sprite at this stage position.
    void actorAtStage(double sx, double sy) {
        // Inverts the container's transform, stage = container + level x scale. Set the
        // container's position first: with it at -1000 and scale 1, stage 311.5 becomes level
        // 1311.5, and moving the container later would shift the sprite on the stage.
        actor->x = (sx - container->x) / scale;
        actor->y = (sy - container->y) / scale;
    }
    /// What the shell's onScroll does.
    void apply() {
        for (const auto& e : got) {
            container->x += e.x;
            container->y += e.y;
        }
        // Without this the next apply would add the same scroll a second time.
        got.clear();
    }

    int offset;
    double scale;
    std::shared_ptr<Container> container;
    std::shared_ptr<DisplayObject> actor;
    std::shared_ptr<RectD> window;
    std::shared_ptr<Viewport> view;
    std::vector<ViewportScroll> got;
};

TEST(ViewportTest, MeasuresItsLimitsOnceFromTheBackgroundFittedToTheStageHeight) {
    Scene s(2880, 240, 933, 0);
    EXPECT_DOUBLE_EQ(s.view->_gh, 6300);
    EXPECT_DOUBLE_EQ(s.view->_ge, 525);
    // This is the container's x at which the art's right edge meets the right edge of the screen:
    // 933 - 6300 = -5367.
    EXPECT_DOUBLE_EQ(s.view->_wh, 933 - 6300);
    EXPECT_DOUBLE_EQ(s.view->_he, 545);
    EXPECT_EQ(s.view->_graphics, s.container->getChildByName("graphics")->asContainer()->getChildByName("bg"));

    // A stage offset shifts that limit too: the width is 2000 x 525 / 300 = 3500, and the limit
    // 1244 - 3500 - 272 = -2528.
    Scene wide(2000, 300, 1244, -272);
    EXPECT_DOUBLE_EQ(wide.view->_gh, 3500);
    EXPECT_DOUBLE_EQ(wide.view->_wh, 1244 - 3500 - 272);
}

// Both children carry the same name, so the lookup has to settle on one. The first would give a
// width of 700 x 525 / 100 = 3675. The container is not scaled here, so the fitted size has to
// come from the art and the stage height.
TEST(ViewportTest, TheLastGraphicsChildGivesTheBackground) {
    auto container = std::make_shared<Container>();
    for (double h : {100.0, 350.0}) {
        auto art = std::make_shared<Container>();
        art->name = "graphics";
        art->addChild(rect("bg", 700, h));
        container->addChild(art);
    }
    auto window = std::make_shared<RectD>(RectD{311, 262.5, 1, 1});
    Viewport v(window, container, std::make_shared<DisplayObject>(), 933, 525, 0);
    EXPECT_DOUBLE_EQ(v._ge, 525);
    EXPECT_DOUBLE_EQ(v._gh, 1050) << "700 x 525 / 350";
}

struct ScrollCase {
    const char* name;
    double containerX, containerY;  ///< stage position of the background
    double actorX, actorY;          ///< stage position of the followed sprite
    // Signed as the container's own movement: positive x moves the level right and positive y
    // moves it down.
    int x, y;                       ///< the scroll; 0, 0 sends nothing
};

class ViewportScrollTest : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ViewportScrollTest, MovesTheLevelToBringTheActorIntoTheWindowWithinTheLimits) {
    const ScrollCase c = GetParam();
    Scene s;  // 933 wide, window at (311, 262.5), background 6300 x 525 at scale 1
    s.container->x = c.containerX;
    s.container->y = c.containerY;
    s.actorAtStage(c.actorX, c.actorY);
    s.view->updateViewport();
    EXPECT_EQ(s.view->x, c.x);
    EXPECT_EQ(s.view->y, c.y);
    // A zero scroll must send no event at all, while the view's x and y still read 0.
    if (c.x == 0 && c.y == 0) {
        EXPECT_TRUE(s.got.empty());
    } else {
        ASSERT_EQ(s.got.size(), 1u);
        EXPECT_EQ(s.got[0].x, c.x);
        EXPECT_EQ(s.got[0].y, c.y);
        EXPECT_EQ(s.got[0].type(), "on_scroll");
    }
}

// Sideways the sprite's position is truncated before the subtraction: 311 - 300 = 11 for 300.7,
// and 312 - 400 = -88 for 400.4. Vertically the difference is truncated: 262.5 - 250 = 12.5 gives
// 12, and 263.5 - 270 = -6.5 gives -6. The limits look at where the container stands before the
// scroll and do not shorten the scroll itself: at -10 nothing moves, but at -10.5 the full 211 is
// sent, although that carries the container to 200.5.
INSTANTIATE_TEST_SUITE_P(Cases, ViewportScrollTest,
                         ::testing::Values(
                             // Horizontal.
                             ScrollCase{"inTheWindow", -1000, 0, 311.5, 262.5, 0, 0},
                             ScrollCase{"leftTruncatesTheActor", -1000, 0, 300.7, 262.5, 11, 0},
                             ScrollCase{"leftStopsAtTheArtsLeftEdge", -10, 0, 100, 262.5, 0, 0},
                             ScrollCase{"leftJustInsideTheMargin", -10.5, 0, 100, 262.5, 211, 0},
                             ScrollCase{"leftMovesInFullPastTheEdge", -11, 0, 50, 262.5, 261, 0},
                             ScrollCase{"right", -1000, 0, 400.4, 262.5, -88, 0},
                             ScrollCase{"rightStopsAtTheArtsRightEdge", 933 - 6300, 0, 400, 262.5, 0, 0},
                             ScrollCase{"rightJustBeforeTheEdge", 933 - 6300 + 0.5, 0, 400, 262.5, -88, 0},
                             // Vertical.
                             ScrollCase{"upTruncates", -1000, -50, 311.5, 250, 0, 12},
                             ScrollCase{"upHalfAPixelIsNothing", -1000, -50, 311.5, 262, 0, 0},
                             ScrollCase{"upStopsAtTheArtsTop", -1000, -10, 311.5, 100, 0, 0},
                             ScrollCase{"downTruncates", -1000, 30, 311.5, 270, 0, -6},
                             ScrollCase{"downStopsAtTheArtsBottom", -1000, 20, 311.5, 400, 0, 0},
                             ScrollCase{"artFittedToTheStageNeverMovesVertically", -1000, 0, 311.5, 500, 0, 0},
                             // Both at once, in one notification.
                             ScrollCase{"both", -1000, -50, 500.9, 250, -188, 12}),
                         [](const auto& p) { return std::string(p.param.name); });

// The art is 600 wide on a 933 screen, so there is nothing further to reveal on either side,
// however far out the sprite stands.
TEST(ViewportTest, ABackgroundNoWiderThanTheScreenNeverScrollsSideways) {
    Scene s(600, 525, 933, 0);
    for (double ax : {0.0, 100.0, 800.0, 5000.0, -3000.0}) {
        s.actorAtStage(ax, 262.5);
        s.view->updateViewport();
        EXPECT_EQ(s.view->x, 0) << ax;
    }
    EXPECT_TRUE(s.got.empty());
}

// The first scroll is (-188, 12), which leaves the sprite at (312.9, 262). Neither is exactly
// inside the window, but 312.9 truncates to 312 and the 0.5 left vertically truncates to 0, so
// later frames send nothing. Rounding up instead could make the level jitter by a pixel.
TEST(ViewportTest, SettlesInsideTheWindowWithoutOscillating) {
    Scene s;
    s.container->x = -1000;
    s.container->y = -50;
    s.actorAtStage(500.9, 250);
    s.view->updateViewport();
    s.apply();
    for (int i = 0; i < 5; ++i) {
        s.view->updateViewport();
        EXPECT_TRUE(s.got.empty()) << "frame " << i;
        s.apply();
    }
    const Point at = s.container->localToGlobal({s.actor->x, s.actor->y});
    EXPECT_NEAR(at.x, 312.9, 1e-6);
    EXPECT_NEAR(at.y, 262, 1e-6);
}

// None of these values fits an int, and in C++ converting such a double is undefined, so the view
// must report 0 for them rather than a converted number.
TEST(ViewportTest, AnActorBlownOutOfRangeScrollsNothing) {
    Scene s;
    s.container->x = -1000;
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
        s.actor->x = v;
        s.actor->y = 100;
        s.view->updateViewport();
        EXPECT_EQ(s.view->x, 0) << v;
    }
}

TEST(ViewportScrollTest, IsANonBubblingUncancellableOnScrollNotification) {
    ViewportScroll e;
    EXPECT_STREQ(ViewportScroll::ON_SCROLL, "on_scroll");
    EXPECT_EQ(e.type(), "on_scroll");
    EXPECT_FALSE(e.bubbles());
    EXPECT_FALSE(e.cancelable());
    EXPECT_EQ(e.x, 0);
    EXPECT_EQ(e.y, 0);
    e.x = 7;
    e.y = -3;
    const ViewportScroll copy = e.clone();
    EXPECT_EQ(copy.type(), "on_scroll");
    EXPECT_EQ(copy.x, 7);
    EXPECT_EQ(copy.y, -3);
    EXPECT_FALSE(copy.bubbles());
}

// ---------------------------------------------------------------------------
// In a running level

TEST(CameraLevelTest, TheWindowSitsAThirdAcrossTheVisibleStage) {
    TruckLevel level;  // 1280 x 720: the visible stage is 933 wide
    const RectD& w = *level.game->dreptunghi;
    EXPECT_EQ(level.game->STAGEWIDTHScale, 933);
    EXPECT_DOUBLE_EQ(w.x, 311);
    EXPECT_DOUBLE_EQ(w.y, 262.5);
    EXPECT_DOUBLE_EQ(w.width, 1);
    EXPECT_DOUBLE_EQ(w.height, 1);
}

TEST(CameraLevelTest, FollowsTheDrivingTruckAtTheWindow) {
    TruckLevel level;
    Main& g = *level.game;
    const double startX = g.levelContainer->x;
    // Holds the throttle for the whole run; 200 frames are enough for the truck to pass the window
    // and pull the level along.
    g.isUp = true;
    level.ticksN(200);
    EXPECT_LT(g.levelContainer->x, startX - 300) << "the level has moved left under the truck";
    // The camera brought the chassis to the window's right edge (312), then
    // the step moved it on by one frame's travel: about 8.4 m/s x 1/30 s,
    // 8.4 level pixels, 18 stage pixels.
    const Point at = g.levelContainer->localToGlobal({g.playerCar->x, g.playerCar->y});
    EXPECT_GE(at.x, 312);
    // The allowance of 21 leaves a little room above the 18 pixels of one frame's travel.
    EXPECT_LT(at.x, 312 + 21);
    EXPECT_DOUBLE_EQ(g.levelContainer->y, 0) << "art fitted to the stage height";
}

TEST(CameraLevelTest, TheShellsOnScrollMovesOnlyTheLevelContainer) {
    TruckLevel level;
    Main& g = *level.game;
    const double x = g.levelContainer->x, y = g.levelContainer->y;
    ViewportScroll e;
    e.x = -25;
    e.y = 4;
    // Calls the handler directly, so the offsets are applied as given, with no window or limit
    // involved.
    g.onScroll(e);
    EXPECT_DOUBLE_EQ(g.levelContainer->x, x - 25);
    EXPECT_DOUBLE_EQ(g.levelContainer->y, y + 4);
}

TEST(CameraLevelTest, TheLevelsEndUnsubscribesTheShell) {
    TruckLevel level;
    Main& g = *level.game;
    // Takes its own handles before the reset, so the old view and container can still be driven
    // afterwards.
    auto view = g.viewport;
    auto container = g.levelContainer;
    g.resetLevel();
    container->x = -1000;
    g.playerCar->x = 2000;  // far right of the window
    const double x = container->x;
    view->updateViewport();
    // The view still works out its scroll, which shows that the container stays put for want of a
    // listener and not because there was nothing to scroll.
    EXPECT_EQ(view->x, 312 - static_cast<int>(container->localToGlobal({2000, 0}).x));
    EXPECT_DOUBLE_EQ(container->x, x) << "no one moves the old level any more";
}

}  // namespace
}  // namespace kb
