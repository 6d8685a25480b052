// The real WWVB module's day through the lock set to WWVB, held against the day's truth: every
// reported minute must be the UTC minute whose second 0 it was reported at, and its second 0
// lies where the module's delay puts it.

#include "Dcf77Records.h"
#include "TimeLock.h"
#include "WwvbDay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct TWwvbDayThroughLock {
    int Right = 0, Wrong = 0, Holdover = 0;
    std::vector<double> OffsetMs; // second 0 reported minus the true second, right minutes
};

TWwvbDayThroughLock PlayWwvbDay(const TWwvbDay &day) {
    TWwvbDayThroughLock result;
    TTimeLockConfig config;
    config.Station = TStationId::Wwvb;
    TTimeLock lock(config);
    const std::int64_t firstUtc = day.Seconds.front().Utc;
    lock.OnMinute = [&](const TLockMinute &minute) {
        // The true second nearest the reported start: the module lowers the carrier some 45 ms
        // after it, far less than half a second.
        const std::int64_t trueUtc = firstUtc + std::llround(minute.StartMs / 1000);
        if (minute.Utc != trueUtc) {
            ++result.Wrong;
            return;
        }
        ++result.Right;
        if (minute.State == TLockState::Holdover) ++result.Holdover;
        result.OffsetMs.push_back(minute.StartMs - static_cast<double>(trueUtc - firstUtc) * 1000);
    };
    for (const TWwvbSecond &second : day.Seconds)
        for (int k = 0; k < kWwvbSamplesPerSecond; ++k)
            lock.Step(static_cast<double>((second.Utc - firstUtc) * 1000 + k * kWwvbSampleMs),
                      second.Reduced[static_cast<std::size_t>(k)] ? LineCTS : 0);
    return result;
}

double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

// The bar: 587 right, what a decoder that takes every frame as read gets from the day (with 98
// wrong besides); the module lowers the carrier a median 45 ms after the second.
constexpr int kRightAtLeast = 587;

TEST(WwvbLock, TheRealDayGivesNoWrongMinuteAndManyRight) {
    const TWwvbDay &day = ReadWwvbDay();
    ASSERT_EQ(day.Error, "");
    const TWwvbDayThroughLock run = PlayWwvbDay(day);
    std::printf("WWVB day: %d right (%d in holdover), %d wrong; second 0 at %.1f ms, 5-95 %% "
                "%.1f..%.1f ms\n",
                run.Right, run.Holdover, run.Wrong, Quantile(run.OffsetMs, 0.5),
                Quantile(run.OffsetMs, 0.05), Quantile(run.OffsetMs, 0.95));
    EXPECT_EQ(run.Wrong, 0);
    EXPECT_GE(run.Right, kRightAtLeast);
    ASSERT_FALSE(run.OffsetMs.empty());
    EXPECT_NEAR(Quantile(run.OffsetMs, 0.5), 45, 10);
}

} // namespace
