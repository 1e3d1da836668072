#pragma once

#include <cmath>
#include <cstdint>

namespace kb {

/// Where a started sound is, worked out from a millisecond clock: it began at
/// `startMs` and plays from `offsetMs` to the end of the sound (`playedMs`),
/// `loops` times. Stopping or ending freezes the position. Both sound players
/// keep one for each sound they start.
class Playback {
public:
    Playback(int64_t startMs, double offsetMs, double playedMs, int loops)
        : start_(startMs), offset_(offsetMs), played_(playedMs), loops_(loops) {}

    bool playing() const { return state_ == State::Playing; }
    double position(int64_t nowMs) const { return playing() ? positionAt(nowMs) : frozen_; }
    /// Every repeat plays from the start offset to the end of the sound.
    double duration() const { return played_ * loops_; }
    bool dueToEnd(int64_t nowMs) const { return playing() && static_cast<double>(nowMs - start_) >= duration(); }

    /// Stopped where it is; false when it was no longer playing.
    bool stop(int64_t nowMs) {
        if (!playing()) return false;
        frozen_ = positionAt(nowMs);
        state_ = State::Stopped;
        return true;
    }
    /// Ended by itself: it rests at the end of the sound.
    void end() {
        frozen_ = offset_ + played_;
        state_ = State::Ended;
    }

private:
    enum class State { Playing, Stopped, Ended };

    double positionAt(int64_t nowMs) const {
        const double elapsed = static_cast<double>(nowMs - start_);
        if (played_ <= 0 || elapsed >= duration()) return offset_ + played_;
        return offset_ + std::fmod(elapsed, played_);
    }

    int64_t start_;
    double offset_;
    double played_;
    int loops_;
    State state_ = State::Playing;
    double frozen_ = 0;
};

}  // namespace kb
