// The time code accumulated across minutes: frames too weak to decode one by one name their
// time together, across midnight and a change of zone, and never a wrong one.

#include "CodeEvidence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace {

using namespace std::chrono;

// The frame of the minute starting at utc, every bit read with this confidence and each one
// misread with this probability.
TReadFrame WeakFrame(std::int64_t utc, bool summer, float confidence, double misread,
                     std::mt19937 &random) {
    std::uniform_real_distribution<double> unit(0, 1);
    TReadFrame frame;
    frame.Bit = EncodeMinute(CivilTimeAt(utc, summer));
    for (int bit = 0; bit < kCodeBits; ++bit) {
        if (unit(random) < misread) frame.Bit[bit] ^= 1;
        frame.Confidence[bit] = confidence;
    }
    return frame;
}

std::int64_t Utc(sys_days day, minutes timeOfDay) {
    return sys_seconds(day + timeOfDay).time_since_epoch().count();
}

struct TRun {
    const char *Name;
    std::int64_t FirstUtc;
    int Minutes;
    float Confidence;
    double Misread;
    int DecidedAtLeast; // minutes whose time was named (every one of them right)
};

TEST(CodeEvidence, WeakFramesNameTheirTimeTogetherAndNeverAWrongOne) {
    // 2026-10-25 01:00 UTC: CEST ends; the day ends at 23:00 UTC in CET.
    const TRun runs[] = {
        {"one bit in twelve misread", Utc(sys_days{2026y / March / 3d}, 9h), 60, 0.4f, 0.08, 45},
        {"across midnight", Utc(sys_days{2026y / March / 3d}, 22h + 40min), 60, 0.4f, 0.08, 30},
        {"across the autumn change of zone", Utc(sys_days{2026y / October / 25d}, 0h + 20min), 90,
         0.4f, 0.08, 60},
        {"a coin for every bit", Utc(sys_days{2026y / March / 3d}, 9h), 60, 1.0f, 0.5, 0},
    };
    for (const TRun &r : runs) {
        std::mt19937 random(3);
        TCodeEvidence evidence;
        int decided = 0, singleDecodes = 0;
        for (int k = 0; k < r.Minutes; ++k) {
            const std::int64_t utc = r.FirstUtc + 60 * k;
            const bool summer = CivilTimeAt(utc, false).Month == 10 &&
                                utc < Utc(sys_days{2026y / October / 25d}, 1h);
            const TReadFrame frame = WeakFrame(utc, summer, r.Confidence, r.Misread, random);
            singleDecodes += DecodeFrame(frame, 2026, 0.2f) ? 1 : 0;
            evidence.Add(60 * k, frame);
            if (const std::optional<TDecodedMinute> d = evidence.Decide(2026)) {
                ++decided;
                EXPECT_EQ(d->Utc, utc) << r.Name << " minute " << k;
                EXPECT_EQ(d->Civil.SummerTime, summer) << r.Name << " minute " << k;
            }
        }
        EXPECT_GE(decided, r.DecidedAtLeast) << r.Name;
        if (r.Misread < 0.5) {
            EXPECT_LT(singleDecodes, r.Minutes / 2) << r.Name;
        }
    }
}

TEST(CodeEvidence, NothingFromOneFrameOrAfterClear) {
    std::mt19937 random(1);
    TCodeEvidence evidence;
    const std::int64_t utc = Utc(sys_days{2026y / March / 3d}, 9h);
    evidence.Add(0, WeakFrame(utc, false, 1, 0, random));
    EXPECT_FALSE(evidence.Decide(2026));
    for (int k = 1; k < 5; ++k)
        evidence.Add(60 * k, WeakFrame(utc + 60 * k, false, 1, 0, random));
    EXPECT_TRUE(evidence.Decide(2026));
    evidence.Clear();
    evidence.Add(300, WeakFrame(utc + 300, false, 1, 0, random));
    EXPECT_FALSE(evidence.Decide(2026));
}

} // namespace
