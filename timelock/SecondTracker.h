#pragma once

// The phase lock on the second. After the coarse search has found where pulses begin, the start
// of each second and the length of the second on the input's time axis (the receiver's rate may
// differ from the tick count's by 0.5 %) are followed from the pulse starts. Each second gives
// one measurement: where, within 40 ms of the predicted start, the pulse best splits quiet from
// active time. The first ones pull the phase in as a least-squares line through all of them;
// from then on the grid is the robust line through the latest two minutes of starts, so a
// receiver's wander of several milliseconds averages out and early starts from spikes are set
// aside. Seconds whose pulse is missing, drowned in noise or far outside the expected place
// measure nothing; the grid carries on with its last period, so spikes and missing pulses weaken
// a second's evidence but never move the phase far. Every second is read against what the
// receiver has shown: its learnt quiet and pulse levels, and how its pulse and quiet windows'
// shares are spread, so that pulses in fragments and spikes that fill the quiet part are read.

#include "BitLikelihood.h"
#include "CoarsePhase.h"
#include "EdgeLine.h"
#include "EdgeStepFit.h"
#include "LevelWindow.h"
#include "RecentShare.h"
#include "SignalLevels.h"

#include <array>
#include <cstdint>

// Where within its second a station's pulse is looked at, in ms from the second's start: what
// differs between stations' symbols. DCF77's pulses last 100 or 200 ms; StationWindows.h derives
// every station's from its symbols.
constexpr int kMaxSymbolWindows = 3;
struct TWindowSpan {
    double From = 0, To = 0;
};
struct TSecondWindows {
    double EdgeHalf;           // the pulse start is looked for within this much of its place
    double PulseFrom, PulseTo; // active in every pulse
    double LongFrom,
        LongTo;        // active only in some symbols' pulses; one that ends halfway fills half
    double QuietAfter; // after the longest pulse, up to the next edge window
    // As long as the pulse window, where no pulse reaches: what a quiet window looks like.
    double QuietSampleFrom, QuietSampleTo;
    // Further windows that tell symbols apart, after the long one (MSF's B bit and marker, the
    // long symbols of WWVB and JJY); DCF77 has none.
    int MoreWindows = 0;
    std::array<TWindowSpan, kMaxSymbolWindows - 1> More{};
    // When the second is read: once the last window has passed.
    double ReadAt = 200;
    // The stretch before each pulse start that the coarse search takes as quiet.
    double CoarseQuiet = 400;
};

inline constexpr TSecondWindows kDcf77Windows = {40, 10, 90, 110, 190, 250, 400, 480};

// What one second looked like, read about 200 ms after its start.
struct TSecondReading {
    std::int64_t Seq = 0;    // seconds since the phase was acquired
    std::uint32_t Epoch = 0; // changes whenever the phase is acquired anew
    double StartMs = 0;      // estimated start of this second, measurement included
    // Shares of signal-active time (the receiver's polarity applied); -1: too few samples.
    double PulseShare = -1; // 10..90 ms: a pulse of either length
    double LongShare = -1;  // 110..190 ms: only a 1 bit's pulse
    double QuietShare = -1; // from 250 ms after the previous start to 40 ms before this one
    // The pulse and long shares placed between the receiver's learnt quiet level (0) and its
    // learnt pulse level (1); -1 where the share is.
    double PulseLevel = -1, LongLevel = -1;
    // How much the long share speaks for a 1 bit (> 0) or a 0 bit, in nats, by the receiver's
    // learnt pulse and quiet windows.
    double LongLlr = 0;
    // The same for every window that tells symbols apart, the long one first, each read from
    // as few samples as show its level (a stalled poll may leave most of a short window bare).
    std::array<double, kMaxSymbolWindows> SymbolLlr{};
    bool EdgeMeasured = false;
    double EdgeOffsetMs = 0; // measured edge minus predicted start
    bool Clear = false;      // a clean second: full coverage, clean levels, edge where expected
    // A second the lock could read: its pulse start found where the grid expects it and its
    // bit told at least 4.5 times likelier one way than the other.
    bool Readable = false;
};

