#include "RecentPulses.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kSecondMs = 1000;

std::int64_t SecondOf(double ms) {
    return static_cast<std::int64_t>(std::floor(ms / kSecondMs));
}

} // namespace

double TRecentReception::GoodShare() const {
    const int of = std::max(ExpectedPulses(), Pulses);
    return of > 0 ? static_cast<double>(GoodPulses) / of : 0;
}

void TRecentPulses::Add(double startMs, double lengthMs) {
    const std::int64_t index = SecondOf(startMs);
    if (index < 0) return;
    TSecond &second = FSeconds[static_cast<std::size_t>(index) % FSeconds.size()];
    if (second.Index != index) second = TSecond{index, 0, 0};
    ++second.Pulses;
    if (FStation->IsReadable(lengthMs)) ++second.Good;
}

TRecentReception TRecentPulses::Over(double fromMs, double nowMs) const {
    // Whole seconds whose pulses have ended: a pulse counts when it ends, up to the histogram's
    // span after it began (DCF77: 300 ms), so a second is counted once that long has passed
    // after its end.
    const std::int64_t now = SecondOf(nowMs - FStation->HistogramSpanMs());
    const auto fromSecond = static_cast<std::int64_t>(std::ceil(fromMs / kSecondMs));
    const std::int64_t first = std::max(now - kRecentSeconds, fromSecond);
    TRecentReception recent;
    recent.PulselessPerMinute = FStation->PulselessSecondsPerMinute;
    recent.Seconds = static_cast<int>(std::max<std::int64_t>(0, now - first));
    for (const TSecond &second : FSeconds) {
        if (second.Index < first || second.Index >= now) continue;
        recent.Pulses += second.Pulses;
        recent.GoodPulses += second.Good;
    }
    return recent;
}

void FindRecentSpread(const std::vector<TGridDeviation> &deviations, double nowMs,
                      TRecentReception &recent) {
    const double from = nowMs - kRecentSeconds * kSecondMs;
    std::vector<double> sizes;
    // Oldest first: the last minute is at the end.
    for (auto d = deviations.rbegin(); d != deviations.rend() && d->AtMs >= from; ++d)
        sizes.push_back(std::fabs(d->DeviationMs));
    recent.Starts = static_cast<int>(sizes.size());
    if (sizes.empty()) return;
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    recent.HalfStartsWithinMs = sizes[sizes.size() / 2];
}
