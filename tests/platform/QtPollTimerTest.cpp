// The Qt polling timer: a step that switches its timer off and on keeps the timer's cadence.

#include "QtPollTimer.h"
#include "EventLoop.h"

#include <gtest/gtest.h>

namespace {

TEST(QtPollTimer, AStepSwitchingItsTimerOffAndOnDoesNotRestartTheInterval) {
    TQtPollTimer timer;
    timer.SetInterval(5);
    int steps = 0;
    std::vector<bool> enabledDuringStep;
    std::vector<int> remainingAfterStep;
    timer.OnTimer = [&] {
        timer.SetEnabled(false);
        enabledDuringStep.push_back(timer.Enabled());
        // A step that takes 4 of the 5 ms: switched on again, the next one is due within about
        // a millisecond; a restarted interval would put it 5 ms away.
        const QDeadlineTimer busy(4);
        while (!busy.hasExpired()) {
        }
        ++steps;
        timer.SetEnabled(true);
        remainingAfterStep.push_back(timer.Timer().remainingTime());
    };
    timer.SetEnabled(true);
    ASSERT_TRUE(RunEventLoopUntil([&] { return steps >= 5; }, 5000));
    for (bool enabled : enabledDuringStep)
        EXPECT_FALSE(enabled);
    for (int remaining : remainingAfterStep)
        EXPECT_LE(remaining, 2);
    EXPECT_TRUE(timer.Timer().isActive());
}

TEST(QtPollTimer, AStepLeavingItsTimerOffStopsIt) {
    TQtPollTimer timer;
    timer.SetInterval(5);
    int steps = 0;
    timer.OnTimer = [&] {
        timer.SetEnabled(false);
        ++steps;
    };
    timer.SetEnabled(true);
    ASSERT_TRUE(RunEventLoopUntil([&] { return steps >= 1; }, 5000));
    EXPECT_FALSE(timer.Timer().isActive());
    EXPECT_FALSE(timer.Enabled());
}

TEST(QtPollTimer, SwitchedOffByItsOwnerItStopsAtOnce) {
    TQtPollTimer timer;
    timer.SetInterval(5);
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Timer().isActive());
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Timer().isActive());
}

} // namespace
