/*
 * Two HTTP clients in which get only registers a request and poll later hands over the reply, so
 * handlers run inside poll, on its caller's thread. OfflineHttp answers each waiting request with
 * the error "offline". CurlHttp drives its transfers through one curl multi handle: get sets up a
 * transfer, poll moves all of them forward, turns the finished ones into responses and then calls
 * their handlers. Requests that could not start wait in a separate list and fail through the same
 * path.
 */
#include "platform/HttpClients.h"

#include <curl/curl.h>

#include <map>
#include <utility>

namespace kb {

// Hands over the noted requests and leaves the list empty, so a second call returns just what was
// noted in between.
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

struct CurlHttp::Impl {
    // State of one transfer. curl holds raw pointers to this object and to its error buffer, so it
    // must stay at one address until the easy handle is cleaned up; the unique_ptr allows
    // ownership to move without moving the object.
    struct Request {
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

    static size_t write(char* data, size_t size, size_t count, void* user) {
        auto* request = static_cast<Request*>(user);
        const size_t n = size * count;
        // Exactly maxBytes is still accepted. With a limit of 10 and 8 bytes held, a chunk of 3 is
        // refused whole, as 11 is over the limit.
        if (request->body.size() + n > request->maxBytes) {
            request->tooLarge = true;
            return 0;  // curl ends the transfer with a write error
        }
        request->body.append(data, n);
        return n;
    }
};

CurlHttp::CurlHttp(Limits limits) : impl_(std::make_unique<Impl>()) {
    impl_->limits = limits;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_->multi = curl_multi_init();
}

// Handlers of unfinished requests are not called. Each easy handle leaves the multi handle before
// either is cleaned up, and the Request objects go last, with impl_, because the handles point
// into them.
CurlHttp::~CurlHttp() {
    for (auto& [easy, request] : impl_->requests) {
        curl_multi_remove_handle(impl_->multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(impl_->multi);
    curl_global_cleanup();
}

void CurlHttp::get(const std::string& url, std::function<void(const HttpResponse&)> done) {
    noteRequest(url);
    auto request = std::make_unique<Impl::Request>();
    request->done = std::move(done);
    request->maxBytes = impl_->limits.maxBytes;
    CURL* easy = curl_easy_init();
    if (easy) {
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, impl_->limits.timeoutMs);
        // Stops a reply whose announced length is too large; Impl::write counts the received bytes
        // for replies that announce none.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(impl_->limits.maxBytes));
        // Keeps curl from using signals for its timeouts, which would affect the whole process.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Krellbound");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::write);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->error);
        if (curl_multi_add_handle(impl_->multi, easy) == CURLM_OK) {
            impl_->requests.emplace(easy, std::move(request));
            return;
        }
        curl_easy_cleanup(easy);
    }
    // Could not even start: report it like a transport failure, on the next poll.
    impl_->unstarted.push_back(std::move(request));
}

// Does not wait for the network: each call does the work that is possible now, so it has to be
// called repeatedly for transfers to advance.
void CurlHttp::poll() {
    int running = 0;
    curl_multi_perform(impl_->multi, &running);

    std::vector<std::pair<std::unique_ptr<Impl::Request>, HttpResponse>> ready;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        auto it = impl_->requests.find(easy);
        if (it == impl_->requests.end()) continue;
        HttpResponse response;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
        // Copied now, since msg is no longer valid once its handle is removed below.
        const CURLcode code = msg->data.result;
        response.ok = code == CURLE_OK && status >= 200 && status < 300;
        // Size comes first: a transfer stopped by Impl::write would otherwise be reported as a
        // plain write error. A 404 that arrives completely has CURLE_OK, so it ends up as "HTTP
        // status 404".
        if (it->second->tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            response.error = "the reply is larger than " + std::to_string(impl_->limits.maxBytes) + " bytes";
        else if (code != CURLE_OK)
            response.error = it->second->error[0] ? it->second->error : curl_easy_strerror(code);
        else if (!response.ok)
            response.error = "HTTP status " + std::to_string(status);
        // An HTTP error keeps its body for the handler; a reply cut off for its size is dropped.
        if (response.ok || !it->second->tooLarge) response.body = std::move(it->second->body);
        ready.emplace_back(std::move(it->second), std::move(response));
        impl_->requests.erase(it);
        curl_multi_remove_handle(impl_->multi, easy);
        curl_easy_cleanup(easy);
    }
    for (auto& request : std::exchange(impl_->unstarted, {})) {
        HttpResponse response;
        response.error = "cannot start the request";
        ready.emplace_back(std::move(request), std::move(response));
    }
    // Handlers run after the bookkeeping, so they may start new requests.
    for (auto& [request, response] : ready)
        if (request->done) request->done(response);
}

// Requests whose handlers are being called no longer count, as poll takes them out first.
int CurlHttp::pending() const { return static_cast<int>(impl_->requests.size() + impl_->unstarted.size()); }

}  // namespace kb
