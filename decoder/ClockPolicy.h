#pragma once

// When the computer's clock may be set from the signal, and to what instant.
//
// Even parity catches only an odd number of wrong bits, so one noisy minute can carry a wrong
// time that passes every check. A minute is therefore used only when it was received complete,
// its zone bits say CET or CEST unambiguously, it is exactly one minute after the previous
// complete minute, and its second 0 arrives where the minute mark said it would.

#include "Dcf77Records.h"

#include <cstdint>
#include <optional>

// The UTC instant (seconds since 1970) at which the decoded civil time begins, using the
// transmitter's own offset: Z1 (CEST) UTC+2, Z2 (CET) UTC+1. None unless AllOk and ZoneOk.
std::optional<std::int64_t> TransmittedUtcSeconds(const TDcf77TimeRec &time);

// The second 0 that follows a minute mark is due about 985 ms after the mark was declared;
// anything far from that is a pulse of second 59 or a late signal, not the minute's start.
constexpr std::uint32_t kEntryZeroAfterMarkMinMs = 800;
constexpr std::uint32_t kEntryZeroAfterMarkMaxMs = 1150;

class TClockPolicy {
public:
    // A frame was completed at tick `now`; `time` holds the minute that begins at its next
    // second 0.
    void FrameComplete(const TDcf77TimeRec &time, std::uint32_t now);

    // The pulse of an entry 0 was first seen at `edgeTick`. Returns the UTC instant, in
    // milliseconds since 1970, at which that edge happened, when the clock may be set from it.
    std::optional<std::int64_t> EntryZero(std::uint32_t edgeTick);

private:
    std::optional<std::int64_t> FPending;  // confirmed minute awaiting its second 0
    std::optional<std::int64_t> FPrevious; // instant of the latest complete, good minute
    std::uint32_t FMarkTick = 0;
};
