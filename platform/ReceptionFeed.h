#pragma once

// The time lock beside the exact decoder, on the same steps: every step's tick and line mask go
// to the lock and the reception statistics, and every minute the exact decoder decodes whole is
// counted with them, so that the reception window can set the two side by side. Stepped on the
// decoder's thread; its owner guards it with a lock, under which the window copies the figures.

#include "Dcf77Records.h"
#include "ReceptionMonitor.h"

#include <cstdint>
#include <functional>

// The computer's clock, POSIX milliseconds: the statistics count its hours.
using TUnixMsClock = std::function<std::int64_t()>;
std::int64_t SystemUnixMs();

class TReceptionFeed {
public:
    explicit TReceptionFeed(TUnixMsClock unixMsNow = SystemUnixMs);

    // One step of the exact decoder: the tick it took and the lines it read. The 32-bit tick
    // is unwrapped onto the lock's continuous axis.
    void Step(std::uint32_t tick, std::uint8_t lines);
    // A frame event of the exact decoder.
    void FrameEvent(const TDcf77Rec &data, const TDcf77TimeRec &time);

    TReceptionFigures Figures() const { return FMonitor.Figures(); }
    void StartStatisticsAfresh() { FMonitor.StartStatisticsAfresh(); }

private:
    TUnixMsClock FUnixMsNow;
    TReceptionMonitor FMonitor;
    bool FStarted = false;
    std::uint32_t FLastTick = 0;
    double FAxisMs = 0;
};
