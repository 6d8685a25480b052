#include "QualityBand.h"

#include <array>
#include <cmath>

namespace {

// The edges lie where the lock's behaviour changes on the ladders: above 90 % a minute is read
// from its own pulses, from 60 % every minute still comes out right but from several minutes'
// evidence, from 30 % many minutes are carried over from earlier ones and the first right
// minute takes a quarter of an hour; below it the lock cannot be relied on.
constexpr std::array<TQualityBand, 4> kBands = {{
    {0.90, "excellent", "excellent",
     "nearly every pulse is read: each minute is read from its own pulses"},
    {0.60, "usable", "usable", "the lock reads the time every minute"},
    {0.30, "carrying", "carrying",
     "the lock is carrying the time: many minutes come from earlier ones"},
    {0.00, "too weak", "too_weak", "too few pulses are read to follow the time"},
}};

} // namespace

std::span<const TQualityBand> QualityBands() {
    return kBands;
}

// To the whole percent, as every reader is shown it: "90 %" is never called usable.
const TQualityBand &QualityBandOf(double quality) {
    const double percent = std::round(quality * 100);
    for (const TQualityBand &band : kBands)
        if (percent >= std::round(band.From * 100)) return band;
    return kBands.back();
}
