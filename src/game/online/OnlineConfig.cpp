/*
 * Turns the parsed config object into an OnlineConfig, checking each value before it is returned.
 * The entry point reads plain texts through one helper, addresses through a second that adds form
 * checks to the first, and ad-unit lists through a third. A missing key leaves an empty value,
 * while a value of the wrong kind or form throws ConfigError, so the caller never receives a
 * half-filled result.
 */
#include "game/online/OnlineConfig.h"

#include "platform/Links.h"

namespace kb {
namespace {

// A missing key and an explicit null both give an empty text, which the callers accept as not set.
std::string text(const nlohmann::json& config, const char* key) {
    auto it = config.find(key);
    if (it == config.end() || it->is_null()) return {};
    if (!it->is_string()) throw ConfigError(std::string(key) + " must be a text");
    const std::string value = it->get<std::string>();
    // The unsigned type matters: as a signed char, UTF-8 bytes from 0x80 up would be negative,
    // fall below 0x20 and be refused.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f) throw ConfigError(std::string(key) + " must not hold control characters");
    return value;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

/// An http or https address without a query or fragment; trailing slashes go.
std::string webAddress(const nlohmann::json& config, const char* key) {
    std::string value = text(config, key);
    if (value.empty()) return value;
    const bool web =
        (startsWith(value, "http://") && value.size() > 7) || (startsWith(value, "https://") && value.size() > 8);
    if (!web || !isOpenableLink(value) || value.find_first_of("?#") != std::string::npos)
        throw ConfigError(std::string(key) + " must be an http:// or https:// address without '?' or '#', not '" +
                          value + "'");
    while (value.size() > 1 && value.back() == '/' && value[value.size() - 2] != '/') value.pop_back();
    return value;
}

// A missing family gives two empty texts; a present one must hold exactly two, kept in their
// order.
std::array<std::string, 2> unitPair(const nlohmann::json& units, const char* family) {
    auto it = units.find(family);
    if (it == units.end()) return {};
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_string() || !(*it)[1].is_string())
        throw ConfigError(std::string("adUnits.") + family + " must be a list of two texts");
    return {(*it)[0].get<std::string>(), (*it)[1].get<std::string>()};
}

}  // namespace

OnlineConfig OnlineConfig::fromJson(const nlohmann::json& config) {
    OnlineConfig c;
    // A config that is not an object leaves all fields at their defaults and does not throw.
    if (!config.is_object()) return c;
    c.feedHost = webAddress(config, "feedHost");
    c.scoreHost = webAddress(config, "scoreHost");
    c.promoPage = webAddress(config, "promoPage");
    c.socialPage = text(config, "socialPage");
    if (!c.socialPage.empty() && !isOpenableLink(c.socialPage))
        throw ConfigError("socialPage must be an http, https, market or itms-apps address, not '" + c.socialPage + "'");
    c.androidPublisher = text(config, "androidPublisher");
    c.iosStoreHost = text(config, "iosStoreHost");
    // An empty host passes, since the search finds nothing. The set admits a port, as in
    // "localhost:8080", but no slash, so an address with its scheme is refused.
    if (c.iosStoreHost.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:") !=
        std::string::npos)
        throw ConfigError("iosStoreHost must be a host name such as apps.apple.com, not '" + c.iosStoreHost + "'");
    c.iosDeveloper = text(config, "iosDeveloper");
    if (auto it = config.find("adUnits"); it != config.end() && !it->is_null()) {
        if (!it->is_object()) throw ConfigError("adUnits must be {\"android\": [..], \"ios\": [..]}");
        c.adUnitsAndroid = unitPair(*it, "android");
        c.adUnitsIos = unitPair(*it, "ios");
    }
    if (auto it = config.find("sendHighScore"); it != config.end() && !it->is_null()) {
        if (!it->is_boolean()) throw ConfigError("sendHighScore must be true or false");
        c.sendHighScore = it->get<bool>();
    }
    // The desktop's stand-in for the ad network, read by the platform.
    if (auto it = config.find("ads"); it != config.end() && !it->is_null()) {
        if (!it->is_object()) throw ConfigError("ads must be {\"simulate\": true or false, ...}");
        // These flags are only checked here, not stored in the result; a missing or null one
        // passes.
        for (const char* key : {"simulate", "fail", "leave"})
            if (auto flag = it->find(key); flag != it->end() && !flag->is_null() && !flag->is_boolean())
                throw ConfigError(std::string("ads.") + key + " must be true or false");
    }
    return c;
}

}  // namespace kb
