#include "PulseHistogram.h"

#include <cmath>

std::uint32_t TPulseHistogram::Total() const {
    std::uint32_t total = Longer;
    for (const std::uint32_t count : Bins)
        total += count;
    return total;
}

int TPulseHistogram::BinOf(double lengthMs, int binMs) {
    if (lengthMs < 0) return 0;
    const double bin = std::floor(lengthMs / binMs);
    return bin >= kHistogramBins ? kHistogramBins : static_cast<int>(bin);
}

namespace {

std::int64_t MinuteOf(double ms) {
    return static_cast<std::int64_t>(std::floor(ms / 60000));
}

} // namespace

void TPulseLengths::Add(double startMs, double lengthMs) {
    const std::int64_t index = MinuteOf(startMs);
    if (index < 0) return;
    TMinute &minute = FMinutes[static_cast<std::size_t>(index) % FMinutes.size()];
    if (minute.Index != index) minute = TMinute{index, {}};
    const int bin = TPulseHistogram::BinOf(lengthMs, FBinMs);
    for (TPulseHistogram *counts : {&minute.Counts, &FAll}) {
        if (bin == kHistogramBins)
            ++counts->Longer;
        else
            ++counts->Bins[static_cast<std::size_t>(bin)];
    }
    FAllMs += lengthMs;
}

TPulseHistogram TPulseLengths::Over(double nowMs) const {
    // The current minute, however far it has run, and the nine before it.
    const std::int64_t now = MinuteOf(nowMs);
    TPulseHistogram sum;
    sum.BinMs = FBinMs;
    for (const TMinute &minute : FMinutes) {
        if (minute.Index < 0 || minute.Index > now || minute.Index <= now - kHistogramMinutes)
            continue;
        for (int b = 0; b < kHistogramBins; ++b)
            sum.Bins[static_cast<std::size_t>(b)] +=
                minute.Counts.Bins[static_cast<std::size_t>(b)];
        sum.Longer += minute.Counts.Longer;
    }
    return sum;
}
