// The noise floor's flaws of the generator, measured on the line they make: pulses broken into
// fragments step by step, spikes that hold the line active, and whole minutes without signal.

#include "Dcf77Noise.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

using namespace std::chrono;

const std::int64_t kStartUnixMs =
    sys_time<milliseconds>(sys_days{2026y / March / 3d} + 10h).time_since_epoch().count();

struct TLineCounts {
    long PulseMs = 0, PulseActiveMs = 0; // milliseconds inside the clean pulses
    long QuietMs = 0, QuietActiveMs = 0; // and outside them
    long StepsChangingInside = 0;        // 5 ms steps whose level changes within the step
};

// The line sampled every millisecond over the given minutes, against the clean pulses.
TLineCounts Count(const TNoiseModel &model, int minutes) {
    const TDcf77Signal generator;
    const TGeneratedPulses pulses(generator);
    const TNoisySignal signal(pulses, model, kStartUnixMs);
    TLineCounts c;
    bool stepLevel = false;
    for (long ms = 0; ms < minutes * 60000L; ++ms) {
        const bool clean = pulses.PulseAt(kStartUnixMs + ms);
        const bool line = signal.PulseAt(static_cast<double>(ms) + 0.5);
        (clean ? c.PulseMs : c.QuietMs)++;
        if (line) (clean ? c.PulseActiveMs : c.QuietActiveMs)++;
        if (ms % 5 == 0)
            stepLevel = line;
        else if (clean && line != stepLevel)
            ++c.StepsChangingInside;
    }
    return c;
}

double Share(long part, long whole) {
    return static_cast<double>(part) / static_cast<double>(whole);
}

TEST(NoiseFloor, BrokenPulsesLoseEachFiveMillisecondStepOnItsOwn) {
    for (const double p : {0.1, 0.3, 0.5}) {
        TNoiseModel model;
        model.BrokenStepShare = p;
        const TLineCounts c = Count(model, 20);
        EXPECT_NEAR(Share(c.PulseActiveMs, c.PulseMs), 1 - p, 0.02) << p;
        EXPECT_EQ(c.QuietActiveMs, 0) << p;
        // Whole steps are lost, not single samples.
        EXPECT_EQ(c.StepsChangingInside, 0) << p;
    }
}

TEST(NoiseFloor, SpikesHoldTheLineActiveAtTheirRate) {
    for (const double rate : {1.0, 8.0}) {
        TNoiseModel model;
        model.SpikesPerSecond = rate;
        model.SpikeMinMs = 10;
        model.SpikeMaxMs = 40;
        model.SpikesHoldActive = true;
        const TLineCounts c = Count(model, 20);
        // A pulse is never cut by a spike; between pulses a point is active when a spike began
        // within the 10 to 40 ms before it (25 ms on average).
        EXPECT_EQ(c.PulseActiveMs, c.PulseMs) << rate;
        EXPECT_NEAR(Share(c.QuietActiveMs, c.QuietMs), 1 - std::exp(-rate * 0.025), 0.01) << rate;
    }
}

TEST(NoiseFloor, OutagesSilenceWholeMinutes) {
    TNoiseModel model;
    model.OutagesPerHour = 6;
    model.OutageMaxMinutes = 10;
    const TDcf77Signal generator;
    const TGeneratedPulses pulses(generator);
    const TNoisySignal signal(pulses, model, kStartUnixMs);
    int silent = 0, partly = 0, runs = 0, longest = 0, run = 0;
    const int minutes = 48 * 60;
    for (int minute = 0; minute < minutes; ++minute) {
        int active = 0;
        for (int second = 0; second < 59; ++second)
            active += signal.PulseAt(minute * 60000.0 + second * 1000 + 50) ? 1 : 0;
        if (active == 0) {
            ++silent;
            run = run == 0 ? (++runs, 1) : run + 1;
            longest = std::max(longest, run);
        } else {
            partly += active < 59 ? 1 : 0;
            run = 0;
        }
    }
    EXPECT_EQ(partly, 0); // an outage begins and ends with a minute
    // Six outages an hour, of 5.5 minutes on average, overlapping now and then.
    EXPECT_GT(silent, minutes / 3);
    EXPECT_LT(silent, minutes * 2 / 3);
    EXPECT_GT(runs, 48 * 2);
    EXPECT_LE(longest, 40);
}

} // namespace
