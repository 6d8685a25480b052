#pragma once

// Pulses of the last minute of the input's time axis, counted second by second in a ring, so
// that the count follows an antenna being turned within a second or two. Each pulse costs a
// division and two increments; nothing is allocated.

#include "ReceptionFigures.h"

#include <array>
#include <cstdint>

class TRecentPulses {
public:
    // A pulse that began at startMs on the input's axis.
    void Add(double startMs, double lengthMs);
    // The pulses of the last kRecentSeconds seconds up to nowMs, counted from fromMs at most.
    TRecentReception Over(double fromMs, double nowMs) const;

    static bool IsGood(double lengthMs);

private:
    struct TSecond {
        std::int64_t Index = -1; // seconds on the axis; -1: never used
        int Pulses = 0;
        int Good = 0;
    };
    // The minute counted, and the one or two seconds after it whose pulses have begun to come.
    std::array<TSecond, kRecentSeconds + 2> FSeconds{};
};

// How close half of the pulse starts of the last kRecentSeconds before nowMs lay to their
// second's start, into the figures' Starts and HalfStartsWithinMs.
void FindRecentSpread(const std::vector<TGridDeviation> &deviations, double nowMs,
                      TRecentReception &recent);
