#include "MarkFinder.h"

namespace {

constexpr double kFadePerMinute = 0.6;
constexpr double kMinScore = 0.9;  // at least one clear missing pulse, recently
constexpr double kMinMargin = 0.6; // above every other place

} // namespace

int TMarkFinder::Slot(std::int64_t seq) const {
    const std::int64_t slot = (seq - FShift) % 60;
    return static_cast<int>(slot < 0 ? slot + 60 : slot);
}

int TMarkFinder::SecondOfMinute(std::int64_t seq) const {
    if (FMarkSlot < 0) return -1;
    const int second = (Slot(seq) - FMarkSlot - 1) % 60;
    return second < 0 ? second + 60 : second;
}

bool TMarkFinder::Vote(std::int64_t seq, TPulseSeen pulse) {
    if (pulse == TPulseSeen::Unclear) return false;
    double &score = FScore[Slot(seq)];
    score = score * kFadePerMinute + (pulse == TPulseSeen::Absent ? 1 : 0);
    if (pulse != TPulseSeen::Absent) return false;

    int best = 0;
    for (int slot = 1; slot < 60; ++slot)
        if (FScore[slot] > FScore[best]) best = slot;
    double runnerUp = 0;
    for (int slot = 0; slot < 60; ++slot)
        if (slot != best && FScore[slot] > runnerUp) runnerUp = FScore[slot];
    if (FScore[best] < kMinScore || FScore[best] - runnerUp < kMinMargin) return false;
    if (best == FMarkSlot) return false;
    FMarkSlot = best;
    return true;
}
