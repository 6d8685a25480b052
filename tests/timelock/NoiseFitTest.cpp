// The noise model fitted to the real module gives the flaws measured on its recording, measured
// the same way: where pulses start, how long they last, how often spikes come and pulses miss.

#include "NoiseFigures.h"

#include <gtest/gtest.h>

namespace {

double Share(long part, long whole) {
    return static_cast<double>(part) / static_cast<double>(whole);
}

TEST(NoiseFit, FittedModelHasTheRealModulesFlaws) {
    TMeasuredNoise real, generated;
    std::string error;
    ASSERT_TRUE(MeasureRealRecording(real, error)) << error;
    MeasureGenerated(RealModuleNoise(), 1, generated);
    const TNoiseFigures &r = real.Figures, &g = generated.Figures;

    EXPECT_NEAR(generated.PeriodMs, real.PeriodMs, 0.002); // 2 ppm
    EXPECT_NEAR(g.StartDeviationMs, r.StartDeviationMs, 1);
    EXPECT_NEAR(g.StartMedianDistanceMs, r.StartMedianDistanceMs, 1);
    EXPECT_NEAR(Share(g.MissingPulses, g.PulseSeconds), Share(r.MissingPulses, r.PulseSeconds),
                0.01);
    EXPECT_NEAR(g.Spikes / g.Seconds, r.Spikes / r.Seconds, 0.05);
    EXPECT_NEAR(g.SpikeMedianMs, r.SpikeMedianMs, 8);
    for (const auto &[generatedMs, realMs] : {std::pair{g.ZeroMeanMs, r.ZeroMeanMs},
                                              {g.OneMeanMs, r.OneMeanMs},
                                              {g.ZeroDeviationMs, r.ZeroDeviationMs},
                                              {g.OneDeviationMs, r.OneDeviationMs}})
        EXPECT_NEAR(generatedMs, realMs, 3);
}

// Wander only moves edges that are there: the model without it draws the very signal it drew
// before wander existed, so the generated ladder's levels stay what they were.
TEST(NoiseFit, WanderMovesPulseEdgesAndNothingElse) {
    TNoiseModel still = RealModuleNoise();
    still.StartWanderMs = still.EndWanderMs = still.EndLateMs = 0;
    TMeasuredNoise measured;
    MeasureGenerated(still, 0.5, measured);
    // The pulses start on the grid's millisecond, measured half a sample before it.
    EXPECT_LE(measured.Figures.StartMedianDistanceMs, 0.5);
    EXPECT_NEAR(measured.Figures.ZeroMeanMs, 100, 1);
}

} // namespace
