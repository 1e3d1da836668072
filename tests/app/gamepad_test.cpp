// Game controllers end to end: SDL's virtual joystick (no hardware) into the
// desktop platform, through the runner, into the game's control flags, the
// pause, the back key and the menu focus. Runs under SDL's dummy drivers.
#include <SDL.h>
#include <gtest/gtest.h>

#include "app/Runner.h"
#include "game/controls/Gamepads.h"
#include "game/controls/MenuFocus.h"
#include "game/shell_fixture.h"
#include "platform/sdl/SdlPlatform.h"

namespace kb {
namespace {

using kb::testing::GameAssets;

/// One virtual controller, with SDL's standard button and axis numbering.
class VirtualPad {
public:
    VirtualPad() : joystick_(kb::attachVirtualPad()) {}
    ~VirtualPad() { unplug(); }
    bool ok() const { return joystick_ != nullptr; }
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }
    void axis(SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(joystick_, a, v); }
    void unplug() {
        if (!joystick_) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }

private:
    SDL_Joystick* joystick_ = nullptr;
};

class GamepadRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The dummy video driver's window never has the input focus, and SDL
        // keeps pad input from an unfocused window by default.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        std::string error;
        PlatformOptions o;
        o.screen = {160, 120};  // a window is drawn every tick: keep it small
        platform = SdlPlatform::create(o, false, &error);
        if (!platform) GTEST_SKIP() << "no SDL video: " << error;
        if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) GTEST_SKIP() << "no game controller support";
        stage = std::make_unique<Stage>();
        GameSettings s;
        s.startLevel = startLevel;
        auto& a = GameAssets::get();
        game = Main::create(*stage, *platform, a.catalogue, a.levels, s);
        runner = std::make_unique<Runner>(*platform, *stage);
        runner->setFrameLimit(100000);
        while (!game->titleScreen && runner->tick() < 1000) runner->step();
        step();
    }
    void TearDown() override {
        pads.clear();
        runner.reset();
        if (game && game->parent()) game->parent()->removeChild(*game);
        game.reset();
        stage.reset();
        platform.reset();
    }
    VirtualPad& plugIn() {
        pads.push_back(std::make_unique<VirtualPad>());
        step();
        return *pads.back();
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) runner->step();
    }

    int startLevel = 1;
    std::unique_ptr<SdlPlatform> platform;
    std::unique_ptr<Stage> stage;
    std::shared_ptr<Main> game;
    std::unique_ptr<Runner> runner;
    std::vector<std::unique_ptr<VirtualPad>> pads;
};

struct Binding {
    const char* what;
    SDL_GameControllerButton button;  ///< SDL_CONTROLLER_BUTTON_INVALID: an axis
    SDL_GameControllerAxis axis;
    Sint16 value;
    bool Main::*flag;
};

TEST_F(GamepadRun, BindingTableDrivesTheSameFlagsAsTheKeys) {
    VirtualPad& pad = plugIn();
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    ASSERT_EQ(game->gamepads->connected(), 1);
    ASSERT_TRUE(game->levelRunning());

    constexpr auto kNoButton = SDL_CONTROLLER_BUTTON_INVALID;
    constexpr auto kNoAxis = SDL_CONTROLLER_AXIS_INVALID;
    const Binding table[] = {
        {"D-pad up accelerates", SDL_CONTROLLER_BUTTON_DPAD_UP, kNoAxis, 0, &Main::isUp},
        {"D-pad down reverses", SDL_CONTROLLER_BUTTON_DPAD_DOWN, kNoAxis, 0, &Main::isDown},
        {"D-pad left tilts left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, kNoAxis, 0, &Main::isLeft},
        {"D-pad right tilts right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kNoAxis, 0, &Main::isRight},
        {"right shoulder raises", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kNoAxis, 0, &Main::wPress},
        {"left shoulder lowers", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kNoAxis, 0, &Main::sPress},
        {"left stick up accelerates", kNoButton, SDL_CONTROLLER_AXIS_LEFTY, -32768, &Main::isUp},
        {"left stick down reverses", kNoButton, SDL_CONTROLLER_AXIS_LEFTY, 32767, &Main::isDown},
        {"left stick left tilts left", kNoButton, SDL_CONTROLLER_AXIS_LEFTX, -20000, &Main::isLeft},
        {"left stick right tilts right", kNoButton, SDL_CONTROLLER_AXIS_LEFTX, 20000, &Main::isRight},
        {"right stick up raises", kNoButton, SDL_CONTROLLER_AXIS_RIGHTY, -32768, &Main::wPress},
        {"right stick down lowers", kNoButton, SDL_CONTROLLER_AXIS_RIGHTY, 32767, &Main::sPress},
    };
    for (const Binding& b : table) {
        SCOPED_TRACE(b.what);
        if (b.button != kNoButton)
            pad.button(b.button, true);
        else
            pad.axis(b.axis, b.value);
        step();
        EXPECT_TRUE((*game).*b.flag);
        if (b.button != kNoButton)
            pad.button(b.button, false);
        else
            pad.axis(b.axis, 0);
        step();
        EXPECT_FALSE((*game).*b.flag);
    }

    // A small push of the stick is not a press.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -8000);
    step();
    EXPECT_FALSE(game->isUp);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);

    // A and the right trigger fire once per press, not while held.
    const double ammo = game->bile;
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    step(5);
    EXPECT_EQ(game->bile, ammo - 1);
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    step(5);
    EXPECT_EQ(game->bile, ammo - 2);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000);  // eased off a little: still the same pull
    step();
    EXPECT_EQ(game->bile, ammo - 2);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    step();

    // Start pauses and resumes; B is the back key.
    pad.button(SDL_CONTROLLER_BUTTON_START, true);
    step();
    EXPECT_TRUE(game->pauzaOn);
    pad.button(SDL_CONTROLLER_BUTTON_START, false);
    step();
    pad.button(SDL_CONTROLLER_BUTTON_START, true);
    step();
    EXPECT_FALSE(game->pauzaOn);
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    step();
    EXPECT_TRUE(game->exitScreenPop);
}

