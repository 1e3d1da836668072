#pragma once
// Sound on the desktop through SDL_mixer: one mixer channel per playing
// sound, 32 of them. A start offset plays the loaded samples from that point
// (a chunk over the same buffer); every repeat starts again at the offset.
//
// SDL_mixer reports a finished channel on its audio thread. That callback
// only queues the channel number; poll() on the game thread turns the queue
// into onComplete for sounds that ended by themselves (not ones stopped).
#include <SDL_mixer.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/HostSound.h"

namespace kb {

class SdlSoundPlayer : public HostSoundPlayer {
public:
    static constexpr int kChannels = 32;

    /// Opens the audio device (44100 Hz, 16-bit, stereo); nullptr with
    /// `error` set when there is none. One player at a time per process.
    static std::unique_ptr<SdlSoundPlayer> open(std::string* error);
    ~SdlSoundPlayer() override;
    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    void setLibrary(const std::map<std::string, std::string>& files) override;
    std::shared_ptr<SoundChannel> play(const std::string& name, double offsetMs, int loops, double volume) override;
    void stopAll() override;
    std::vector<SoundStart> takeStarted() override { return std::exchange(started_, {}); }
    void poll() override;

    class Channel;

private:
    SdlSoundPlayer(int frequency, int bytesPerFrame);
    static void channelFinished(int channel);
    void finished(int channel);

    struct Sound {
        Mix_Chunk* chunk = nullptr;
        double lengthMs = 0;
    };
    int frequency_;
    int bytesPerFrame_;
    std::map<std::string, Sound> sounds_;
    std::vector<std::shared_ptr<Channel>> byChannel_;  ///< what each mixer channel plays
    std::vector<std::shared_ptr<Channel>> endedUnseen_;
    std::vector<SoundStart> started_;

    std::mutex finishedMutex_;
    std::vector<int> finishedQueue_;  ///< filled on the audio thread
};

}  // namespace kb
