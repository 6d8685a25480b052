#pragma once

// The reception statistics: what a user aiming an antenna wants to see, computed from the same
// polling steps the time lock takes and from what the lock reports. Pulses are found on the
// levels themselves (the lock's polarity applied), each edge placed halfway between the two
// samples around it; their lengths go into the histogram and their starts are held against the
// lock's second grid. Minutes and the lock's quality are counted per hour of the computer's clock.
// Each step costs a few comparisons and allocates nothing.

#include "GridDeviations.h"
#include "HourlyCounts.h"
#include "PulseHistogram.h"
#include "RecentPulses.h"
#include "ReceptionFigures.h"
#include "StationPulses.h"
#include "TimeLock.h"

#include <cstdint>
#include <optional>

class TReceptionStats {
public:
    // The receiver's own delay: its pulses begin this long after the transmitter's seconds. The
    // station's pulses decide the histogram's bins, what a readable pulse is and where a pulse
    // start is held against the grid.
    explicit TReceptionStats(double receiverDelayMs = 0, TStationId station = TStationId::Dcf77);

    // One polling step, after the lock has taken it: the step's time on the input's axis, the
    // line mask, and the computer's clock at that step (POSIX ms, with its fraction where the
    // caller has it: a clock read to the whole millisecond alone puts the offset half of one
    // behind on average).
    void Step(double ms, std::uint8_t lineMask, double unixMs, const TTimeLock &lock);
    // What the lock reported during that step.
    void TakeSecond(const TLockSecond &second);
    void TakeMinute(const TLockMinute &minute);
    // A minute the exact decoder decoded whole, at the latest step.
    void CountExactMinute() { FHours.CountExactMinute(FUnixMs); }
    // Forgets every statistic so far (the pulses, their starts, the hours), as for an antenna
    // just moved; the lock and its time go on. The recent figures then count from this step.
    void StartAfresh();

    TReceptionFigures Figures() const;

private:
    void FollowLevel(double ms, bool active);

    double FReceiverDelayMs;
    const TStationPulses *FStation;
    bool FHaveStep = false;
    double FLastMs = 0;
    double FCountedFromMs = 0; // the first step's time, or the latest fresh start's
    std::int64_t FUnixMs = 0;  // whole milliseconds, for the hours
    double FUnixMsExact = 0;
    bool FLastActive = false;
    bool FLastInverted = false;
    std::optional<double> FPulseStartMs;
    std::int64_t FLastSampledSecond = 0;

    TLockState FState = TLockState::Searching;
    double FQuality = 0;
    bool FSummerTime = false;
    std::optional<TLockedTime> FTime;

    TPulseLengths FLengths;
    TRecentPulses FRecent;
    TGridDeviations FGrid;
    THourlyCounts FHours;
};
