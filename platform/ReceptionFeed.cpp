#include "ReceptionFeed.h"

#include <chrono>
#include <utility>

std::int64_t SystemUnixMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TReceptionFeed::TReceptionFeed(TUnixMsClock unixMsNow, TMonotonicNsClock monotonicNow)
    : FUnixMsNow(std::move(unixMsNow)), FMonotonicNow(std::move(monotonicNow)) {}

void TReceptionFeed::Step(std::uint32_t tick, std::uint8_t lines) {
    FAxisMs = FStarted ? FAxisMs + static_cast<std::uint32_t>(tick - FLastTick) : tick;
    FStarted = true;
    FLastTick = tick;
    FMonitor.Step(FAxisMs, lines, static_cast<double>(FUnixMsNow()));
}

// The steps of the changes and of polling share one axis: the tick count is the monotonic
// clock's milliseconds, so polling after a turn from waiting goes on where the changes left off.
void TReceptionFeed::StepAt(std::int64_t monotonicNs, std::uint8_t lines) {
    if (!FHaveClockDifference || monotonicNs - FClockReadAtNs >= 1'000'000'000) {
        const std::int64_t monotonicNowNs = FMonotonicNow ? FMonotonicNow() : monotonicNs;
        FClockDifferenceMs =
            static_cast<double>(FUnixMsNow()) - static_cast<double>(monotonicNowNs) * 1e-6;
        FClockReadAtNs = monotonicNs;
        FHaveClockDifference = true;
    }
    const double ms = static_cast<double>(monotonicNs) * 1e-6;
    FAxisMs = ms;
    FStarted = true;
    FLastTick = static_cast<std::uint32_t>(monotonicNs / 1'000'000);
    FMonitor.Step(FAxisMs, lines, ms + FClockDifferenceMs);
}

void TReceptionFeed::FrameEvent(const TDcf77Rec &data, const TDcf77TimeRec &time) {
    if (data.Status == StatusComplete && time.AllOk) FMonitor.CountExactMinute();
}
