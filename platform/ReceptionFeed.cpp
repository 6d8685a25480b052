/*
 * Passes each decoder step to the monitor, on a time axis that outlasts the tick's wrap.
 */
#include "ReceptionFeed.h"

#include <chrono>
#include <utility>

std::int64_t SystemUnixMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TReceptionFeed::TReceptionFeed(TUnixMsClock unixMsNow) : FUnixMsNow(std::move(unixMsNow)) {}

void TReceptionFeed::Step(std::uint32_t tick, std::uint8_t lines) {
    // The unsigned difference survives the wrap: from 4294967290 to 4 it is 10, so the axis grows
    // by 10.
    FAxisMs = FStarted ? FAxisMs + static_cast<std::uint32_t>(tick - FLastTick) : tick;
    FStarted = true;
    FLastTick = tick;
    FMonitor.Step(FAxisMs, lines, FUnixMsNow());
}

void TReceptionFeed::FrameEvent(const TDcf77Rec &data, const TDcf77TimeRec &time) {
    if (data.Status == StatusComplete && time.AllOk) FMonitor.CountExactMinute();
}
