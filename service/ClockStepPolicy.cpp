#include "ClockStepPolicy.h"

#include <cmath>

namespace {
constexpr std::int64_t kQuietAfterStepNs = 120'000'000'000;
}

std::optional<TClockStep> TClockStepPolicy::Consider(const TLockMinute &minute,
                                                     const TReferenceSample &sample) {
    if (minute.State != TLockState::TimeLocked) return std::nullopt;
    if (sample.UtcSeconds != minute.Utc) return std::nullopt;
    if (std::fabs(sample.OffsetSeconds() * 1000) <= FThresholdMs) return std::nullopt;
    if (FLastAskedNs && sample.MonotonicNs - *FLastAskedNs < kQuietAfterStepNs) return std::nullopt;
    FLastAskedNs = sample.MonotonicNs;
    return TClockStep{minute.Utc * 1000, sample.MonotonicNs};
}
