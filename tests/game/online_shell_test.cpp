// The ad network's calls at the game's moments, the outbound links and the
// score report, on a whole game with the simulated ad client.
#include <gtest/gtest.h>

#include "game/online/ScoreReport.h"
#include "promotion_fixture.h"

namespace kb {
namespace {

using testing::GameRun;

// Plays whole games on a simulated platform and checks what leaves them: calls to the ad client,
// opened addresses and the score request. The helpers build the options and settings, take the
// recorded ad calls and end a level. Taking the calls or addresses also empties the record, so
// each check sees only what happened since the last one. The simulated ad client moves on with the
// game's ticks, so the number of ticks between two checks is part of what is tested. The score
// test sends its request to the fixture's own HTTP server instead.
PlatformOptions simulatedAds(nlohmann::json extra = nlohmann::json::object()) {
    PlatformOptions o;
    extra["simulate"] = true;
    o.config = {{"ads", extra}};
    return o;
}

// Both device families get units with different prefixes, so a choice from the wrong family shows
// in the recorded calls.
GameSettings withUnits(const std::string& device = "android") {
    GameSettings s;
    s.device = device;
    s.online.adUnitsAndroid = {"a-banner", "a-inter"};
    s.online.adUnitsIos = {"i-banner", "i-inter"};
    return s;
}

// Empties the record as it returns it. Tests also call it without using the result, to drop the
// calls made during setup.
std::vector<std::string> calls(GameRun& run) { return run.platform.simulatedAds().takeCalls(); }

/// Ends the running level with a result, as the frame loop does.
void finish(GameRun& run, const std::string& result) {
    // showResults takes no argument, so the outcome has to be in the result field before the call.
    run.game->result = result;
    run.game->showResults();
}

TEST(AdNetwork, TheDeviceFamilysPairThenTheBannerOnceAtTheFirstTitle) {
    for (const char* device : {"android", "ios"}) {
        GameRun run(simulatedAds(), withUnits(device));
        run.toTitle();
        // The first letter of the device picks the prefix: "android" expects a-banner and a-inter,
        // "ios" expects i-banner and i-inter.
        const std::string p = device[0] == 'a' ? "a-" : "i-";
        EXPECT_EQ(calls(run),
                  (std::vector<std::string>{"setKeys " + p + "banner " + p + "inter", "showBanner " + p + "banner"}));
        EXPECT_TRUE(run.game->adsExiste);
        // Pausing, restarting, the next level and the reset never ask again.
        run.game->removeAllChilds(*run.game);
        run.game->initiateGame(1);
        run.game->doPause(*run.game);
        run.game->doPause(*run.game);
        run.game->buttonClick(*run.game->interfata->getChildByName("reset"));
        EXPECT_TRUE(calls(run).empty());
    }
}

// Ad units are configured here but the platform has no "ads" entry, which shows that units alone
// do not switch the network on. The five ticks after the lost level leave time for an interstitial
// to be requested and shown.
TEST(AdNetwork, WithoutSupportNothingIsAskedOfTheClient) {
    GameRun run({}, withUnits());
    run.toTitle();
    run.game->removeAllChilds(*run.game);
    run.game->initiateGame(1);
    finish(run, "lost");
    run.ticksN(5);
    EXPECT_FALSE(run.game->adsExiste);
    EXPECT_FALSE(run.platform.simulatedAds().bannerShown());
}

TEST(AdNetwork, AResultAsksForAnInterstitialWhichShowsAndHidesTheBannerMeanwhile) {
    GameRun run(simulatedAds(), withUnits());
    run.toTitle();
    // Drops the setKeys and showBanner calls of the title, so that the next check can expect the
    // load request alone.
    calls(run);
    run.game->removeAllChilds(*run.game);
    run.game->initiateGame(1);
    // From here each tick advances the interstitial by one stage: the result requests it, then it
    // is shown, then the banner is hidden, then the banner returns with the same unit. Adding or
    // removing a tick would shift each later expectation.
    finish(run, "lost");
    EXPECT_EQ(calls(run), std::vector<std::string>{"loadInterstitial a-inter"});
    run.tick();  // received: shown at once, no level runs
    EXPECT_EQ(calls(run), std::vector<std::string>{"showInterstitial"});
    run.tick();  // on screen
    EXPECT_EQ(calls(run), std::vector<std::string>{"hideBanner"});
    run.tick();  // dismissed
    EXPECT_EQ(calls(run), std::vector<std::string>{"showBanner a-banner"});
    EXPECT_TRUE(run.platform.simulatedAds().bannerShown());
}

TEST(AdNetwork, AnInterstitialArrivingDuringPlayWaitsForTheLevelsEnd) {
    GameRun run(simulatedAds(), withUnits());
    run.toTitle();
    run.game->removeAllChilds(*run.game);
    run.game->initiateGame(1);
    finish(run, "lost");
    // Drops the calls so far, including the load request that the lost level has just made.
    calls(run);
    // Restart at once: the interstitial arrives while the level runs.
    run.game->buttonClick(*run.game->lostScreen->getChildByName("restart"));
    ASSERT_TRUE(run.game->levelRunning());
    // In the test above one tick was enough for the interstitial to arrive and show. Ten silent
    // ticks therefore mean that the running level holds it back, and interstitialReady confirms
    // that it did arrive.
    run.ticksN(10);
    EXPECT_TRUE(calls(run).empty());
    EXPECT_TRUE(run.platform.ads().interstitialReady());
    // The level ends through the pause menu: then it shows.
    run.game->doPause(*run.game);
    run.game->buttonClick(*run.game->pauseScreen->getChildByName("menub"));
    run.tick();
    EXPECT_EQ(calls(run), std::vector<std::string>{"showInterstitial"});
}

// With "leave" set, the simulated interstitial ends by leaving the game instead of being
// dismissed. The last call is then release, where the dismissed one gave showBanner, so the banner
// does not come back.
TEST(AdNetwork, LeavingFromAnInterstitialReleasesTheClientForTheRun) {
    GameRun run(simulatedAds({{"leave", true}}), withUnits());
    run.toTitle();
    run.game->removeAllChilds(*run.game);
    run.game->initiateGame(1);
    finish(run, "lost");
    run.ticksN(4);  // received, shown, on screen, left
    EXPECT_EQ(calls(run),
              (std::vector<std::string>{"setKeys a-banner a-inter", "showBanner a-banner", "loadInterstitial a-inter",
                                        "showInterstitial", "hideBanner", "release"}));
    EXPECT_TRUE(run.platform.simulatedAds().released());
    // A second lost level would normally ask for another interstitial. After the release it must
    // ask for nothing, even over more ticks than the first one needed.
    run.game->buttonClick(*run.game->lostScreen->getChildByName("restart"));
    finish(run, "lost");
    run.ticksN(5);
    EXPECT_TRUE(calls(run).empty());
}

// --- links ------------------------------------------------------------------------

GameSettings linkSettings(const std::string& device) {
    GameSettings s;
    s.device = device;
    // The spaces and the ampersand are there to be encoded in the store address.
    s.online.androidPublisher = "Krell Games & Co";
    s.online.iosStoreHost = "apps.apple.com";
    s.online.iosDeveloper = "developer/krell-games/id42";
    s.online.promoPage = "https://krellbound.example/more";
    s.online.socialPage = "https://social.example/krellbound";
    return s;
}

// On android the publisher becomes a search value, so a space turns into %20 and the ampersand
// into %26. On ios the developer path is appended after /apps/ with its slashes kept.
TEST(Links, MoreGamesOpensTheStoreOfTheDeviceFamilyAndTheScreenStays) {
    const std::pair<const char*, const char*> cases[] = {
        {"android", "market://search?q=pub:Krell%20Games%20%26%20Co"},
        {"ios", "itms-apps://apps.apple.com/apps/developer/krell-games/id42"}};
    for (auto [device, url] : cases) {
        GameRun run({}, linkSettings(device));
        run.toTitle();
        run.game->buttonClick(*run.game->titleScreen->getChildByName("moreg"));
        EXPECT_EQ(run.platform.takeOpenedUrls(), std::vector<std::string>{url});
        EXPECT_TRUE(run.shows("TitleScreen"));
    }
    // Not configured: nothing opens.
    GameRun bare;
    bare.toTitle();
    bare.game->buttonClick(*bare.game->titleScreen->getChildByName("moreg"));
    EXPECT_TRUE(bare.platform.takeOpenedUrls().empty());
}

TEST(Links, TheSocialButtonOnTheTitleOpensTheMakersPage) {
    GameRun run({}, linkSettings("android"));
    run.toTitle();
    auto social = run.game->titleScreen->getChildByName("social");
    // Stops the test here if the button is missing, since the next line dereferences the pointer.
    ASSERT_TRUE(social);
    const Rect r = social->getBounds(nullptr);
    // Clicks the middle of the button through the stage instead of calling buttonClick, so the
    // button must also be reachable by a pointer.
    run.stage.click(r.x + r.width / 2, r.y + r.height / 2);
    EXPECT_EQ(run.platform.takeOpenedUrls(), std::vector<std::string>{"https://social.example/krellbound"});
}

TEST(Links, AfterTheLastLevelNextLevelOpensThePromotionPageOnceWithEncodedValues) {
    GameRun run({}, linkSettings("android"));
    run.toTitle();
    // The space and the ampersand check the encoding of utm_campaign: left as it is, the ampersand
    // would end the value and start another parameter.
    run.game->gameName = "Krell bound&1";
    run.game->currentLevel = 10;
    // The state after the last level is set by hand and the Win screen added directly, so no level
    // has to be played.
    run.game->lvl10done = true;
    run.game->removeAllChilds(*run.game);
    run.game->winScreen = run.game->addStage("Win");
    run.game->buttonClick(*run.game->winScreen->getChildByName("nextLevel"));
    EXPECT_EQ(run.platform.takeOpenedUrls(),
              std::vector<std::string>{"https://krellbound.example/more?utm_source=krellbound&utm_medium=game"
                                       "&utm_content=nextLvl&utm_campaign=Krell%20bound%261"});
    EXPECT_TRUE(run.shows("Win"));
    // The same button now goes on to the level selection, as the page has already been opened
    // once.
    run.game->buttonClick(*run.game->winScreen->getChildByName("nextLevel"));
    EXPECT_TRUE(run.platform.takeOpenedUrls().empty());
    EXPECT_TRUE(run.shows("LevelSelect"));
}

TEST(Links, FeedLinksOpenOnlyForWebAndStoreAddresses) {
    GameRun run;
    const std::pair<const char*, bool> cases[] = {{"https://example.com/a", true},
                                                  {"http://example.com/a?b=c", true},
                                                  {"market://details?id=x", true},
                                                  {"itms-apps://apps.apple.com/app/id1", true},
                                                  {"file:///etc/passwd", false},
                                                  {"javascript:alert(1)", false},
                                                  {"HTTP://example.com", false},
                                                  {"https://example.com/a b", false},
                                                  {"https://x.com/$(reboot)\n", false},
                                                  {"intent://x#Intent;end", false},
                                                  {"", false},
                                                  {"https://", false}};
    for (auto [url, opens] : cases) {
        run.platform.openUrl(url);
        // Taking the addresses empties the list, so the count of 0 or 1 belongs to this address
        // alone.
        EXPECT_EQ(run.platform.takeOpenedUrls().size(), opens ? 1u : 0u) << url;
    }
}

// --- the score report ---------------------------------------------------------------

TEST(ScoreReport, TheScoreIsOneThousandLessTheSecondsAndNeverBelowZero) {
    // The fraction is dropped after the subtraction: 12300 ms gives 1000 - 12.3 = 987.7, so 987,
    // and 12999.9 ms gives 987.0001, also 987. Cutting the seconds to 12 first would give 988. At
    // 2500000 ms the difference is -1500, which becomes 0.
    const std::pair<double, int> cases[] = {{12300, 987}, {0, 1000},    {999, 999},    {999999, 0},
                                            {1000000, 0}, {2500000, 0}, {12999.9, 987}};
    for (auto [ms, score] : cases) EXPECT_EQ(levelScore(1000, ms), score) << ms;
}

// Gives these tests a suite name of their own while reusing the fixture's server and tickUntil.
class ScoreReportGame : public testing::PromotionGame {};

TEST_F(ScoreReportGame, AWinSendsTheLevelAndScoreOnlyWhenSwitchedOn) {
    server.serve("/api/7125/", "ok");
    // The switched-off pass has to come first. Both passes share the server, and reading
    // requests() does not clear it, so a report from the other pass would break the check for no
    // requests.
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        GameSettings s;
        // Without a feed host the score report is the only request the server can see, which the
        // exact comparison below needs. The fixture's start() would fill in an empty feed host, so
        // the run is built here directly.
        s.online.feedHost = "";
        s.online.scoreHost = server.base();
        s.online.sendHighScore = on;
        run = std::make_unique<GameRun>(PlatformOptions{}, s);
        run->toTitle();
        run->game->removeAllChilds(*run->game);
        run->game->initiateGame(2);
        // No tick runs between this and the win, so the score comes from exactly 12300 ms.
        run->game->gameTime = 12300;
        finish(*run, "win");
        // The game has already moved on to level 3, yet the report below must name level 2, the
        // one just won.
        EXPECT_EQ(run->game->currentLevel, 3);
        if (on) {
            EXPECT_EQ(run->game->addCoins.newURL, server.base() + "/api/7125/?level=2&score=987");
            ASSERT_TRUE(tickUntil([&] { return !server.requests().empty(); }));
            EXPECT_EQ(server.requests(), std::vector<std::string>{"/api/7125/?level=2&score=987"});
        } else {
            // Gives an unwanted report time to be sent before checking that there is none.
            run->ticksN(20);
            EXPECT_TRUE(run->game->addCoins.newURL.empty());
            EXPECT_TRUE(server.requests().empty());
        }
    }
}

}  // namespace
}  // namespace kb
