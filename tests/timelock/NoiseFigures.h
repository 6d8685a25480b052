#pragma once

// The figures that describe a receiver's flaws, measured the same way on the real recording and
// on generated noise: where pulses start around the true second grid, how long they last, how
// often the line rises away from the grid (spikes) and how often a pulse is missing. The input
// is the list of level changes and the true grid (second k of the minute count starts at
// ZeroMs + k * PeriodMs, k = 0 a second 0).

#include "Dcf77Noise.h"
#include "LockHarness.h"
#include "RealRecording.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

struct TLevelChange {
    double Ms;
    bool Level;
};

struct TNoiseFigures {
    static constexpr double kNearMs = 30;  // a rise this close to the grid starts a pulse
    static constexpr int kStartBins = 30;  // 2 ms bins from -30 to +30 ms
    static constexpr int kLengthBins = 30; // 10 ms bins from 0 to 300 ms

    double Seconds = 0;
    long PulseSeconds = 0, MissingPulses = 0;
    long Starts = 0;
    double StartDeviationMs = 0, StartMedianDistanceMs = 0;
    long Spikes = 0;
    double SpikeMedianMs = 0;
    long BrokenPulses = 0, InBetweenPulses = 0; // shorter than 60 ms; 135 to 165 ms long
    double ZeroMeanMs = 0, ZeroDeviationMs = 0, OneMeanMs = 0, OneDeviationMs = 0;
    std::array<long, kStartBins> StartHistogram{};
    std::array<long, kLengthBins> LengthHistogram{};
};

namespace noise_figures_detail {

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

inline void MeanAndDeviation(const std::vector<double> &v, double &mean, double &deviation) {
    mean = deviation = 0;
    if (v.empty()) return;
    for (double x : v)
        mean += x;
    mean /= static_cast<double>(v.size());
    for (double x : v)
        deviation += (x - mean) * (x - mean);
    deviation = std::sqrt(deviation / static_cast<double>(v.size()));
}

} // namespace noise_figures_detail

inline TNoiseFigures MeasureNoise(const std::vector<TLevelChange> &changes, double zeroMs,
                                  double periodMs) {
    using namespace noise_figures_detail;
    TNoiseFigures f;
    if (changes.size() < 2) return f;
    const auto secondOf = [&](double ms) {
        return static_cast<std::int64_t>(std::llround((ms - zeroMs) / periodMs));
    };
    std::vector<double> deviations, distances, spikeLengths, zeros, ones;
    std::vector<std::int64_t> started;
    for (std::size_t i = 0; i + 1 < changes.size(); ++i) {
        if (!changes[i].Level) continue;
        const double rise = changes[i].Ms, length = changes[i + 1].Ms - rise;
        const std::int64_t k = secondOf(rise);
        const double deviation = rise - (zeroMs + static_cast<double>(k) * periodMs);
        if (std::fabs(deviation) >= TNoiseFigures::kNearMs) {
            ++f.Spikes;
            spikeLengths.push_back(length);
            continue;
        }
        ++f.Starts;
        started.push_back(k);
        deviations.push_back(deviation);
        distances.push_back(std::fabs(deviation));
        const auto bin =
            static_cast<std::size_t>(std::floor((deviation + TNoiseFigures::kNearMs) / 2));
        ++f.StartHistogram[std::min(bin, f.StartHistogram.size() - 1)];
        ++f.LengthHistogram[std::min(static_cast<std::size_t>(length / 10),
                                     f.LengthHistogram.size() - 1)];
        if (length < 60) ++f.BrokenPulses;
        if (length >= 135 && length < 165) ++f.InBetweenPulses;
        if (length >= 60 && length < 150) zeros.push_back(length);
        if (length >= 150 && length < 260) ones.push_back(length);
    }
    const std::int64_t first = secondOf(changes.front().Ms) + 1, last = secondOf(changes.back().Ms);
    f.Seconds = (changes.back().Ms - changes.front().Ms) / periodMs;
    std::sort(started.begin(), started.end());
    for (std::int64_t k = first; k < last; ++k) {
        if (((k % 60) + 60) % 60 == 59) continue; // the minute mark has no pulse
        ++f.PulseSeconds;
        if (!std::binary_search(started.begin(), started.end(), k)) ++f.MissingPulses;
    }
    double mean = 0;
    MeanAndDeviation(deviations, mean, f.StartDeviationMs);
    f.StartMedianDistanceMs = Median(distances);
    f.SpikeMedianMs = Median(spikeLengths);
    MeanAndDeviation(zeros, f.ZeroMeanMs, f.ZeroDeviationMs);
    MeanAndDeviation(ones, f.OneMeanMs, f.OneDeviationMs);
    return f;
}

// The figures of a signal and the true grid they were measured against.
struct TMeasuredNoise {
    TNoiseFigures Figures;
    double PeriodMs = 1000; // the true second on the signal's time axis
};

// The real recording sampled every millisecond, against the line through its pulse starts.
inline bool MeasureRealRecording(TMeasuredNoise &measured, std::string &error) {
    const std::vector<TCaptureStep> steps = ReadRealRecording("pollin-dcf1-1800s.vcd", error, 1);
    if (steps.empty()) return false;
    const TRealGrid grid = FitGrid(steps, TRealGrid{});
    std::vector<TLevelChange> changes;
    for (std::size_t i = 1; i < steps.size(); ++i)
        if ((steps[i].Mask != 0) != (steps[i - 1].Mask != 0))
            changes.push_back({(steps[i].Tick + steps[i - 1].Tick) / 2.0, steps[i].Mask != 0});
    measured.Figures = MeasureNoise(changes, grid.ZeroMs, grid.PeriodMs);
    measured.PeriodMs = grid.PeriodMs;
    return true;
}

// Hours of generated signal with the model's flaws, sampled every millisecond from a minute's
// start, against the grid the model puts the true seconds on.
inline void MeasureGenerated(const TNoiseModel &model, double hours, TMeasuredNoise &measured) {
    using namespace std::chrono;
    const TDcf77Signal generator;
    const TGeneratedPulses pulses(generator);
    const std::int64_t startUnixMs = UnixMsOf(sys_days{2012y / January / 10d}, 0h);
    const TNoisySignal signal(pulses, model, startUnixMs);
    std::vector<TLevelChange> changes;
    bool level = signal.PulseAt(0);
    for (double ms = 1; ms < hours * 3600000; ms += 1) {
        const bool now = signal.PulseAt(ms);
        if (now != level) changes.push_back({ms - 0.5, now});
        level = now;
    }
    measured.PeriodMs = 1000 * (1 + model.RateError);
    measured.Figures = MeasureNoise(changes, signal.AxisMsOf(startUnixMs), measured.PeriodMs);
}
