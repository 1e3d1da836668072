#pragma once
// The ad client of the desktop and headless builds. By default it reports
// that ads are not supported and ignores every call. With simulation on
// ("ads": {"simulate": true} in the config file) it records every call and
// plays the network's part: an interstitial is ready one tick after it was
// prepared, and showing one reports "shown" on the next tick and
// "dismissed" on the tick after.
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace kb {

class SimulatedAdClient : public AdClient {
public:
    explicit SimulatedAdClient(bool simulate) : simulate_(simulate) {}

    bool supported() const override { return simulate_; }
    void showBanner(const std::string& unitId) override;
    void hideBanner() override;
    void prepareInterstitial(const std::string& unitId) override;
    bool interstitialReady() const override { return ready_; }
    void showInterstitial() override;

    /// Advances the simulated network to `tick` and emits its events.
    void tick(int64_t tick);

    /// Calls since the last take, e.g. "showBanner unit-1", "showInterstitial".
    std::vector<std::string> takeCalls() { return std::exchange(calls_, {}); }
    bool bannerShown() const { return banner_; }

private:
    bool simulate_;
    int64_t tick_ = 0;
    bool banner_ = false;
    bool ready_ = false;
    int64_t readyAt_ = -1;
    int64_t shownAt_ = -1;
    int64_t dismissAt_ = -1;
    std::vector<std::string> calls_;
};

}  // namespace kb
