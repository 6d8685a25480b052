#pragma once

// The service's core, without any port or thread: every polling step goes through the time
// lock, and every locked second becomes one sample for the sinks, stamped with the moment the
// second began on the computer's real-time clock. It logs one line per change of the lock's
// state and keeps what the status file shows.

#include "EdgeSteps.h"
#include "ReceptionStats.h"
#include "ReferenceSample.h"
#include "ServiceLog.h"
#include "TimeLock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The monotonic and the real-time clock read back to back.
struct TClockReading {
    std::int64_t MonotonicNs = 0;
    std::int64_t RealtimeNs = 0;
};
using TReadClocks = std::function<TClockReading()>;
TClockReading ReadSystemClocks();

struct TReferenceConfig {
    // The receiver's own delay: its pulses begin this long after the transmitter's seconds.
    double ReceiverDelayMs = 0;
    // Samples stop once the time has been carried this long without a readable minute. The
    // phase is then the computer's own monotonic clock run on from the last pulses, and feeding
    // that back to the time service would only tell it its own clock.
    double HoldoverSendLimitSeconds = 120;
    TTimeLockConfig Lock;
    // One line for every minute the lock vouches for, not only for changes: with no sink, the
    // log is all a user checking a receiver has.
    bool LogEveryMinute = false;
};

// What the status file shows.
struct TServiceStatus {
    // The station whose signal the lock reads (--station).
    TStationId Station = TStationId::Dcf77;
    TLockState State = TLockState::Searching;
    std::optional<std::int64_t> LastUtc; // the latest second vouched for
    double Quality = 0;
    long long SamplesSent = 0; // that reached at least one sink's reader
    std::string LastError;
    // Advice about the port that is no error, such as a USB adapter that passes line changes
    // late; empty when there is none.
    std::string Hint;
    // The reception statistics: pulse lengths, the day hour by hour, the clock's offset.
    TReceptionFigures Reception;
    // Set for the files' last writing, once the port is released: the figures of the present
    // (state, quality, offset) no longer hold.
    bool Stopped = false;
    // The recording played in place of a port (dcf77d --replay), empty for a port: the time
    // sent is the recording's, not this moment's.
    std::string Recording;
};

class TReferenceService {
public:
    TReferenceService(TReferenceConfig config, std::vector<TSampleSink *> sinks, TServiceLog log,
                      TReadClocks clocks = ReadSystemClocks);

    // One polling step: its time on the monotonic clock and the modem-line mask read then.
    void Step(std::int64_t monotonicNs, std::uint8_t lineMask);
    // Where the port wakes on a line change: a change at its own instant (the first call gives
    // the lines at the start), and the instant up to which no other came. The lock is stepped as
    // a poller would have stepped it, and across each change at its instant (TEdgeSteps).
    void StepEdge(std::int64_t monotonicNs, std::uint8_t lineMaskAfter) {
        FEdgeSteps.Edge(monotonicNs, lineMaskAfter);
    }
    void StepQuietThrough(std::int64_t monotonicNs) { FEdgeSteps.Through(monotonicNs); }

    // Every minute the lock vouches for, with the offset of true time from the system clock at
    // its start (for setting the clock).
    std::function<void(const TLockMinute &, const TReferenceSample &)> OnMinute;

    // The status with the reception statistics of this moment.
    TServiceStatus Status() const;
    // A problem of the port or a sink, for the status file.
    void NoteError(const std::string &text) { FStatus.LastError = text; }
    void NoteHint(const std::string &text) { FStatus.Hint = text; }
    // The recording played in place of a port.
    void NoteRecording(const std::string &path) { FStatus.Recording = path; }

private:
    void TakeSecond(const TLockSecond &second);
    bool WorthSending(const TLockSecond &second);
    TReferenceSample SampleAt(double startMs, std::int64_t utc, TLeapWarning leap) const;
    void LogStateChange(TLockState state);
    double UnixMsAt(std::int64_t monotonicNs);

    TReferenceConfig FConfig;
    std::vector<TSampleSink *> FSinks;
    TServiceLog FLog;
    TReadClocks FClocks;
    TTimeLock FLock;
    TServiceStatus FStatus;
    TReceptionStats FReception;
    // The real-time clock less the monotonic one, read again once a second.
    bool FHaveClockDifference = false;
    std::int64_t FClockReadAtNs = 0, FClockDifferenceNs = 0;
    TLockState FLoggedState = TLockState::Searching;
    bool FHoldoverTooLong = false;
    std::optional<TLockMinute> FMinute; // the minute just vouched for, until its second 0
    TEdgeSteps FEdgeSteps{[this](std::int64_t ns, std::uint8_t mask) { Step(ns, mask); }};
};
