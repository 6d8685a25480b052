#pragma once

// What the reception statistics show, as plain values copied out: the pulse lengths of the last
// minutes, where each pulse began against the lock's second grid, and the last day hour by hour.
// An owner on another thread keeps nothing that the statistics change later.

#include "LockTypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// Pulse lengths over the last ten minutes, in kHistogramBins bins from 0: for DCF77 5 ms wide up
// to 300 ms, where a 0 bit's pulse lands around 100 ms and a 1 bit's around 200 ms; a station
// with longer pulses has wider bins (TStationPulses).
constexpr int kHistogramBinMs = 5; // DCF77's
constexpr int kHistogramBins = 60;
constexpr int kHistogramMinutes = 10;
// Pulse starts against the grid are kept as long.
constexpr int kDeviationMinutes = 10;
constexpr int kHourCount = 24;
// The "now" figures, for aiming: the last minute, so that turning the antenna shows within
// seconds. A pulse is good within kGoodPulseReachMs of a length the station's symbols have
// (DCF77: a 0 bit's 100 ms, a 1 bit's 200 ms).
constexpr int kRecentSeconds = 60;
constexpr double kGoodPulseReachMs = 30;

struct TPulseHistogram {
    std::array<std::uint32_t, kHistogramBins> Bins{};
    std::uint32_t Longer = 0; // pulses too long for the last bin (DCF77: 300 ms or more)
    int BinMs = kHistogramBinMs;
    std::uint32_t Total() const;
    // The bin that holds a pulse of this length; kHistogramBins for one too long for any.
    static int BinOf(double lengthMs, int binMs = kHistogramBinMs);
};

// One pulse start held against the nearest second of the lock's grid.
struct TGridDeviation {
    double AtMs = 0;        // the pulse start on the input's time axis
    double DeviationMs = 0; // the pulse start less the second's start; a late pulse is positive
};

// One UTC hour of the computer's clock.
struct THourCounts {
    std::int64_t StartUnixS = 0;
    int ExactMinutes = 0; // minutes the exact decoder decoded whole
    int LockMinutes = 0;  // minutes the time lock vouched for
    double QualitySum = 0;
    int QualitySamples = 0; // seconds sampled, one a second, searching counting as quality 0
    // The lock's mean quality over the sampled seconds; empty for an hour not sampled at all.
    std::optional<double> MeanQuality() const;
};

// The last kRecentSeconds of the input's axis (fewer just after the start or a fresh start).
struct TRecentReception {
    int Seconds = 0;    // covered, up to kRecentSeconds
    int Pulses = 0;     // that began in them
    int GoodPulses = 0; // of those
    // Pulse starts held against the lock's second grid, and how close half of them lay to the
    // second's start; none while the lock has no second.
    int Starts = 0;
    std::optional<double> HalfStartsWithinMs;
    // The station's seconds of a minute that carry no pulse (DCF77's 59th; none elsewhere).
    int PulselessPerMinute = 1;
    // One pulse a second is sent but in the silent ones: the pulses those seconds should have
    // brought. (MSF's second pulse in a second, where it sends one, comes on top.)
    int ExpectedPulses() const { return Seconds - Seconds * PulselessPerMinute / 60; }
    // Good pulses over the expected ones or over those seen, whichever are more: 1 for a clean
    // signal, less for lost pulses and for spikes alike.
    double GoodShare() const;
};

// The time as the lock has it at its latest second, with how far the computer's clock is from it.
struct TLockedTime {
    std::int64_t Utc = 0;     // POSIX seconds of the second
    bool SummerTime = false;  // the station's zone then in summer time (DCF77: CEST, not CET)
    double ClockOffsetMs = 0; // the computer's clock less the true time, receiver delay taken off
};

struct TReceptionFigures {
    TStationId Station = TStationId::Dcf77; // whose signal the lock reads
    double NowMs = 0;                       // the latest step on the input's time axis
    TLockState State = TLockState::Searching;
    double Quality = 0;
    std::optional<TLockedTime> Time; // while the lock has the time (locked or in holdover)
    TPulseHistogram Histogram;
    std::vector<TGridDeviation> Deviations; // oldest first, the last kDeviationMinutes
    // kHourCount hours, oldest first, the last the current one; none before the first step.
    std::vector<THourCounts> Hours;
    TRecentReception Recent;
    // Since the start, for monitoring that takes its own differences over time.
    TPulseHistogram AllPulses;
    double AllPulsesMs = 0; // the lengths of all pulses summed
    long long LockMinutesTotal = 0, ExactMinutesTotal = 0;
};
