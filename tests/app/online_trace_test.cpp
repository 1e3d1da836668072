// A headless run of the game whose config points at a feed server of the
// test's own, judged by its trace: the feed request, the picture loads and
// the links opened, each on the frame it happened.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/Options.h"
#include "app/Runner.h"
#include "support/http_server.h"
#include "support/scratch_dir.h"

namespace kb {
namespace {

using nlohmann::json;

TEST(OnlineTrace, FeedRequestPictureLoadsAndLinksOpenedShowOnTheirFrames) {
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    server.serve("/p.png", test::encodedPicture(90, 70, 0x3366cc), "image/png");
    server.serve("/reclm/mobilegames.xml",
                 "<feed><ads><ad TYPE=\"android\" ACTIVE=\"true\"><cat NAME=\"car-bike\">"
                 "<image ID=\"7\" URL=\"" +
                     server.url("/p.png") +
                     "\" LINK=\"https://example.com/seven\"/>"
                     "</cat></ad></ads></feed>",
                 "application/xml");
    test::ScratchDir dir;
    const std::string config = (dir.path() / "config.json").string();
    std::ofstream(config) << json{{"feedHost", server.base()},
                                  {"socialPage", "https://social.example/k"},
                                  {"ads", {{"simulate", true}}},
                                  {"adUnits", {{"android", {"unit-1", "unit-2"}}}}}
                                 .dump();
    // The network answers in real time while headless frames run back to
    // back: the clicks come late enough for any reply to be in.
    const std::string input = (dir.path() / "input.jsonl").string();
    std::ofstream(input) << "{\"frame\": 29000, \"type\": \"click\", \"target\": \"social\"}\n"
                            "{\"frame\": 29010, \"type\": \"click\", \"target\": \"openBtn\"}\n"
                            "{\"frame\": 29030, \"type\": \"click\", \"target\": \"ad\"}\n";
    const std::string trace = (dir.path() / "trace.jsonl").string();
    ParsedOptions parsed =
        parseOptions({"--headless", "--config", config, "--input", input, "--frames", "29040", "--trace", trace});
    ASSERT_EQ(parsed.action, ParsedOptions::Action::Run);
    ASSERT_EQ(runGame(parsed.options), 0);

    std::map<int64_t, json> lines;
    std::ifstream in(trace);
    for (std::string l; std::getline(in, l);) {
        json j = json::parse(l);
        if (!j["http"].empty() || !j["urls"].empty() || j.contains("ads")) lines[j["frame"].get<int64_t>()] = j;
    }
    ASSERT_GE(lines.size(), 4u);
    auto it = lines.begin();
    // The title entry: the feed request and the banner.
    EXPECT_EQ(it->first, 345);
    ASSERT_EQ(it->second["http"].size(), 1u);
    const std::string feed = it->second["http"][0];
    EXPECT_EQ(feed.rfind(server.base() + "/reclm/mobilegames.xml?", 0), 0u) << feed;
    EXPECT_EQ(it->second["ads"], json::array({"setKeys unit-1 unit-2", "showBanner unit-1"}));
    // Then, once the feed is in, its picture.
    ++it;
    EXPECT_GT(it->first, 345);
    EXPECT_EQ(it->second["http"], json::array({server.url("/p.png")}));
    EXPECT_EQ(lines[29000]["urls"], json::array({"https://social.example/k"}));
    EXPECT_EQ(lines[29030]["urls"], json::array({"https://example.com/seven"}));
}

TEST(OnlineTrace, ABadConfigValueStopsTheStartWithItsName) {
    test::ScratchDir dir;
    const std::string config = (dir.path() / "config.json").string();
    std::ofstream(config) << R"({"feedHost": "localhost:8080"})";
    ParsedOptions parsed = parseOptions({"--headless", "--config", config, "--frames", "2"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(runGame(parsed.options), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("config.json: feedHost must be an http:// or https:// address"), std::string::npos) << err;
}

}  // namespace
}  // namespace kb
