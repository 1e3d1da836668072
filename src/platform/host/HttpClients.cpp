#include "platform/host/HttpClients.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "platform/host/SharedLibrary.h"

namespace kb {

std::vector<std::string> PollingHttp::takeRequests() { return std::exchange(requests_, {}); }

// --- OfflineHttp -------------------------------------------------------------

void OfflineHttp::get(const std::string& url, std::function<void(const HttpResponse&)> done) {
    noteRequest(url);
    pending_.push_back(std::move(done));
}

void OfflineHttp::poll() {
    // A reply handler that asks again gets its answer on the next poll.
    auto due = std::exchange(pending_, {});
    HttpResponse failed;
    failed.error = "offline";
    for (auto& done : due)
        if (done) done(failed);
}

// --- CurlHttp ----------------------------------------------------------------

namespace {

// The curl functions used here: on the desktop from libcurl opened at the
// first request (the start does without it), on phones linked in.
// clang-format off
#define KB_CURL_FUNCTIONS(X)                                                               \
    X(curl_, global_init)                                                                  \
    X(curl_, multi_init) X(curl_, multi_cleanup) X(curl_, multi_add_handle)                \
    X(curl_, multi_remove_handle) X(curl_, multi_perform) X(curl_, multi_wait)             \
    X(curl_, multi_info_read) X(curl_, easy_init) X(curl_, easy_cleanup)                   \
    X(curl_, easy_setopt) X(curl_, easy_getinfo) X(curl_, easy_strerror)
// clang-format on

struct CurlApi {
    KB_CURL_FUNCTIONS(KB_FUNCTION_SLOT)
    std::string error;  ///< why there is no curl
};

const CurlApi& curl() {
    static const CurlApi loaded = [] {
        CurlApi a = loadFunctions<CurlApi>(
            {"libcurl.so.4", "libcurl-gnutls.so.4"},
            [](CurlApi& api, [[maybe_unused]] void* library) { KB_CURL_FUNCTIONS(KB_FUNCTION_LOAD) });
        // Once per process, before any other curl call; curl stays to the end.
        if (a.error.empty() && a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) a.error = "libcurl would not start";
        return a;
    }();
    return loaded;
}

}  // namespace

struct CurlHttp::Impl {
    struct Request {
        uint64_t order = 0;  ///< requests in the order they were made
        std::function<void(const HttpResponse&)> done;
        std::string body;
        size_t maxBytes = 0;
        bool tooLarge = false;
        char error[CURL_ERROR_SIZE] = {};
    };
    Limits limits;
    CURLM* multi = nullptr;
    std::map<CURL*, std::unique_ptr<Request>> requests;
    std::vector<std::unique_ptr<Request>> unstarted;
    std::string unavailable;  ///< why requests cannot be made, once known
    uint64_t made = 0;

    static size_t write(char* data, size_t size, size_t count, void* user) {
        auto* request = static_cast<Request*>(user);
        const size_t n = size * count;
        if (request->body.size() + n > request->maxBytes) {
            request->tooLarge = true;
            return 0;  // curl ends the transfer with a write error
        }
        request->body.append(data, n);
        return n;
    }
};

CurlHttp::CurlHttp(Limits limits) : impl_(std::make_unique<Impl>()) { impl_->limits = limits; }

CurlHttp::~CurlHttp() {
    if (!impl_->multi) return;
    for (auto& [easy, request] : impl_->requests) {
        curl().multi_remove_handle(impl_->multi, easy);
        curl().easy_cleanup(easy);
    }
    curl().multi_cleanup(impl_->multi);
}

void CurlHttp::get(const std::string& url, std::function<void(const HttpResponse&)> done) {
    noteRequest(url);
    auto request = std::make_unique<Impl::Request>();
    request->order = ++impl_->made;
    request->done = std::move(done);
    request->maxBytes = impl_->limits.maxBytes;
    const CurlApi& api = curl();
    if (!impl_->multi && api.error.empty()) impl_->multi = api.multi_init();
    if (!impl_->multi) impl_->unavailable = api.error.empty() ? "libcurl would not start" : api.error;
    CURL* easy = impl_->multi ? api.easy_init() : nullptr;
    if (easy) {
        api.easy_setopt(easy, CURLOPT_URL, url.c_str());
        api.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        api.easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        api.easy_setopt(easy, CURLOPT_TIMEOUT_MS, impl_->limits.timeoutMs);
        api.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(impl_->limits.maxBytes));
        api.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        api.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        api.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        api.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        api.easy_setopt(easy, CURLOPT_USERAGENT, "Krellbound");
        api.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::write);
        api.easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
        api.easy_setopt(easy, CURLOPT_ERRORBUFFER, request->error);
        if (api.multi_add_handle(impl_->multi, easy) == CURLM_OK) {
            impl_->requests.emplace(easy, std::move(request));
            return;
        }
        api.easy_cleanup(easy);
    }
    // Could not even start: report it like a transport failure, on the next poll.
    impl_->unstarted.push_back(std::move(request));
}

void CurlHttp::poll() {
    // Nothing asked yet: curl is not even loaded.
    if (!impl_->multi && impl_->unstarted.empty()) return;
    const CurlApi& api = curl();
    int running = 0;
    if (impl_->multi) api.multi_perform(impl_->multi, &running);

    std::vector<std::pair<std::unique_ptr<Impl::Request>, HttpResponse>> ready;
    int left = 0;
    while (CURLMsg* msg = impl_->multi ? api.multi_info_read(impl_->multi, &left) : nullptr) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        auto it = impl_->requests.find(easy);
        if (it == impl_->requests.end()) continue;
        HttpResponse response;
        long status = 0;
        api.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
        const CURLcode code = msg->data.result;
        response.ok = code == CURLE_OK && status >= 200 && status < 300;
        if (it->second->tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            response.error = "the reply is larger than " + std::to_string(impl_->limits.maxBytes) + " bytes";
        else if (code != CURLE_OK)
            response.error = it->second->error[0] ? it->second->error : api.easy_strerror(code);
        else if (!response.ok)
            response.error = "HTTP status " + std::to_string(status);
        if (response.ok || !it->second->tooLarge) response.body = std::move(it->second->body);
        ready.emplace_back(std::move(it->second), std::move(response));
        impl_->requests.erase(it);
        api.multi_remove_handle(impl_->multi, easy);
        api.easy_cleanup(easy);
    }
    for (auto& request : std::exchange(impl_->unstarted, {})) {
        HttpResponse response;
        response.error =
            impl_->unavailable.empty() ? "cannot start the request" : "cannot start the request: " + impl_->unavailable;
        ready.emplace_back(std::move(request), std::move(response));
    }
    // Replies finished together go in the order of their requests, not of
    // the network, so a run that settles every tick repeats itself.
    std::stable_sort(ready.begin(), ready.end(),
                     [](const auto& a, const auto& b) { return a.first->order < b.first->order; });
    // Handlers run after the bookkeeping, so they may start new requests.
    for (auto& [request, response] : ready)
        if (request->done) request->done(response);
}

void CurlHttp::settle() {
    if (!impl_->multi) return;
    const CurlApi& api = curl();
    int running = 0;
    api.multi_perform(impl_->multi, &running);
    // Every transfer carries its own time cap, so this ends.
    while (running > 0) {
        int ready = 0;
        api.multi_wait(impl_->multi, nullptr, 0, 100, &ready);
        api.multi_perform(impl_->multi, &running);
    }
}

int CurlHttp::pending() const { return static_cast<int>(impl_->requests.size() + impl_->unstarted.size()); }

}  // namespace kb
