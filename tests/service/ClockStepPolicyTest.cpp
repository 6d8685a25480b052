// When --set-clock asks for a step: only at a confirmed minute, only beyond 100 ms, and not
// again while an earlier step may still be under way.

#include "ClockStepPolicy.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kMinute = 1'800'000'000 / 60 * 60;

TLockMinute MinuteAt(std::int64_t utc, TLockState state = TLockState::TimeLocked) {
    TLockMinute minute;
    minute.Utc = utc;
    minute.State = state;
    return minute;
}

// Second 0 of the minute, seen by a clock offMs ahead, at monotonic second atS.
TReferenceSample SampleAt(std::int64_t utc, double offMs, std::int64_t atS) {
    TReferenceSample sample;
    sample.UtcSeconds = utc;
    sample.SystemNs = utc * 1'000'000'000 + static_cast<std::int64_t>(offMs * 1e6);
    sample.MonotonicNs = atS * 1'000'000'000;
    return sample;
}

} // namespace

TEST(ClockStepPolicy, StepsAConfirmedMinuteBeyondTheThresholdOnce) {
    TClockStepPolicy policy;
    EXPECT_FALSE(policy.Consider(MinuteAt(kMinute), SampleAt(kMinute, 99, 1000)));
    EXPECT_FALSE(policy.Consider(MinuteAt(kMinute), SampleAt(kMinute, -99, 1000)));
    // Carried through unreadable minutes: never a step.
    EXPECT_FALSE(
        policy.Consider(MinuteAt(kMinute, TLockState::Holdover), SampleAt(kMinute, 5000, 1000)));

    const std::optional<TClockStep> step =
        policy.Consider(MinuteAt(kMinute), SampleAt(kMinute, -250, 1000));
    ASSERT_TRUE(step.has_value());
    EXPECT_EQ(step->UnixMs, kMinute * 1000);
    EXPECT_EQ(step->AtMonotonicNs, 1000'000'000'000);

    // The next minute still shows the offset (the helper may not have run yet): no second step.
    EXPECT_FALSE(policy.Consider(MinuteAt(kMinute + 60), SampleAt(kMinute + 60, -250, 1060)));
    // Two minutes on, still off: asked again.
    EXPECT_TRUE(policy.Consider(MinuteAt(kMinute + 120), SampleAt(kMinute + 120, -250, 1120)));
}
