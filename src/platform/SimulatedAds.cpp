/*
 * Plays an ad network on a tick counter. Calls from the game are logged and at most set a due
 * tick; tick() later compares those with the current one and emits the events. Showing at tick 10
 * gives "shown" at 11 and "dismissed" at 12.
 */
#include "platform/SimulatedAds.h"

#include <utility>

namespace kb {

void SimulatedAdClient::showBanner(const std::string& unitId) {
    if (!simulate_) return;
    calls_.push_back("showBanner " + unitId);
    banner_ = true;
}

void SimulatedAdClient::hideBanner() {
    if (!simulate_) return;
    calls_.push_back("hideBanner");
    banner_ = false;
}

void SimulatedAdClient::prepareInterstitial(const std::string& unitId) {
    if (!simulate_) return;
    calls_.push_back("prepareInterstitial " + unitId);
    // With one already loaded, the call is logged but schedules nothing.
    if (!ready_) readyAt_ = tick_ + 1;
}

void SimulatedAdClient::showInterstitial() {
    if (!simulate_) return;
    calls_.push_back("showInterstitial");
    if (!ready_) return;
    ready_ = false;
    shownAt_ = tick_ + 1;
}

void SimulatedAdClient::tick(int64_t tick) {
    tick_ = tick;
    if (!simulate_) return;
    // Events go out from the tick, never from inside the game's own call.
    if (readyAt_ >= 0 && tick_ >= readyAt_) {
        // State changes before the emit, so a handler of "loaded" can show the interstitial at
        // once.
        readyAt_ = -1;
        ready_ = true;
        onEvent.emit("loaded");
    }
    // Checked before "shown", so when both are due on one tick the earlier interstitial's end is
    // reported first.
    if (dismissAt_ >= 0 && tick_ >= dismissAt_) {
        dismissAt_ = -1;
        onEvent.emit("dismissed");
    }
    if (shownAt_ >= 0 && tick_ >= shownAt_) {
        shownAt_ = -1;
        dismissAt_ = tick_ + 1;
        onEvent.emit("shown");
    }
}

}  // namespace kb
