/*
 * Checks the platform that runs the game without a device: a clock set by hand, seeded random
 * numbers, a record of what the game asked for, and offline or simulated services. Time moves only
 * when a test calls setTick, and replies and ad notifications arrive from pump, so the tests set a
 * tick, pump, and then look. The take methods hand over what was recorded and empty the record, so
 * a second call shows only what came since. The ad tests share one helper that logs notifications
 * in order and one that pumps through a range of ticks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "platform/Links.h"
#include "platform/headless/HeadlessPlatform.h"

namespace kb {
namespace {

TEST(HeadlessPlatform, ClockReadsTicksTimesAThousandOverThirtyRoundedDown) {
    HeadlessPlatform p;
    // The time has to come from the whole tick count, not from adding up rounded steps: 343 ticks
    // are 11433 ms, while 343 steps of 33 would give 11319.
    const std::pair<int64_t, int64_t> cases[] = {
        {0, 0},     {1, 33},    {2, 66},      {3, 100},       {29, 966},
        {30, 1000}, {31, 1033}, {343, 11433}, {9000, 300000}, {1000001, 33333366}};
    for (auto [tick, ms] : cases) {
        p.setTick(tick);
        EXPECT_EQ(p.millis(), ms) << "tick " << tick;
    }
}

TEST(HeadlessPlatform, RandomNumbersFollowTheSeed) {
    // Every draw builds its own platform, so equal sequences depend on the seed alone and not on
    // numbers drawn earlier.
    auto draw = [](uint64_t seed) {
        PlatformOptions o;
        o.seed = seed;
        HeadlessPlatform p(o);
        std::vector<double> v;
        for (int i = 0; i < 1000; ++i) v.push_back(p.random());
        return v;
    };
    const auto a = draw(1), b = draw(1), c = draw(2);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    for (double x : a) {
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 1.0);
    }
    // The documented recipe, so tools in other languages can reproduce a run.
    std::mt19937_64 reference(1);
    // Shifting a 64-bit number right by 11 leaves 53 bits, which a double holds exactly; scaling
    // by 2 to the power -53 puts it in the range from 0 up to but not including 1.
    EXPECT_EQ(a[0], std::ldexp(static_cast<double>(reference() >> 11), -53));
    // Not stuck in a corner of the interval.
    double sum = 0;
    for (double x : a) sum += x;
    // The mean of 1000 even draws strays from 0.5 by about 0.009 as a rule, so 0.05 is a wide
    // margin, and the fixed seed makes the result the same on every run.
    EXPECT_NEAR(sum / a.size(), 0.5, 0.05);
}

TEST(HeadlessPlatform, RecordsWhatTheGameAskedOfTheDevice) {
    PlatformOptions o;
    o.screen = {1920, 1080};
    HeadlessPlatform p(o);
    EXPECT_EQ(p.screenSize().width, 1920);
    EXPECT_EQ(p.screenSize().height, 1080);
    EXPECT_EQ(p.immersive(), nullptr);
    EXPECT_EQ(p.frameRate(), 30);
    p.setFrameRate(0);
    EXPECT_EQ(p.frameRate(), 0);

    EXPECT_FALSE(p.keptAwake());
    p.keepAwake(true);
    EXPECT_TRUE(p.keptAwake());

    p.openUrl("https://example.com/a");
    p.openUrl("file:///etc/passwd");  // refused: not a web or store address
    p.openUrl("market://details?id=x");
    // Links from the feed may be of any length: the longest passed on is 2 KiB.
    const std::string longest = "https://example.com/" + std::string(kMaxLinkLength - 20, 'a');
    // The address before the padding is 20 characters long, so this link is exactly kMaxLinkLength
    // and still goes through; one more character is refused.
    p.openUrl(longest);
    p.openUrl(longest + "a");
    EXPECT_EQ(p.takeOpenedUrls(),
              (std::vector<std::string>{"https://example.com/a", "market://details?id=x", longest}));
    EXPECT_TRUE(p.takeOpenedUrls().empty());

    EXPECT_FALSE(p.quitRequested());
    p.quit();
    EXPECT_TRUE(p.quitRequested());

    // Without a data folder the stores live in memory, one per name.
    Store& s = p.store("KrellboundProgress");
    s.set("selectableLevel", 3);
    EXPECT_TRUE(s.flush());
    // The same name must give the same object, not a second store with equal contents, so that
    // callers share unsaved values.
    EXPECT_EQ(&p.store("KrellboundProgress"), &s);
    EXPECT_EQ(p.store("KrellboundProgress").get("selectableLevel"), 3.0);
    EXPECT_FALSE(p.store("Other").get("selectableLevel"));
}

// The count goes 0 after the call, 1 after the first pump, 2 after the second. If a pump also
// answered requests made by its own handlers, the first check would already see 2, and a handler
// that always asks again could keep a pump from ending.
TEST(HeadlessPlatform, OfflineRequestsFailOnTheNextPumpNotInsideTheCall) {
    HeadlessPlatform p({}, std::make_unique<OfflineHttp>());
    int replies = 0;
    HttpResponse last;
    p.http().get("http://example.com/reclm/mobilegames.xml?123", [&](const HttpResponse& r) {
        ++replies;
        last = r;
        // A handler that asks again is answered on the following pump.
        if (replies == 1) p.http().get("http://example.com/again", [&](const HttpResponse&) { ++replies; });
    });
    EXPECT_EQ(replies, 0);
    // A request is recorded when it is asked, before any reply. Taking the list here leaves only
    // the handler's own request for the last check.
    EXPECT_EQ(p.http().takeRequests(), std::vector<std::string>{"http://example.com/reclm/mobilegames.xml?123"});
    p.setTick(1);
    p.pump();
    EXPECT_EQ(replies, 1);
    EXPECT_FALSE(last.ok);
    EXPECT_FALSE(last.error.empty());
    p.setTick(2);
    p.pump();
    EXPECT_EQ(replies, 2);
    EXPECT_EQ(p.http().takeRequests(), std::vector<std::string>{"http://example.com/again"});
}

TEST(HeadlessPlatform, AdsAreUnsupportedUnlessSimulated) {
    HeadlessPlatform plain;
    EXPECT_FALSE(plain.ads().supported());
    plain.ads().loadInterstitial();
    plain.setTick(1);
    plain.pump();
    EXPECT_FALSE(plain.ads().interstitialReady());
    // Calls to the unsupported client do not reach the simulated network's record either.
    EXPECT_TRUE(plain.simulatedAds().takeCalls().empty());
}

/// The simulated network's notifications, in order, with the tick they came on.
struct AdLog {
    // The handlers capture this, so a log must stay in place and alive for as long as its platform
    // is pumped.
    explicit AdLog(AdClient& ads) {
        ads.onInterstitialReceived.connect([this] { events.push_back("received"); });
        ads.onInterstitialPresented.connect([this] { events.push_back("presented"); });
        ads.onInterstitialDismissed.connect([this] { events.push_back("dismissed"); });
        ads.onLeaveApplication.connect([this] { events.push_back("left"); });
    }
    std::vector<std::string> events;
};

// The settings come by value so that the switch can be added to a copy; callers pass only what
// differs, such as fail or leave.
HeadlessPlatform simulatedAds(nlohmann::json ads) {
    PlatformOptions o;
    ads["simulate"] = true;
    o.config = {{"ads", ads}};
    return HeadlessPlatform(o);
}

// Both ends are included and no tick is skipped: from 12 to 14 is three pumps.
void pumpTo(HeadlessPlatform& p, int64_t from, int64_t to) {
    for (int64_t t = from; t <= to; ++t) {
        p.setTick(t);
        p.pump();
    }
}

// Loading at tick 10 makes the advert ready at 11 and not before. Showing it uses it up at once,
// while the presented and dismissed notices follow over the next pumps.
TEST(HeadlessPlatform, SimulatedAdsPlayTheNetworksPartOneTickAtATime) {
    HeadlessPlatform p = simulatedAds(nlohmann::json::object());
    ASSERT_TRUE(p.ads().supported());
    AdLog log(p.ads());
    p.setTick(10);
    p.ads().setKeys("banner-unit", "inter-unit");
    p.ads().showBanner();
    p.ads().loadInterstitial();
    EXPECT_FALSE(p.ads().interstitialReady());
    pumpTo(p, 11, 11);
    EXPECT_TRUE(p.ads().interstitialReady());
    EXPECT_EQ(log.events, std::vector<std::string>{"received"});

    p.ads().showInterstitial();
    EXPECT_FALSE(p.ads().interstitialReady());
    pumpTo(p, 12, 14);
    EXPECT_EQ(log.events, (std::vector<std::string>{"received", "presented", "dismissed"}));
    EXPECT_EQ(p.simulatedAds().takeCalls(),
              (std::vector<std::string>{"setKeys banner-unit inter-unit", "showBanner banner-unit",
                                        "loadInterstitial inter-unit", "showInterstitial"}));
}

TEST(HeadlessPlatform, SimulatedAdsCanFailToLoadAndLetThePlayerLeave) {
    HeadlessPlatform failing = simulatedAds({{"fail", true}});
    AdLog failed(failing.ads());
    failing.ads().loadInterstitial();
    // Five ticks are well past the single tick a successful load takes, so silence here means
    // failure and not delay.
    pumpTo(failing, 1, 5);
    EXPECT_FALSE(failing.ads().interstitialReady());
    EXPECT_TRUE(failed.events.empty());  // a failed load is not reported

    HeadlessPlatform leaving = simulatedAds({{"leave", true}});
    AdLog left(leaving.ads());
    leaving.ads().loadInterstitial();
    pumpTo(leaving, 1, 1);
    leaving.ads().showInterstitial();
    pumpTo(leaving, 2, 3);
    EXPECT_EQ(left.events, (std::vector<std::string>{"received", "presented", "left"}));
    // Released, the client ignores everything after.
    leaving.ads().release();
    // The result is dropped on purpose: this empties the record, so the check below sees only
    // calls made after the release.
    leaving.simulatedAds().takeCalls();
    leaving.ads().showBanner();
    leaving.ads().loadInterstitial();
    pumpTo(leaving, 4, 8);
    EXPECT_TRUE(leaving.simulatedAds().takeCalls().empty());
    EXPECT_FALSE(leaving.simulatedAds().bannerShown());
    EXPECT_EQ(left.events.size(), 3u);
}

TEST(HeadlessPlatform, ConfigSwitchesMustBeExactlyTrue) {
    using nlohmann::json;
    EXPECT_TRUE(configFlag(json{{"network", true}}, {"network"}));
    EXPECT_FALSE(configFlag(json{{"network", "true"}}, {"network"}));
    EXPECT_FALSE(configFlag(json{{"network", 1}}, {"network"}));
    EXPECT_FALSE(configFlag(json::object(), {"network"}));
    // The path runs through a value that is not an object. That has to read as off rather than
    // throw, as does a configuration whose root is an array.
    EXPECT_FALSE(configFlag(json{{"ads", true}}, {"ads", "simulate"}));
    EXPECT_FALSE(configFlag(json::array(), {"ads", "simulate"}));
}

TEST(HeadlessPlatform, DecodesPicturesAndRejectsGarbage) {
    HeadlessPlatform p;
    // A 2 x 1 PNG: one red and one half-transparent blue pixel.
    const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4, 0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00,
        0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x42, 0x0d, 0x00, 0x0f, 0x7a, 0x03,
        0x7e, 0x77, 0xe9, 0x7f, 0x97, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The length is passed because the bytes contain zeros, at which a plain C string would end.
    auto image = p.decodeImage(std::string(reinterpret_cast<const char*>(png), sizeof png));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 1);
    // Four bytes a pixel in the order red, green, blue, alpha. The blue stays 255 beside an alpha
    // of 128, so colours are not multiplied by their alpha.
    EXPECT_EQ(image->rgba, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));

    EXPECT_EQ(p.decodeImage(""), nullptr);
    EXPECT_EQ(p.decodeImage("<html>not found</html>"), nullptr);
    EXPECT_EQ(p.decodeImage(std::string(reinterpret_cast<const char*>(png), 20)), nullptr);  // cut off
}

TEST(HeadlessPlatform, AWindowShowsTheStageAcrossItsWidthWhenNarrowerThanFourToThree) {
    struct Case {
        int w, h;
        ScreenSize seen;
    } cases[] = {
        {1280, 720, {1280, 720}},  {800, 600, {800, 600}},    {1280, 540, {1280, 540}},
        {1080, 1920, {1080, 810}}, {1280, 1024, {1280, 960}},
    };
    // Windows of four to three or wider keep their size. Narrower ones keep the width and take
    // three quarters of it as height: 1080 gives 810, and 1280 gives 960.
    for (const auto& c : cases) {
        HeadlessPlatform p;
        p.resizeWindow({c.w, c.h});
        EXPECT_EQ(p.screenSize().width, c.seen.width) << c.w << "x" << c.h;
        EXPECT_EQ(p.screenSize().height, c.seen.height) << c.w << "x" << c.h;
        EXPECT_EQ(p.outputSize().width, c.w);  // the picture is the whole window
        EXPECT_EQ(p.outputSize().height, c.h);
    }
    // A phone's screen is turned to landscape: a portrait report stays as it is.
    PlatformOptions o;
    o.screen = {1080, 1920};
    HeadlessPlatform phone(o);
    EXPECT_EQ(phone.screenSize().height, 1920);
}

}  // namespace
}  // namespace kb
