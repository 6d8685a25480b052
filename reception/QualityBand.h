#pragma once

// What the lock's quality (the share of the last five minutes' pulses it could read) means to
// the user, in bands measured on the real receiver's recording and the generated noise ladders
// (docs/reception.md). The reception window, dcf77d's status and metrics and its log all name a
// quality by these words.

#include <span>
#include <string_view>

struct TQualityBand {
    double From;              // the least quality in the band, 0 to 1
    std::string_view Name;    // "too weak": beside the figure, in the status and the log
    std::string_view Label;   // "too_weak": the metrics' label
    std::string_view Meaning; // what the band means for the time
};

// The bands, best first; the last one starts at 0.
std::span<const TQualityBand> QualityBands();
// The band a quality lies in, taken to the whole percent (a quality below 0 lies in the last).
const TQualityBand &QualityBandOf(double quality);
