#pragma once
// A sound player that plays nothing: it records what was started and keeps
// channels whose position and end follow the platform's clock, exactly as if
// the sounds were playing. Headless runs use it, and the desktop falls back
// to it when no audio device opens.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/HostSound.h"

namespace kb {

class RecordingSoundPlayer : public HostSoundPlayer {
public:
    /// `clock` reads the platform's millisecond clock; at most `channels`
    /// sounds play at once.
    explicit RecordingSoundPlayer(std::function<int64_t()> clock, int channels = 32);
    ~RecordingSoundPlayer() override;

    /// Reads each file's length from its WAV header.
    void setLibrary(const std::map<std::string, std::string>& files) override;
    /// Makes a sound known with the given length (tests, tools).
    void setLength(const std::string& name, double lengthMs);

    std::shared_ptr<SoundChannel> play(const std::string& name, double offsetMs, int loops, double volume) override;
    void stopAll() override;
    std::vector<SoundStart> takeStarted() override;
    void poll() override;

    /// Channels playing now.
    int playingCount() const;
    /// The channels playing now, oldest first (tests read their volume and pan).
    std::vector<std::shared_ptr<SoundChannel>> playingChannels() const;

    class Channel;

private:
    std::shared_ptr<std::function<int64_t()>> clock_;
    int maxChannels_;
    std::map<std::string, double> lengths_;
    std::vector<std::shared_ptr<Channel>> playing_;
    std::vector<SoundStart> started_;
};

}  // namespace kb
