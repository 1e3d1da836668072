// The libcurl client against a real local server: replies reach the game
// only from poll(), which never waits on the network; failures, size caps
// and timeouts are failures; pictures decode from PNG and JPEG.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Links.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/host/HttpClients.h"
#include "support/http_server.h"

namespace kb {
namespace {

using Clock = std::chrono::steady_clock;

/// Polls until `done` or 5 s; returns whether it got there.
template <class F>
bool pollUntil(PollingHttp& http, F done) {
    // The condition is tested before the deadline, so a reply delivered by the last poll still
    // counts. The steady clock is not moved by changes to the system time.
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (Clock::now() > until) return false;
        http.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The handler writes into this object through a captured pointer, so it must stay in place until
// its reply has come. Counting replies, not just noting one, lets a test see that none came early.
struct Got {
    int replies = 0;
    HttpResponse last;
    std::function<void(const HttpResponse&)> handler() {
        return [this](const HttpResponse& r) {
            ++replies;
            last = r;
        };
    }
};

TEST(CurlHttp, RepliesArriveFromPollOnlyAndErrorsAreFailures) {
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    server.serve("/feed.xml", "<r/>", "application/xml");
    server.serve("/broken", "oops", "text/plain", 500);
    server.drop("/dropped");
    CurlHttp http;
    struct Case {
        const char* path;
        bool ok;
        int status;
    };
    // An answer with an error status is a failure just like a broken connection, though the server
    // did reply. The -1 marks a case with no status to compare.
    const Case cases[] = {
        {"/feed.xml", true, 200}, {"/missing", false, 404}, {"/broken", false, 500}, {"/dropped", false, -1}};
    for (const auto& c : cases) {
        Got got;
        http.get(server.url(c.path), got.handler());
        EXPECT_EQ(got.replies, 0) << "never inside the call";
        ASSERT_TRUE(pollUntil(http, [&] { return got.replies == 1; })) << c.path;
        EXPECT_EQ(got.last.ok, c.ok) << c.path;
        if (c.status > 0) {
            EXPECT_EQ(got.last.status, c.status) << c.path;
        }
        if (c.ok) {
            EXPECT_EQ(got.last.body, "<r/>");
        } else {
            EXPECT_FALSE(got.last.error.empty()) << c.path;
        }
    }
    EXPECT_EQ(http.takeRequests().size(), 4u);
    // A port where nothing listens.
    Got refused;
    http.get("http://127.0.0.1:1/x", refused.handler());
    ASSERT_TRUE(pollUntil(http, [&] { return refused.replies == 1; }));
    EXPECT_FALSE(refused.last.ok);
    // Only http and https.
    Got file;
    http.get("file:///etc/hostname", file.handler());
    // A refused scheme still ends in a failed reply to the handler, so the game has one path for
    // every kind of failure.
    ASSERT_TRUE(pollUntil(http, [&] { return file.replies == 1; }));
    EXPECT_FALSE(file.last.ok);
    EXPECT_TRUE(file.last.body.empty());
}

TEST(CurlHttp, ASlowReplyNeverHoldsUpAPollAndComesLater) {
    test::TestHttpServer server;
    server.serve("/slow", "at last");
    server.hold("/slow");
    CurlHttp http;
    Got got;
    http.get(server.url("/slow"), got.handler());
    auto longest = Clock::duration::zero();
    // Fifty rounds with a 2 ms sleep last at least 100 ms, all while the server holds the reply. A
    // poll that waited for it would be stuck, since the release comes only after the loop.
    for (int i = 0; i < 50; ++i) {
        const auto t0 = Clock::now();
        http.poll();
        longest = std::max(longest, Clock::now() - t0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(got.replies, 0);
    EXPECT_EQ(http.pending(), 1);
    EXPECT_LT(longest, std::chrono::milliseconds(50));
    server.release("/slow");
    ASSERT_TRUE(pollUntil(http, [&] { return got.replies == 1; }));
    EXPECT_EQ(got.last.body, "at last");
}

TEST(CurlHttp, SettleWaitsForEveryRequestInFlightAndRepliesGoInTheOrderAsked) {
    test::TestHttpServer server;
    server.serve("/slow", "slow");
    server.serve("/fast", "fast");
    server.hold("/slow");
    CurlHttp::Limits limits;
    // Longer than the 200 ms before the release below, so the first slow request succeeds, yet
    // short enough that the one never released fails well within the 5 s checked at the end.
    limits.timeoutMs = 800;
    CurlHttp http(limits);
    std::vector<std::string> order;
    auto note = [&](const HttpResponse& r) { order.push_back(r.ok ? r.body : "failed " + r.error); };
    http.get(server.url("/slow"), note);
    http.get(server.url("/fast"), note);
    // The release has to come from another thread because settle blocks this one.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        server.release("/slow");
    });
    http.settle();
    EXPECT_EQ(http.pending(), 2) << "settled, not yet delivered";
    EXPECT_TRUE(order.empty());
    http.poll();
    // The thread uses the local server and must be joined before that goes out of scope.
    releaser.join();
    EXPECT_EQ(order, (std::vector<std::string>{"slow", "fast"})) << "the first asked goes first, though it ended last";
    EXPECT_EQ(http.pending(), 0);

    // A server that never answers holds a settle up only until the request's cap.
    server.hold("/slow");
    order.clear();
    http.get(server.url("/slow"), note);
    const auto t0 = Clock::now();
    http.settle();
    http.poll();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
    ASSERT_EQ(order.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(order[0].rfind("failed", 0), 0u) << order[0];
    server.release("/slow");
}

TEST(CurlHttp, TooLargeOrTooSlowRepliesFail) {
    test::TestHttpServer server;
    server.serve("/big", std::string(5000, 'x'));
    server.serve("/slow", "late");
    server.hold("/slow");
    CurlHttp::Limits limits;
    // The 5000 byte reply is over this cap, and the held one outlasts the 300 ms below, so each
    // request fails for its own reason.
    limits.maxBytes = 4096;
    limits.timeoutMs = 300;
    CurlHttp http(limits);
    Got big, slow;
    http.get(server.url("/big"), big.handler());
    http.get(server.url("/slow"), slow.handler());
    ASSERT_TRUE(pollUntil(http, [&] { return big.replies == 1 && slow.replies == 1; }));
    EXPECT_FALSE(big.last.ok);
    EXPECT_NE(big.last.error.find("larger than 4096"), std::string::npos) << big.last.error;
    // What had arrived before the cap was reached is not passed on, so a handler cannot mistake it
    // for a whole reply.
    EXPECT_TRUE(big.last.body.empty());
    EXPECT_FALSE(slow.last.ok);
    server.release("/slow");
}

TEST(CurlHttp, PicturesDecodeFromPngAndJpegAndOtherBytesDoNot) {
    test::TestHttpServer server;
    server.serve("/a.png", test::encodedPicture(30, 20, 0xff0000), "image/png");
    server.serve("/b.jpg", test::encodedPicture(16, 8, 0x00ff00, true), "image/jpeg");
    server.serve("/c.html", "<html></html>", "text/html");
    // Built without the offline client, so this platform fetches from the local server and
    // delivers the replies from pump.
    HeadlessPlatform p;
    std::map<std::string, std::shared_ptr<Image>> got;
    int replies = 0;
    // The path is captured by value because the loop variable changes before the replies come; the
    // rest is captured by reference and outlives the loop.
    for (const char* path : {"/a.png", "/b.jpg", "/c.html"})
        p.http().get(server.url(path), [&, path](const HttpResponse& r) {
            ++replies;
            got[path] = r.ok ? p.decodeImage(r.body) : nullptr;
        });
    const auto until = Clock::now() + std::chrono::seconds(5);
    // Real time limits the loop, not the tick count, because the server answers in its own time
    // however fast the ticks advance.
    for (int64_t t = 1; replies < 3 && Clock::now() < until; ++t) {
        p.setTick(t);
        p.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(replies, 3);
    ASSERT_TRUE(got["/a.png"]);
    EXPECT_EQ(got["/a.png"]->width, 30);
    ASSERT_TRUE(got["/b.jpg"]);
    EXPECT_EQ(got["/b.jpg"]->height, 8);
    EXPECT_FALSE(got["/c.html"]);
}

TEST(Links, PercentEncodingKeepsOnlyUnreservedAndAskedForCharacters) {
    EXPECT_EQ(percentEncode("Krellbound"), "Krellbound");
    EXPECT_EQ(percentEncode("a b&c=d?e#f/g"), "a%20b%26c%3Dd%3Fe%23f%2Fg");
    // The second argument names further characters to leave as they are; without it the slash
    // becomes %2F, as in the line above.
    EXPECT_EQ(percentEncode("dev/id42", "/"), "dev/id42");
    // Encoding works byte by byte, so one accented letter, two bytes in UTF-8, gives two escapes.
    EXPECT_EQ(percentEncode("\xc3\xa9-._~"), "%C3%A9-._~");
}

}  // namespace
}  // namespace kb
