// The config file's service keys: what is read, and what is refused with a
// message naming the key.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "game/online/OnlineConfig.h"

namespace kb {
namespace {

using nlohmann::json;

// Feeds JSON to OnlineConfig::fromJson and checks both outcomes: a filled OnlineConfig, or a
// ConfigError that names the offending key. The accepted document sets every service key to a
// distinct value, so a value stored in the wrong field would show up. It also carries an unknown
// key, "other", which must not cause a refusal. An empty object must parse too, leaving the feed
// host empty and score sending off. The refused documents each hold one fault and run through a
// single loop.
TEST(OnlineConfig, ReadsEveryKeyAndDefaultsToNoServices) {
    const OnlineConfig none = OnlineConfig::fromJson(json::object());
    EXPECT_TRUE(none.feedHost.empty());
    EXPECT_FALSE(none.sendHighScore);
    const OnlineConfig c = OnlineConfig::fromJson(json::parse(R"({
        "feedHost": "http://127.0.0.1:8080/", "scoreHost": "https://scores.example",
        "promoPage": "https://m.example/more", "socialPage": "https://social.example/k",
        "androidPublisher": "Krell Games", "iosStoreHost": "apps.apple.com", "iosDeveloper": "dev/id1",
        "adUnits": {"android": ["a1", "a2"], "ios": ["i1", "i2"]}, "sendHighScore": true, "other": 1})"));
    EXPECT_EQ(c.feedHost, "http://127.0.0.1:8080");  // no trailing slash
    EXPECT_EQ(c.scoreHost, "https://scores.example");
    EXPECT_EQ(c.promoPage, "https://m.example/more");
    EXPECT_EQ(c.socialPage, "https://social.example/k");
    EXPECT_EQ(c.androidPublisher, "Krell Games");
    EXPECT_EQ(c.iosStoreHost, "apps.apple.com");
    EXPECT_EQ(c.iosDeveloper, "dev/id1");
    EXPECT_EQ(c.adUnitsAndroid, (std::array<std::string, 2>{"a1", "a2"}));
    EXPECT_EQ(c.adUnitsIos, (std::array<std::string, 2>{"i1", "i2"}));
    EXPECT_TRUE(c.sendHighScore);
}

TEST(OnlineConfig, RefusesValuesOfTheWrongKindOrForm) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"feedHost": 8080})", "feedHost"},
        {R"({"feedHost": "127.0.0.1:8080"})", "feedHost"},
        {R"({"feedHost": "ftp://host"})", "feedHost"},
        {R"({"scoreHost": "http://h/?x=1"})", "scoreHost"},
        {R"({"promoPage": "http://h/p#top"})", "promoPage"},
        {R"j({"socialPage": "javascript:alert(1)"})j", "socialPage"},
        {R"({"iosStoreHost": "apps.apple.com/evil path"})", "iosStoreHost"},
        {R"({"androidPublisher": "a\nb"})", "androidPublisher"},
        {R"({"adUnits": ["a", "b"]})", "adUnits"},
        {R"({"adUnits": {"android": ["only one"]}})", "adUnits.android"},
        {R"({"adUnits": {"ios": ["a", 2]}})", "adUnits.ios"},
        {R"({"sendHighScore": "yes"})", "sendHighScore"},
        {R"({"ads": "yes"})", "ads"},
        {R"({"ads": {"simulate": 1}})", "ads.simulate"},
        {R"({"ads": {"simulate": true, "leave": "no"}})", "ads.leave"}};
    // Only the length is wrong here: the scheme and host match the accepted socialPage above, but
    // 2048 more characters follow.
    const std::string longPage = R"({"socialPage": "https://social.example/)" + std::string(2048, 'k') + "\"}";
    const std::pair<std::string, std::string> longCase{longPage, "socialPage"};
    // The table holds pointers to literals, while the long page is built at run time, so both are
    // copied into owning strings for one loop.
    std::vector<std::pair<std::string, std::string>> all(std::begin(cases), std::end(cases));
    all.push_back(longCase);
    for (const auto& [text, key] : all) {
        try {
            OnlineConfig::fromJson(json::parse(text));
            // Reached only if fromJson returned. The failure is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << "accepted " << text;
        } catch (const ConfigError& e) {
            // rfind with position 0 can match only at the start, so 0 means the message begins
            // with the key. A message beginning "adUnits.android" would also satisfy the shorter
            // key "adUnits".
            EXPECT_EQ(std::string(e.what()).rfind(key, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace kb
