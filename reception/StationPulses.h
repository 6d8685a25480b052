#pragma once

// What the reception statistics expect of a station's pulses, read from its table: the lengths
// its symbols' pulses have (where the histogram marks them and what counts as a readable pulse),
// the offsets within a second at which they begin (where a pulse start is held against the
// grid), how many seconds of a minute carry no pulse at all, and the histogram's bin width, so
// that the longest pulse and some room beyond it fit its bins. DCF77's are 100 and 200 ms, from
// 0 ms, one silent second, 5 ms bins up to 300 ms.

#include "StationTable.h"

#include <string>
#include <vector>

// One pulse length of the station and the symbols whose pulses have it.
struct TExpectedPulse {
    int LengthMs = 0;
    std::vector<std::string> Symbols; // "0 bits", "marker", "A0 B0": as a reader is told them
};

struct TStationPulses {
    TStationId Station = TStationId::Dcf77;
    std::vector<TExpectedPulse> Lengths; // shortest first, each length once
    std::vector<int> StartOffsetsMs;     // within the second, 0 first, each once
    int PulselessSecondsPerMinute = 0;
    int HistogramBinMs = 5;

    // The histogram's reach: its bins times their width.
    int HistogramSpanMs() const;
    // Within kGoodPulseReachMs of one of the lengths.
    bool IsReadable(double lengthMs) const;
    // The pulse start less the station's nearest offset of a pulse start within the second,
    // for a start this far after its second's start.
    double DeviationFromStart(double sinceSecondMs) const;
};

const TStationPulses &StationPulses(TStationId station);
