// The promotion panel against a real feed server of the test's own: the feed
// request, the picture loads, the panel's slides, the no-internet gate, and
// the replies that arrive late, twice or broken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "game/controls/MenuFocus.h"
#include "promotion_fixture.h"

namespace kb {
namespace {

using testing::feedXml;
using testing::Img;

class PanelTest : public testing::PromotionGame {
protected:
    /// The panel set up from `count` pictures on a 16:9 screen.
    void setUpPanel(int count, PlatformOptions options = {}) {
        server.serve(kFeed, feedXml(pictures(count)), "application/xml");
        start({}, options);
        ASSERT_TRUE(tickUntil([&] { return panelReady(); }));
    }
    /// A click at the centre of a shown object, through ordinary hit-testing.
    void clickOn(const std::string& part) {
        auto target = part == "ad" ? std::static_pointer_cast<DisplayObject>(holder().adArea()) : holderPart(part);
        ASSERT_TRUE(target);
        const Rect r = target->getBounds(nullptr);
        run->stage.click(r.x + r.width / 2, r.y + r.height / 2);
    }
    std::vector<std::string> feedRequests() {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            if (r.rfind(kFeed, 0) == 0) out.push_back(r);
        return out;
    }
};

TEST_F(PanelTest, TheFeedIsAskedAtThePathWithAFreshNumberEachTime) {
    server.serve(kFeed, feedXml({}), "application/xml");
    start();
    for (int i = 0; i < 12; ++i) {
        const int before = holder().requestsSent();
        run->stage.onNetworkChange.emit();
        EXPECT_EQ(holder().requestsSent(), before + 1);
    }
    ASSERT_TRUE(tickUntil([&] { return feedRequests().size() == 13; }));
    std::vector<std::string> seen;
    for (const auto& r : feedRequests()) {
        ASSERT_EQ(r.size(), std::string(kFeed).size() + 5) << r;
        const int n = std::stoi(r.substr(std::string(kFeed).size() + 1));
        EXPECT_GE(n, 1000);
        EXPECT_LE(n, 9999);
        seen.push_back(r);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 10);  // fresh numbers, not one repeated
    const auto all = feedRequests();
    EXPECT_NE(std::find(all.begin(), all.end(), holder().XML_URL.substr(server.base().size())), all.end());
}

TEST_F(PanelTest, LoadedPicturesSetThePanelUpShutWithItsTabAtTheLeftEdge) {
    setUpPanel(3);
    EXPECT_TRUE(holder().isOnline);
    EXPECT_EQ(holder()._total, 3);
    EXPECT_EQ(holder()._counter, 3);
    // 16:9: the panel is one visible width to the left, its bg and buttons
    // moved 116 to the right, the picture area where the art put it.
    EXPECT_EQ(holder().view()->x, -933);
    EXPECT_EQ(holderPart("openBtn")->x, 700 + 116);
    EXPECT_NEAR(holderPart("openBtn")->getBounds(nullptr).x + 14, -116 - 1, 1);
    EXPECT_EQ(holderPart("container")->x, 0);
    EXPECT_TRUE(holderPart("openBtn")->visible);
    EXPECT_FALSE(holderPart("closeBtn")->visible);
    // The picture fills the image area, 450 x 350.
    auto ad = holder().adArea();
    ASSERT_EQ(ad->numChildren(), 1);
    EXPECT_NEAR(ad->width(), 450, 1e-9);
    EXPECT_NEAR(ad->height(), 350, 1e-9);
    EXPECT_EQ(holder()._text, "https://example.com/game" + std::to_string(holder()._next));
}

TEST_F(PanelTest, TheFocusRingAndClicksByNameReachOnlyWhatTheScreenShows) {
    setUpPanel(2);
    MenuFocus& focus = *run->game->menuFocus;
    auto buttons = [&] {
        std::vector<std::string> out;
        for (auto* b : focus.buttons()) out.push_back(b->name);
        return out;
    };
    auto focused = [&] { return focus.focused() ? focus.focused()->name : std::string(); };
    auto has = [](const std::vector<std::string>& list, const char* name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    run->platform.takeOpenedUrls();
    // Shut: the tab at the left edge, never the picture off the screen beside it.
    EXPECT_EQ(buttons(), (std::vector<std::string>{"openBtn", "playTitle", "moreg", "social"}));
    EXPECT_FALSE(run->click("ad"));
    run->stage.keyDown(keys::Left);  // shows the ring on PLAY
    EXPECT_EQ(focused(), "playTitle");
    run->stage.keyDown(keys::Left);
    EXPECT_EQ(focused(), "openBtn");
    run->stage.keyDown(keys::Left);  // nothing lies further left
    EXPECT_EQ(focused(), "openBtn");
    run->stage.keyDown(13);
    run->ticksN(12);
    EXPECT_EQ(holder().view()->x, 0) << "Enter on the tab opens the panel";
    EXPECT_TRUE(run->platform.takeOpenedUrls().empty());

    // Open: the picture and the close button take the ring, and Enter on
    // the close button shuts the panel again.
    const auto open = buttons();
    EXPECT_TRUE(has(open, "ad")) << ::testing::PrintToString(open);
    EXPECT_TRUE(has(open, "closeBtn")) << ::testing::PrintToString(open);
    EXPECT_FALSE(has(open, "openBtn"));
    for (int i = 0; i < 8 && focused() != "closeBtn"; ++i) run->stage.keyDown(i < 4 ? keys::Up : keys::Right);
    ASSERT_EQ(focused(), "closeBtn");
    run->stage.keyDown(13);
    run->ticksN(12);
    EXPECT_EQ(holder().view()->x, -933);
    EXPECT_TRUE(run->platform.takeOpenedUrls().empty());
    EXPECT_FALSE(run->click("ad"));
    EXPECT_TRUE(run->platform.takeOpenedUrls().empty());
}

TEST_F(PanelTest, HeadlessEveryReplyLandsOnTheTickAfterItsRequestAndARunRepeatsItself) {
    // Four pictures: as many as are loaded at once.
    server.serve(kFeed, feedXml(pictures(2), pictures(2, "/m", true)), "application/xml");
    GameSettings settings;
    settings.online.feedHost = server.base();
    auto lines = [](const std::string& trace) {
        std::vector<nlohmann::json> out;
        std::istringstream in(trace);
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    };
    const auto quiet = lines(testing::runnerTrace(settings, {}, 400));
    size_t feedAt = 0;
    for (size_t i = 0; i < quiet.size() && !feedAt; ++i)
        for (const auto& url : quiet[i]["http"])
            if (url.get<std::string>().find(kFeed) != std::string::npos) feedAt = i;
    ASSERT_GT(feedAt, 0u) << "the title entry asks for the feed";
    // Its reply on the next tick asks for the pictures.
    EXPECT_EQ(quiet[feedAt + 1]["http"].size(), 4u);
    for (size_t i = feedAt + 2; i < quiet.size(); ++i) EXPECT_TRUE(quiet[i]["http"].empty()) << i;

    // The panel is set up on the tick after that: its tab can be clicked
    // then, and the picture once the panel has slid open.
    const int64_t tab = quiet[feedAt]["frame"].get<int64_t>() + 2, ad = tab + 12;
    InputEvent openTab;
    openTab.type = InputEvent::Type::Click;
    openTab.frame = tab;
    openTab.target = "openBtn";
    InputEvent touchAd = openTab;
    touchAd.frame = ad;
    touchAd.target = "ad";
    const std::string first = testing::runnerTrace(settings, {openTab, touchAd}, 400);
    const auto played = lines(first);
    for (const auto& line : played) {
        const auto frame = line["frame"].get<int64_t>();
        EXPECT_EQ(line["urls"].size(), frame == ad ? 1u : 0u) << frame;
    }
    EXPECT_EQ(testing::runnerTrace(settings, {openTab, touchAd}, 400), first) << "the same run, byte for byte";
}

TEST_F(PanelTest, TheTraceCarriesTheOnlineStateOnlyWhileAFeedHostIsSet) {
    const auto online = [&] { return nlohmann::json::parse(run->game->traceState(false).str())["online"]; };
    auto state = [](const char* panel, const nlohmann::json& image, const nlohmann::json& mini = nullptr,
                    bool isOnline = true) {
        return nlohmann::json{{"isOnline", isOnline}, {"panel", panel}, {"panelImage", image}, {"miniAd", mini}};
    };
    server.serve(kFeed, feedXml(pictures(2), pictures(2, "/m", true), "1"), "application/xml");
    start();
    EXPECT_EQ(online(), state("none", nullptr, nullptr, false)) << "asked, not answered";
    ASSERT_TRUE(tickUntil([&] { return panelReady(); }));
    const int first = holder()._next;
    EXPECT_EQ(online(), state("shut", first));
    clickOn("openBtn");
    run->tick();
    EXPECT_EQ(online(), state("sliding", first));
    run->ticksN(10);
    EXPECT_EQ(online(), state("open", first));
    clickOn("closeBtn");
    run->tick();
    EXPECT_EQ(online(), state("sliding", 1 - first)) << "the next image is ready as it shuts";
    run->ticksN(10);
    EXPECT_EQ(online(), state("shut", 1 - first));

    // A result screen's mini ad, turning every second.
    run->game->removeAllChilds(*run->game);
    run->game->lostScreen = run->game->addStage("Lost");
    run->tick();
    auto* mini = run->game->lostScreen->child<Clip>("miniAd").get();
    ASSERT_TRUE(mini);
    const int shown = online()["miniAd"].get<int>();
    run->ticksN(30);
    EXPECT_EQ(online()["miniAd"], 1 - shown);
    run->game->removeAllChilds(*run->game);
    run->tick();
    EXPECT_EQ(online()["miniAd"], nullptr) << "its screen has gone";
    run->stage.onNetworkChange.emit();
    EXPECT_EQ(online()["isOnline"], true) << "the last answer holds while the feed is asked again";

    // No feed host: no online state in the trace at all.
    testing::GameRun plain;
    plain.toTitle();
    EXPECT_FALSE(nlohmann::json::parse(plain.game->traceState(false).str()).contains("online"));
}

TEST_F(PanelTest, OpenAndCloseSlideForAThirdOfASecondAndTheNextImageFollows) {
    setUpPanel(3);
    const int first = holder()._next;
    auto ease = [](double s) { return s < 0.5 ? 2 * s * s : 1 - 2 * (1 - s) * (1 - s); };
    auto slide = [&](double from, double to) {
        const int64_t start = run->stage.now();
        for (int f = 0; f < 12; ++f) {
            run->tick();
            const double s = std::min(1.0, (run->stage.now() - start) / 300.0);
            EXPECT_NEAR(holder().view()->x, from + (to - from) * ease(s), 1e-6) << "frame " << f;
        }
        EXPECT_EQ(holder().view()->x, to);
    };
    clickOn("openBtn");
    EXPECT_FALSE(holderPart("openBtn")->visible);
    EXPECT_TRUE(holderPart("closeBtn")->visible);
    slide(-933, 0);
    // Touching the picture opens its link.
    run->platform.takeOpenedUrls();
    clickOn("ad");
    EXPECT_EQ(run->platform.takeOpenedUrls(), std::vector<std::string>{holder()._text});

    clickOn("closeBtn");
    EXPECT_TRUE(holderPart("openBtn")->visible);
    EXPECT_FALSE(holderPart("closeBtn")->visible);
    EXPECT_EQ(holder()._next, (first + 1) % 3);  // ready for the next opening
    EXPECT_EQ(holder().adArea()->numChildren(), 1);
    EXPECT_EQ(holder()._text, "https://example.com/game" + std::to_string((first + 1) % 3));
    slide(0, -933);
    // Three closings later it is back at the first.
    for (int i = 0; i < 2; ++i) {
        clickOn("openBtn");
        run->ticksN(12);
        clickOn("closeBtn");
        run->ticksN(12);
    }
    EXPECT_EQ(holder()._next, first);
}

TEST_F(PanelTest, ClosingWhileItOpensEndsShut) {
    setUpPanel(1);
    clickOn("openBtn");
    run->ticksN(4);
    const double midway = holder().view()->x;
    EXPECT_GT(midway, -933);
    EXPECT_LT(midway, 0);
    clickOn("closeBtn");
    run->ticksN(1);
    EXPECT_LT(holder().view()->x, midway);  // the newer slide wins from the first frame
    run->ticksN(15);
    EXPECT_EQ(holder().view()->x, -933);
    EXPECT_EQ(holder()._next, 0);  // one image: each closing shows it again
}

TEST_F(PanelTest, AResizedWindowKeepsTheTabAtTheLeftEdgeAndAnOpenPanelOpen) {
    setUpPanel(2);
    auto resize = [&](ScreenSize size) {
        run->platform.resizeWindow(size);
        run->stage.onResize.emit();
        run->tick();
    };
    // 800 x 600: the visible stage starts at 0 and is 700 wide.
    resize({800, 600});
    EXPECT_EQ(holder().view()->x, -700);
    EXPECT_EQ(holderPart("openBtn")->x, 700);
    EXPECT_NEAR(holderPart("openBtn")->getBounds(nullptr).x + 14, 0 - 1, 1);
    clickOn("openBtn");
    run->ticksN(4);       // halfway open when the window changes again
    resize({1280, 540});  // 1244 wide from -272
    EXPECT_EQ(holder().view()->x, 0) << "open stays open";
    EXPECT_EQ(holderPart("openBtn")->x, 700 + 272);
    clickOn("closeBtn");
    run->ticksN(12);
    EXPECT_EQ(holder().view()->x, -1244);
    EXPECT_NEAR(holderPart("openBtn")->getBounds(nullptr).x + 14, -272 - 1, 1);
}

/// A feed's entries by what their files turn out to be: 'p' a picture,
/// 'n' a file that loads but is no picture, 'x' a file that is not there.
struct SelectionCase {
    const char* name;
    const char* entries;
    const char* kept;  ///< the entries the panel and the mini ads take, in feed order
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class SelectionTest : public testing::PromotionGame, public ::testing::WithParamInterface<SelectionCase> {
protected:
    std::vector<Img> entries(const std::string& prefix) {
        std::vector<Img> out;
        const std::string kinds = GetParam().entries;
        for (size_t i = 0; i < kinds.size(); ++i) {
            const std::string path = prefix + std::to_string(i) + (kinds[i] == 'n' ? ".html" : ".png");
            if (kinds[i] == 'p') server.serve(path, test::encodedPicture(40, 30, 0x3080c0u), "image/png");
            if (kinds[i] == 'n') server.serve(path, "<html>not a picture</html>", "text/html");
            out.push_back({std::to_string(200 + i), server.url(path), "https://example.com" + path});
        }
        return out;
    }
};

TEST_P(SelectionTest, OnlyFilesThatLoadedAreShownAndOnlyWhenOneIsAPicture) {
    const SelectionCase& c = GetParam();
    const auto panel = entries("/p"), mini = entries("/m");
    server.serve(kFeed, feedXml(panel, mini, "1"), "application/xml");
    start();
    ASSERT_TRUE(tickUntil([&] {
        return server.requests().size() == 1 + 2 * panel.size() && !holder().loadingPanel() && !holder().loadingMini();
    }));
    const std::string kept = c.kept;
    EXPECT_EQ(holder().isInit, !kept.empty()) << "the panel is set up";
    EXPECT_EQ(holder().mMiniAdsReady, !kept.empty());
    EXPECT_EQ(holderPart("openBtn")->visible && holder().view()->x > -2400, !kept.empty()) << "the tab shows";
    // The entries kept, as their indices in the feed.
    auto indices = [](const std::vector<FeedImage>& images, const std::vector<Img>& feed) {
        std::string out;
        for (const auto& image : images)
            for (size_t i = 0; i < feed.size(); ++i)
                if (feed[i].link == image.LINK) out += static_cast<char>('0' + i);
        return out;
    };
    EXPECT_EQ(indices(holder()._images, panel), kept);
    EXPECT_EQ(indices(holder()._imagesMiniAd, mini), kept);
    EXPECT_EQ(holder()._total, static_cast<int>(kept.size()));
    EXPECT_EQ(holder()._totalMiniAd, static_cast<int>(kept.size()));
    ASSERT_EQ(holder()._loaders.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(holder()._loaders[i] != nullptr, c.entries[kept[i] - '0'] == 'p') << i;
    }
    if (kept.empty()) {
        EXPECT_EQ(holder().adArea()->numChildren(), 0);
    }
    // The mini ad of a result screen shows, in its frame, only when there is a picture.
    run->game->removeAllChilds(*run->game);
    run->game->lostScreen = run->game->addStage("Lost");
    auto miniAd = run->game->lostScreen->child<Clip>("miniAd");
    run->ticksN(45);
    EXPECT_EQ(miniAd->getChildByName("adHolder")->visible, !kept.empty());
    EXPECT_EQ(miniAd->getChildByName("frame")->visible, !kept.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, SelectionTest,
                         ::testing::Values(SelectionCase{"allPictures", "pp", "01"},
                                           SelectionCase{"aMissingOneIsLeftOut", "pnx", "01"},
                                           SelectionCase{"missingFirst", "xxp", "2"},
                                           SelectionCase{"everyOneMissing", "xxx", ""},
                                           SelectionCase{"noPictureAtAll", "nxn", ""}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(PanelTest, AFileThatIsNoPictureIsTouchedAnywhereOnTheImageArea) {
    auto imgs = pictures(1);
    server.serve("/page.html", "<html>not a picture</html>", "text/html");
    imgs.push_back({"300", server.url("/page.html"), "https://example.com/page"});
    server.serve(kFeed, feedXml(imgs), "application/xml");
    start();
    ASSERT_TRUE(tickUntil([&] { return panelReady(); }));
    ASSERT_EQ(holder()._total, 2);
    clickOn("openBtn");
    run->ticksN(12);
    if (holder()._next != 1) {  // the first on show is chosen at random
        clickOn("closeBtn");
        run->ticksN(12);
        clickOn("openBtn");
        run->ticksN(12);
    }
    ASSERT_EQ(holder()._next, 1);
    const Rect area = holder().adArea()->getBounds(nullptr);
    EXPECT_NEAR(area.width, 450, 1e-6);
    EXPECT_NEAR(area.height, 350, 1e-6);
    run->platform.takeOpenedUrls();
    for (Point at : {Point{area.x + 5, area.y + 5}, Point{area.right() - 5, area.bottom() - 5}}) {
        run->stage.click(at.x, at.y);
        EXPECT_EQ(run->platform.takeOpenedUrls(), std::vector<std::string>{"https://example.com/page"});
    }
}

TEST_F(PanelTest, PicturesMayBeGivenByPathOnTheFeedHost) {
    server.serve("/reclm/img/a.jpg", test::encodedPicture(64, 48, 0xff8800, true), "image/jpeg");
    server.serve(kFeed, feedXml({{"5", "/reclm/img/a.jpg", "https://example.com/a"}}), "application/xml");
    start();
    ASSERT_TRUE(tickUntil([&] { return panelReady(); }));
    ASSERT_TRUE(holder()._loaders[0]);
    EXPECT_EQ(holder()._loaders[0]->width, 64);
}

struct BrokenFeed {
    const char* name;
    int status;  ///< 0: the connection is dropped halfway
    const char* body;
    bool online;  ///< what isOnline says afterwards
};

class BrokenFeedTest : public testing::PromotionGame, public ::testing::WithParamInterface<BrokenFeed> {};

TEST_P(BrokenFeedTest, NothingIsLoadedAndTheGateFollowsTheAnswer) {
    const BrokenFeed& c = GetParam();
    if (c.status == 0)
        server.drop(kFeed);
    else
        server.serve(kFeed, c.body, "application/xml", c.status);
    start();
    ASSERT_TRUE(tickUntil([&] { return holder().requestsAnswered() == 1; }));
    run->ticksN(30);
    EXPECT_EQ(holder().isOnline, c.online);
    EXPECT_FALSE(holder().isInit);
    EXPECT_EQ(server.requests().size(), 1u);  // no picture was asked for
    EXPECT_EQ(holder().view()->x, -2400);     // the panel stays where the art put it
}

INSTANTIATE_TEST_SUITE_P(Replies, BrokenFeedTest,
                         ::testing::Values(BrokenFeed{"notFound", 404, "gone", false},
                                           BrokenFeed{"serverError", 500, "<r/>", false},
                                           BrokenFeed{"dropped", 0, "", false},
                                           BrokenFeed{"malformed", 200, "<r><ads>", true},
                                           BrokenFeed{"nothingForUs", 200, "<r><ads/></r>", true}),
                         [](const auto& i) { return std::string(i.param.name); });

// --- the no-internet gate ------------------------------------------------------------

struct GateCase {
    const char* name;
    bool host;      ///< a feed host is configured
    bool answered;  ///< the feed answered
    bool level3;    ///< level 3 starts
};

class GateTest : public testing::PromotionGame, public ::testing::WithParamInterface<GateCase> {};

TEST_P(GateTest, LevelsAboveTheSecondNeedTheFeedOnlyWhenAHostIsConfigured) {
    const GateCase& c = GetParam();
    server.serve(kFeed, c.answered ? feedXml({}) : "", "application/xml", c.answered ? 200 : 404);
    GameSettings s;
    s.online.feedHost = c.host ? server.base() : "";
    if (!c.host) {
        run = std::make_unique<testing::GameRun>(PlatformOptions{}, s);
        run->toTitle();
        EXPECT_FALSE(run->game->bigAdContainer);
        run->ticksN(10);
        EXPECT_TRUE(server.requests().empty());  // no promotion, no request
    } else {
        start(s);
        ASSERT_TRUE(tickUntil([&] { return holder().requestsAnswered() == 1; }));
        EXPECT_EQ(holder().isOnline, c.answered);
    }
    run->game->removeAllChilds(*run->game);
    run->game->initiateGame(2);
    EXPECT_TRUE(run->game->levelRunning());  // level 2 never needs the feed
    run->game->resetLevel();
    run->game->removeAllChilds(*run->game);
    run->game->initiateGame(3);
    EXPECT_EQ(run->game->levelRunning(), c.level3);
    EXPECT_EQ(run->shows("NoInternetScreen"), !c.level3);
    EXPECT_EQ(run->game->currentLevel, c.level3 ? 3 : 2);  // a refused level leaves the counter alone
}

INSTANTIATE_TEST_SUITE_P(Gate, GateTest,
                         ::testing::Values(GateCase{"online", true, true, true},
                                           GateCase{"offline", true, false, false},
                                           GateCase{"noHost", false, false, true}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(PanelTest, APlayerWhoIsOnlineIsNotRefusedWhileTheFeedIsAskedAgain) {
    setUpPanel(1, inRealTime());
    server.hold(kFeed);
    server.serve(kFeed, "", "text/plain", 503);  // this time the answer will be a failure
    run->stage.onNetworkChange.emit();
    run->ticksN(5);
    EXPECT_TRUE(holder().isOnline);  // the last answer holds while the request is in flight
    run->game->removeAllChilds(*run->game);
    run->game->initiateGame(3);
    EXPECT_TRUE(run->game->levelRunning());
    run->game->resetLevel();
    // Once it comes, the new answer counts.
    server.release(kFeed);
    ASSERT_TRUE(tickUntil([&] { return !holder().isOnline; }));
}

TEST_F(PanelTest, ALateReplyToAnOlderRequestDoesNotOverwriteANewerOne) {
    const auto old = pictures(3, "/old");
    const auto fresh = pictures(1, "/new");
    server.serve(kFeed, feedXml(old), "application/xml");
    server.hold(kFeed, 1);  // the title entry's request waits
    start({}, inRealTime());
    ASSERT_TRUE(tickUntil([&] { return server.requests().size() == 1; }));
    server.serve(kFeed, feedXml(fresh), "application/xml");
    run->stage.onNetworkChange.emit();
    ASSERT_TRUE(tickUntil([&] { return panelReady(); }));
    EXPECT_EQ(holder()._total, 1);
    server.release(kFeed);  // the old request's reply arrives now
    ASSERT_TRUE(tickUntil([&] { return server.requests().size() >= 3; }));
    run->ticksN(60);
    EXPECT_EQ(holder()._total, 1);
    EXPECT_EQ(holder()._images[0].URL, fresh[0].url);
    for (const auto& r : server.requests()) EXPECT_EQ(r.find("/old"), std::string::npos) << r;
}

TEST_F(PanelTest, ASecondReplyLoadsApartAndSwapsInWhole) {
    setUpPanel(3, inRealTime());
    const auto fresh = pictures(2, "/new");
    server.hold(fresh[1].url.substr(server.base().size()));
    server.serve(kFeed, feedXml(fresh), "application/xml");
    run->stage.onNetworkChange.emit();
    ASSERT_TRUE(tickUntil([&] { return holder().loadingPanel(); }));
    ASSERT_TRUE(tickUntil([&] { return server.requests().size() >= 6; }));
    run->ticksN(10);
    // Still loading: the panel goes on with the old list, closing and all.
    EXPECT_EQ(holder()._total, 3);
    clickOn("openBtn");
    run->ticksN(12);
    clickOn("closeBtn");
    EXPECT_EQ(holder()._images.size(), 3u);
    EXPECT_LT(holder()._next, 3);
    server.release(fresh[1].url.substr(server.base().size()));
    ASSERT_TRUE(tickUntil([&] { return !holder().loadingPanel(); }));
    EXPECT_EQ(holder()._total, 2);
    EXPECT_LT(holder()._next, 2);
    EXPECT_EQ(holder()._images[0].URL, fresh[0].url);
    // The newly chosen picture takes the place of the one on show, whose
    // selection is released; the wiring stays.
    EXPECT_EQ(holder().adArea()->numChildren(), 1);
    EXPECT_TRUE(holderPart("openBtn")->visible);
    EXPECT_EQ(holder().view()->x, -933);
}

TEST_F(PanelTest, ALaterTitleEntryReplacesThePanelAndKeepsTheLastAnswer) {
    setUpPanel(2);
    auto first = run->game->bigAdContainer;
    run->game->removeAllChilds(*run->game);
    run->game->enterTitle(false);
    run->game->removeAllChilds(*run->game);
    run->game->enterTitle(false);
    int containers = 0;
    for (const auto& c : run->stage.root().children()) containers += c->name == "mobileBigAd";
    EXPECT_EQ(containers, 1);
    EXPECT_NE(run->game->bigAdContainer, first);
    EXPECT_FALSE(first->parent());
    EXPECT_TRUE(holder().isOnline);  // levels stay open while the new panel asks again
    ASSERT_TRUE(tickUntil([&] { return panelReady(); }));
}

}  // namespace
}  // namespace kb

namespace kb {
namespace {

TEST(PromotionArt, TheCatalogueCarriesThePanelTheMiniAdsAndTheSocialButton) {
    const Catalogue& cat = testing::GameAssets::get().catalogue;
    auto container = cat.createClip("mobileBigAd");
    auto holder = container->child<Clip>("container");
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->linkage, "BigAdContainerHolder_43");
    for (const char* part : {"bg", "openBtn", "closeBtn", "container"})
        EXPECT_TRUE(holder->getChildByName(part)) << part;
    EXPECT_TRUE(holder->child<Clip>("closeBtn"));
    EXPECT_TRUE(holder->child<Container>("container")->child<Container>("ad"));
    for (const char* screen : {"Win", "Lost"}) {
        auto mini = cat.createClip(screen)->child<Clip>("miniAd");
        ASSERT_TRUE(mini) << screen;
        EXPECT_EQ(mini->linkage, "_mobileSmallAd_49");
        EXPECT_TRUE(mini->child<Container>("adHolder"));
        EXPECT_TRUE(mini->getChildByName("frame"));
    }
    auto social = cat.createClip("TitleScreen")->child<Clip>("social");
    ASSERT_TRUE(social);
    EXPECT_EQ(social->linkage, "facebook_53");
}

}  // namespace
}  // namespace kb
