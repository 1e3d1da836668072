#pragma once
// The platform of tests, tools and --headless runs: no window, no audio
// device, no pacing. The clock follows the runner's tick, random numbers come
// from the seed and sounds are recorded rather than played. HTTP requests
// are real (libcurl), as on the desktop, but each tick waits for the ones in
// flight, so their replies land on the next tick whatever the network does.
#include "platform/host/HostPlatform.h"
#include "platform/host/RecordingSoundPlayer.h"

namespace kb {

class HeadlessPlatform : public HostPlatform {
public:
    explicit HeadlessPlatform(PlatformOptions options = {});
    /// With another HTTP client, e.g. OfflineHttp for tests that must not
    /// reach any network.
    HeadlessPlatform(PlatformOptions options, std::unique_ptr<PollingHttp> http);

    /// Waits for the HTTP requests in flight first (PlatformOptions::settleHttp).
    std::vector<InputEvent> pump() override;
    HostSoundPlayer& soundPlayer() override { return sound_; }
    /// The recording player, for tests that set sound lengths or read channels.
    RecordingSoundPlayer& recorder() { return sound_; }

private:
    RecordingSoundPlayer sound_;
};

}  // namespace kb
