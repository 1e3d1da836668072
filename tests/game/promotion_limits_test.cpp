// A hostile or careless feed against the promotion panel: pictures that
// declare huge sizes or come in other formats, feeds of thousands of entries,
// pictures past the memory budget, and network changes by the thousand. The
// replies come from memory, so that every run takes the same ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/online/BigAdContainerHolder_43.h"
#include "platform/host/HttpClients.h"
#include "promotion_fixture.h"
#include "shell_fixture.h"
#include "support/http_server.h"

namespace kb {
namespace {

using testing::feedXml;
using testing::Img;

/// Answers every request on the next poll from a table of paths (the query
/// left off); counts the requests and the most that waited at once.
class MemoryHttp : public PollingHttp {
public:
    explicit MemoryHttp(std::shared_ptr<std::map<std::string, std::string>> files) : files_(std::move(files)) {}
    // Queues the request without answering it, so done never runs inside the caller's own call to
    // get(). The reply comes from the next poll().
    void get(const std::string& url, std::function<void(const HttpResponse&)> done) override {
        noteRequest(url);
        const std::string path = url.substr(0, url.find('?'));
        // A path without /reclm/ counts as a picture, so a test's picture paths must not contain
        // it or the counts come out too low.
        if (path.find("/reclm/") == std::string::npos) ++pictureRequests;
        pending_.push_back({path, std::move(done)});
        // Recounted after the push, so the request just made is included. The peak is taken here
        // because the queue grows nowhere else.
        int pictures = 0;
        for (const auto& p : pending_) pictures += p.path.find("/reclm/") == std::string::npos;
        mostPicturesAtOnce = std::max(mostPicturesAtOnce, pictures);
    }
    void poll() override {
        // The queue is emptied before the callbacks run, because a callback may call get() and
        // push to pending_. Such a request waits for the following poll, and the loop never walks
        // a vector that is growing.
        auto due = std::move(pending_);
        pending_.clear();
        for (auto& [path, done] : due) {
            HttpResponse r;
            auto it = files_->find(path.substr(kHost.size()));
            r.ok = it != files_->end();
            r.status = r.ok ? 200 : 404;
            if (r.ok) r.body = it->second;
            done(r);
        }
    }
    static inline const std::string kHost = "http://feed.test";
    int pictureRequests = 0;
    int mostPicturesAtOnce = 0;

private:
    struct Pending {
        std::string path;
        std::function<void(const HttpResponse&)> done;
    };
    std::shared_ptr<std::map<std::string, std::string>> files_;
    std::vector<Pending> pending_;
};

class PromotionLimitsTest : public ::testing::Test {
protected:
    static constexpr const char* kFeed = "/reclm/mobilegames.xml";

    void start() {
        auto client = std::make_unique<MemoryHttp>(files);
        // Taken before the client is moved into the run, which owns it from then on. The pointer
        // is good for reading counters only while run lives.
        http = client.get();
        GameSettings s;
        // Without a feed host the game sets up no promotion, and holder() would have nothing to
        // return.
        s.online.feedHost = MemoryHttp::kHost;
        PlatformOptions o;
        o.screen = {1920, 1080};
        run = std::make_unique<testing::GameRun>(o, s, std::move(client));
        run->toTitle();
    }
    /// `count` images of the same picture at /p0.png, /p1.png, ...
    std::vector<Img> images(int count, const std::string& picture, const std::string& prefix = "/p") {
        std::vector<Img> out;
        for (int i = 0; i < count; ++i) {
            // Each entry gets its own path though the bytes are the same, so each one is a
            // separate request and a separate decode.
            const std::string path = prefix + std::to_string(i) + ".png";
            (*files)[path] = picture;
            out.push_back({std::to_string(200 + i), path, "https://example.com/" + std::to_string(i)});
        }
        return out;
    }
    BigAdContainerHolder_43& holder() { return *run->game->bigAdHolder; }
    /// Ticks until the holder loads nothing more, checking the requests in flight.
    void settle(int most = 200) {
        // At least two ticks run whatever the flags say, so that a feed request just sent can be
        // answered before the flags are trusted. The cap turns a load that never ends into a
        // failure below instead of a hang.
        for (int i = 0; i < most && (holder().loadingPanel() || holder().loadingMini() || i < 2); ++i) {
            run->tick();
            // A failed ASSERT here leaves settle() but not the test that called it, which goes on
            // to its own checks.
            ASSERT_LE(holder().picturesInFlight(), BigAdContainerHolder_43::kMaxPictureRequests);
        }
        ASSERT_FALSE(holder().loadingPanel() || holder().loadingMini());
    }
    // Counts the slots that hold an image; a picture that failed leaves a null in its slot.
    int decoded(const std::vector<std::shared_ptr<const Image>>& list) {
        return static_cast<int>(std::count_if(list.begin(), list.end(), [](const auto& p) { return p != nullptr; }));
    }

