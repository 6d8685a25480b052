// The real WWVB module's day through the lock set to WWVB: no wrong minute, at least as many
// right as the bar, and second 0 where the module's delay puts it.

#include "WwvbDayLock.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The bar: 587 right, what a decoder that takes every frame as read gets from the day (with 98
// wrong besides); the module lowers the carrier a median 45 ms after the second.
constexpr int kRightAtLeast = 587;
// With every frame's soft bits summed across minutes the lock gives 1,367 (reading each frame
// whole it gave 1,264): far fewer means the accumulation stopped working on a real module.
constexpr int kAccumulatedRightAtLeast = 1300;

TEST(WwvbLock, TheRealDayGivesNoWrongMinuteAndManyRight) {
    const TWwvbDay &day = ReadWwvbDay();
    ASSERT_EQ(day.Error, "");
    const TWwvbDayThroughLock run = PlayWwvbDay(day);
    std::printf("WWVB day: %d right (%d in holdover), %d wrong; second 0 at %.1f ms, 5-95 %% "
                "%.1f..%.1f ms\n",
                run.Right, run.Holdover, run.Wrong, WwvbQuantile(run.OffsetMs, 0.5),
                WwvbQuantile(run.OffsetMs, 0.05), WwvbQuantile(run.OffsetMs, 0.95));
    EXPECT_EQ(run.Wrong, 0);
    EXPECT_GE(run.Right, kRightAtLeast);
    EXPECT_GE(run.Right, kAccumulatedRightAtLeast);
    ASSERT_FALSE(run.OffsetMs.empty());
    EXPECT_NEAR(WwvbQuantile(run.OffsetMs, 0.5), 45, 10);
}

} // namespace
