// Start-up, geometry, preloader, the level clock and the frame loop's end tests.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "game/vehicles/Truck.h"
#include "shell_fixture.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {

using testing::GameRun;

// Starts whole games on the headless platform, steps them tick by tick and compares the shell's
// public state with fixed numbers. The start-up tests follow one path: screen size to stage
// geometry, then preloader, title and stored progress. The level tests share a fixture that enters
// level 1 from the title; they set fields such as life, levelPass or pauzaOn directly and tick,
// since the game acts on them only when a frame runs. The last tests check the catalogue's names
// and how menu and level music hand over to each other.
struct GeometryCase {
    int w, h;
    int widthScale, offset;
};

class GeometryTest : public ::testing::TestWithParam<GeometryCase> {};

// The expected numbers fit a stage 525 units high and 700 wide at 4:3. For 16:9, 525 * 16 / 9 =
// 933.3 is kept as 933, and half of 700 - 933 is -116.5, kept as -116. A screen narrower than 4:3
// turns the offset positive: 5:4 gives 656 and (700 - 656) / 2 = 22.
TEST_P(GeometryTest, ScreenAspectGivesVisibleStage) {
    const auto c = GetParam();
    PlatformOptions o;
    o.screen = {c.w, c.h};
    GameRun run(o);
    EXPECT_EQ(run.game->STAGEWIDTHScale, c.widthScale);
    EXPECT_EQ(run.game->STAGEOFFSETTO0, c.offset);
    // The longer side is divided by the shorter one, so a screen reported in portrait must give
    // the same ratio as in landscape.
    EXPECT_DOUBLE_EQ(run.game->rescaleRatio, double(std::max(c.w, c.h)) / std::min(c.w, c.h));
}

