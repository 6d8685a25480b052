#include "SignalLevels.h"

#include <algorithm>

namespace {

// The levels follow a receiver over some tens of seconds.
constexpr double kMemorySeconds = 30;
// Below this contrast there is no pulse to speak of; the scale is not stretched further.
constexpr double kMinContrast = 0.2;

void Follow(double &level, double &weight, double share) {
    weight = std::min(weight + 1, kMemorySeconds);
    level += (share - level) / weight;
}

} // namespace

void TSignalLevels::Learn(double pulseShare, double quietShare) {
    const double middle = (FPulse + FQuiet) / 2;
    if (pulseShare >= 0 && pulseShare >= middle) Follow(FPulse, FPulseWeight, pulseShare);
    if (quietShare >= 0 && quietShare < middle) Follow(FQuiet, FQuietWeight, quietShare);
}

double TSignalLevels::Normalized(double share) const {
    if (share < 0) return -1;
    return std::clamp((share - FQuiet) / std::max(FPulse - FQuiet, kMinContrast), 0.0, 1.0);
}
