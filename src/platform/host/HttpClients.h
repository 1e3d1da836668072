#pragma once
// HTTP clients behind the Platform's Http interface. Replies are delivered
// from poll(), which the platform calls on the game thread once per tick, so
// the game never sees a callback from another thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace kb {

class PollingHttp : public Http {
public:
    /// Delivers the replies that are ready (game thread), in the order
    /// their requests were made.
    virtual void poll() = 0;
    /// Waits until every request in flight has ended: answered, failed or
    /// out of time at its cap. The next poll() then delivers them all.
    virtual void settle() {}
    std::vector<std::string> takeRequests() override;

protected:
    void noteRequest(const std::string& url) { requests_.push_back(url); }

private:
    std::vector<std::string> requests_;
};

/// No network: every request fails on the next poll. Deterministic, for
/// tests and tools that must not reach any network.
class OfflineHttp : public PollingHttp {
public:
    void get(const std::string& url, std::function<void(const HttpResponse&)> done) override;
    void poll() override;

private:
    std::vector<std::function<void(const HttpResponse&)>> pending_;
};

/// Real requests through libcurl's multi interface: poll() never waits on
/// the network. Only http and https (redirects too, at most 10); a request
/// that takes longer than its timeout, or whose reply grows past the size
/// cap, fails.
class CurlHttp : public PollingHttp {
public:
    struct Limits {
        long timeoutMs = 15000;
        size_t maxBytes = 8u << 20;  ///< a reply's body, pictures included
    };
    CurlHttp() : CurlHttp(Limits{}) {}
    explicit CurlHttp(Limits limits);
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    void get(const std::string& url, std::function<void(const HttpResponse&)> done) override;
    void poll() override;
    void settle() override;
    /// Requests still in flight.
    int pending() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kb