class TSecondTracker {
public:
    // Takes one polling step: the time on the input's axis and whether any line is active.
    // Returns false when the step is ignored because its time does not move forward.
    explicit TSecondTracker(const TSecondWindows &windows = kDcf77Windows)
        : FWindows(windows), FCoarse(windows.CoarseQuiet) {}

    bool Feed(double ms, bool lineActive);
    // True while a second's reading is due at the latest step; ReadSecond takes it.
    bool SecondDue() const { return FRunning && FLastMs >= FStartMs + FWindows.ReadAt; }
    TSecondReading ReadSecond();

    bool Running() const { return FRunning; }
    // Enough seconds measured that the phase is trusted.
    bool Locked() const { return FRunning && FMeasured >= kLockedAfter; }
    std::uint32_t Epoch() const { return FEpoch; }
    std::int64_t NextSeq() const { return FSeq; }
    double PeriodMs() const { return FPeriodMs; }
    bool Inverted() const { return FInverted; }
    // Seconds since the last second whose edge was measured.
    std::int64_t SecondsSinceMeasured() const { return FSeq - FLastMeasuredSeq; }
    // Seconds passed over by the latest step, after a stall of the caller (no samples at all).
    std::int64_t SkippedByLastStep() const { return FSkipped; }
    // The signal's quality for a user: the share of the last five minutes' pulses that were
    // readable, 0 to 1 (the minute mark, which carries none, left out); seconds passed over in
    // a stall count as unreadable.
    double Quality() const { return FReadable.Share(); }
    // The share of clean seconds over the same time: whether the signal is flawless.
    double CleanShare() const { return FClean.Share(); }
    // The phase followed is no second's start (the minute logic knows it from the symbols it
    // reads): it is let go, and the coarse search passes over it for a while.
    void RejectPhase();
    // Locked, and the measured starts cluster where the grid puts them: the grid follows the
    // transmitter's pulses and not whatever rises in the edge window.
    bool PhaseHeld() const;
    // How long the loop keeps running without a measured edge before it lets go of the phase.
    void SetCoastLimit(double seconds) { FCoastLimit = seconds; }

    static constexpr int kLockedAfter = 5;

private:
    void Acquire(const TCoarseFix &fix, double nowMs);
    void Drop();
    void OpenWindows(double quietFromMs);
    void AddSegment(const TLevelSegment &segment);
    bool MeasureEdge(const TSecondReading &reading, double &offsetMs) const;
    double Gate() const;
    void Steer(double offsetMs);

    TSecondWindows FWindows;
    TCoarsePhase FCoarse;
    bool FHavePrevious = false;
    double FLastMs = 0;
    double FStepMs = 0; // the running mean of the steps between samples
    bool FLastLevel = false;
    bool FInverted = false;

    bool FRunning = false;
    std::uint32_t FEpoch = 0;
    std::int64_t FSeq = 0;
    std::int64_t FAcquiredSeq = 0;
    std::int64_t FLastMeasuredSeq = 0;
    std::int64_t FSkipped = 0;
    double FStartMs = 0;      // predicted start of the second being read
    double FPeriodMs = 1000;  // length of the second on the input's axis
    int FMeasured = 0;        // edges measured since the phase was acquired
    int FOutOfPlace = 0;      // clear edges in a row too far from the prediction
    int FInvertedSeconds = 0; // seconds in a row that look like the opposite polarity
    double FCoastLimit = 20;

    TSignalLevels FLevels;
    TBitLikelihood FBitLikelihood;
    TLevelWindow FQuiet, FEdge, FPulse, FLong, FQuietSample;
    std::array<TLevelWindow, kMaxSymbolWindows - 1> FMore{};
    TEdgeStepFit FEdgeFit; // the same window as FEdge: where in it the pulse begins
    TEdgeLine FLine;       // the measured starts that the grid is fitted through
    double FSpreadMs = 0;  // their spread around it

    TRecentShare FClean, FReadable;
    std::int64_t FMarkSeq = -1000; // the latest second left out of FReadable as a minute mark
};
