#include "EdgeLine.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int64_t kMinSpanSeconds = 5;
// Starts further from the line than this many spreads are set aside; the spread is never taken
// below the floor, so that a clean signal's starts (all within a polling step) are all kept.
constexpr double kRejectSpreads = 3;
constexpr double kMinSpreadMs = 2;
constexpr int kRobustPasses = 2;
constexpr double kMadToDeviation = 1.4826; // median absolute deviation of a normal spread

} // namespace

void TEdgeLine::Add(std::int64_t seq, double startMs) {
    FPoints[static_cast<std::size_t>(FNext)] = {seq, startMs};
    FNext = (FNext + 1) % kCapacity;
    FCount = std::min(FCount + 1, kCapacity);
}

bool TEdgeLine::FitWeighted(const std::array<bool, kCapacity> &use, std::int64_t origin,
                            double &phase, double &period, int &used) const {
    // Sums relative to the newest point keep the numbers small however long the run.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double yOrigin =
        FPoints[static_cast<std::size_t>((FNext + kCapacity - 1) % kCapacity)].Ms;
    std::int64_t first = INT64_MAX, last = INT64_MIN;
    for (int i = 0; i < FCount; ++i) {
        if (!use[static_cast<std::size_t>(i)]) continue;
        const TPoint &p = FPoints[static_cast<std::size_t>(i)];
        const auto x = static_cast<double>(p.Seq - origin);
        const double y = p.Ms - yOrigin;
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        first = std::min(first, p.Seq);
        last = std::max(last, p.Seq);
    }
    used = static_cast<int>(n);
    const double det = n * sxx - sx * sx;
    if (used < kMinPoints || last - first < kMinSpanSeconds || det <= 0) return false;
    period = (n * sxy - sx * sy) / det;
    phase = (sy - period * sx) / n + yOrigin;
    return true;
}

std::optional<TEdgeLine::TFit> TEdgeLine::Fit(std::int64_t seq) const {
    std::array<bool, kCapacity> use{};
    std::fill(use.begin(), use.begin() + FCount, true);
    double phase = 0, period = 0, spread = 0;
    int used = 0;
    if (!FitWeighted(use, seq, phase, period, used)) return std::nullopt;
    for (int pass = 0; pass < kRobustPasses; ++pass) {
        std::array<double, kCapacity> deviation{};
        for (int i = 0; i < FCount; ++i) {
            const TPoint &p = FPoints[static_cast<std::size_t>(i)];
            deviation[static_cast<std::size_t>(i)] =
                std::fabs(p.Ms - (phase + period * static_cast<double>(p.Seq - seq)));
        }
        std::array<double, kCapacity> sorted = deviation;
        const auto middle = sorted.begin() + FCount / 2;
        std::nth_element(sorted.begin(), middle, sorted.begin() + FCount);
        spread = std::max(kMadToDeviation * *middle, kMinSpreadMs);
        for (int i = 0; i < FCount; ++i)
            use[static_cast<std::size_t>(i)] =
                deviation[static_cast<std::size_t>(i)] <= kRejectSpreads * spread;
        double nextPhase = 0, nextPeriod = 0;
        if (!FitWeighted(use, seq, nextPhase, nextPeriod, used)) break;
        phase = nextPhase;
        period = nextPeriod;
    }
    return TFit{phase, period, spread, used};
}
