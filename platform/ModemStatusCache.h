#pragma once

// Serves the four line reads of a polling step from as few modem-status requests as possible.
// On common USB serial adapters each request is a blocking USB round trip, and the polling step
// reads the four lines twice (once for the line report, once for the level), so asking the device
// for every read would cost eight round trips every 5 ms.
//
// One answer of the device serves a group of reads: it answers each line at most once, and only
// for kMaxSnapshotAgeUs after it arrived. Reading a line that the snapshot has already answered
// (the next group has begun) or reading after that time asks the device again. A polling step
// thus makes two requests, and every read still gives the line's state of well under a
// millisecond ago: the four reads of a group follow each other within microseconds.

#include "Dcf77Records.h"

#include <cstdint>
#include <functional>

class TModemStatusCache {
public:
    // Asks the device: the modem-line mask (LineCTS, LineDSR, LineDCD, LineRI) at this moment.
    using TRequest = std::function<std::uint8_t()>;
    // A steady clock in microseconds.
    using TMicroClock = std::function<std::int64_t()>;

    static constexpr std::int64_t kMaxSnapshotAgeUs = 1000;

    explicit TModemStatusCache(TRequest request, TMicroClock now = SteadyMicroseconds);

    // Whether the line is active now.
    bool Read(TModemLine line);
    // Forgets the snapshot, so that the next read asks the device.
    void Invalidate() { FValid = false; }

    static std::int64_t SteadyMicroseconds();

private:
    TRequest FRequest;
    TMicroClock FNow;
    bool FValid = false;
    std::uint8_t FMask = 0;
    std::uint8_t FServed = 0; // lines this snapshot has already answered
    std::int64_t FTakenAt = 0;
};
