#pragma once

// What a program asks when it wants the computer's clock set, and the answer it gets. The window
// and the time service ask through a TClockSetter, so that tests hand them a recording fake and
// the programs a setter that never blocks them while the clock is being set.

#include <cstdint>
#include <functional>
#include <string>

// The UTC instant that was true at a tick of the decoders' millisecond count (CLOCK_MONOTONIC,
// unsigned 32-bit, wrapping). The time since that tick is added at the moment the clock is set.
struct TClockRequest {
    std::int64_t UnixMs = 0; // milliseconds since 1970-01-01 00:00 UTC
    std::uint32_t AtTick = 0;
    // Where the caller knows it (the time service, whose lock works in nanoseconds): the
    // CLOCK_MONOTONIC instant itself, in place of the tick, which would cut it to the millisecond.
    std::int64_t AtMonotonicNs = -1;
};

struct TClockSetResult {
    bool Ok = false;
    std::string Error;  // for a refusal: what went wrong and what to do about it, for the user
    std::string Report; // what the setter printed when it worked (a dry run says what it would set)
};

// Called once with the answer, on whatever thread the setter chooses.
using TClockDone = std::function<void(const TClockSetResult &result)>;
using TClockSetter = std::function<void(const TClockRequest &request, TClockDone done)>;
