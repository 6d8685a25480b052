#include "ReceptionFeed.h"

#include <chrono>
#include <utility>

double SystemUnixMs() {
    using namespace std::chrono;
    return static_cast<double>(
               duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count()) *
           1e-6;
}

namespace {

std::unique_ptr<TReceptionMonitor> MonitorFor(TStationId station) {
    TTimeLockConfig config;
    config.Station = station;
    return std::make_unique<TReceptionMonitor>(0, config);
}

} // namespace

TReceptionFeed::TReceptionFeed(TUnixMsClock unixMsNow, TMonotonicNsClock monotonicNow,
                               TStationId station)
    : FUnixMsNow(std::move(unixMsNow)), FMonotonicNow(std::move(monotonicNow)), FStation(station),
      FMonitor(MonitorFor(station)) {}

void TReceptionFeed::SetStation(TStationId station) {
    FStation = station;
    FMonitor = MonitorFor(station);
}

// The tick count is the millisecond the monotonic clock was in, the step half-way through it on
// average: the lock takes the middle, as the computer's clock beside it is read to its fraction.
void TReceptionFeed::Step(std::uint32_t tick, std::uint8_t lines) {
    FAxisMs = FStarted ? FAxisMs + static_cast<std::uint32_t>(tick - FLastTick) : tick;
    FStarted = true;
    FLastTick = tick;
    FMonitor->Step(FAxisMs + 0.5, lines, FUnixMsNow());
}

// The steps of the changes and of polling share one axis: the tick count is the monotonic
// clock's milliseconds, so polling after a turn from waiting goes on where the changes left off.
void TReceptionFeed::StepAt(std::int64_t monotonicNs, std::uint8_t lines) {
    if (!FHaveClockDifference || monotonicNs - FClockReadAtNs >= 1'000'000'000) {
        const std::int64_t monotonicNowNs = FMonotonicNow ? FMonotonicNow() : monotonicNs;
        FClockDifferenceMs = FUnixMsNow() - static_cast<double>(monotonicNowNs) * 1e-6;
        FClockReadAtNs = monotonicNs;
        FHaveClockDifference = true;
    }
    const double ms = static_cast<double>(monotonicNs) * 1e-6;
    FAxisMs = ms - 0.5;
    FStarted = true;
    FLastTick = static_cast<std::uint32_t>(monotonicNs / 1'000'000);
    FMonitor->Step(ms, lines, ms + FClockDifferenceMs);
}

void TReceptionFeed::FrameEvent(const TDcf77Rec &data, const TDcf77TimeRec &time) {
    if (data.Status == StatusComplete && time.AllOk) FMonitor->CountExactMinute();
}
