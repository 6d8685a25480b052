#pragma once

// When dcf77d --set-clock steps the clock, for a machine without a time service: at the start of
// a minute whose time the lock has just confirmed (not one carried in holdover), when the clock
// is more than a threshold off. After asking, it waits two minutes before it asks again, so
// that a step still under way (the clock helper runs on its own) is not asked for twice, and
// the next minutes can show that it took.

#include "ReferenceSample.h"
#include "TimeLock.h"

#include <cstdint>
#include <optional>

struct TClockStep {
    std::int64_t UnixMs = 0;        // the true time ...
    std::int64_t AtMonotonicNs = 0; // ... at this moment of the monotonic clock
};

class TClockStepPolicy {
public:
    explicit TClockStepPolicy(double thresholdMs = 100) : FThresholdMs(thresholdMs) {}

    // A minute's second 0 and its sample; the step to ask for, if any.
    std::optional<TClockStep> Consider(const TLockMinute &minute, const TReferenceSample &sample);

private:
    double FThresholdMs;
    std::optional<std::int64_t> FLastAskedNs;
};
