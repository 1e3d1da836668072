#include "platform/headless/HeadlessPlatform.h"

namespace kb {

// Real requests, as on the desktop: with no service address configured the
// game makes none, so a default headless run never touches the network.
HeadlessPlatform::HeadlessPlatform(PlatformOptions options)
    : HeadlessPlatform(std::move(options), std::make_unique<CurlHttp>()) {}

HeadlessPlatform::HeadlessPlatform(PlatformOptions options, std::unique_ptr<PollingHttp> http)
    : HostPlatform(std::move(options), std::move(http)), sound_([this] { return millis(); }) {}

std::vector<InputEvent> HeadlessPlatform::pump() {
    if (options().settleHttp) pollingHttp().settle();
    return HostPlatform::pump();
}

}  // namespace kb
