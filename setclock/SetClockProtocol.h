#pragma once

// What the clock helper dcf77-setclock and the programs that run it agree on: its arguments, the
// instants and ages it accepts, and its exit status for each outcome.
//
//   dcf77-setclock [--dry-run] UTC MONOTONIC
//
// UTC is the instant to set and MONOTONIC the CLOCK_MONOTONIC time at which it was true, both in
// seconds with up to nine decimals ("1783425720.25", "81234.000500000"). The helper adds the
// monotonic time elapsed since then at the moment it sets the clock, so its own start-up costs
// no accuracy.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr const char *kClockHelperName = "dcf77-setclock";
// Only members of this group may run the helper.
constexpr const char *kClockHelperGroup = "dcf77-clock";

enum TSetClockExit : int {
    SetClockDone = 0,     // the clock was set (with --dry-run: would have been)
    SetClockBadInput = 2, // malformed, out of range, stale or future: nothing was set
    SetClockNoRight = 3,  // the helper lacks cap_sys_time
    SetClockRefused = 4,  // the system refused the time
};

// A request older than this is refused: the instant may no longer be what the caller meant.
constexpr std::int64_t kMaxRequestAgeNs = 5'000'000'000;

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// "1783425720.003456789": seconds with nine decimals; ns must not be negative.
std::string FormatSeconds(std::int64_t ns);
// Parses digits with an optional point and one to nine decimals; no sign, no blanks, no
// exponent. None for anything else or a value beyond what nanoseconds in 64 bits hold.
std::optional<std::int64_t> ParseSeconds(std::string_view text);

// "2026-07-07 12:02:00.003456789 UTC".
std::string FormatUtc(std::int64_t unixNs);

// The instants the helper accepts: from the start of firstYear to the start of firstYear + 100,
// UTC, in nanoseconds since 1970.
struct TAcceptedRange {
    std::int64_t FromNs;
    std::int64_t ToNs; // excluded
};
TAcceptedRange AcceptedRange(int firstYear);
