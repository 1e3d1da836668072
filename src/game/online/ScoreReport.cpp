/*
 * Computes a level's score and sends it as a GET whose address carries the numbers; the reply is
 * dropped.
 */
#include "game/online/ScoreReport.h"

#include <cmath>
#include <cstdio>

#include "platform/Platform.h"

namespace kb {
namespace {

std::string decimal(double v) {
    if (!std::isfinite(v)) return "0";
    char buf[64];
    // Adding a zero case avoids "-0": -0.4 truncates to negative zero, which would print its sign.
    std::snprintf(buf, sizeof buf, "%.0f", std::trunc(v) == 0 ? 0.0 : std::trunc(v));
    return buf;
}

}  // namespace

void SendToWeb::securityInfo(Platform& platform, const std::string& url) {
    platform.http().get(url, [](const HttpResponse&) {});
}

void AddCoins::sendMessagetoURL(Platform& platform, const std::string& scoreHost, double level, double score,
                                double id) {
    newURL = scoreHost + "/api/" + decimal(id) + "/?level=" + decimal(level) + "&score=" + decimal(score);
    SendToWeb::securityInfo(platform, newURL);
}

int levelScore(double highS, double gameTimeMs) {
    const double score = std::trunc(highS - gameTimeMs / 1000.0);
    // Written as a negation so that NaN also gives 0; 100 minus 12500 ms gives 87.
    if (!(score > 0)) return 0;
    return score > 2147483647.0 ? 2147483647 : static_cast<int>(score);
}

}  // namespace kb
