#pragma once

// The time lock beside the exact decoder: every step's instant and line mask go to the lock and
// the reception statistics, and every minute the exact decoder decodes whole is counted with
// them, so that the reception window can set the two side by side. Where the decoder polls, the
// lock takes the decoder's own steps; where the source stamps each line change, the lock takes
// each change at its own instant (TEdgeSteps), as dcf77d's does, not the 5 ms grid the decoder
// is stepped on afterwards. Stepped on the decoder's thread; its owner guards it with a lock,
// under which the window copies the figures.

#include "Dcf77Records.h"
#include "EdgeSteps.h"
#include "ReceptionMonitor.h"

#include <cstdint>
#include <functional>
#include <memory>

// The computer's clock, POSIX milliseconds: the statistics count its hours, and the offset from
// the received time needs its fraction of a millisecond (whole ones alone put it half of one
// behind on average, jumping by one from second to second).
using TUnixMsClock = std::function<double()>;
double SystemUnixMs();
using TMonotonicNsClock = std::function<std::int64_t()>;

class TReceptionFeed {
public:
    // monotonicNow is the clock that the changes' instants are on; the lock reads the station's
    // signal.
    explicit TReceptionFeed(TUnixMsClock unixMsNow = SystemUnixMs,
                            TMonotonicNsClock monotonicNow = {},
                            TStationId station = TStationId::Dcf77);

    // One polling step of the exact decoder: the tick it took and the lines it read, the
    // computer's clock read now. The 32-bit tick is unwrapped onto the lock's continuous axis.
    void Step(std::uint32_t tick, std::uint8_t lines);
    // A line change at its monotonic instant (the first gives the lines at the start), and the
    // instant up to which no other came: the lock is stepped across each change at its instant.
    void Edge(std::int64_t monotonicNs, std::uint8_t lines) { FEdgeSteps.Edge(monotonicNs, lines); }
    void QuietThrough(std::int64_t monotonicNs) { FEdgeSteps.Through(monotonicNs); }
    // A frame event of the exact decoder.
    void FrameEvent(const TDcf77Rec &data, const TDcf77TimeRec &time);

    TReceptionFigures Figures() const { return FMonitor->Figures(); }
    void StartStatisticsAfresh() { FMonitor->StartStatisticsAfresh(); }
    // From the next step on, a lock and statistics of their own read this station's signal:
    // nothing learnt of another station's pulses carries over.
    void SetStation(TStationId station);
    TStationId Station() const { return FStation; }

private:
    // One of the lock's steps at a monotonic instant: the computer's clock then, not when the
    // step is made (a batch of them runs up to a second later).
    void StepAt(std::int64_t monotonicNs, std::uint8_t lines);

    TUnixMsClock FUnixMsNow;
    TMonotonicNsClock FMonotonicNow;
    TStationId FStation;
    std::unique_ptr<TReceptionMonitor> FMonitor;
    bool FStarted = false;
    std::uint32_t FLastTick = 0;
    double FAxisMs = 0;
    // The computer's clock less the monotonic one, read again once a second.
    bool FHaveClockDifference = false;
    std::int64_t FClockReadAtNs = 0;
    double FClockDifferenceMs = 0;
    TEdgeSteps FEdgeSteps{[this](std::int64_t ns, std::uint8_t lines) { StepAt(ns, lines); }};
};
