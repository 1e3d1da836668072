// Timers and tweens run as stage tickers, so they follow the stage clock
// (deterministic in tests and headless runs) rather than the wall clock.
#include "engine/Timer.h"

#include <algorithm>

namespace kb {

Timer::Timer(Stage& stage, double delayMs, int repeatCount)
    : stage_(stage), delayMs_(delayMs), repeat_(std::max(0, repeatCount)) {}

Timer::~Timer() {
    if (ticker_) stage_.removeTicker(ticker_);
}

void Timer::start() {
    if (running_) return;
    running_ = true;
    startedAt_ = stage_.now();
    ticker_ = stage_.addTicker([this](int64_t now) { return tick(now); });
}

void Timer::stop() {
    running_ = false;
    if (ticker_) stage_.removeTicker(ticker_);
    ticker_ = 0;
}

void Timer::reset() {
    stop();
    count_ = 0;
}

bool Timer::tick(int64_t now) {
    if (!running_) return false;
    if (static_cast<double>(now - startedAt_) < delayMs_) return true;
    startedAt_ = now;
    ++count_;
    bool last = repeat_ > 0 && count_ >= repeat_;
    if (last) {
        running_ = false;
        ticker_ = 0;  // the stage drops it when we return false
    }
    // Nothing of this object is touched after the emit: a handler may stop,
    // restart or even destroy the timer (stop() and the destructor take the
    // ticker off the stage, so the return value is then ignored).
    onTimer.emit();
    return !last;
}

double easeInOutQuad(double t) {
    t = std::clamp(t, 0.0, 1.0);
    if (t < 0.5) return 2 * t * t;
    double u = -2 * t + 2;
    return 1 - u * u / 2;
}

Tween::Tween(Stage& stage, std::function<void(double)> apply, double from, double to, double durationMs)
    : stage_(stage), apply_(std::move(apply)), from_(from), to_(to), duration_(durationMs), start_(stage.now()) {
    if (apply_) apply_(from_);
    ticker_ = stage_.addTicker([this](int64_t now) { return tick(now); });
}

Tween::~Tween() {
    if (ticker_) stage_.removeTicker(ticker_);
}

void Tween::stop() {
    if (ticker_) stage_.removeTicker(ticker_);
    ticker_ = 0;
}

bool Tween::tick(int64_t now) {
    double t = duration_ > 0 ? static_cast<double>(now - start_) / duration_ : 1.0;
    if (t < 1) {
        if (apply_) apply_(from_ + (to_ - from_) * easeInOutQuad(t));
        return true;
    }
    finished_ = true;
    ticker_ = 0;
    if (apply_) apply_(to_);
    // As with the timer: a finish handler may destroy the tween.
    onFinish.emit();
    return false;
}

}  // namespace kb
