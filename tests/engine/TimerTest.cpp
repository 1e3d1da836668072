// Timers and tweens on the stage's clock, stepped by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Timer.h"

namespace kb {
namespace {

using ::testing::ElementsAre;

// Frames at 30 per second, the game's rate: now = frame * 1000 / 30.
class ClockFixture : public ::testing::Test {
protected:
    // The time is worked out from the frame count instead of adding 33 ms each time, so rounding
    // never builds up: frame 5 is 166 ms and frame 15 is exactly 500. The count carries on over
    // several calls within a test.
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            ++frame;
            stage.frame(frame * 1000 / 30);
        }
    }
    Stage stage;
    int64_t frame = 0;
};

TEST_F(ClockFixture, TimerFiresOnEveryDelayAtMostOncePerFrame) {
    Timer t(stage, 100);
    std::vector<int64_t> fired;
    t.onTimer.connect([&] { fired.push_back(stage.now()); });
    step(5);
    EXPECT_TRUE(fired.empty()) << "not started";
    // Each due time falls exactly on a frame (166 + 100 = 266, frame 8), so the timer must fire
    // when the delay has just been reached, not only once it has passed.
    t.start();  // at 166 ms
    step(10);   // to 500 ms
    // Due 100 ms after the start and after each firing: frames 8, 11, 14.
    EXPECT_THAT(fired, ElementsAre(266, 366, 466));
    EXPECT_EQ(t.currentCount(), 3);

    // About 33 delays of 1 ms go by between frames, and the missed ones are not made up.
    Timer fast(stage, 1);
    int ticks = 0;
    fast.onTimer.connect([&] { ++ticks; });
    fast.start();
    step(4);
    EXPECT_EQ(ticks, 4) << "a short delay still fires once per frame";
}

TEST_F(ClockFixture, RepeatCountStopsTheTimerAndResetStartsOver) {
    // A delay of 0 is due on each frame, so the limit of 2 is reached well within the five steps.
    Timer t(stage, 0, 2);
    int ticks = 0;
    t.onTimer.connect([&] { ++ticks; });
    t.start();
    step(5);
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(t.running());
    t.reset();
    EXPECT_EQ(t.currentCount(), 0);
    t.start();
    step(5);
    EXPECT_EQ(ticks, 4);
}

TEST_F(ClockFixture, HandlersMayStopRestartOrDestroyTheTimer) {
    auto t = std::make_unique<Timer>(stage, 0);
    int ticks = 0;
    t->onTimer.connect([&] {
        ++ticks;
        if (ticks == 1) {
            t->stop();
            t->start();  // a restart inside the handler must not tick twice
        } else if (ticks == 3) {
            // This resets the unique_ptr, not the timer: it destroys the Timer while its own
            // onTimer is still calling this handler. The frames after the third tick must then add
            // nothing.
            t.reset();
        }
    });
    t->start();
    step(6);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(t, nullptr);
}

TEST_F(ClockFixture, DestroyedTimerLeavesNoTicker) {
    int ticks = 0;
    {
        // The stage outlives this timer, so the destructor has to take it off the clock; ticks is
        // declared outside so that a late call would be counted.
        Timer t(stage, 0);
        t.onTimer.connect([&] { ++ticks; });
        t.start();
        step();
    }
    step(3);
    EXPECT_EQ(ticks, 1);
}

TEST(EaseTest, QuadraticInOut) {
    struct Case {
        // The first half follows 2t², so 0.25 gives 0.125; the second mirrors it as 1 - 2(1 - t)²,
        // so 0.75 gives 0.875. Times outside 0 to 1 are clamped to the ends.
        double t, v;
    } cases[] = {{0, 0}, {0.25, 0.125}, {0.5, 0.5}, {0.75, 0.875}, {1, 1}, {-1, 0}, {2, 1}};
    for (auto c : cases) EXPECT_DOUBLE_EQ(easeInOutQuad(c.t), c.v) << c.t;
}

TEST_F(ClockFixture, TweenEasesAndEndsExactlyOnTarget) {
    // Sets the clock before the tween is made, so that its 100 ms run from 0 to 100.
    stage.frame(0);
    std::vector<double> values;
    Tween tw(
        stage, [&](double v) { values.push_back(v); }, 10, 20, 100);
    int finished = 0;
    tw.onFinish.connect([&] { ++finished; });
    ASSERT_THAT(values, ElementsAre(10)) << "starts on `from` at once";
    for (int64_t now : {25, 50, 75, 90, 130, 200}) stage.frame(now);
    // ElementsAre compares doubles exactly, so the value at 90 ms is written as a formula and not
    // as 19.8. The frame at 130 overshoots and gives exactly 20, and the one at 200 adds no value.
    EXPECT_THAT(values, ElementsAre(10, 11.25, 15, 18.75, 10 + 10 * easeInOutQuad(0.9), 20));
    EXPECT_TRUE(tw.finished());
    EXPECT_EQ(finished, 1);
}

TEST_F(ClockFixture, StoppedOrDestroyedTweensApplyNothingMore) {
    stage.frame(0);
    int applied = 0;
    Tween stopped(
        stage, [&](double) { ++applied; }, 0, 1, 100);
    stopped.stop();
    {
        Tween gone(
            stage, [&](double) { ++applied; }, 0, 1, 100);
    }
    stage.frame(50);
    stage.frame(150);
    EXPECT_EQ(applied, 2) << "only the two starting values";
    // Stopping is not finishing, even once the full duration has gone by.
    EXPECT_FALSE(stopped.finished());

    // A zero duration ends on the first frame; a finish handler may drop the tween.
    auto quick = std::make_unique<Tween>(
        stage, [&](double) { ++applied; }, 0, 1, 0);
    quick->onFinish.connect([&] { quick.reset(); });
    stage.frame(160);
    EXPECT_EQ(quick, nullptr);
    // Two from before, one when quick is made and one on its only frame.
    EXPECT_EQ(applied, 4);
}

}  // namespace
}  // namespace kb
