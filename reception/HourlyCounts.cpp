#include "HourlyCounts.h"

namespace {

constexpr std::int64_t kHourS = 3600;

std::int64_t HourStartOf(std::int64_t unixMs) {
    const std::int64_t seconds = unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000;
    return seconds - ((seconds % kHourS) + kHourS) % kHourS;
}

std::size_t SlotOf(std::int64_t hourStartS) {
    return static_cast<std::size_t>(((hourStartS / kHourS) % kHourCount + kHourCount) % kHourCount);
}

} // namespace

std::optional<double> THourCounts::MeanQuality() const {
    if (QualitySamples == 0) return std::nullopt;
    return QualitySum / QualitySamples;
}

void THourlyCounts::SampleQuality(std::int64_t unixMs, double quality) {
    THourCounts &hour = HourAt(unixMs);
    hour.QualitySum += quality;
    ++hour.QualitySamples;
}

THourCounts &THourlyCounts::HourAt(std::int64_t unixMs) {
    const std::int64_t start = HourStartOf(unixMs);
    const std::size_t slot = SlotOf(start);
    // A clock set back reuses the slot of an hour that came later: the counts start again.
    if (!FUsed[slot] || FHours[slot].StartUnixS != start) {
        FHours[slot] = THourCounts{};
        FHours[slot].StartUnixS = start;
        FUsed[slot] = true;
    }
    return FHours[slot];
}

std::vector<THourCounts> THourlyCounts::Until(std::int64_t nowUnixMs) const {
    std::vector<THourCounts> out(kHourCount);
    const std::int64_t last = HourStartOf(nowUnixMs);
    for (int i = 0; i < kHourCount; ++i) {
        const std::int64_t start = last - (kHourCount - 1 - i) * kHourS;
        const std::size_t slot = SlotOf(start);
        if (FUsed[slot] && FHours[slot].StartUnixS == start)
            out[static_cast<std::size_t>(i)] = FHours[slot];
        else
            out[static_cast<std::size_t>(i)].StartUnixS = start;
    }
    return out;
}
