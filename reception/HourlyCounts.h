#pragma once

// The last day of reception, one UTC hour of the computer's clock at a time: minutes decoded by
// each decoder and the lock's quality sampled once a second. An hour in which the program did
// not run stays empty.

#include "ReceptionFigures.h"

#include <array>
#include <cstdint>

class THourlyCounts {
public:
    void CountExactMinute(std::int64_t unixMs) { HourAt(unixMs).ExactMinutes++; }
    void CountLockMinute(std::int64_t unixMs) { HourAt(unixMs).LockMinutes++; }
    void SampleQuality(std::int64_t unixMs, double quality);
    // The kHourCount hours that end with the one holding nowUnixMs, oldest first.
    std::array<THourCounts, kHourCount> Until(std::int64_t nowUnixMs) const;

private:
    THourCounts &HourAt(std::int64_t unixMs);
    std::array<THourCounts, kHourCount> FHours{}; // by hour number modulo the day
    std::array<bool, kHourCount> FUsed{};
};
