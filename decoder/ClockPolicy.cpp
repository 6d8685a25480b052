#include "ClockPolicy.h"

#include <chrono>

std::optional<std::int64_t> TransmittedUtcSeconds(const TDcf77TimeRec &time) {
    if (time.AllOk != 1 || time.ZoneOk != 1) return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{year{time.Year}, month{time.Month}, day{time.Day}};
    if (!date.ok()) return std::nullopt; // 31 February passes the range checks, not the calendar
    const int offsetHours = time.Z1 == 1 ? 2 : 1;
    const auto civil = sys_days{date} + hours{time.Hour} + minutes{time.Minute};
    return duration_cast<seconds>((civil - hours{offsetHours}).time_since_epoch()).count();
}

void TClockPolicy::FrameComplete(const TDcf77TimeRec &time, std::uint32_t now) {
    const std::optional<std::int64_t> instant = TransmittedUtcSeconds(time);
    const bool consecutive = instant && FPrevious && *instant == *FPrevious + 60;
    FPending = consecutive ? instant : std::nullopt;
    FPrevious = instant;
    FMarkTick = now;
}

std::optional<std::int64_t> TClockPolicy::EntryZero(std::uint32_t edgeTick) {
    const std::optional<std::int64_t> pending = FPending;
    FPending.reset(); // one minute sets the clock once at most
    if (!pending) return std::nullopt;
    const std::uint32_t afterMark = edgeTick - FMarkTick;
    if (afterMark < kEntryZeroAfterMarkMinMs || afterMark > kEntryZeroAfterMarkMaxMs)
        return std::nullopt;
    return *pending * 1000;
}
