#pragma once
// The platform of tests, tools and --headless runs: no window, no audio
// device, no pacing. The clock follows the runner's tick, random numbers come
// from the seed, sounds are recorded rather than played, and the network is
// off unless the config file says "network": true.
#include "platform/HostPlatform.h"
#include "platform/RecordingSoundPlayer.h"

namespace kb {

class HeadlessPlatform : public HostPlatform {
public:
    explicit HeadlessPlatform(PlatformOptions options = {});

    HostSoundPlayer& soundPlayer() override { return sound_; }
    /// The recording player, for tests that set sound lengths or read channels.
    RecordingSoundPlayer& recorder() { return sound_; }

private:
    RecordingSoundPlayer sound_;
};

}  // namespace kb
