#pragma once

// Pulses of the last minute of the input's time axis, counted second by second in a ring, so
// that the count follows an antenna being turned within a second or two. Each pulse costs a
// division and two increments; nothing is allocated.

#include "ReceptionFigures.h"
#include "StationPulses.h"

#include <array>
#include <cstdint>

class TRecentPulses {
public:
    explicit TRecentPulses(const TStationPulses &station = StationPulses(TStationId::Dcf77))
        : FStation(&station) {}

    // A pulse that began at startMs on the input's axis.
    void Add(double startMs, double lengthMs);
    // The pulses of the last kRecentSeconds seconds up to nowMs, counted from fromMs at most.
    TRecentReception Over(double fromMs, double nowMs) const;

private:
    struct TSecond {
        std::int64_t Index = -1; // seconds on the axis; -1: never used
        int Pulses = 0;
        int Good = 0;
    };
    const TStationPulses *FStation; // what a readable pulse is, and the longest
    // The minute counted, and the seconds after it whose pulses have begun to come: up to three
    // where the histogram's span is over a second (WWVB, JJY).
    std::array<TSecond, kRecentSeconds + 3> FSeconds{};
};

// How close half of the pulse starts of the last kRecentSeconds before nowMs lay to their
// second's start, into the figures' Starts and HalfStartsWithinMs.
void FindRecentSpread(const std::vector<TGridDeviation> &deviations, double nowMs,
                      TRecentReception &recent);
