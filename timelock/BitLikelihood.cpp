#include "BitLikelihood.h"

#include <algorithm>
#include <cmath>

namespace {

// The distributions follow the receiver over some ten minutes; before that, a prior of a few
// seconds of a clean receiver (every pulse window full, every quiet window empty).
constexpr double kFadePerSecond = 1 - 1.0 / 600;
constexpr double kPriorSeconds = 8;
// Beside what was seen, each distribution holds a share of a broad background, rising towards a
// full window for a pulse and towards an empty one for none: a share that neither has seen (a
// pulse end spilling into the 1-bit window, a spike the quiet windows have not shown) speaks
// for the nearer of the two, and weakly.
constexpr double kBackgroundShare = 0.05;
constexpr double kMaxNats = 8;

} // namespace

int TBitLikelihood::BinOf(double share) {
    return std::clamp(static_cast<int>(share * kBins), 0, kBins - 1);
}

void TBitLikelihood::Reset() {
    FPulse.fill(0);
    FQuiet.fill(0);
    FPulse[kBins - 1] = FQuiet[0] = kPriorSeconds;
    FPulseTotal = FQuietTotal = kPriorSeconds;
}

void TBitLikelihood::Learn(double pulseShare, double quietShare) {
    const auto add = [](std::array<double, kBins> &bins, double &total, double share) {
        if (share < 0) return;
        for (double &b : bins)
            b *= kFadePerSecond;
        total *= kFadePerSecond;
        bins[static_cast<std::size_t>(BinOf(share))] += 1;
        total += 1;
    };
    add(FPulse, FPulseTotal, pulseShare);
    add(FQuiet, FQuietTotal, quietShare);
}

double TBitLikelihood::Llr(double share) const {
    if (share < 0) return 0;
    const int bin = BinOf(share);
    // The background: a ramp over the bins, summing to one.
    const double rampSum = kBins * kBins / 2.0;
    const double towardsFull = (bin + 0.5) / rampSum, towardsEmpty = (kBins - bin - 0.5) / rampSum;
    const double pulse =
        (FPulse[static_cast<std::size_t>(bin)] / FPulseTotal) * (1 - kBackgroundShare) +
        towardsFull * kBackgroundShare;
    const double quiet =
        (FQuiet[static_cast<std::size_t>(bin)] / FQuietTotal) * (1 - kBackgroundShare) +
        towardsEmpty * kBackgroundShare;
    return std::clamp(std::log(pulse / quiet), -kMaxNats, kMaxNats);
}
