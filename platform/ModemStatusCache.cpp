#include "ModemStatusCache.h"

#include <chrono>
#include <utility>

TModemStatusCache::TModemStatusCache(TRequest request, TMicroClock now)
    : FRequest(std::move(request)), FNow(std::move(now)) {}

bool TModemStatusCache::Read(TModemLine line) {
    if (!FValid || (FServed & line) != 0 || FNow() - FTakenAt >= kMaxSnapshotAgeUs) {
        FMask = FRequest();
        // The age counts from the answer, not from the question: a slow device delays every
        // answer alike, and what reuse adds to that must stay small.
        FTakenAt = FNow();
        FServed = 0;
        FValid = true;
    }
    FServed |= line;
    return (FMask & line) != 0;
}

std::int64_t TModemStatusCache::SteadyMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
