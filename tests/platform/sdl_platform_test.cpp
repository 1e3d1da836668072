// The desktop platform under SDL's dummy video and audio drivers (the test
// runner sets SDL_VIDEODRIVER=dummy and SDL_AUDIODRIVER=dummy).
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/Display.h"
#include "platform/sdl/SdlPlatform.h"
#include "platform/sdl/SdlSoundPlayer.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {

using Type = InputEvent::Type;

// Each helper builds one SDL event by hand and hands it straight to translate(), so a test sees
// what that single event turns into, with nothing from SDL's own queue mixed in. Events are zeroed
// first, so a field a helper does not set reads as 0.
class SdlPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformOptions o;
        o.screen = {1280, 720};
        std::string error;
        // create() reports failure with a null pointer and a text in `error`. Skipping here keeps
        // the test body from running, which is why the tests use `platform` without checking it.
        platform = SdlPlatform::create(o, false, &error);
        if (!platform) GTEST_SKIP() << "no SDL video: " << error;
    }

    // The position is in window pixels. `which` tells a real mouse (0 here) from
    // SDL_TOUCH_MOUSEID, the id SDL gives to mouse events it derives from touches.
    std::vector<InputEvent> mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.which = which;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        return platform->translate(e);
    }
    // Unlike the mouse's pixels, x and y are fractions of the window from 0 to 1: 0.5, 0.5 is
    // pixel 640, 360 in the 1280 x 720 window.
    std::vector<InputEvent> finger(Uint32 type, SDL_TouchID device, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = device;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return platform->translate(e);
    }
    std::vector<InputEvent> key(Uint32 type, SDL_Keycode sym, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat ? 1 : 0;
        return platform->translate(e);
    }
    std::vector<InputEvent> window(SDL_WindowEventID what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return platform->translate(e);
    }

    // Made anew for each test, so held touches, the active state and the last known size do not
    // carry over from one test to the next.
    std::unique_ptr<SdlPlatform> platform;
};

// The size is an ASSERT so that events[0] is not read from an empty vector. It leaves only this
// helper: the calling test goes on to its next line.
void expectTouch(const std::vector<InputEvent>& events, Type type, int id, double x, double y) {
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, type);
    EXPECT_EQ(events[0].id, id);
    EXPECT_NEAR(events[0].x, x, 1e-9);
    EXPECT_NEAR(events[0].y, y, 1e-9);
}

TEST_F(SdlPlatformTest, TheMouseIsTouchOneInStageCoordinates) {
    // 1280 x 720: the stage is 960 px wide from x 160, at 960/700 px a unit.
    expectTouch(mouse(SDL_MOUSEBUTTONDOWN, 640, 360), Type::TouchBegin, 1, 350, 262.5);
    EXPECT_TRUE(mouse(SDL_MOUSEBUTTONDOWN, 640, 360).empty());  // already down
    // Pixel 160, 0 is the stage's top left corner, hence 0, 0. The end carries the position of the
    // release, not that of the press.
    expectTouch(mouse(SDL_MOUSEBUTTONUP, 160, 0), Type::TouchEnd, 1, 0, 0);
    EXPECT_TRUE(mouse(SDL_MOUSEBUTTONUP, 160, 0).empty());  // was not down

    // Other buttons and the mouse events SDL makes up from fingers are not input.
    EXPECT_TRUE(mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT).empty());
    // Without this filter one finger could arrive as two touches, once as itself and once as the
    // mouse SDL makes of it.
    EXPECT_TRUE(mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID).empty());
}

TEST_F(SdlPlatformTest, FingersShareTheIdsWithTheMouse) {
    expectTouch(mouse(SDL_MOUSEBUTTONDOWN, 640, 360), Type::TouchBegin, 1, 350, 262.5);
    expectTouch(finger(SDL_FINGERDOWN, 3, 0, 0.5f, 0.5f), Type::TouchBegin, 2, 350, 262.5);
    // 0.125 of 1280 is pixel 160, the stage's left edge, and 1.0 of 720 is 720 px, or 720 * 700 /
    // 960 = 525 units, its bottom. SDL's finger id 17 does not show: the touch gets the next free
    // number, 3.
    expectTouch(finger(SDL_FINGERDOWN, 3, 17, 0.125f, 1.0f), Type::TouchBegin, 3, 0, 525);
    expectTouch(mouse(SDL_MOUSEBUTTONUP, 640, 360), Type::TouchEnd, 1, 350, 262.5);
    // The mouse gave up 1 while 2 and 3 are still held, so the new finger takes the lowest free
    // number rather than 4.
    expectTouch(finger(SDL_FINGERDOWN, 3, 5, 0.5f, 0.5f), Type::TouchBegin, 1, 350, 262.5);
    // Finger 0 keeps the 2 it got when it went down, whatever other touches came and went in
    // between.
    expectTouch(finger(SDL_FINGERUP, 3, 0, 0.5f, 0.5f), Type::TouchEnd, 2, 350, 262.5);
    EXPECT_TRUE(finger(SDL_FINGERUP, 3, 0, 0.5f, 0.5f).empty());
    // Touch events SDL makes up from the mouse are not input either.
    EXPECT_TRUE(finger(SDL_FINGERDOWN, SDL_MOUSE_TOUCHID, 0, 0.5f, 0.5f).empty());
}

