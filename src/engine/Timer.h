#pragma once
// A repeating timer and a property tween, both driven by the stage's frame
// events and its millisecond clock.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/Display.h"
#include "engine/Signal.h"

namespace kb {

/// Fires onTimer every `delayMs` milliseconds of stage clock while running;
/// with a repeat count above 0 it stops by itself after that many ticks.
/// Checked once per frame event, so it fires at most once per frame.
class Timer {
public:
    Timer(Stage& stage, double delayMs, int repeatCount = 0);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start();
    void stop();
    /// Stops and sets the tick count back to 0.
    void reset();
    bool running() const { return running_; }
    int currentCount() const { return count_; }
    double delay() const { return delayMs_; }
    void setDelay(double ms) { delayMs_ = ms; }

    Signal<> onTimer;

private:
    bool tick(int64_t now);
    Stage& stage_;
    double delayMs_;
    int repeat_;
    int count_ = 0;
    bool running_ = false;
    int64_t startedAt_ = 0;
    Connection ticker_ = 0;
};

/// Quadratic ease-in-out of t in 0..1.
double easeInOutQuad(double t);

/// Moves one numeric property from `from` to `to` over `durationMs` of stage
/// clock with quadratic ease-in-out, calling `apply` on every frame event
/// (and once with `from` at start). Ends exactly on `to`, then emits onFinish.
class Tween {
public:
    Tween(Stage& stage, std::function<void(double)> apply, double from, double to, double durationMs);
    ~Tween();
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    void stop();
    bool finished() const { return finished_; }
    Signal<> onFinish;

private:
    bool tick(int64_t now);
    Stage& stage_;
    std::function<void(double)> apply_;
    double from_, to_, duration_;
    int64_t start_;
    bool finished_ = false;
    Connection ticker_ = 0;
};

}  // namespace kb
