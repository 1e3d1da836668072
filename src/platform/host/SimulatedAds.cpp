/*
 * Plays an ad network by tick numbers: calls are logged and set a due tick, and tick() later emits
 * the matching signal. Loading leads to ready_, showing uses it up, and presentation schedules the
 * close. After release() calls are neither logged nor acted on.
 */
#include "platform/host/SimulatedAds.h"

namespace kb {

void SimulatedAdClient::setKeys(const std::string& first, const std::string& second) {
    if (!live()) return;
    calls_.push_back("setKeys " + first + " " + second);
    bannerUnit_ = first;
    interstitialUnit_ = second;
}

void SimulatedAdClient::showBanner() {
    if (!live()) return;
    calls_.push_back("showBanner " + bannerUnit_);
    banner_ = true;
}

void SimulatedAdClient::hideBanner() {
    if (!live()) return;
    calls_.push_back("hideBanner");
    banner_ = false;
}

void SimulatedAdClient::loadInterstitial() {
    if (!live()) return;
    calls_.push_back("loadInterstitial " + interstitialUnit_);
    // Loading at tick 5 makes it ready at 6; shown then, it is presented at 7 and closed at 8.
    if (!ready_ && !options_.failLoads) readyAt_ = tick_ + 1;
}

void SimulatedAdClient::showInterstitial() {
    if (!live()) return;
    calls_.push_back("showInterstitial");
    if (!ready_) return;
    ready_ = false;
    shownAt_ = tick_ + 1;
}

void SimulatedAdClient::release() {
    if (!live()) return;
    calls_.push_back("release");
    released_ = true;
    banner_ = ready_ = false;
    // -1 means nothing is due.
    readyAt_ = shownAt_ = closeAt_ = -1;
}

void SimulatedAdClient::tick(int64_t tick) {
    tick_ = tick;
    if (!live()) return;
    // Notifications go out from the tick, never from inside the game's own
    // call; a handler may release the client, which stops the rest.
    if (readyAt_ >= 0 && tick_ >= readyAt_) {
        // Cleared before the signal, so that a handler's own calls can set a new due tick without
        // it being wiped afterwards.
        readyAt_ = -1;
        ready_ = true;
        onInterstitialReceived.emit();
    }
    if (!live()) return;
    if (closeAt_ >= 0 && tick_ >= closeAt_) {
        closeAt_ = -1;
        if (options_.leaveFromInterstitial)
            onLeaveApplication.emit();
        else
            onInterstitialDismissed.emit();
    }
    if (!live()) return;
    if (shownAt_ >= 0 && tick_ >= shownAt_) {
        shownAt_ = -1;
        closeAt_ = tick_ + 1;
        onInterstitialPresented.emit();
    }
}

}  // namespace kb
