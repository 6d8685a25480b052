#pragma once

// The second's grid as a straight line through the latest measured pulse starts: start of
// second n = phase + period * n. A receiver module's pulse starts wander around the true grid by
// several milliseconds from one second to the next, and now and then a spike just before a pulse
// makes it start early; a line fitted through a couple of minutes of starts averages the wander
// out, and a fit that sets aside the starts far from the line (by a robust measure of the
// spread) is not pulled by the early ones. The line's slope is the receiver's second on the
// input's time axis, so a rate error of any size is followed as long as it holds steady over
// the fitted stretch.

#include <array>
#include <cstdint>
#include <optional>

class TEdgeLine {
public:
    struct TFit {
        double StartMs;  // the line at the second asked for
        double PeriodMs; // its slope
        double SpreadMs; // robust spread of the starts around it (a standard deviation)
        int Used;        // starts that the fit kept
    };

    void Add(std::int64_t seq, double startMs);
    void Clear() { FCount = FNext = 0; }
    int Count() const { return FCount; }
    // The line through the starts held, at second seq; nothing while fewer than kMinPoints are
    // held or they span too few seconds for a slope.
    std::optional<TFit> Fit(std::int64_t seq) const;

    static constexpr int kCapacity = 120; // two minutes of pulses
    static constexpr int kMinPoints = 8;

private:
    struct TPoint {
        std::int64_t Seq;
        double Ms;
    };
    // Least squares over the points whose weight is set; false when they cannot give a slope.
    bool FitWeighted(const std::array<bool, kCapacity> &use, std::int64_t origin, double &phase,
                     double &period, int &used) const;

    std::array<TPoint, kCapacity> FPoints{};
    int FCount = 0, FNext = 0;
};
