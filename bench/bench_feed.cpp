// The promotion feed under load, with its replies served from memory: the
// memory held after many network changes with a feed of the size the local
// feed server serves (three 900 x 675 panel posters, two 508 x 381 mini
// posters), the worst tick and the requests of a feed of 10,000 entries, and
// the worst tick while the largest pictures taken are decoded.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/online/BigAdContainerHolder_43.h"
#include "headless_game.h"
#include "platform/host/HttpClients.h"
#include "platform/sdl/PngSnapshot.h"

namespace kb::bench {
namespace {

/// Answers every request on the next poll from a table of paths.
class MemoryHttp : public PollingHttp {
public:
    explicit MemoryHttp(const std::map<std::string, std::string>& files) : files_(files) {}
    void get(const std::string& url, std::function<void(const HttpResponse&)> done) override {
        noteRequest(url);
        ++requests;
        pending_.push_back({url.substr(0, url.find('?')), std::move(done)});
    }
    void poll() override {
        auto due = std::move(pending_);
        pending_.clear();
        for (auto& [path, done] : due) {
            HttpResponse r;
            auto it = files_.find(path.substr(std::string(kHost).size()));
            r.ok = it != files_.end();
            r.status = r.ok ? 200 : 404;
            if (r.ok) r.body = it->second;
            done(r);
        }
    }
    static constexpr const char* kHost = "http://feed.bench";
    long requests = 0;

private:
    const std::map<std::string, std::string>& files_;
    std::vector<std::pair<std::string, std::function<void(const HttpResponse&)>>> pending_;
};

/// A PNG of w x h of one colour.
std::string poster(int w, int h, uint32_t rgb) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255, 255));
    const std::string path = "/tmp/kb_bench_feed_" + std::to_string(::getpid()) + ".png";
    std::string error, bytes;
    if (savePng(s, path, &error)) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::remove(path.c_str());
    SDL_FreeSurface(s);
    return bytes;
}

std::string feed(const std::vector<std::string>& panel, const std::vector<std::string>& mini) {
    auto images = [](const std::vector<std::string>& paths) {
        std::string out;
        for (size_t i = 0; i < paths.size(); ++i)
            out += "<image ID=\"" + std::to_string(i) + "\" URL=\"" + paths[i] + "\" LINK=\"https://example.com/\"/>";
        return out;
    };
    return "<feed><ads><ad TYPE=\"android\" ACTIVE=\"true\"><cat NAME=\"car-bike\">" + images(panel) +
           "</cat></ad></ads><miniads><ad TYPE=\"android\" ACTIVE=\"true\" DELAY=\"3\"><cat NAME=\"car-bike\">" +
           images(mini) + "</cat></ad></miniads></feed>";
}

double rssMiB() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

/// A headless platform that takes each decoded picture on the first tick
/// after it is ready, as a window does, instead of waiting for it.
class UnwaitingPlatform : public HeadlessPlatform {
public:
    using HeadlessPlatform::HeadlessPlatform;
    bool waitsForPictures() const override { return !asWindow; }
    bool asWindow = false;
};

/// The game harness with its feed served by a MemoryHttp, the worst tick
/// kept.
struct FeedGame : HeadlessGame {
    using Clock = std::chrono::steady_clock;
    MemoryHttp* http;
    std::shared_ptr<Main>& main = game;
    double worstTickMs = 0;

    explicit FeedGame(const std::map<std::string, std::string>& files) : FeedGame(new MemoryHttp(files)) {}

    /// Takes each decoded picture on the first tick after it is ready, as a
    /// window does (off: waits for it within the tick, as headless runs do).
    void takePicturesAsAWindow(bool on) { static_cast<UnwaitingPlatform&>(platform).asWindow = on; }

