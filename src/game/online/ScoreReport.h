#pragma once
// The score report: an HTTP GET to the score service naming the game, the
// level won and its score. The reply, and any failure, are ignored.
#include <string>

namespace kb {

class Platform;

/// Sends `newURL` to the score service.
class SendToWeb {
public:
    /// Sends a GET of `url` and forgets it. Where the platform has a
    /// cross-domain permission model the address's domain would be allowed
    /// first; the desktop and headless platforms have none.
    static void securityInfo(Platform& platform, const std::string& url);
};

/// Builds the report's address. One per game (the game's own state, not a
/// global): `newURL` is the last report built.
class AddCoins {
public:
    std::string newURL;

    /// newURL = host + "/api/" + id + "/?level=" + level + "&score=" + score,
    /// the numbers in plain decimal digits; then sends it.
    void sendMessagetoURL(Platform& platform, const std::string& scoreHost, double level, double score,
                          double id = 6710);
};

/// The score of a level won after `gameTimeMs` of play: `highS` minus the
/// seconds, truncated toward zero, and 0 when that is below 0.
int levelScore(double highS, double gameTimeMs);

}  // namespace kb
