#pragma once
// The ad client of the desktop and headless builds, where no ad network
// runs. By default it reports that ads are not supported and ignores every
// call. With simulation on ("ads": {"simulate": true} in the config file) it
// records every call and plays the network's part, one tick per step: an
// interstitial asked for arrives on the next tick (reported as received);
// one shown is reported on screen on the tick after, and dismissed on the
// tick after that. "fail": true makes every load fail silently, as a real
// network's failed loads do; "leave": true makes the player leave the
// application from every interstitial shown instead of closing it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace kb {

struct SimulatedAdOptions {
    bool simulate = false;
    bool failLoads = false;
    bool leaveFromInterstitial = false;
};

class SimulatedAdClient : public AdClient {
public:
    explicit SimulatedAdClient(SimulatedAdOptions options = {}) : options_(options) {}

    bool supported() const override { return options_.simulate; }
    void setKeys(const std::string& first, const std::string& second) override;
    void showBanner() override;
    void hideBanner() override;
    bool interstitialReady() const override { return ready_; }
    void loadInterstitial() override;
    void showInterstitial() override;
    void release() override;

    /// Advances the simulated network to `tick` and emits what is due.
    void tick(int64_t tick);

    /// Calls since the last take: "setKeys A B", "showBanner A", "hideBanner",
    /// "loadInterstitial B", "showInterstitial", "release".
    std::vector<std::string> takeCalls() { return std::exchange(calls_, {}); }
    bool bannerShown() const { return banner_; }
    bool released() const { return released_; }

private:
    /// Whether a call is to be recorded and acted on.
    bool live() const { return options_.simulate && !released_; }

    SimulatedAdOptions options_;
    std::string bannerUnit_, interstitialUnit_;
    int64_t tick_ = 0;
    bool banner_ = false;
    bool ready_ = false;
    bool released_ = false;
    int64_t readyAt_ = -1;
    int64_t shownAt_ = -1;
    int64_t closeAt_ = -1;
    std::vector<std::string> calls_;
};

}  // namespace kb
