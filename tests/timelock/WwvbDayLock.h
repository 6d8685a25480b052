#pragma once

// The real WWVB module's day through the lock set to WWVB, held against the day's truth: every
// reported minute must be the UTC minute whose second 0 it was reported at. The test and
// dcf77-bench-lock --station wwvb share it.

#include "Dcf77Records.h"
#include "TimeLock.h"
#include "WwvbDay.h"

#include <algorithm>
#include <cmath>
#include <vector>

struct TWwvbDayThroughLock {
    int Right = 0, Wrong = 0, Holdover = 0;
    std::vector<double> OffsetMs; // second 0 reported minus the true second, right minutes
};

inline TWwvbDayThroughLock PlayWwvbDay(const TWwvbDay &day) {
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

inline double WwvbQuantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}
