#pragma once
// A whole game whose feed host is a real HTTP server of the test's own.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/online/BigAdContainerHolder_43.h"
#include "shell_fixture.h"
#include "support/http_server.h"

namespace kb::testing {

/// One `image` element of a test feed.
struct Img {
    std::string id, url, link;
};

/// A feed for android car-bike with these panel and mini images (urls are
/// paths on the test server), mini entries with `delay`.
inline std::string feedXml(const std::vector<Img>& panel, const std::vector<Img>& mini = {},
                           const std::string& delay = "3") {
    auto images = [](const std::vector<Img>& list) {
        std::string out;
        for (const auto& i : list) out += "<image ID=\"" + i.id + "\" URL=\"" + i.url + "\" LINK=\"" + i.link + "\"/>";
        return out;
    };
    std::string x =
        "<feed><ads><ad TYPE=\"android\" ACTIVE=\"true\"><cat NAME=\"car-bike\">" + images(panel) + "</cat></ad></ads>";
    if (!mini.empty())
        x += "<miniads><ad TYPE=\"android\" ACTIVE=\"true\" DELAY=\"" + delay + "\"><cat NAME=\"car-bike\">" +
             images(mini) + "</cat></ad></miniads>";
    return x + "</feed>";
}

class PromotionGame : public ::testing::Test {
protected:
    static constexpr const char* kFeed = "/reclm/mobilegames.xml";

    /// Serves `count` pictures /p0.png ... of distinct colours and sizes.
    std::vector<Img> pictures(int count, const std::string& prefix = "/p", bool jpeg = false) {
        std::vector<Img> out;
        for (int i = 0; i < count; ++i) {
            const std::string path = prefix + std::to_string(i) + (jpeg ? ".jpg" : ".png");
            server.serve(path, test::encodedPicture(40 + 10 * i, 30 + 10 * i, 0x204060u * (i + 1), jpeg),
                         jpeg ? "image/jpeg" : "image/png");
            out.push_back({std::to_string(200 + i), server.url(path), "https://example.com/game" + std::to_string(i)});
        }
        return out;
    }

    void start(GameSettings settings = {}, PlatformOptions options = {}) {
        ASSERT_TRUE(server.running());
        if (settings.online.feedHost.empty()) settings.online.feedHost = server.base();
        if (options.screen.width == 1280 && options.screen.height == 720) options.screen = {1920, 1080};
        run = std::make_unique<GameRun>(options, settings);
        run->toTitle();
    }

    /// Ticks the game until `done` holds, for at most `ms` of real time.
    template <class F>
    bool tickUntil(F done, int ms = 5000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            run->tick();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    /// A platform whose ticks do not wait for the network, as in a window:
    /// for tests that keep a request in flight over many ticks.
    static PlatformOptions inRealTime() {
        PlatformOptions o;
        o.settleHttp = false;
        return o;
    }

    BigAdContainerHolder_43& holder() { return *run->game->bigAdHolder; }
    std::shared_ptr<DisplayObject> holderPart(const std::string& name) {
        return run->game->bigAdHolder->view()->getChildByName(name);
    }
    bool answered() { return run->game->bigAdHolder && run->game->bigAdHolder->isOnline; }
    /// Feed replies and failures taken so far equal the requests sent.
    bool panelReady() { return run->game->bigAdHolder && run->game->bigAdHolder->isInit; }

    test::TestHttpServer server;
    std::unique_ptr<GameRun> run;
};

}  // namespace kb::testing