    std::shared_ptr<std::map<std::string, std::string>> files = std::make_shared<std::map<std::string, std::string>>();
    MemoryHttp* http = nullptr;
    std::unique_ptr<testing::GameRun> run;
};

// Big-endian, the byte order of PNG's lengths and sizes: be32(13) gives 00 00 00 0d. The braces
// build a string of exactly four chars, zero bytes included.
std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

TEST_F(PromotionLimitsTest, PicturesThatAreNotSmallPngOrJpegAreFailedPicturesAndThePanelStillSetsUp) {
    // A few bytes each, declaring gigabytes of pixels, or in other formats.
    const std::string hugePng = std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(60000) + be32(60000) +
                                std::string("\x01\0\0\0\0", 5) + be32(0);
    // The length is passed because the literal holds zero bytes, at the first of which a plain
    // conversion to string would stop.
    const std::string hugeJpeg =
        std::string("\xff\xd8\xff\xc0\x00\x0b\x08\x4e\x20\x4e\x20\x01\x01\x11\x00\xff\xd9", 17);
    const std::map<std::string, std::string> hostile = {
        {"/huge.png", hugePng},
        {"/huge.jpg", hugeJpeg},
        {"/a.gif", std::string("GIF89a\xff\xff\xff\xff\0\0\0;", 14)},
        {"/a.bmp", "BM" + std::string(52, '\0')},
        {"/a.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" height=\"30000\"/>"},
        {"/ok.jpg", test::encodedPicture(64, 48, 0x44aa66, true)},
    };
    std::vector<Img> list;
    for (const auto& [path, body] : hostile) {
        (*files)[path] = body;
        // The map iterates in path order, not in the order written above, so the checks below look
        // up each entry's url in list instead of assuming a position.
        list.push_back({path, path, "https://example.com" + path});
    }
    (*files)[kFeed] = feedXml(list, list);
    start();
    settle();
    ASSERT_TRUE(holder().isInit);
    // A file that arrives but cannot be decoded keeps its slot as a null, so slot i still belongs
    // to entry i. A file answered with 404 would be left out of the list.
    ASSERT_EQ(holder()._loaders.size(), hostile.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(holder()._loaders[i] != nullptr, list[i].url == "/ok.jpg") << list[i].url;
        EXPECT_EQ(holder()._loadersMiniAd[i] != nullptr, list[i].url == "/ok.jpg") << list[i].url;
    }
}

TEST_F(PromotionLimitsTest, AFeedOfTenThousandEntriesLoadsTheFirstFewAtATime) {
    const std::string picture = test::encodedPicture(40, 30, 0x3366cc);
    (*files)[kFeed] = feedXml(images(10000, picture), images(10000, picture, "/m"));
    start();
    settle();
    EXPECT_EQ(holder()._total, kMaxFeedImages);
    EXPECT_EQ(holder()._totalMiniAd, kMaxFeedImages);
    // The panel and the mini ads are cut to the limit separately, and each entry kept is asked for
    // once.
    EXPECT_EQ(http->pictureRequests, 2 * kMaxFeedImages);
    // Measured by the client, so it does not rest on the holder's own count that settle() checks.
    EXPECT_LE(http->mostPicturesAtOnce, BigAdContainerHolder_43::kMaxPictureRequests);
    EXPECT_TRUE(holder().isInit);
    EXPECT_TRUE(holder().mMiniAdsReady);
}

TEST_F(PromotionLimitsTest, PicturesPastASelectionsBudgetAreFailedPictures) {
    // A 1000 x 1000 picture decodes to 4 MB of pixels, so the panel's budget
    // holds six of the eight and the mini ad's two of the four; the rest fail.
    const std::string big = test::encodedPicture(1000, 1000, 0x884422);
    (*files)[kFeed] = feedXml(images(8, big), images(4, big, "/m"));
    start();
    settle();
    EXPECT_EQ(decoded(holder()._loaders), 6);
    EXPECT_EQ(decoded(holder()._loadersMiniAd), 2);
    // Six and two pictures of 1000 x 1000 x 4 bytes make 32,000,000; the failed ones add nothing.
    EXPECT_EQ(holder().pictureBytes(), 8u * 4000000u);
    EXPECT_TRUE(holder().isInit);
}

TEST_F(PromotionLimitsTest, NetworkChangesByTheThousandKeepOnlyTheLatestPictures) {
    // What stays alive of every picture the holder was ever given.
    std::vector<std::weak_ptr<const Image>> seen;
    auto note = [&] {
        for (const auto* list : {&holder()._loaders, &holder()._loadersMiniAd})
            for (const auto& p : *list)
                if (p) seen.push_back(p);
    };
    auto aliveBytes = [&] {
        size_t total = 0;
        std::vector<const Image*> counted;
        // The same image can be noted more than once, so it is counted by address, and those
        // already released fail to lock.
        for (const auto& w : seen)
            if (auto p = w.lock(); p && std::find(counted.begin(), counted.end(), p.get()) == counted.end()) {
                counted.push_back(p.get());
                total += p->rgba.size();
            }
        return total;
    };
    std::vector<Img> panel, mini;
    for (int i = 0; i < 3; ++i) {
        const std::string path = "/p" + std::to_string(i) + ".png";
        (*files)[path] = test::encodedPicture(300 + 10 * i, 200, 0x204060u * (i + 1));
        panel.push_back({std::to_string(i), path, "https://example.com/p"});
    }
    for (int i = 0; i < 2; ++i) {
        const std::string path = "/m" + std::to_string(i) + ".jpg";
        (*files)[path] = test::encodedPicture(254, 194, 0x602040u * (i + 1), true);
        mini.push_back({std::to_string(10 + i), path, "https://example.com/m"});
    }
    (*files)[kFeed] = feedXml(panel, mini);
    start();
    settle();
    run->stage.onNetworkChange.emit();
    settle();
    note();
    // The baseline is taken after one change rather than after the start, so it already includes
    // one replacement of the lists.
    const size_t afterOne = aliveBytes();
    const size_t areaAfterOne = holder().adArea()->numChildren();
    ASSERT_GT(afterOne, 0u);
    for (int change = 2; change <= 1500; ++change) {
        run->stage.onNetworkChange.emit();
        settle();
        note();
    }
    EXPECT_EQ(aliveBytes(), afterOne);
    EXPECT_EQ(holder().adArea()->numChildren(), areaAfterOne);
    EXPECT_EQ(holder().pictureBytes(), afterOne);
    // The title entry's load and 1500 changes, one before the loop and 1499 in it, make 1501 loads
    // of three panel and two mini pictures: 7505 requests.
    EXPECT_EQ(http->pictureRequests, 1501 * 5);
}

TEST_F(PromotionLimitsTest, ChangesFasterThanThePicturesLoadDropTheLoadsNotYetStarted) {
    const std::string picture = test::encodedPicture(40, 30, 0x3366cc);
    (*files)[kFeed] = feedXml(images(1000, picture));
    start();
    // Counts the 900 ticks of the loop, from which the limit on requests is worked out.
    int ticks = 0;
    for (int change = 0; change < 300; ++change) {
        run->stage.onNetworkChange.emit();
        // Three ticks let a feed reply arrive and its first pictures start before the next change
        // overtakes them.
        for (int i = 0; i < 3; ++i, ++ticks) {
            run->tick();
            ASSERT_LE(holder().picturesInFlight(), BigAdContainerHolder_43::kMaxPictureRequests);
            // The queue stays within one feed's worth, so entries waiting from older replies do
            // not pile up under newer ones.
            ASSERT_LE(holder().picturesWaiting(), kMaxFeedImages);
        }
    }
    // At most a few requests a tick, however many entries and changes.
    EXPECT_LE(http->pictureRequests, BigAdContainerHolder_43::kMaxPictureRequests * (ticks + 2));
    // With no more changes coming, the last feed's list must still load to its end.
    settle();
    EXPECT_EQ(holder()._total, kMaxFeedImages);
}

}  // namespace
}  // namespace kb
