#include <gtest/gtest.h>

#include <set>

#include "engine/Display.h"
#include "game/controls/Keyboard.h"
#include "platform/sdl/SdlKeys.h"
#include "platform/sdl/ShowAll.h"
#include "platform/sdl/TouchIds.h"

namespace kb {
namespace {

TEST(TouchIds, FingersGetTheLowestFreeIdFromOneWhateverTheDeviceNumbers) {
    TouchIds ids;
    const TouchIds::Finger f0{7, 0}, fBig{7, 123456789012LL}, fNeg{-3, -1}, otherDevice{8, 0};
    EXPECT_EQ(ids.begin(f0), 1);  // finger id 0 is a real finger
    EXPECT_EQ(ids.begin(fBig), 2);
    EXPECT_EQ(ids.begin(otherDevice), 3);  // same finger id on another device is another finger
    EXPECT_EQ(ids.begin(f0), 1);           // already down: keeps its id
    EXPECT_EQ(ids.active(), 3);

    EXPECT_EQ(ids.end(f0), 1);
    EXPECT_EQ(ids.begin(fNeg), 1);  // 1 was free again
    EXPECT_EQ(ids.end(fBig), 2);
    EXPECT_EQ(ids.end(fBig), std::nullopt);  // not down any more
    EXPECT_EQ(ids.end(TouchIds::Finger{99, 99}), std::nullopt);
    EXPECT_EQ(ids.begin(fBig), 2);
    EXPECT_EQ(ids.find(otherDevice), 3);
    EXPECT_EQ(ids.active(), 3);
}

TEST(ShowAll, WindowPointsMapToStagePoints) {
    struct Case {
        const char* what;
        double w, h;
        Point window, stage;
    };
    const Case cases[] = {
        // 16:9: full height, stage space shows beside the 700 units.
        {"16:9 centre", 1280, 720, {640, 360}, {350, 262.5}},
        {"16:9 left edge", 1280, 720, {0, 0}, {-116.66666666666667, 0}},
        {"16:9 right edge", 1280, 720, {1280, 720}, {816.66666666666663, 525}},
        // 4:3: the stage fills the window exactly.
        {"4:3 corner", 1400, 1050, {1400, 1050}, {700, 525}},
        {"4:3 origin", 700, 525, {0, 0}, {0, 0}},
        // Portrait: full width, bands above and below.
        {"portrait top", 720, 1280, {0, 370}, {0, 0}},
        {"portrait bottom", 720, 1280, {720, 910}, {700, 525}},
        {"portrait above the stage", 720, 1280, {360, 0}, {350, -359.72222222222223}},
    };
    for (const Case& c : cases) {
        const ShowAll s = ShowAll::fit(c.w, c.h);
        const Point p = s.toStage(c.window);
        EXPECT_NEAR(p.x, c.stage.x, 1e-9) << c.what;
        EXPECT_NEAR(p.y, c.stage.y, 1e-9) << c.what;
        const Point back = s.toWindow(p);
        EXPECT_NEAR(back.x, c.window.x, 1e-9) << c.what;
        EXPECT_NEAR(back.y, c.window.y, 1e-9) << c.what;
    }
    // A minimised window (no size) must not divide by zero.
    const Point p = ShowAll::fit(0, 0).toStage({10, 10});
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(SdlKeys, DesktopKeysBecomeVirtualKeyCodes) {
    const std::pair<SDL_Keycode, int> cases[] = {
        {SDLK_LEFT, 37},
        {SDLK_UP, 38},
        {SDLK_RIGHT, 39},
        {SDLK_DOWN, 40},
        {SDLK_a, 65},
        {SDLK_d, 68},
        {SDLK_s, 83},
        {SDLK_w, 87},
        {SDLK_z, 90},
        {SDLK_0, 48},
        {SDLK_9, 57},
        {SDLK_KP_0, 96},
        {SDLK_KP_1, 97},
        {SDLK_KP_9, 105},
        {SDLK_F1, 112},
        {SDLK_F12, 123},
        {SDLK_SPACE, 32},
        {SDLK_RETURN, 13},
        {SDLK_KP_ENTER, 13},
        {SDLK_LSHIFT, 16},
        {SDLK_RSHIFT, 16},
        {SDLK_LCTRL, 17},
        {SDLK_RCTRL, 17},
        {SDLK_ESCAPE, keys::Back},
        {SDLK_AC_BACK, keys::Back},
        {SDLK_F13, 0},
        {SDLK_CAPSLOCK, 0},
        {SDLK_BACKQUOTE, 0},
    };
    for (auto [key, code] : cases) EXPECT_EQ(virtualKeyCode(key), code) << SDL_GetKeyName(key);
}

TEST(SdlKeys, TheKeysThatReachAGameActionAreTheTablesAndKeypad4F4AndF8) {
    // Every key SDL can report: the character keys, then those it numbers
    // from their scancodes.
    std::vector<SDL_Keycode> all;
    for (SDL_Keycode k = 1; k < 128; ++k) all.push_back(k);
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) all.push_back(SDL_SCANCODE_TO_KEYCODE(sc));
    std::set<SDL_Keycode> acting;
    for (SDL_Keycode k : all) {
        const int code = virtualKeyCode(k);
        if (code && (keyboard::controlOf(code) || keyboard::firesOnRelease(code))) acting.insert(k);
    }
    // The arrows, W, S and D; and the keypad's 4, F4 and F8, whose codes
    // are those of the lower-case d, s and w.
    EXPECT_EQ(acting, (std::set<SDL_Keycode>{SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_w, SDLK_s, SDLK_d,
                                             SDLK_KP_4, SDLK_F4, SDLK_F8}));
    EXPECT_EQ(keyboard::controlOf(virtualKeyCode(SDLK_F8)), keyboard::controlOf(virtualKeyCode(SDLK_w)));
    EXPECT_EQ(keyboard::controlOf(virtualKeyCode(SDLK_F4)), keyboard::controlOf(virtualKeyCode(SDLK_s)));
}

}  // namespace
}  // namespace kb
