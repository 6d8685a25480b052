#pragma once

// The two noise ladders' levels as the ladder test and dcf77-bench-lock build them: the noise
// floor's flaws one at a time, and the desktop's every flaw a little.

#include "Dcf77Noise.h"
#include "LockHarness.h"

#include <cstdint>

// One flaw of the noise floor ladder: spikes that hold the line active 10 to 40 ms, starting at
// random (a Poisson process) at this rate; each 5 ms step of a pulse lost with this
// probability; a receiver clock this far off; outages of 1 to 10 minutes at this rate.
inline TNoiseModel FloorNoise(double spikes, double broken, double rate, double outages,
                              std::uint64_t seed) {
    TNoiseModel m;
    m.SpikesPerSecond = spikes;
    m.SpikeMinMs = 10;
    m.SpikeMaxMs = 40;
    m.SpikesHoldActive = true;
    m.BrokenStepShare = broken;
    m.BrokenStepMs = 5;
    m.RateError = rate;
    m.OutagesPerHour = outages;
    m.OutageMaxMinutes = 10;
    m.Seed = seed;
    return m;
}

// A level of the desktop ladder: every flaw a little, lost and stretched pulses among them.
inline TNoiseModel DesktopNoise(double spikes, double dropped, double stretched, double fades,
                                double rate, double delay, std::uint64_t seed) {
    TNoiseModel m;
    m.SpikesPerSecond = spikes;
    m.DroppedPulses = dropped;
    m.StretchedPulses = stretched;
    m.FadesPerHour = fades;
    m.RateError = rate;
    m.DelayMs = delay;
    m.Seed = seed;
    return m;
}

// The steps of a loaded desktop's poll loop, as the lock benchmark takes them.
inline const TStepPlan kDesktopSteps{5, 0, 0.3, 1, 0.0002, 60, 11};
