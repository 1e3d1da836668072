#pragma once
// The outside services' addresses and the ad-unit identifiers, read from the
// --config file (README.md lists every key). Everything is optional: an
// address that is not set switches its service off.
#include <array>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace kb {

/// A config value of the wrong kind or form; what() names the key.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OnlineConfig {
    /// The maker's web host with the promotion feed, scheme and host
    /// ("http://127.0.0.1:8080"), no trailing slash. Empty: no promotion at
    /// all, no request, and no level is refused for want of the feed.
    std::string feedHost;
    /// The score service's base address; empty: no score report.
    std::string scoreHost;
    /// The page opened after the last level (scheme, host and path).
    std::string promoPage;
    /// The maker's page on a social network.
    std::string socialPage;
    /// The publisher's name in the Android store (the more-games link).
    std::string androidPublisher;
    /// The iOS store's host and the developer's name there.
    std::string iosStoreHost;
    std::string iosDeveloper;
    /// Ad-unit identifiers per device family, in the client's order.
    std::array<std::string, 2> adUnitsAndroid;
    std::array<std::string, 2> adUnitsIos;
    /// Sends the score report of every won level.
    bool sendHighScore = false;

    /// Reads the keys from a config object; throws ConfigError for a value
    /// of the wrong kind or an address of the wrong form. Keys it does not
    /// know are left to others.
    static OnlineConfig fromJson(const nlohmann::json& config);
};

}  // namespace kb
