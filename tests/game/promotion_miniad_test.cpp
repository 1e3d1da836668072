// The mini ad on the result screens: its rotation, a single image, a feed
// that becomes ready only after the screen showed, and its end.
#include <gtest/gtest.h>

#include "game/online/_mobileSmallAd_49.h"
#include "promotion_fixture.h"

namespace kb {
namespace {

using testing::feedXml;
using testing::Img;

class MiniAdTest : public testing::PromotionGame {
protected:
    /// Serves a feed with `count` mini pictures (their loads held when `hold`).
    std::vector<Img> serveMini(int count, const std::string& delay = "1", bool hold = false) {
        auto minis = pictures(count, "/m", true);
        if (hold)
            for (const auto& m : minis) server.hold(m.url.substr(server.base().size()));
        server.serve(kFeed, feedXml({}, minis, delay), "application/xml");
        return minis;
    }
    bool miniReady() { return run->game->bigAdHolder && run->game->bigAdHolder->mMiniAdsReady; }
    /// Shows the Lost screen, which carries a mini ad.
    std::shared_ptr<Clip> showLost() {
        run->game->removeAllChilds(*run->game);
        run->game->lostScreen = run->game->addStage("Lost");
        return run->game->lostScreen->child<Clip>("miniAd");
    }
    static std::shared_ptr<Container> adHolder(const std::shared_ptr<Clip>& mini) {
        return mini->child<Container>("adHolder");
    }
    /// The picture on show in a mini ad's adHolder (nullptr when none).
    static const Image* shown(const std::shared_ptr<Clip>& mini) {
        auto a = adHolder(mini);
        if (!a || a->numChildren() != 1) return nullptr;
        auto p = std::dynamic_pointer_cast<Picture>(a->getChildAt(0));
        return p ? p->image.get() : nullptr;
    }
    int indexOf(const Image* image) {
        const auto& l = holder()._loadersMiniAd;
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i].get() == image) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(MiniAdTest, RotatesEveryDelayThroughTheListAndOpensItsLink) {
    serveMini(3, "1");
    start();
    ASSERT_TRUE(tickUntil([&] { return miniReady(); }));
    auto mini = showLost();
    ASSERT_TRUE(mini);
    ASSERT_TRUE(shown(mini));
    EXPECT_TRUE(adHolder(mini)->visible);
    EXPECT_TRUE(mini->getChildByName("frame")->visible);
    EXPECT_NEAR(adHolder(mini)->width(), 254, 1e-9);
    EXPECT_NEAR(adHolder(mini)->height(), 194, 1e-9);
    int at = indexOf(shown(mini));
    ASSERT_GE(at, 0);
    for (int turn = 0; turn < 4; ++turn) {
        run->ticksN(29);
        EXPECT_EQ(indexOf(shown(mini)), at) << "too early, turn " << turn;
        run->ticksN(1);  // a second is 30 frames
        at = (at + 1) % 3;
        EXPECT_EQ(indexOf(shown(mini)), at) << "turn " << turn;
    }
    // A touch through the frame reaches the picture and opens its link.
    run->platform.takeOpenedUrls();
    const Rect r = adHolder(mini)->getBounds(nullptr);
    run->stage.click(r.x + r.width / 2, r.y + r.height / 2);
    EXPECT_EQ(run->platform.takeOpenedUrls(),
              std::vector<std::string>{"https://example.com/game" + std::to_string(at)});
}

TEST_F(MiniAdTest, ASingleImageStays) {
    serveMini(1, "1");
    start();
    ASSERT_TRUE(tickUntil([&] { return miniReady(); }));
    auto mini = showLost();
    const Image* first = shown(mini);
    ASSERT_TRUE(first);
    run->ticksN(100);
    EXPECT_EQ(shown(mini), first);
}

TEST_F(MiniAdTest, AZeroOrMissingDelayChangesOncePerSecondNotEveryFrame) {
    for (const char* delay : {"0", "", "soon"}) {
        SCOPED_TRACE(delay);
        run.reset();
        serveMini(2, delay);
        start();
        ASSERT_TRUE(tickUntil([&] { return miniReady(); }));
        EXPECT_EQ(holder()._delayMiniAds, 0);
        auto mini = showLost();
        int changes = 0;
        const Image* last = shown(mini);
        for (int i = 0; i < 90; ++i) {
            run->tick();
            if (shown(mini) != last) ++changes;
            last = shown(mini);
        }
        EXPECT_EQ(changes, 3);
    }
}

TEST_F(MiniAdTest, ReadyOnlyLaterASingleImageNeverShowsTwoStartAtTheSecond) {
    for (int count : {1, 2}) {
        SCOPED_TRACE(count);
        run.reset();
        const auto minis = serveMini(count, "1", /*hold=*/true);
        start();
        ASSERT_TRUE(tickUntil([&] { return holder().loadingMini(); }));
        auto mini = showLost();
        EXPECT_FALSE(adHolder(mini)->visible);
        EXPECT_FALSE(mini->getChildByName("frame")->visible);
        for (const auto& m : minis) server.release(m.url.substr(server.base().size()));
        ASSERT_TRUE(tickUntil([&] { return miniReady(); }));
        // Within a second of readiness, the timer's first tick since then.
        for (int i = 0; i < 31 && !shown(mini); ++i) run->tick();
        if (count == 1) {
            EXPECT_FALSE(shown(mini));
            EXPECT_FALSE(adHolder(mini)->visible);
        } else {
            EXPECT_EQ(indexOf(shown(mini)), 1);
            EXPECT_TRUE(adHolder(mini)->visible);
        }
    }
}

TEST_F(MiniAdTest, WithoutAnActiveEntryItStaysHiddenAndInert) {
    server.serve(kFeed, feedXml(pictures(1)), "application/xml");
    start();
    ASSERT_TRUE(tickUntil([&] { return holder().requestsAnswered() == 1; }));
    auto mini = showLost();
    run->ticksN(100);
    EXPECT_FALSE(adHolder(mini)->visible);
    EXPECT_EQ(adHolder(mini)->numChildren(), 0);
}

TEST_F(MiniAdTest, AShrunkListWrapsWithinItAndTheScreensEndStopsTheRotation) {
    serveMini(3, "1");
    start();
    ASSERT_TRUE(tickUntil([&] { return miniReady(); }));
    auto mini = showLost();
    // A second reply with one picture fewer, swapped in between two ticks.
    const auto fewer = pictures(2, "/f", true);
    server.serve(kFeed, feedXml({}, fewer, "1"), "application/xml");
    run->stage.onNetworkChange.emit();
    ASSERT_TRUE(tickUntil([&] { return holder()._totalMiniAd == 2; }));
    for (int i = 0; i < 4; ++i) {
        run->ticksN(31);
        EXPECT_GE(indexOf(shown(mini)), 0);  // always a picture of the list on show
    }
    // The screen goes: the mini ad no longer changes.
    run->game->removeAllChilds(*run->game);
    const Image* last = shown(mini);
    run->ticksN(100);
    EXPECT_EQ(shown(mini), last);
}

}  // namespace
}  // namespace kb
