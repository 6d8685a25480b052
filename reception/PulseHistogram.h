#pragma once

// Pulse lengths over the last minutes of the input's time axis: one histogram per minute in a
// ring, so that a minute falls out whole once it is older than the window.

#include "ReceptionFigures.h"

#include <array>
#include <cstdint>

class TPulseLengths {
public:
    explicit TPulseLengths(int binMs = kHistogramBinMs) : FBinMs(binMs) { FAll.BinMs = binMs; }

    // A pulse that began at startMs on the input's axis.
    void Add(double startMs, double lengthMs);
    // The sum of the last kHistogramMinutes minutes of the axis up to nowMs.
    TPulseHistogram Over(double nowMs) const;
    // Every pulse since the start, and their lengths summed.
    const TPulseHistogram &All() const { return FAll; }
    double AllMs() const { return FAllMs; }

private:
    struct TMinute {
        std::int64_t Index = -1; // minutes on the axis; -1: never used
        TPulseHistogram Counts;
    };
    int FBinMs;
    std::array<TMinute, kHistogramMinutes> FMinutes{};
    TPulseHistogram FAll;
    double FAllMs = 0;
};
