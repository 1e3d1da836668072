// The game harness itself: it ticks as the runner does, builds on the
// caller's platform and sounds, and lays a level out without starting it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/HeadlessGame.h"
#include "game/shell_fixture.h"

namespace kb {
namespace {

HeadlessGame::Setup silent() {
    HeadlessGame::Setup setup;
    setup.soundFiles = false;
    return setup;
}

// The runner sends no frame event while the frame rate is 0 (a game gone to
// the background); the harness's tick keeps the clock and the pump going and
// holds the frame back the same way.
TEST(HeadlessGame, ATickAtFrameRateZeroMovesTheClockButSendsNoFrame) {
    HeadlessGame run(silent(), testing::GameAssets::get());
    int frames = 0;
    run.stage.onEnterFrame.connect([&] { ++frames; });
    struct Case {
        double rate;
        int framesAfterThreeTicks;
    };
    for (const Case c : {Case{0, 0}, Case{30, 3}}) {
        SCOPED_TRACE("frame rate " + std::to_string(c.rate));
        frames = 0;
        run.platform.setFrameRate(c.rate);
        const int64_t before = run.platform.millis();
        for (int i = 0; i < 3; ++i) run.tick();
        EXPECT_EQ(frames, c.framesAfterThreeTicks);
        EXPECT_EQ(run.platform.millis(), before + 100);
    }
}

class CountingPlatform : public HeadlessPlatform {
public:
    using HeadlessPlatform::HeadlessPlatform;
    void keepAwake(bool on) override {
        ++keepAwakeCalls;
        HeadlessPlatform::keepAwake(on);
    }
    int keepAwakeCalls = 0;
};

// The game is built on the caller's platform, its stand-in sounds already
// known when the shell first reaches for them.
TEST(HeadlessGame, TheGameIsBuiltOnTheCallersPlatformWithItsStandInSounds) {
    HeadlessGame::Setup setup = silent();
    setup.soundLengths["explode"] = 250;
    setup.makePlatform = [](PlatformOptions o, std::unique_ptr<PollingHttp> http) {
        return std::make_unique<CountingPlatform>(std::move(o), std::move(http));
    };
    HeadlessGame run(std::move(setup), testing::GameAssets::get());
    auto* platform = dynamic_cast<CountingPlatform*>(&run.platform);
    ASSERT_NE(platform, nullptr);
    EXPECT_GE(platform->keepAwakeCalls, 1);  // the shell asked it while being built
    auto channel = run.platform.sound().play("explode", 0, 1, 1);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(run.platform.sound().play("no such sound", 0, 1, 1), nullptr);
}

// A level laid out by hand is the level start's layout up to the marker
// scan: its graphics in a fresh container and world, no level running; the
// build then makes its bodies, and the harness tears it down cleanly.
TEST(HeadlessGame, APreparedLevelIsLaidOutButNotStarted) {
    HeadlessGame run(silent(), testing::GameAssets::get());
    run.prepareLevel(2);
    Main& game = *run.game;
    ASSERT_TRUE(game._world);
    ASSERT_TRUE(game.levelContainer && game.levelGraphics);
    EXPECT_EQ(game.levelGraphics->name, "graphics");
    EXPECT_EQ(game.levelGraphics->parent(), game.levelContainer.get());
    EXPECT_EQ(game.levelContainer->parent(), &game);
    EXPECT_EQ(game.currentLevel, 2);
    EXPECT_FALSE(game.levelRunning());
    game.scanMarkers();
    game.removeEnemyMarkers();
    game.constructLevel(*game._world);
    EXPECT_GT(game._world->GetBodyCount(), 0);
}

}  // namespace
}  // namespace kb
