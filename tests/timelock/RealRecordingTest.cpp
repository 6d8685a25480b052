// The time lock on a real receiver's 30 minutes: every minute locked and right from the second
// one on, none wrong, no holdover while the pulses come, and each second 0 on the true grid.

#include "RealRecording.h"

#include <gtest/gtest.h>

namespace {

TEST(RealRecording, EveryMinuteLockedAndOnTheTrueGrid) {
    const TRealFigures f = RunRealRecording();
    ASSERT_EQ(f.Error, "");
    std::string reports;
    for (const std::string &r : f.Reports)
        reports += r + "\n";
    // 01:30 to 01:58 are sent whole; the lock needs the first of them to find the minute.
    EXPECT_EQ(f.CompleteMinutes, 29);
    EXPECT_GE(f.LockedRight, 28) << reports;
    EXPECT_EQ(f.Wrong, 0) << reports;
    EXPECT_EQ(f.HoldoverRight, 0) << reports;
    EXPECT_EQ(f.HoldoverSeconds, 0) << reports;
    EXPECT_LE(RealPercentile(f.ErrorsMs, 0.5), 3.0) << reports;
    EXPECT_LE(RealPercentile(f.ErrorsMs, 0.95), 8.0) << reports;
}

// The same pulses on a time axis whose second is 1000 ppm longer or shorter than the true one
// (the analyzer's own +515 ppm included): the grid's rate is followed either way.
TEST(RealRecording, ReceiverClocksAThousandPpmOffAreFollowed) {
    for (const double ppm : {1000.0, -1000.0}) {
        const double scale = (1 + ppm * 1e-6) / (1 + 515e-6);
        const TRealFigures f = RunRealRecording(scale);
        ASSERT_EQ(f.Error, "");
        EXPECT_GE(f.LockedRight, 28) << ppm;
        EXPECT_EQ(f.Wrong, 0) << ppm;
        EXPECT_EQ(f.HoldoverSeconds, 0) << ppm;
        EXPECT_LE(RealPercentile(f.ErrorsMs, 0.95), 8.0) << ppm;
    }
}

} // namespace
