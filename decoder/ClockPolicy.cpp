#include "ClockPolicy.h"

#include <algorithm>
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

void TClockPolicy::FrameComplete(const TDcf77TimeRec &time, std::uint32_t second58Edge) {
    const std::optional<std::int64_t> instant = TransmittedUtcSeconds(time);
    const bool consecutive = instant && FPrevious && *instant == *FPrevious + 60;
    FPending = consecutive ? instant : std::nullopt;
    FPrevious = instant;
    FSecond58Edge = second58Edge;
}

std::optional<std::int64_t> TClockPolicy::EntryZero(const TDcf77DataRec &entry,
                                                    std::uint32_t edgeTick) {
    const std::optional<std::int64_t> pending = FPending;
    FPending.reset(); // one minute sets the clock once at most
    if (!pending) return std::nullopt;
    if (entry.Valid != 1 || entry.Value != 0) return std::nullopt;
    // Unsigned: an edge before second 58's wraps to a huge distance and is refused as well.
    const std::uint32_t afterSecond58 = edgeTick - FSecond58Edge;
    if (afterSecond58 < kSecondZeroAfterSecond58Ms - kSecondZeroToleranceMs ||
        afterSecond58 > kSecondZeroAfterSecond58Ms + kSecondZeroToleranceMs)
        return std::nullopt;
    // Second 58's edge puts the start later than this one by so much, if at all.
    const std::int64_t laterBy = std::int64_t{kSecondZeroAfterSecond58Ms} - afterSecond58;
    return *pending * 1000 - std::max<std::int64_t>(laterBy, 0);
}
