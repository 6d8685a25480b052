#include "CoarsePhase.h"

#include <cmath>

namespace {

constexpr double kFadePerSecond = 0.7;   // a second's weight after one more second
constexpr int kPulseBins = 8;            // 80 ms: inside even a short pulse
constexpr double kMinContrast = 0.2;     // pulse share minus quiet share, either sign
constexpr double kMinPulseCovered = 160; // ms of samples behind the pulse bins (two seconds)
constexpr int kStableSearches = 3;
constexpr int kStableBins = 2;

int CircularDistance(int a, int b, int n) {
    const int d = std::abs(a - b) % n;
    return d < n - d ? d : n - d;
}

} // namespace

void TCoarsePhase::Add(const TLevelSegment &segment) {
    double from = segment.From;
    while (from < segment.To) {
        const double binNumber = std::floor(from / kBinMs);
        const double to = std::min(segment.To, (binNumber + 1) * kBinMs);
        const auto bin = static_cast<int>(binNumber - std::floor(binNumber / kBins) * kBins);
        FCovered[bin] += to - from;
        FActive[bin] += segment.ActiveWithin(from, to);
        from = to;
    }
}

// A rejected place is passed over for ten minutes of searches.
constexpr int kRejectSearches = 600;

void TCoarsePhase::Forget() {
    const int rejectedBin = FRejectedBin, left = FRejectSearchesLeft;
    const bool rejectedInverted = FRejectedInverted;
    *this = TCoarsePhase{FQuietBins * kBinMs};
    FRejectedBin = rejectedBin;
    FRejectedInverted = rejectedInverted;
    FRejectSearchesLeft = left;
}

void TCoarsePhase::Reject(const TCoarseFix &fix) {
    const double bin = std::floor((fix.EdgeMs + kBinMs / 2) / kBinMs);
    FRejectedBin = static_cast<int>(bin - std::floor(bin / kBins) * kBins);
    FRejectedInverted = fix.Inverted;
    FRejectSearchesLeft = kRejectSearches;
}

std::optional<TCoarseFix> TCoarsePhase::Search(double nowMs) {
    const auto second = static_cast<std::int64_t>(std::floor(nowMs / 1000));
    if (second == FSearchedSecond) return std::nullopt;
    FSearchedSecond = second;
    if (FRejectSearchesLeft > 0) --FRejectSearchesLeft;

    // Running sums over the bins laid out twice, so every window is one difference.
    std::array<double, 2 * kBins + 1> active{}, covered{};
    for (int i = 0; i < 2 * kBins; ++i) {
        active[i + 1] = active[i] + FActive[i % kBins];
        covered[i + 1] = covered[i] + FCovered[i % kBins];
    }
    int best = -1;
    double bestContrast = 0;
    for (int p = FQuietBins; p < FQuietBins + kBins; ++p) {
        const double pulseCovered = covered[p + kPulseBins] - covered[p];
        const double quietCovered = covered[p] - covered[p - FQuietBins];
        if (pulseCovered < kMinPulseCovered || quietCovered <= 0) continue;
        const double contrast = (active[p + kPulseBins] - active[p]) / pulseCovered -
                                (active[p] - active[p - FQuietBins]) / quietCovered;
        const bool rejected = FRejectSearchesLeft > 0 && (contrast < 0) == FRejectedInverted &&
                              CircularDistance(p % kBins, FRejectedBin, kBins) <= kStableBins;
        if (!rejected && std::fabs(contrast) > std::fabs(bestContrast)) {
            bestContrast = contrast;
            best = p % kBins;
        }
    }
    for (int i = 0; i < kBins; ++i) {
        FActive[i] *= kFadePerSecond;
        FCovered[i] *= kFadePerSecond;
    }

    if (best < 0 || std::fabs(bestContrast) < kMinContrast) {
        FStableSearches = 0;
        return std::nullopt;
    }
    const bool inverted = bestContrast < 0;
    const bool same = FStableSearches > 0 && inverted == FLastInverted &&
                      CircularDistance(best, FLastBin, kBins) <= kStableBins;
    FStableSearches = same ? FStableSearches + 1 : 1;
    FLastBin = best;
    FLastInverted = inverted;
    if (FStableSearches < kStableSearches) return std::nullopt;
    FStableSearches = 0;
    // The best window starts in the bin after the edge more often than in the edge's own bin.
    return TCoarseFix{best * kBinMs - kBinMs / 2, inverted};
}
