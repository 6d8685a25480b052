#pragma once

// The last day of reception, one UTC hour of the computer's clock at a time: minutes decoded by
// each decoder and the lock's quality sampled once a second. An hour in which the program did
// not run stays empty.

#include "ReceptionFigures.h"

#include <array>
#include <cstdint>
#include <vector>

class THourlyCounts {
public:
    void CountExactMinute(std::int64_t unixMs) {
        HourAt(unixMs).ExactMinutes++;
        ++FExactTotal;
    }
    void CountLockMinute(std::int64_t unixMs) {
        HourAt(unixMs).LockMinutes++;
        ++FLockTotal;
    }
    void SampleQuality(std::int64_t unixMs, double quality);
    // The kHourCount hours that end with the one holding nowUnixMs, oldest first.
    std::vector<THourCounts> Until(std::int64_t nowUnixMs) const;
    long long ExactTotal() const { return FExactTotal; }
    long long LockTotal() const { return FLockTotal; }

private:
    THourCounts &HourAt(std::int64_t unixMs);
    std::array<THourCounts, kHourCount> FHours{}; // by hour number modulo the day
    std::array<bool, kHourCount> FUsed{};
    long long FExactTotal = 0, FLockTotal = 0;
};