TEST_F(SdlPlatformTest, KeysArriveOncePerPressAndEscapeIsTheBackKey) {
    auto down = key(SDL_KEYDOWN, SDLK_UP);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].type, Type::KeyDown);
    EXPECT_EQ(down[0].code, keys::Up);
    // SDL repeats KEYDOWN while a key is held; the repeats are dropped, so the game gets one
    // KeyDown for one press.
    EXPECT_TRUE(key(SDL_KEYDOWN, SDLK_UP, /*repeat=*/true).empty());
    auto up = key(SDL_KEYUP, SDLK_UP);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].type, Type::KeyUp);

    auto back = key(SDL_KEYDOWN, SDLK_ESCAPE);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].code, keys::Back);
    EXPECT_TRUE(key(SDL_KEYDOWN, SDLK_F11).empty());  // full screen, not a game key
    EXPECT_TRUE(key(SDL_KEYDOWN, SDLK_CAPSLOCK).empty());
}

// Two sources tell of the same thing here, the SDL_APP_ events and the window's focus. They share
// one active state, and an event comes out only when that state changes, so the second to arrive
// yields nothing.
TEST_F(SdlPlatformTest, APhonesLifecycleIsActivateAndDeactivateOnceWhateverComesFirst) {
    auto app = [&](Uint32 type) {
        SDL_Event e{};
        e.type = type;
        return platform->translate(e);
    };
    finger(SDL_FINGERDOWN, 3, 0, 0.5f, 0.5f);
    auto background = app(SDL_APP_WILLENTERBACKGROUND);
    ASSERT_EQ(background.size(), 2u);
    // The order matters: the touch ends before Deactivate, so the game is not left holding a
    // finger while it is inactive.
    EXPECT_EQ(background[0].type, Type::TouchEnd);  // a finger held as the app went away
    EXPECT_EQ(background[1].type, Type::Deactivate);
    EXPECT_TRUE(window(SDL_WINDOWEVENT_FOCUS_LOST).empty()) << "the window's focus follows: no second deactivate";
    auto foreground = app(SDL_APP_DIDENTERFOREGROUND);
    ASSERT_EQ(foreground.size(), 1u);
    EXPECT_EQ(foreground[0].type, Type::Activate);
    EXPECT_TRUE(window(SDL_WINDOWEVENT_FOCUS_GAINED).empty());
}

TEST_F(SdlPlatformTest, ImmersiveModeIsAndroidsOnly) {
    // The object is there on the desktop too; supported() is what says whether it can do anything.
    ASSERT_NE(platform->immersive(), nullptr);
    EXPECT_FALSE(platform->immersive()->supported()) << "not on " << SDL_GetPlatform();
    EXPECT_FALSE(SdlPlatform::onPhone());
}

TEST_F(SdlPlatformTest, FocusChangesAreActivateAndDeactivateAndReleaseHeldTouches) {
    EXPECT_TRUE(window(SDL_WINDOWEVENT_FOCUS_GAINED).empty());  // it was active already
    finger(SDL_FINGERDOWN, 3, 0, 0.5f, 0.5f);
    auto lost = window(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0].type, Type::TouchEnd);
    EXPECT_EQ(lost[0].id, 1);
    EXPECT_EQ(lost[1].type, Type::Deactivate);
    EXPECT_TRUE(window(SDL_WINDOWEVENT_FOCUS_LOST).empty());
    // Losing focus has already ended this touch and dropped its number. Were the finger still on
    // record, the late release would end the same touch twice.
    EXPECT_TRUE(finger(SDL_FINGERUP, 3, 0, 0.5f, 0.5f).empty());  // already released
    auto gained = window(SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_EQ(gained.size(), 1u);
    EXPECT_EQ(gained[0].type, Type::Activate);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    auto q = platform->translate(quit);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].type, Type::Quit);
}

TEST_F(SdlPlatformTest, ASizeChangeIsOneResizeAndPhonesAreHeldInLandscape) {
    // STREQ also copes with a hint that was not set: a null pointer fails the check and does not
    // crash it.
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_ORIENTATIONS), "LandscapeLeft LandscapeRight");
    auto sized = [&](int w, int h) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        e.window.data1 = w;
        e.window.data2 = h;
        return platform->translate(e);
    };
    // The size is asked for rather than taken to be 1280 x 720, since the point is to send back
    // exactly what the platform already holds.
    const ScreenSize was = platform->displaySize();
    EXPECT_TRUE(sized(was.width, was.height).empty()) << "no change, no event";
    auto r = sized(1080, 1920);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, Type::Resize);
    EXPECT_EQ(r[0].width, 1080);
    EXPECT_EQ(r[0].height, 1920);

    // A size change that came without its event is still told, once.
    platform->resizeWindow({640, 480});
    auto told = platform->pump();
    // pump() may return events of other kinds along with the resize; only the resizes are counted.
    std::erase_if(told, [](const InputEvent& e) { return e.type != Type::Resize; });
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].width, 640);
}

