#include "platform/headless/HeadlessPlatform.h"

namespace kb {
namespace {

std::unique_ptr<PollingHttp> headlessHttp(const nlohmann::json& config) {
    // Off by default: a headless run must not depend on the network.
    if (configFlag(config, {"network"})) return std::make_unique<CurlHttp>();
    return std::make_unique<OfflineHttp>();
}

}  // namespace

HeadlessPlatform::HeadlessPlatform(PlatformOptions options)
    : HostPlatform(options, headlessHttp(options.config)), sound_([this] { return millis(); }) {}

}  // namespace kb
