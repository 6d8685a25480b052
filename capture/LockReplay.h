#pragma once

// The capture replayed through the time lock instead of the exact decoder: one JSON line per
// minute the lock vouches for, at that minute's second 0. Used by `dcf77-replay --lock`.

#include "CaptureFormat.h"
#include "LockTypes.h"

#include <iosfwd>
#include <optional>
#include <string>

// {"tick":T,"utc":"2026-12-15T09:57:00Z","local":"2026-12-15T10:57:00+01:00","zone":"CET",
//  "state":"locked","quality":0.97,"call":false,"dst_announced":false,"leap_announced":false}
// tick is the estimated start of second 0 in the capture's own tick count, with fractions;
// local and zone are in the station's time scale (DCF77's CET/CEST by default).
void AppendLockMinuteJson(std::string &out, double tick, const TLockMinute &minute,
                          TStationId station = TStationId::Dcf77);

// Runs every step of the capture through a fresh time lock, set to station when given, else to
// the station the capture's notes name, else to DCF77. The capture's 32-bit tick count is
// unwrapped onto a continuous axis (every step moves forward by the difference modulo 2^32, so
// a count that wraps runs on); the ticks printed are folded back into the capture's count.
// Stops at the first malformed line (a station note naming no station among them); what was
// written before it is complete and flushed. tally, when given, gets the span of the signal, the
// minutes vouched for and the station read.
std::optional<TReplayError>
ReplayCaptureThroughLock(std::istream &in, std::ostream &out, int referenceYear,
                         std::optional<TStationId> station = std::nullopt,
                         TReplayTally *tally = nullptr);

// The same for steps from a source, such as those sampled from a logic analyzer's dump, which
// has no notes: station, or DCF77.
void ReplayStepsThroughLock(TStepSource &steps, std::ostream &out, int referenceYear,
                            std::optional<TStationId> station = std::nullopt,
                            TReplayTally *tally = nullptr);
