#pragma once

// When the computer's clock may be set from the signal, and to what instant.
//
// Even parity catches only an odd number of wrong bits, so one noisy minute can carry a wrong
// time that passes every check. A minute is therefore used only when it was received complete,
// its zone bits say CET or CEST unambiguously, and it is exactly one minute after the previous
// complete minute. Its second 0 must then look like the real start of the minute: a valid 0 (bit
// 0 is always 0) whose edge lies two seconds after the edge of second 58. A spike shortly before
// the minute starts the pulse early and lengthens it; a pulse in second 59 comes a second early.
// Within the tolerance the two edges' times for the minute's start may differ by a few
// milliseconds: the later one is taken, since a spike can start a pulse early but never late.

#include "Dcf77Records.h"

#include <cstdint>
#include <optional>

// The UTC instant (seconds since 1970) at which the decoded civil time begins, using the
// transmitter's own offset: Z1 (CEST) UTC+2, Z2 (CET) UTC+1. None unless AllOk and ZoneOk.
std::optional<std::int64_t> TransmittedUtcSeconds(const TDcf77TimeRec &time);

// Second 59 carries no pulse, so the edge of second 0 follows the edge of second 58 by 2000 ms.
// Each of the two edges is seen up to one 5 ms polling step late, so their distance moves by up
// to 5 ms either way, and a receiver module's edges wander by a few milliseconds more with the
// signal's strength. Further off than the tolerance, the edge is not the minute's start: the
// clock is left for the next minute rather than set up to that much wrong.
constexpr std::uint32_t kSecondZeroAfterSecond58Ms = 2000;
constexpr std::uint32_t kSecondZeroToleranceMs = 10;

class TClockPolicy {
public:
    // A frame was completed: `time` holds the minute that begins at its next second 0, and
    // `second58Edge` is the tick at which the pulse of its second 58 was first seen.
    void FrameComplete(const TDcf77TimeRec &time, std::uint32_t second58Edge);

    // Entry 0 was reported with the record `entry`, its pulse first seen at `edgeTick`. Returns
    // the UTC instant, in milliseconds since 1970, that the tick `edgeTick` stands for, when the
    // clock may be set from it.
    std::optional<std::int64_t> EntryZero(const TDcf77DataRec &entry, std::uint32_t edgeTick);

private:
    std::optional<std::int64_t> FPending;  // confirmed minute awaiting its second 0
    std::optional<std::int64_t> FPrevious; // instant of the latest complete, good minute
    std::uint32_t FSecond58Edge = 0;
};