TEST_F(GamepadRun, PadKeyAndTouchHeldTogetherEachLetGoByItsOwnRelease) {
    VirtualPad& pad = plugIn();
    ASSERT_TRUE(pad.ok());
    // The pad and the key both hold accelerate; the last one let go decides,
    // as with a key and a touch pad.
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    step();
    stage->keyDown(keys::Up);
    EXPECT_TRUE(game->isUp);
    stage->keyUp(keys::Up);
    EXPECT_FALSE(game->isUp) << "the key's release clears the shared flag";
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    step();
    EXPECT_FALSE(game->isUp);

    // Within one pad, the D-pad and the stick on the same control are one hold.
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    step();
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    step();
    EXPECT_TRUE(game->isUp) << "the stick still holds it";
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    step();
    EXPECT_FALSE(game->isUp);
}

TEST_F(GamepadRun, HotPlugSeveralPadsAndUnplugWhileHeld) {
    VirtualPad& first = plugIn();
    VirtualPad& second = plugIn();
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(game->gamepads->connected(), 2);

    // Either pad drives.
    second.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    first.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    step();
    EXPECT_TRUE(game->isRight);
    EXPECT_TRUE(game->wPress);

    // Unplugged while held: what that pad held is let go, the other's stays.
    second.unplug();
    step();
    EXPECT_EQ(game->gamepads->connected(), 1);
    EXPECT_FALSE(game->isRight);
    EXPECT_TRUE(game->wPress);
    first.unplug();
    step();
    EXPECT_EQ(game->gamepads->connected(), 0);
    EXPECT_FALSE(game->wPress);

    // Plugged in again during play, it drives at once.
    VirtualPad& again = plugIn();
    again.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    step();
    EXPECT_TRUE(game->isDown);
}

TEST_F(GamepadRun, LosingTheWindowLetsGoOfThePads) {
    VirtualPad& pad = plugIn();
    ASSERT_TRUE(pad.ok());
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    step();
    ASSERT_TRUE(game->isUp && game->sPress);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    for (const auto& ev : platform->translate(e)) runner->deliver(ev);
    EXPECT_FALSE(game->isUp);
    EXPECT_FALSE(game->sPress);
}

class GamepadMenus : public GamepadRun {
protected:
    GamepadMenus() { startLevel = 0; }
};

TEST_F(GamepadMenus, DpadAndAWalkFromTheTitleIntoALevel) {
    VirtualPad& pad = plugIn();
    ASSERT_TRUE(pad.ok());
    auto tap = [&](SDL_GameControllerButton b) {
        pad.button(b, true);
        step();
        pad.button(b, false);
        step();
    };
    ASSERT_TRUE(game->titleScreen && game->titleScreen->parent());
    tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // shows the ring on PLAY
    ASSERT_TRUE(game->menuFocus->focused());
    EXPECT_EQ(game->menuFocus->focused()->name, "playTitle");
    EXPECT_FALSE(game->isDown) << "no flag is set in the menus";
    tap(SDL_CONTROLLER_BUTTON_A);  // instructions
    tap(SDL_CONTROLLER_BUTTON_A);  // level select
    ASSERT_TRUE(game->menuFocus->focused());
    EXPECT_EQ(game->menuFocus->focused()->name, "playLevelSelect");
    tap(SDL_CONTROLLER_BUTTON_DPAD_UP);  // level 1, the only open one
    EXPECT_EQ(game->menuFocus->focused()->name, "level1");
    tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_TRUE(game->levelRunning());
    EXPECT_EQ(game->currentLevel, 1);
}

}  // namespace
}  // namespace kb