TEST_F(SdlPlatformTest, ClockFollowsTheTickLikeHeadless) {
    // 30 ticks make 1000 ms, so the clock runs at 30 ticks a second and comes from the tick
    // number, not from the time that really passed.
    platform->setTick(30);
    EXPECT_EQ(platform->millis(), 1000);
    EXPECT_TRUE(platform->rendersEveryTick());
    Stage stage;
    platform->present(stage);  // draws without a game
    EXPECT_GT(platform->outputSize().width, 0);
}

// --- SDL_mixer -------------------------------------------------------------

std::string sineWav(int rate, int frames) {
    // WAV numbers are stored low byte first. Shifting and cutting to char gives that order
    // whatever the host's own is.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string samples;
    // One frame is a left sample and a silent right one, 4 bytes. The left climbs 0, 100, ... 9900
    // and starts over every 100 frames, 441 times a second at 44100 Hz.
    for (int i = 0; i < frames; ++i) samples += u16(static_cast<uint16_t>((i % 100) * 100)) + u16(0);
    // A 16-byte format chunk: PCM (1), two channels, the rate, rate * 4 bytes a second, 4 bytes a
    // frame, 16 bits a sample.
    std::string body = "WAVE" + ("fmt " + u32(16) + u16(1) + u16(2) + u32(rate) + u32(rate * 4) + u16(4) + u16(16)) +
                       "data" + u32(static_cast<uint32_t>(samples.size())) + samples;
    return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}

class SdlSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        player = SdlSoundPlayer::open(&error);
        if (!player) GTEST_SKIP() << "no audio device: " << error;
        scratch = std::make_unique<test::ScratchDir>("kb_sdl_sound");
        file = *scratch / "blip.wav";
        // The unnamed stream is closed at the end of this statement, so the whole file is on disk
        // before the player is told of it.
        std::ofstream(file, std::ios::binary) << sineWav(44100, 44100 / 5);  // 200 ms
        player->setLibrary({{"blip", file.string()}});
    }
    // Members go in reverse order, which would remove the scratch folder before the player.
    // Resetting here makes the player go first, while its file still exists.
    void TearDown() override { player.reset(); }
    /// Polls until `done` or a generous deadline; true when done.
    template <class F>
    bool pollUntil(F done, int timeoutMs = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            // Ends are delivered from within poll(), so it has to run before `done` is asked;
            // sleeping alone would never see one.
            player->poll();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::unique_ptr<SdlSoundPlayer> player;
    std::unique_ptr<test::ScratchDir> scratch;  // made only when there is a device
    std::filesystem::path file;
};

TEST_F(SdlSoundTest, ASoundThatEndsByItselfCompletesOnThePollingThread) {
    const auto gameThread = std::this_thread::get_id();
    int ended = 0;
    auto blip = player->play("blip", 100, 2, 0.5);
    ASSERT_NE(blip, nullptr);
    // The sound is already running, so its position may have moved past the 100 ms it started at.
    EXPECT_GE(blip->position(), 100);
    blip->onComplete.connect([&] {
        EXPECT_EQ(std::this_thread::get_id(), gameThread);
        ++ended;
    });
    ASSERT_TRUE(pollUntil([&] { return ended > 0; }));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(blip->playing());
    // A sound that ended by itself stays at its full length, 200 ms.
    EXPECT_DOUBLE_EQ(blip->position(), 200);
    EXPECT_EQ(player->play("nothing", 0, 1, 1), nullptr);
    const auto started = player->takeStarted();
    // One record only: the refused "nothing" leaves none.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].offsetMs, 100);
}

TEST_F(SdlSoundTest, StoppedSoundsDoNotCompleteEvenWhenTheirChannelIsReused) {
    int stoppedEnded = 0, laterEnded = 0;
    auto first = player->play("blip", 0, 1, 1);
    ASSERT_NE(first, nullptr);
    first->onComplete.connect([&] { ++stoppedEnded; });
    first->stop();
    EXPECT_FALSE(first->playing());
    // The next sound takes the channel the stopped one left.
    auto later = player->play("blip", 0, 1, 1);
    later->onComplete.connect([&] { ++laterEnded; });
    // Waiting for the later sound also gives a stray end of the stopped one time to show up, which
    // is what makes the zero below mean something.
    ASSERT_TRUE(pollUntil([&] { return laterEnded > 0; }));
    EXPECT_EQ(stoppedEnded, 0);
    EXPECT_EQ(laterEnded, 1);

    // 99999 rounds of 200 ms last over five hours, so this sound cannot end by itself during the
    // test.
    auto looped = player->play("blip", 0, 99999, 1);
    int loopedEnded = 0;
    looped->onComplete.connect([&] { ++loopedEnded; });
    player->stopAll();
    EXPECT_FALSE(looped->playing());
    // Here running out of time is the success. 300 ms is longer than one 200 ms round, so an end
    // at the close of a round would be caught.
    EXPECT_FALSE(pollUntil([&] { return loopedEnded > 0; }, 300));
}

}  // namespace
}  // namespace kb
