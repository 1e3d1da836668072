#pragma once
// The side of a sound player that the platform drives rather than the game:
// where the sound files are, and the per-tick poll that turns ended sounds
// into end notifications on the game thread.
#include <map>
#include <string>

#include "platform/Platform.h"

namespace kb {

class HostSoundPlayer : public SoundPlayer {
public:
    /// The sounds it can play: catalogue sound name -> file path. Sounds whose
    /// file cannot be read are left out (play() then returns nullptr).
    virtual void setLibrary(const std::map<std::string, std::string>& files) = 0;
    /// Emits onComplete for every sound that has ended by itself since the
    /// last poll. Runs on the game thread, once per tick.
    virtual void poll() = 0;
};

}  // namespace kb
