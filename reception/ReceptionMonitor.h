#pragma once

// The time lock and its reception statistics on one stream of polling steps, for an owner that
// runs the lock only to show how the signal is received (the window, beside its exact decoder).

#include "ReceptionStats.h"
#include "TimeLock.h"

#include <cstdint>

class TReceptionMonitor {
public:
    explicit TReceptionMonitor(double receiverDelayMs = 0, TTimeLockConfig config = {});
    TReceptionMonitor(const TReceptionMonitor &) = delete;
    TReceptionMonitor &operator=(const TReceptionMonitor &) = delete;

    // One polling step: its time on the input's axis, the line mask, the computer's clock (POSIX
    // ms, with its fraction where the caller has it) at that step.
    void Step(double ms, std::uint8_t lineMask, double unixMs);
    void CountExactMinute() { FStats.CountExactMinute(); }
    void StartStatisticsAfresh() { FStats.StartAfresh(); }

    TReceptionFigures Figures() const { return FStats.Figures(); }
    const TTimeLock &Lock() const { return FLock; }

private:
    TTimeLock FLock;
    TReceptionStats FStats;
};
