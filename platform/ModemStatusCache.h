#pragma once

// Serves the line reads of a polling step from one modem-status request. On common USB serial
// adapters (FTDI, CP210x) each request is a blocking USB round trip of a millisecond or more, and
// the polling step reads the four lines twice (once for the line report, once for the level), so
// asking the device for every read would cost eight round trips every 5 ms, and two would still
// let the line report and the level disagree when a line changed between them.
//
// One answer of the device serves every read for kMaxSnapshotAgeUs after it arrived; a read after
// that time asks the device again. The reads of a step follow each other within microseconds, so
// a step makes one request and every read gives the line's state of well under a millisecond ago;
// the next step, 5 ms later, asks anew.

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
    std::int64_t FTakenAt = 0;
};
