#pragma once
// A real HTTP server on 127.0.0.1, on a port the system picks, started and
// stopped by the test that owns it: fixed replies by path, replies held until
// the test releases them, connections dropped halfway. Every wait is bounded.
#include <SDL.h>
#include <SDL_image.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kb::test {

class TestHttpServer {
public:
    TestHttpServer() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        server_.Get(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server_.is_running() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestHttpServer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        released_.notify_all();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    bool running() const { return port_ > 0 && server_.is_running(); }
    /// "http://127.0.0.1:PORT"
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return base() + path; }

    /// Replies to GETs of `path` (any query) with this body.
    void serve(const std::string& path, std::string body, std::string type = "text/plain", int status = 200) {
        std::lock_guard<std::mutex> lock(mutex_);
        Route& r = routes_[path];
        r.status = status;
        r.body = std::move(body);
        r.type = std::move(type);
    }
    /// The next `count` requests of `path` (-1: all until released) wait
    /// until release(path), at most 10 s; each answers with the reply that
    /// was set when it arrived.
    void hold(const std::string& path, int count = -1) {
        std::lock_guard<std::mutex> lock(mutex_);
        routes_[path].holdCount = count;
    }
    void release(const std::string& path) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            routes_[path].holdCount = 0;
            ++routes_[path].releases;
        }
        released_.notify_all();
    }
    /// Replies to `path` announce a long body, send a little and hang up.
    void drop(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        routes_[path].drop = true;
    }
    /// The paths asked for so far, with their queries ("/a?123").
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    struct Route {
        int status = 404;
        std::string body, type;
        bool drop = false;
        int holdCount = 0;
        int releases = 0;
    };

    void answer(const httplib::Request& req, httplib::Response& res) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::string query;
        for (const auto& [k, v] : req.params) query += (query.empty() ? "?" : "&") + k + (v.empty() ? "" : "=" + v);
        requests_.push_back(req.path + query);
        auto it = routes_.find(req.path);
        if (it == routes_.end()) {
            res.status = 404;
            res.set_content("not here", "text/plain");
            return;
        }
        const Route route = it->second;
        if (it->second.holdCount != 0) {
            if (it->second.holdCount > 0) --it->second.holdCount;
            const int gen = it->second.releases;
            released_.wait_for(lock, std::chrono::seconds(10),
                               [&] { return closing_ || routes_[req.path].releases > gen; });
        }
        lock.unlock();
        if (route.drop) {
            res.set_content_provider(100000, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
                sink.write("partial", 7);
                return false;  // hang up mid-reply
            });
            return;
        }
        res.status = route.status;
        res.set_content(route.body, route.type.c_str());
    }

    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool closing_ = false;
    std::map<std::string, Route> routes_;
    std::vector<std::string> requests_;
};

/// A w x h picture of one colour, encoded as PNG (or JPEG).
inline std::string encodedPicture(int w, int h, uint32_t rgb, bool jpeg = false) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return {};
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255, 255));
    std::vector<char> buffer(static_cast<size_t>(w) * h * 4 + 4096);
    SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    const int rc = jpeg ? IMG_SaveJPG_RW(s, rw, 0, 90) : IMG_SavePNG_RW(s, rw, 0);
    const auto size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    if (rc != 0 || size <= 0) return {};
    return std::string(buffer.data(), static_cast<size_t>(size));
}

}  // namespace kb::test
