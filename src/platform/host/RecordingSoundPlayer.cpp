/*
 * Keeps a silent account of sounds against a supplied millisecond clock. play() needs a length
 * known from setLibrary() or setLength(); it then logs the start and adds a channel whose Playback
 * works out position and end. Time alone ends nothing: a channel counts as playing until poll()
 * finds it due or something stops it.
 */
#include "platform/host/RecordingSoundPlayer.h"

#include <algorithm>
#include <utility>

#include "platform/host/Playback.h"
#include "platform/host/Wav.h"

namespace kb {

class RecordingSoundPlayer::Channel : public SoundChannel {
public:
    // Reading now() here relies on clock_ being declared before playback_, since members are
    // initialised in that order.
    Channel(std::shared_ptr<std::function<int64_t()>> clock, double offsetMs, double playedMs, int loops, double volume)
        : clock_(std::move(clock)), playback_(now(), offsetMs, playedMs, loops), volume_(volume) {}

    void setVolume(double v) override { volume_ = std::clamp(v, 0.0, 1.0); }
    double volume() const override { return volume_; }
    double position() const override { return playback_.position(now()); }
    void stop() override { playback_.stop(now()); }
    bool playing() const override { return playback_.playing(); }

    bool dueToEnd(int64_t nowMs) const { return playback_.dueToEnd(nowMs); }
    void end() { playback_.end(); }

private:
    int64_t now() const { return (*clock_)(); }

    std::shared_ptr<std::function<int64_t()>> clock_;
    Playback playback_;
    double volume_;
};

RecordingSoundPlayer::RecordingSoundPlayer(std::function<int64_t()> clock, int channels)
    : clock_(std::make_shared<std::function<int64_t()>>(std::move(clock))), maxChannels_(channels) {}

RecordingSoundPlayer::~RecordingSoundPlayer() = default;

void RecordingSoundPlayer::setLibrary(const std::map<std::string, std::string>& files) {
    // A file whose duration cannot be read is passed over, so its name keeps any length it had or
    // stays unknown to play().
    for (const auto& [name, path] : files)
        if (auto ms = wavFileDurationMs(path)) lengths_[name] = *ms;
}

void RecordingSoundPlayer::setLength(const std::string& name, double lengthMs) { lengths_[name] = lengthMs; }

std::shared_ptr<SoundChannel> RecordingSoundPlayer::play(const std::string& name, double offsetMs, int loops,
                                                         double volume) {
    auto it = lengths_.find(name);
    if (it == lengths_.end()) return nullptr;
    // Stopped channels leave first, so that they do not count against the limit.
    std::erase_if(playing_, [](const auto& c) { return !c->playing(); });
    if (static_cast<int>(playing_.size()) >= maxChannels_) return nullptr;
    offsetMs = std::clamp(offsetMs, 0.0, it->second);
    volume = std::clamp(volume, 0.0, 1.0);
    // One pass runs from the offset to the end: a 1000 ms sound from 300 with 2 loops has 700 ms
    // passes and is due after 1400 ms.
    auto channel = std::make_shared<Channel>(clock_, offsetMs, it->second - offsetMs, std::max(loops, 1), volume);
    playing_.push_back(channel);
    // The log holds the clamped volume and offset but the loops as asked for, so 0 is logged as 0
    // though the channel plays once.
    started_.push_back(SoundStart{name, volume, offsetMs, loops});
    return channel;
}

void RecordingSoundPlayer::stopAll() {
    for (auto& c : playing_) c->stop();
    playing_.clear();
}

std::vector<SoundStart> RecordingSoundPlayer::takeStarted() { return std::exchange(started_, {}); }

void RecordingSoundPlayer::poll() {
    const int64_t now = (*clock_)();
    // End handlers usually start the next sound: work on a copy.
    std::vector<std::shared_ptr<Channel>> ended;
    for (auto& c : playing_)
        if (c->dueToEnd(now)) ended.push_back(c);
    for (auto& c : ended) {
        if (!c->playing()) continue;  // stopped by an earlier end handler
        // Ended before the signal, so a handler sees it as not playing and a play() from there can
        // use its place.
        c->end();
        c->onComplete.emit();
    }
    std::erase_if(playing_, [](const auto& c) { return !c->playing(); });
}

int RecordingSoundPlayer::playingCount() const {
    return static_cast<int>(
        std::count_if(playing_.begin(), playing_.end(), [](const auto& c) { return c->playing(); }));
}

std::vector<std::shared_ptr<SoundChannel>> RecordingSoundPlayer::playingChannels() const {
    std::vector<std::shared_ptr<SoundChannel>> out;
    for (const auto& c : playing_)
        if (c->playing()) out.push_back(c);
    return out;
}

}  // namespace kb
