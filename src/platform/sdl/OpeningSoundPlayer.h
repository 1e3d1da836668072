#pragma once
// The window's sound: the audio device opens on a thread of its own while
// the window and its renderer come up, and the player stands in for it
// until it is open.
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/HostSound.h"
#include "platform/sdl/SdlSoundPlayer.h"

namespace kb {

/// The open device's player, or why there is none.
struct OpenedAudio {
    std::unique_ptr<SdlSoundPlayer> player;
    std::string error;
};

/// Starts opening the audio device on a thread of its own.
std::future<OpenedAudio> openAudioDevice();

/// The sound player of a window whose audio device opens on a thread of its
/// own while the window and its renderer come up: opening a device, or
/// finding that there is none, takes about a tenth of a second, which the
/// first frame need not wait for. Until the device is open nothing has
/// played, so polls and stops have nothing to do; the first sound played
/// waits for it.
class OpeningSoundPlayer : public HostSoundPlayer {
public:
    OpeningSoundPlayer(std::future<OpenedAudio> opening, std::function<int64_t()> clock)
        : opening_(std::move(opening)), clock_(std::move(clock)) {}

    std::shared_ptr<SoundChannel> play(const std::string& name, double offsetMs, int loops, double volume) override {
        return ready(true)->play(name, offsetMs, loops, volume);
    }
    void stopAll() override {
        if (HostSoundPlayer* p = ready(false)) p->stopAll();
    }
    std::vector<SoundStart> takeStarted() override {
        HostSoundPlayer* p = ready(false);
        return p ? p->takeStarted() : std::vector<SoundStart>{};
    }
    void setLibrary(const std::map<std::string, std::string>& files) override {
        if (HostSoundPlayer* p = ready(false)) {
            p->setLibrary(files);
        } else {
            for (const auto& [name, path] : files) library_[name] = path;
        }
    }
    void poll() override {
        if (HostSoundPlayer* p = ready(false)) p->poll();
    }

private:
    /// The player once the device is open (or known missing); nullptr while
    /// it is still opening, unless `wait`.
    HostSoundPlayer* ready(bool wait);

    std::future<OpenedAudio> opening_;
    std::function<int64_t()> clock_;
    std::unique_ptr<HostSoundPlayer> player_;
    std::map<std::string, std::string> library_;
};

}  // namespace kb
