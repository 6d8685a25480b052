#include "GridDeviations.h"

namespace {

constexpr double kHalfSecondMs = 500;
constexpr std::size_t kKeptDeviations = 4096;

} // namespace

TGridDeviations::TGridDeviations(const TStationPulses &station)
    : FStation(&station), FKept(kKeptDeviations) {}

void TGridDeviations::AddPulseStart(double startMs) {
    if (FLastSecondMs && startMs < *FLastSecondMs + kHalfSecondMs) {
        Keep(startMs, *FLastSecondMs);
        return;
    }
    // More pulses than fit before the next second is read are chatter; the oldest are dropped.
    if (FPendingCount == FPending.size()) {
        for (std::size_t i = 1; i < FPending.size(); ++i)
            FPending[i - 1] = FPending[i];
        --FPendingCount;
    }
    FPending[FPendingCount++] = startMs;
}

void TGridDeviations::AddSecond(double secondStartMs) {
    FLastSecondMs = secondStartMs;
    std::size_t left = 0;
    for (std::size_t i = 0; i < FPendingCount; ++i) {
        const double start = FPending[i];
        if (start >= secondStartMs + kHalfSecondMs)
            FPending[left++] = start; // nearer the next second
        else if (start >= secondStartMs - kHalfSecondMs)
            Keep(start, secondStartMs);
        // older still: a second the lock did not read; nothing to hold it against
    }
    FPendingCount = left;
}

void TGridDeviations::DropGrid() {
    FLastSecondMs.reset();
    FPendingCount = 0;
}

void TGridDeviations::Keep(double startMs, double secondStartMs) {
    FKept[FNext] = {startMs, FStation->DeviationFromStart(startMs - secondStartMs)};
    FNext = (FNext + 1) % FKept.size();
    if (FFilled < FKept.size()) ++FFilled;
}

std::vector<TGridDeviation> TGridDeviations::Since(double nowMs) const {
    const double from = nowMs - kDeviationMinutes * 60000.0;
    std::vector<TGridDeviation> out;
    out.reserve(FFilled);
    for (std::size_t i = 0; i < FFilled; ++i) {
        const TGridDeviation &d = FKept[(FNext + FKept.size() - FFilled + i) % FKept.size()];
        if (d.AtMs >= from) out.push_back(d);
    }
    return out;
}
