// The online services as the shell uses them: the promotion container and
// its feed gate, the ad network's banner and interstitials, the outbound
// links and the score report.
#include <algorithm>

#include "game/online/BigAdContainerHolder_43.h"
#include "game/online/_mobileSmallAd_49.h"
#include "game/shell/Main.h"
#include "platform/Links.h"

namespace kb {

// --- promotion ---------------------------------------------------------------------

void Main::createPromotionContainer() {
    // Without a feed host the game carries no promotion: no request, no
    // panel, and the no-internet gate stays open.
    if (settings_.online.feedHost.empty()) return;
    // One container at a time: a later title entry replaces the earlier one
    // rather than piling another panel on top, and keeps its last answer.
    bool lastAnswer = false;
    if (bigAdHolder) {
        lastAnswer = bigAdHolder->isOnline;
        bigAdHolder->dispose();
        bigAdHolder.reset();
    }
    if (bigAdContainer && bigAdContainer->parent()) bigAdContainer->parent()->removeChild(*bigAdContainer);
    bigAdContainer = catalogue_.createClip("mobileBigAd");
    bigAdContainer->name = "mobileBigAd";
    stage_.root().addChild(bigAdContainer);
    if (auto holder = bigAdContainer->child<Clip>("container"))
        bigAdHolder = BigAdContainerHolder_43::create(*this, holder, lastAnswer);
}

void Main::onNetworkChange() {
    if (bigAdContainer && bigAdHolder) bigAdHolder->initAD();
}

bool Main::feedOnline() const { return !bigAdHolder || bigAdHolder->isOnline; }

void Main::bindPlacedArt(Container& screen) {
    std::erase_if(miniAds_, [](const auto& m) { return m->gone(); });
    std::erase_if(socialButtons_, [](const auto& b) { return b->gone(); });
    std::vector<Container*> open{&screen};
    while (!open.empty()) {
        Container* c = open.back();
        open.pop_back();
        for (const auto& child : c->children()) {
            auto clip = std::dynamic_pointer_cast<Clip>(child);
            if (clip && clip->linkage == "_mobileSmallAd_49")
                miniAds_.push_back(std::make_unique<_mobileSmallAd_49>(*this, clip));
            else if (clip && clip->linkage == "facebook_53")
                socialButtons_.push_back(std::make_unique<facebook_53>(*this, clip));
            else if (Container* inner = child->asContainer())
                open.push_back(inner);
        }
    }
}

// --- the ad network ------------------------------------------------------------------

void Main::setUpAds() {
    AdClient& ads = platform_.ads();
    if (!ads.supported()) return;
    const auto& units = TYPE_DEVICE == ANDROID_DEVICE ? settings_.online.adUnitsAndroid : settings_.online.adUnitsIos;
    ads.setKeys(units[0], units[1]);
    // The client may outlive the game or die before it: the handlers hold a
    // token that the game's end expires, rather than being taken off a client
    // that may be gone by then.
    std::weak_ptr<bool> alive = adsAlive_;
    auto guarded = [alive](auto handler) {
        return [alive, handler] {
            if (alive.lock()) handler();
        };
    };
    ads.onInterstitialReceived.connect(guarded([this] { onAdReceived(); }));
    ads.onLeaveApplication.connect(guarded([this] { onLeave(); }));
    ads.onInterstitialPresented.connect(guarded([this] { onInterstitialOnScreen(); }));
    ads.onInterstitialDismissed.connect(guarded([this] { onInterstitialClosed(); }));
    // An interstitial that arrived during play is shown once the level is over.
    adWaitConnection_ = stage_.onEnterFrame.connect([this] {
        if (!interstitialWaiting_ || levelRunning()) return;
        interstitialWaiting_ = false;
        if (!adsReleased_ && platform_.ads().interstitialReady()) platform_.ads().showInterstitial();
    });
}

void Main::addAds() {
    AdClient& ads = platform_.ads();
    if (!ads.supported() || adsExiste) return;
    adsExiste = true;
    if (!adsReleased_) ads.showBanner();
}

void Main::showOrPrepareInterstitial() {
    AdClient& ads = platform_.ads();
    if (!ads.supported() || adsReleased_) return;
    if (ads.interstitialReady()) {
        interstitialWaiting_ = false;
        ads.showInterstitial();
    } else {
        ads.loadInterstitial();
    }
}

void Main::onAdReceived() {
    if (adsReleased_) return;
    // Not over a level being played: it waits for the level's end.
    if (levelRunning()) {
        interstitialWaiting_ = true;
        return;
    }
    platform_.ads().showInterstitial();
}

void Main::onLeave() {
    if (adsReleased_) return;
    adsReleased_ = true;
    interstitialWaiting_ = false;
    platform_.ads().release();
}

void Main::onInterstitialOnScreen() {
    if (!adsReleased_ && adsExiste) platform_.ads().hideBanner();
}

void Main::onInterstitialClosed() {
    if (!adsReleased_ && adsExiste) platform_.ads().showBanner();
}

void Main::releaseOnline() {
    // Nothing of the platform here: it may already be gone.
    adsAlive_.reset();
    stage_.onEnterFrame.disconnect(adWaitConnection_);
    if (bigAdHolder) bigAdHolder->dispose();
    miniAds_.clear();
    socialButtons_.clear();
}

// --- links and the score report ----------------------------------------------------------

void Main::openMoreGames() {
    const OnlineConfig& o = settings_.online;
    if (TYPE_DEVICE == ANDROID_DEVICE) {
        if (!o.androidPublisher.empty())
            platform_.openUrl("market://search?q=pub:" + percentEncode(o.androidPublisher));
    } else if (!o.iosStoreHost.empty() && !o.iosDeveloper.empty()) {
        platform_.openUrl("itms-apps://" + o.iosStoreHost + "/apps/" + percentEncode(o.iosDeveloper, "/"));
    }
}

void Main::openAfterLastLevel() {
    const std::string& page = settings_.online.promoPage;
    if (page.empty()) return;
    platform_.openUrl(page + "?utm_source=" + percentEncode(platform_.applicationDomain()) +
                      "&utm_medium=game&utm_content=nextLvl&utm_campaign=" + percentEncode(gameName));
}

void Main::sendScore() {
    if (!sendHighScore || settings_.online.scoreHost.empty()) return;
    addCoins.sendMessagetoURL(platform_, settings_.online.scoreHost, currentLevel, levelScore(highS, gameTime),
                              HIGHSCORE_ID);
}

}  // namespace kb