INSTANTIATE_TEST_SUITE_P(Aspects, GeometryTest,
                         ::testing::Values(GeometryCase{1920, 1080, 933, -116},  // 16:9
                                           GeometryCase{1080, 1920, 933, -116},  // 16:9 reported in portrait
                                           GeometryCase{1680, 1050, 840, -70},   // 16:10
                                           GeometryCase{1024, 768, 700, 0},      // 4:3
                                           GeometryCase{1280, 1024, 656, 22}),   // 5:4
                         [](const ::testing::TestParamInfo<GeometryCase>& i) {
                             // Test names may hold only letters, digits and underscores, hence the
                             // x between the two sizes, as in 1920x1080.
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

// Counts the calls to enter and reports a size unlike the platform's own 1920 x 1080 screen, so
// that the stage width tells which of the two sizes the game used.
class FakeImmersive : public ImmersiveMode {
public:
    bool supported() const override { return true; }
    void enter() override { ++entered; }
    ScreenSize size() const override { return {2400, 1080}; }
    int entered = 0;
};

class ImmersivePlatform : public HeadlessPlatform {
public:
    using HeadlessPlatform::HeadlessPlatform;
    // The pointer is to a member, so it stays owned by the platform and is valid only as long as
    // the platform lives.
    ImmersiveMode* immersive() override { return &facility; }
    FakeImmersive facility;
};

// Both runs get a platform that offers the immersive mode; only the device name differs, so it
// alone must decide whether the mode is entered.
TEST(Startup, ImmersiveSizeOnAndroidOnly) {
    for (const char* device : {"android", "ios"}) {
        HeadlessGame::Setup setup;
        setup.platform.screen = {1920, 1080};
        setup.settings.device = device;
        setup.soundFiles = false;
        setup.makePlatform = [](PlatformOptions o, std::unique_ptr<PollingHttp> http) {
            return std::make_unique<ImmersivePlatform>(std::move(o), std::move(http));
        };
        HeadlessGame run(std::move(setup), testing::GameAssets::get());
        // The cast holds because makePlatform above built exactly this type for the run.
        auto& platform = static_cast<ImmersivePlatform&>(run.platform);
        auto& game = run.game;
        if (std::string(device) == "android") {
            EXPECT_EQ(platform.facility.entered, 1);
            // 525 * 2400 / 1080 = 1166.7, kept as 1166. Had the 1920 x 1080 screen been used, this
            // would be 933, as in the other branch.
            EXPECT_EQ(game->STAGEWIDTHScale, 1166);  // 2400 x 1080 is wider than 16:9
        } else {
            EXPECT_EQ(platform.facility.entered, 0);
            EXPECT_EQ(game->STAGEWIDTHScale, 933);
        }
        EXPECT_TRUE(platform.keptAwake());
    }
}

// The tick counts are exact: 342 ticks stay on frame 1, and the next three fill the bar, pass
// through frame 2 and enter frame 3. A change to the preloader's speed moves all of them.
TEST(Startup, PreloaderRunsAtLeast343FramesThenTitleOnTheThird) {
    GameRun run;
    run.ticksN(342);
    EXPECT_EQ(run.game->currentFrame(), 1);
    EXPECT_TRUE(run.shows("preloaderScreen"));
    run.tick();  // 343: the bar reaches 99
    EXPECT_FALSE(run.game->titleScreen);
    run.tick();  // 344: the pass-through frame
    EXPECT_EQ(run.game->currentFrame(), 2);
    EXPECT_FALSE(run.shows("preloaderScreen"));
    run.tick();  // 345: the title entry
    EXPECT_EQ(run.game->currentFrame(), 3);
    EXPECT_TRUE(run.shows("TitleScreen"));
    run.ticksN(30);
    EXPECT_EQ(run.game->currentFrame(), 3);  // held there for good
}

// With progress held at a half, 600 ticks, well beyond the 345 of a normal start, must not reach
// the title. Once the load is complete, three ticks are enough, because the bar no longer has to
// wait for its own pace.
TEST(Startup, LaggingLoadProgressHoldsThePreloader) {
    GameRun run;
    run.game->onProgress(50, 100);
    run.ticksN(600);
    EXPECT_FALSE(run.game->titleScreen);
    run.game->onProgress(100, 100);
    run.ticksN(3);
    EXPECT_TRUE(run.game->titleScreen);
}

// Two games share one data folder. The inner scope destroys the first before the second starts, so
// the levels can reach the second only through what SaveProgress stored.
TEST(Startup, FirstStartDefaultsAndStoredProgress) {
    const test::ScratchDir dir("kb_shell");
    PlatformOptions o;
    o.dataDir = dir.path().string();
    {
        GameRun fresh(o);
        fresh.toTitle();
        EXPECT_EQ(fresh.game->selectableLevel, 1);
        EXPECT_EQ(fresh.game->currentLevel, 1);
        EXPECT_TRUE(fresh.game->soundOn);
        EXPECT_EQ(fresh.game->nointernetscreenStartLevel, 2);
        fresh.game->selectableLevel = 4;
        fresh.game->currentLevel = 3;
        fresh.game->SaveProgress();
        fresh.game->soundOn = false;
    }
    GameRun again(o);
    again.toTitle();
    EXPECT_EQ(again.game->selectableLevel, 4);
    EXPECT_EQ(again.game->currentLevel, 3);
    EXPECT_TRUE(again.game->soundOn);  // sound is never stored
}

// The fields are minutes, seconds and hundredths. Hundredths round half up but stop at 99: 1005 ms
// gives 0.5, shown as 01, while 61996 ms gives 99.6, shown as 99 without a carry into the seconds.
// Minutes have no upper limit. A negative time floors: -1500 ms is minute -1 plus 58500 ms, and
// the padding zero before numbers below ten makes it 0-1:58:50.
TEST(RaceTime, FieldsAndRounding) {
    struct Case {
        double ms;
        const char* text;
    } cases[] = {{0, "00:00:00"},     {61234, "01:01:23"},    {61996, "01:01:99"},
                 {999, "00:00:99"},   {1005, "00:01:01"},     {59999, "00:59:99"},
                 {60000, "01:00:00"}, {6000000, "100:00:00"}, {3.6e12 + 5, "60000000:00:01"},
                 {-1500, "0-1:58:50"}};
    for (auto& c : cases) EXPECT_EQ(Main::raceTime(c.ms), c.text) << c.ms;
}

// Negative zero must lose its sign, which the usual C++ number output would keep as -0.
TEST(HudNumbers, WholeNumbersHaveNoFraction) {
    EXPECT_EQ(Main::formatNumber(200), "200");
    EXPECT_EQ(Main::formatNumber(-6), "-6");
    EXPECT_EQ(Main::formatNumber(0), "0");
    EXPECT_EQ(Main::formatNumber(-0.0), "0");
    EXPECT_EQ(Main::formatNumber(2.5), "2.5");
}

// A running level, started from the title as --level does.
class LevelLoop : public ::testing::Test {
protected:
    // With startLevel set, the level is already running when the title has been reached. A fatal
    // failure here keeps the test body from running on a game without a level.
    void SetUp() override {
        GameSettings s;
        s.startLevel = 1;
        run = std::make_unique<GameRun>(PlatformOptions{}, s);
        run->toTitle();
        ASSERT_TRUE(run->game->levelRunning());
    }
    std::unique_ptr<GameRun> run;
};

// Thirty ticks make one second of play, so the clock must stand at exactly 00:01:00.
TEST_F(LevelLoop, HudClockAfterThirtyFramesOfPlay) {
    run->ticksN(30);
    auto time = run->game->interfata->child<TextField>("time");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->text, "TIME: 00:01:00");
    EXPECT_EQ(run->game->interfata->child<TextField>("level")->text, "LEVEL: 1");
    EXPECT_EQ(run->game->interfata->child<TextField>("life")->text, "LIFE: 200");
    EXPECT_EQ(run->game->interfata->child<TextField>("amo")->text, "AMO: 3");
    EXPECT_EQ(run->game->interfata->child<TextField>("score")->text, "MONEY: 0");
}

// The three values at or below 0 also count towards a loss, but three frames are far fewer than
// the fifteen it takes, so the level is still running at the end.
TEST_F(LevelLoop, HudLifeStopsAtZeroWhileTheGameKeepsItsOwn) {
    auto life = run->game->interfata->child<TextField>("life");
    ASSERT_TRUE(life);
    for (double v : {37.0, 0.0, -53.0, -0.5}) {
        run->game->life = v;
        run->tick();
        EXPECT_EQ(life->text, v > 0 ? "LIFE: 37" : "LIFE: 0") << v;
        EXPECT_EQ(run->game->life, v) << "only the HUD is held at 0";
    }
}

TEST_F(LevelLoop, DisplayOrderLevelThenHudThenPads) {
    auto& kids = run->game->children();
    ASSERT_EQ(kids.size(), 3u);
    // The level container sits in the level's scene, which the camera shake
    // moves only while the stage is drawn.
    EXPECT_EQ(kids[0]->name, "levelScene");
    EXPECT_EQ(run->game->levelContainer->parent(), kids[0].get());
    EXPECT_EQ(kids[0]->x, 0);
    EXPECT_EQ(kids[0]->y, 0);
    EXPECT_EQ(kids[1]->name, "Interfata");
    EXPECT_EQ(kids[2]->name, "ScreenControl");
    EXPECT_EQ(kids[2]->y, 525);
    EXPECT_EQ(run->game->levelContainer->getChildAt(0)->name, "graphics");
    EXPECT_FALSE(run->game->levelGraphics->getChildByName("carPosition"));
    // A level gives rescaleRatio a new meaning: at start-up it is the screen's aspect, here it is
    // the factor that brings the level graphics to a height of 525.
    EXPECT_DOUBLE_EQ(run->game->rescaleRatio, 525.0 / run->game->levelGraphics->height());
    EXPECT_EQ(run->game->levelContainer->x, run->game->STAGEOFFSETTO0);
}

// After tick i the counter stands at 15 - i, so it reads 14 after the first and 1 after the
// fourteenth, with the result still open. The fifteenth tick ends the level.
TEST_F(LevelLoop, LossShowsOnTheFifteenthCountingFrame) {
    run->ticksN(5);
    run->game->life = 0;
    for (int i = 1; i < 15; ++i) {
        run->tick();
        EXPECT_EQ(run->game->result, "undef") << "frame " << i;
        EXPECT_EQ(run->game->timeBeforEndScreen, 15 - i);
    }
    run->game->life = 50;  // a pickup during the countdown does not save the truck
    run->tick();
    EXPECT_EQ(run->game->result, "lost");
    EXPECT_TRUE(run->shows("Lost"));
    EXPECT_FALSE(run->game->levelRunning());
    EXPECT_EQ(run->game->_world->GetBodyCount(), 0);
}

// Four frames of the loss countdown have passed when levelPass is set; the win must take
// precedence and open level 2.
TEST_F(LevelLoop, WinOnTheNextFrameEvenDuringTheCountdown) {
    run->ticksN(3);
    run->game->life = -10;
    run->ticksN(4);
    run->game->levelPass = true;
    run->tick();
    EXPECT_EQ(run->game->result, "win");
    EXPECT_TRUE(run->shows("Win"));
    EXPECT_EQ(run->game->selectableLevel, 2);
    EXPECT_EQ(run->game->currentLevel, 2);
}

// Life is set to 0 under the pause, and 20 ticks are more than the 15 of the loss countdown, so a
// countdown that ran on would show up. Times and positions are compared exactly because no step
// may run.
TEST_F(LevelLoop, PausedFramesChangeNothing) {
    run->ticksN(10);
    const double t = run->game->gameTime;
    const b2Vec2 p = run->game->masina->bodyB->GetPosition();
    run->game->pauzaOn = true;
    run->game->life = 0;
    run->ticksN(20);
    EXPECT_EQ(run->game->gameTime, t);
    EXPECT_FALSE(run->game->gameOver);
    EXPECT_EQ(run->game->masina->bodyB->GetPosition().x, p.x);
    EXPECT_EQ(run->game->masina->bodyB->GetPosition().y, p.y);
}

// The second reset meets a game that is already empty. The ticks between reset and restart check
// that nothing still acts on the removed bodies, and initiateGame must then build a full level
// again.
TEST_F(LevelLoop, ResetLevelTwiceIsHarmless) {
    run->ticksN(5);
    run->game->resetLevel();
    run->game->resetLevel();
    EXPECT_EQ(run->game->numChildren(), 0);
    run->ticksN(5);  // no Update, no truck handler runs on the dead world
    run->game->initiateGame(1);
    run->ticksN(5);
    EXPECT_TRUE(run->game->levelRunning());
}

// These names are plain strings that no compiler checks, so a renamed asset is caught here instead
// of when its screen or sound is first asked for.
TEST(Shell, EveryAssetTheShellNeedsExists) {
    auto& cat = testing::GameAssets::get().catalogue;
    for (const auto& n : Main::requiredAssets()) EXPECT_TRUE(cat.has(n)) << n;
    for (const char* n : {"Instructions", "LevelSelect", "Pauza", "ExitPopup", "Win", "Lost", "Congratulations",
                          "NoInternetScreen", "Level1"})
        EXPECT_TRUE(cat.has(n)) << n;
    for (const char* n : {"Music", "idleSound", "acc", "explode", "Colect", "shootProjSound", "MusicLevel", "landSound",
                          "damageSound", "truckBlast", "winJingle", "loseJingle", "tapSound"})
        EXPECT_TRUE(cat.hasSound(n)) << n;
}

TEST(Music, TheLevelsHaveTheirTrackAndTheMenusResumeTheirsWhereItStopped) {
    testing::GameRun run;
    // The lengths are set before the title starts its music, so they hold for that track from its
    // first moment.
    for (const auto& s : testing::GameAssets::get().catalogue.soundNames()) run.platform.recorder().setLength(s, 60000);
    run.toTitle();
    // Takes the starts recorded since the last call and keeps only the two tracks. Taking empties
    // the record, so each check below sees just what its own step started.
    auto started = [&] {
        std::vector<std::pair<std::string, double>> out;
        for (const auto& s : run.platform.recorder().takeStarted())
            if (s.name == "Music" || s.name == "MusicLevel") out.push_back({s.name, s.offsetMs});
        return out;
    };
    using Starts = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(started(), (Starts{{"Music", 0}}));
    run.ticksN(30);
    ASSERT_TRUE(run.click("playTitle"));
    ASSERT_TRUE(run.click("playInstr"));
    EXPECT_EQ(started(), Starts{}) << "the menus' music carries on over the menus";
    // Must be read before initiateGame switches tracks. The 30 ticks above have moved it well away
    // from 0, so a track that started over would fail the last check.
    const double menuAt = run.game->musicChannel->position();
    run.game->initiateGame(1);
    EXPECT_EQ(started(), (Starts{{"MusicLevel", 0}}));
    run.ticksN(30);
    run.game->levelPass = true;
    run.tick();
    EXPECT_EQ(started(), Starts{}) << "the level's music carries on over the result";
    run.game->showLevelSelect();
    const auto back = started();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].first, "Music");
    EXPECT_NEAR(back[0].second, menuAt, 1.0) << "the menus' track resumes where it stopped";
}

}  // namespace
}  // namespace kb
