#include "ModemStatusCache.h"

#include <chrono>
#include <utility>

TModemStatusCache::TModemStatusCache(TRequest request, TMicroClock now)
    : FRequest(std::move(request)), FNow(std::move(now)) {}

bool TModemStatusCache::Read(TModemLine line) {
    if (!FValid || FNow() - FTakenAt >= kMaxSnapshotAgeUs) {
        FMask = FRequest();
        // The age counts from the answer, not from the question: a slow device delays every
        // answer alike, and what reuse adds to that must stay small.
        FTakenAt = FNow();
        FValid = true;
    }
    return (FMask & line) != 0;
}

std::int64_t TModemStatusCache::SteadyMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
