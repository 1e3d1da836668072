// Hooks of the online services (ad network, links). They do the least that
// keeps the shell's flow intact until those services are built.
#include "game/shell/Main.h"

namespace kb {

void Main::addAds() {
    if (adsExiste) return;
    AdClient& ads = platform_.ads();
    if (!ads.supported()) return;
    ads.showBanner(settings_.config.value("bannerId", std::string("banner")));
    adsExiste = true;
}

void Main::showOrPrepareInterstitial() {
    AdClient& ads = platform_.ads();
    if (!ads.supported()) return;
    if (ads.interstitialReady())
        ads.showInterstitial();
    else
        ads.prepareInterstitial(settings_.config.value("interstitialId", std::string("interstitial")));
}

void Main::openMoreGames() {
    const std::string url = settings_.config.value("moreGamesUrl", std::string());
    if (!url.empty()) platform_.openUrl(url);
}

void Main::openAfterLastLevel() {
    const std::string url = settings_.config.value("afterLastLevelUrl", std::string());
    if (!url.empty()) platform_.openUrl(url);
}

}  // namespace kb