    void step() {
        const auto start = Clock::now();
        tick();
        worstTickMs = std::max(worstTickMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    /// Ticks until the holder loads nothing more.
    void settle() {
        for (int i = 0;
             i < 2 || (main->bigAdHolder && (main->bigAdHolder->loadingPanel() || main->bigAdHolder->loadingMini()));
             ++i)
            step();
    }
    void toTitle() {
        while (!main->titleScreen && tickCount() < 1000) step();
        settle();
    }

private:
    explicit FeedGame(MemoryHttp* server)
        : HeadlessGame(setup(std::unique_ptr<PollingHttp>(server)), Data::get().catalogue, Data::get().levels),
          http(server) {}
    static Setup setup(std::unique_ptr<PollingHttp> server) {
        Setup s;
        s.http = std::move(server);
        s.settings.online.feedHost = MemoryHttp::kHost;
        s.makePlatform = [](PlatformOptions options, std::unique_ptr<PollingHttp> http) {
            return std::make_unique<UnwaitingPlatform>(std::move(options), std::move(http));
        };
        return s;
    }
};

/// Memory after N network changes, each answered and its pictures loaded.
void BM_NetworkChanges(benchmark::State& state) {
    std::map<std::string, std::string> files;
    std::vector<std::string> panel, mini;
    for (int i = 0; i < 3; ++i) panel.push_back("/p" + std::to_string(i) + ".png");
    for (int i = 0; i < 2; ++i) mini.push_back("/m" + std::to_string(i) + ".png");
    for (size_t i = 0; i < panel.size(); ++i) files[panel[i]] = poster(900, 675, 0x204060u * (i + 1));
    for (size_t i = 0; i < mini.size(); ++i) files[mini[i]] = poster(508, 381, 0x602040u * (i + 1));
    files["/reclm/mobilegames.xml"] = feed(panel, mini);
    const int changes = static_cast<int>(state.range(0));
    double afterFirst = 0, afterAll = 0, pictures = 0;
    for (auto _ : state) {
        FeedGame g(files);
        g.toTitle();
        g.stage.onNetworkChange.emit();
        g.settle();
        afterFirst = rssMiB();
        for (int n = 2; n <= changes; ++n) {
            g.stage.onNetworkChange.emit();
            g.settle();
        }
        afterAll = rssMiB();
        pictures = static_cast<double>(g.main->bigAdHolder->adArea()->numChildren());
    }
    state.counters["rss_mib"] = afterAll;
    state.counters["growth_mib"] = afterAll - afterFirst;
    state.counters["pictures_in_panel"] = pictures;
}
BENCHMARK(BM_NetworkChanges)->Arg(1)->Arg(1500)->Iterations(1)->Unit(benchmark::kMillisecond);

/// A feed of 10,000 panel and 10,000 mini entries of one small picture:
/// the worst tick until every selected picture is in, the requests, memory.
void BM_TenThousandEntries(benchmark::State& state) {
    std::map<std::string, std::string> files;
    files["/s.png"] = poster(120, 90, 0x3366cc);
    const std::vector<std::string> paths(10000, "/s.png");
    files["/reclm/mobilegames.xml"] = feed(paths, paths);
    double worst = 0, requests = 0, rss = 0;
    for (auto _ : state) {
        FeedGame g(files);
        g.toTitle();
        worst = g.worstTickMs;
        requests = static_cast<double>(g.http->requests);
        rss = rssMiB();
    }
    state.counters["worst_tick_ms"] = worst;
    state.counters["requests"] = requests;
    state.counters["rss_mib"] = rss;
}
BENCHMARK(BM_TenThousandEntries)->Iterations(1)->Unit(benchmark::kMillisecond);

/// The largest pictures taken, 2048 x 1953 for the panel and 1448 x 1448
/// for the mini ad: the worst tick while they load, waiting for each decode
/// within the tick as headless runs do (/0) or taking them when ready, as a
/// window does (/1).
void BM_LargestPictures(benchmark::State& state) {
    std::map<std::string, std::string> files;
    files["/big.png"] = poster(2048, 1953, 0x884422);
    files["/mini.png"] = poster(1448, 1448, 0x224488);  // as much as the mini ad's budget takes
    files["/reclm/mobilegames.xml"] = feed({"/big.png"}, {"/mini.png"});
    double worst = 0, decoded = 0;
    for (auto _ : state) {
        FeedGame g(files);
        g.takePicturesAsAWindow(state.range(0) == 1);
        while (!g.main->titleScreen) g.step();
        g.worstTickMs = 0;
        for (int i = 0; i < 2000 && !(g.main->bigAdHolder->isInit && g.main->bigAdHolder->mMiniAdsReady); ++i) {
            g.step();
            if (state.range(0) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        worst = g.worstTickMs;
        decoded =
            static_cast<double>(g.main->bigAdHolder->_loaders.size() + g.main->bigAdHolder->_loadersMiniAd.size());
    }
    state.counters["worst_tick_ms"] = worst;
    state.counters["pictures"] = decoded;
}
BENCHMARK(BM_LargestPictures)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kb::bench

BENCHMARK_MAIN();
