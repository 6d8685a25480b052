#include "SecondTracker.h"

#include <algorithm>
#include <cmath>

namespace {

// Samples further apart than this say nothing about the level between them (a stalled caller).
constexpr double kMaxSampleGapMs = 30;
// A stall longer than this many seconds is passed over in one jump instead of second by second.
constexpr double kStallSeconds = 3;

// What a second must show before its edge is measured.
constexpr double kMinEdgeCoverage = 0.9;
constexpr double kMinPulseShare = 0.6;
// A receiver that chatters between its pulses still places them; only a quiet stretch that is
// mostly active says the pulse may be noise. Edges away from the prediction count towards a
// moved phase only from seconds whose quiet stretch was quiet indeed.
constexpr double kMaxQuietShare = 0.5;
constexpr double kMaxQuietShareToMove = 0.25;
constexpr double kMinWindowCoverage = 0.5;
constexpr double kMinQuietCoveredMs = 100;
// A window telling a station's symbols apart lies between two places where a pulse may end or
// start, so no edge falls inside it: a few samples show its level. A stalled caller can leave
// most of an 80 ms window (MSF's) unsampled; what was sampled of it still says which symbol came.
constexpr double kMinSymbolWindowCoveredMs = 20;

// While pulling in, any edge inside the window steers; once locked, an edge further from the
// prediction than a few spreads of the receiver's wander (and never less than the floor) is an
// outlier, a spike at the wrong place, and steers nothing.
constexpr int kPullInSeconds = 10;
constexpr double kLockedGateMs = 15;
// An edge is placed only to within a step of the samples: a receiver polled every 20 ms shows its
// pulse starts a whole step early or late whenever the start moves across a sample, so the gate
// is never narrower than this many steps.
constexpr double kGateSteps = 1.5;
constexpr double kStepAveraging = 0.01; // the share of each step in the running mean
constexpr double kGateSpreads = 4;
// Seconds since a measured pulse start within which a second teaches what pulses look like.
constexpr std::int64_t kLearnAfterMeasuredSeconds = 3;
// A bit this much likelier one way than the other (about 4.5 to 1) is one the lock takes at its
// word: what makes a second readable.
constexpr double kNatsOfReadableBit = 1.5;
// A pulse left out for the minute mark: two such seconds lie a minute apart, less a slack for a
// leap second and a gap read where a pulse was lost.
constexpr std::int64_t kSecondsBetweenMarks = 50;
// The edge is placed by the active time within this much of the best split, and that wholly
// once pulses lose this share of their time.
constexpr double kAreaHalfMs = 20;
constexpr double kFragmentedLoss = 0.3;
// The split at the edge must beat "no edge in the window" by this much.
constexpr double kMinEdgeMarginMs = 4;
constexpr int kOutOfPlaceToDrop = 6;    // clear edges in a row elsewhere: the phase moved
constexpr int kPullInLimitSeconds = 15; // seconds allowed to gather the first measurements
constexpr int kInvertedToFlip = 3;

// Pull-in gains: the first measurements are weighted as a least-squares line through all of them
// (the growing-memory alpha-beta filter); after kPullInSeconds measurements the line through the
// latest two minutes of starts takes over. The floors only matter if that line cannot be fitted.
constexpr int kFirstGainIndex = 3;
constexpr double kPhaseGainFloor = 0.08;
constexpr double kPeriodGainFloor = 0.0035;
// Starts that fall anywhere in the edge window, evenly, spread by its width over the square root
// of 12. Where pulses lose most of their time and spike fronts fill the window, the measured
// starts spread that widely: they no longer say where the pulses begin, and a line through them
// drifts with them (each fit centres the next window, which the fronts fill again around it).
constexpr double kUniformSpreadPerWidth = 1 / 3.4641016151377544;
// The spread says so only where the samples are finer than this share of the half window.
constexpr double kMaxStepShareForSpread = 0.25;
constexpr double kNominalPeriodMs = 1000;
constexpr double kMaxRateError = 0.006; // 0.5 % and a margin

} // namespace

bool TSecondTracker::Feed(double ms, bool lineActive) {
    if (!std::isfinite(ms) || (FHavePrevious && ms <= FLastMs)) return false;
    FSkipped = 0;
    if (FHavePrevious && ms - FLastMs <= kMaxSampleGapMs) {
        FStepMs += kStepAveraging * (ms - FLastMs - FStepMs);
        const TLevelSegment segment(FLastMs, ms, FLastLevel ? 1.0 : 0.0, lineActive ? 1.0 : 0.0);
        // The coarse search is for finding the phase; a locked loop has no need of it, and it
        // fills again within seconds once the phase is lost.
        if (!Locked()) FCoarse.Add(segment);
        if (FRunning) AddSegment(segment);
    }
    FHavePrevious = true;
    FLastMs = ms;
    FLastLevel = lineActive;

    if (FRunning && ms > FStartMs + FWindows.ReadAt + kStallSeconds * FPeriodMs) {
        // Nothing was sampled in the seconds passed over; they are skipped in one go.
        const auto skipped =
            static_cast<std::int64_t>(std::floor((ms - FStartMs - FWindows.ReadAt) / FPeriodMs)) -
            1;
        FSeq += skipped;
        FStartMs += static_cast<double>(skipped) * FPeriodMs;
        FSkipped = skipped;
        OpenWindows(FStartMs - FPeriodMs + FWindows.QuietAfter);
        for (std::int64_t i = 0; i < std::min<std::int64_t>(skipped, TRecentShare::kSeconds); ++i) {
            FClean.Note(false);
            FReadable.Note(false);
        }
        if (static_cast<double>(SecondsSinceMeasured()) > FCoastLimit) Drop();
    }
    if (!FRunning)
        if (const std::optional<TCoarseFix> fix = FCoarse.Search(ms)) Acquire(*fix, ms);
    return true;
}

void TSecondTracker::AddSegment(const TLevelSegment &segment) {
    FQuiet.Add(segment);
    FEdge.Add(segment);
    FPulse.Add(segment);
    FLong.Add(segment);
    FQuietSample.Add(segment);
    for (int i = 0; i < FWindows.MoreWindows; ++i)
        FMore[static_cast<std::size_t>(i)].Add(segment);
    FEdgeFit.Add(segment);
}

void TSecondTracker::OpenWindows(double quietFromMs) {
    FQuiet.Open(quietFromMs, FStartMs - FWindows.EdgeHalf);
    FEdge.Open(FStartMs - FWindows.EdgeHalf, FStartMs + FWindows.EdgeHalf);
    FPulse.Open(FStartMs + FWindows.PulseFrom, FStartMs + FWindows.PulseTo);
    FLong.Open(FStartMs + FWindows.LongFrom, FStartMs + FWindows.LongTo);
    for (int i = 0; i < FWindows.MoreWindows; ++i) {
        const TWindowSpan &span = FWindows.More[static_cast<std::size_t>(i)];
        FMore[static_cast<std::size_t>(i)].Open(FStartMs + span.From, FStartMs + span.To);
    }
    // The quiet sample of the second before, read with this one; none when that second's quiet
    // part was not seen whole (the phase was just acquired).
    const double sampleFrom = quietFromMs - FWindows.QuietAfter + FWindows.QuietSampleFrom;
    const double sampleTo = sampleFrom + (FWindows.QuietSampleTo - FWindows.QuietSampleFrom);
    if (sampleTo <= FStartMs - FWindows.EdgeHalf)
        FQuietSample.Open(sampleFrom, sampleTo);
    else
        FQuietSample.Open(0, 0);
    FEdgeFit.Open(FStartMs - FWindows.EdgeHalf, FStartMs + FWindows.EdgeHalf);
}

void TSecondTracker::Acquire(const TCoarseFix &fix, double nowMs) {
    FInverted = fix.Inverted;
    // The first second to read is one whose edge window still lies wholly ahead.
    const double ahead = nowMs + FWindows.EdgeHalf + 1;
    FStartMs = fix.EdgeMs + std::ceil((ahead - fix.EdgeMs) / kNominalPeriodMs) * kNominalPeriodMs;
    FRunning = true;
    ++FEpoch;
    FAcquiredSeq = FLastMeasuredSeq = FSeq;
    FMeasured = 0;
    FOutOfPlace = 0;
    FInvertedSeconds = 0;
    FLine.Clear();
    FSpreadMs = 0;
    OpenWindows(nowMs);
}

void TSecondTracker::Drop() {
    if (Locked()) FCoarse.Forget(); // what it holds is from before the lock
    FRunning = false;
    ++FEpoch;
}

void TSecondTracker::RejectPhase() {
    if (!FRunning) return;
    const TCoarseFix current{FStartMs, FInverted};
    Drop();
    FCoarse.Forget();
    FCoarse.Reject(current);
}

bool TSecondTracker::MeasureEdge(const TSecondReading &reading, double &offsetMs) const {
    if (FEdge.Coverage() < kMinEdgeCoverage || reading.PulseLevel < kMinPulseShare) return false;
    if (reading.QuietShare > kMaxQuietShare) return false;
    const std::optional<double> edge = FEdgeFit.Edge(FInverted, kMinEdgeCoverage, kMinEdgeMarginMs,
                                                     FLevels.Quiet(), FLevels.Pulse());
    if (!edge) return false;
    // A whole pulse is placed best by its split, which spikes before it do not move; the more of
    // each pulse is lost, the more the split is late and the more the active time places it.
    const double fragmented = std::clamp((1 - FLevels.Pulse()) / kFragmentedLoss, 0.0, 1.0);
    const double area =
        FEdgeFit.AreaEdge(*edge, kAreaHalfMs, FInverted, FLevels.Quiet(), FLevels.Pulse());
    offsetMs = (1 - fragmented) * *edge + fragmented * area;
    return true;
}

double TSecondTracker::Gate() const {
    if (FMeasured < kPullInSeconds) return FWindows.EdgeHalf;
    const double floor = std::max(kLockedGateMs, kGateSteps * FStepMs);
    return std::clamp(kGateSpreads * FSpreadMs, floor, FWindows.EdgeHalf);
}

void TSecondTracker::Steer(double offsetMs) {
    FLine.Add(FSeq, FStartMs + offsetMs);
    std::optional<TEdgeLine::TFit> fit;
    if (FMeasured >= kPullInSeconds) fit = FLine.Fit(FSeq);
    if (fit) {
        FStartMs = fit->StartMs;
        FPeriodMs = fit->PeriodMs;
        FSpreadMs = fit->SpreadMs;
    } else {
        const double n = FMeasured + kFirstGainIndex;
        const double phaseGain = std::max(2 * (2 * n - 1) / (n * (n + 1)), kPhaseGainFloor);
        const double periodGain = std::max(6 / (n * (n + 1)), kPeriodGainFloor);
        FStartMs += phaseGain * offsetMs;
        FPeriodMs += periodGain * offsetMs;
    }
    FPeriodMs = std::clamp(FPeriodMs, kNominalPeriodMs * (1 - kMaxRateError),
                           kNominalPeriodMs * (1 + kMaxRateError));
    ++FMeasured;
    FLastMeasuredSeq = FSeq;
}

TSecondReading TSecondTracker::ReadSecond() {
    TSecondReading reading;
    reading.Seq = FSeq;
    reading.Epoch = FEpoch;
    const auto share = [this](const TLevelWindow &window) {
        return window.Coverage() >= kMinWindowCoverage ? window.SignalShare(FInverted) : -1.0;
    };
    reading.PulseShare = share(FPulse);
    reading.LongShare = share(FLong);
    reading.QuietShare =
        FQuiet.Covered >= kMinQuietCoveredMs ? FQuiet.SignalShare(FInverted) : -1.0;

    // A receiver whose polarity changed shows no pulse where one belongs and a busy quiet part.
    const bool looksInverted =
        reading.PulseShare >= 0 && reading.PulseShare <= 0.1 && reading.QuietShare >= 0.9;
    FInvertedSeconds = looksInverted ? FInvertedSeconds + 1 : 0;
    if (FInvertedSeconds >= kInvertedToFlip) {
        FInverted = !FInverted;
        FInvertedSeconds = 0;
        for (double *s : {&reading.PulseShare, &reading.LongShare, &reading.QuietShare})
            if (*s >= 0) *s = 1 - *s;
        FLevels.Reset();
        FBitLikelihood.Reset();
    }
    reading.PulseLevel = FLevels.Normalized(reading.PulseShare);
    reading.LongLevel = FLevels.Normalized(reading.LongShare);
    reading.LongLlr = FBitLikelihood.Llr(reading.LongShare);
    const auto symbolShare = [this](const TLevelWindow &window) {
        return window.Covered >= kMinSymbolWindowCoveredMs ? window.SignalShare(FInverted) : -1.0;
    };
    reading.SymbolLlr[0] = FBitLikelihood.Llr(symbolShare(FLong));
    for (int i = 0; i < FWindows.MoreWindows; ++i)
        reading.SymbolLlr[static_cast<std::size_t>(i) + 1] =
            FBitLikelihood.Llr(symbolShare(FMore[static_cast<std::size_t>(i)]));

    double offset = 0;
    if (MeasureEdge(reading, offset)) {
        if (std::fabs(offset) <= Gate()) {
            Steer(offset);
            reading.EdgeMeasured = true;
            reading.EdgeOffsetMs = offset;
            FOutOfPlace = 0;
        } else if (reading.QuietShare <= kMaxQuietShareToMove &&
                   ++FOutOfPlace >= kOutOfPlaceToDrop) {
            Drop();
        }
    }
    reading.StartMs = FStartMs;
    const bool whole = FPulse.Coverage() >= 0.95 && FLong.Coverage() >= 0.95 &&
                       reading.QuietShare >= 0 && reading.QuietShare <= 0.03;
    const bool cleanPulse = reading.PulseLevel >= 0.9 &&
                            (reading.LongLevel <= 0.1 || reading.LongLevel >= 0.9) &&
                            reading.EdgeMeasured && std::fabs(reading.EdgeOffsetMs) <= 6;
    const bool cleanGap = reading.PulseLevel <= 0.1 && reading.LongLevel <= 0.1;
    reading.Clear = whole && (cleanPulse || cleanGap);
    reading.Readable = reading.EdgeMeasured && std::fabs(reading.LongLlr) >= kNatsOfReadableBit;
    FClean.Note(reading.Clear);
    // The seconds that pull the phase in are not yet read by the lock: the quality tells of the
    // signal once it is followed. The minute mark's second, a clean gap at most once a minute,
    // carries no pulse to read and is left out.
    const bool minuteMark = whole && cleanGap && FSeq - FMarkSeq >= kSecondsBetweenMarks;
    if (minuteMark) FMarkSeq = FSeq;
    if (Locked() && !minuteMark) FReadable.Note(reading.Readable);
    if (FRunning) {
        FLevels.Learn(reading.PulseShare, reading.QuietShare);
        // What pulses look like is learnt only while pulses are being seen: an hour without a
        // signal would otherwise teach that a pulse window is empty.
        if (SecondsSinceMeasured() <= kLearnAfterMeasuredSeconds)
            FBitLikelihood.Learn(reading.PulseShare, share(FQuietSample));
    }

    ++FSeq;
    const double quietFrom = FStartMs + FWindows.QuietAfter;
    FStartMs += FPeriodMs;
    OpenWindows(quietFrom);
    if (FRunning && static_cast<double>(SecondsSinceMeasured()) > FCoastLimit) Drop();
    if (FRunning && FMeasured < kLockedAfter && FSeq - FAcquiredSeq > kPullInLimitSeconds) Drop();
    return reading;
}

bool TSecondTracker::PhaseHeld() const {
    // Samples this coarse place each start on one of a few steps of the edge window: the spread
    // of such starts is mostly the steps' and cannot tell a cluster from starts anywhere in it
    // (a real module sampled every 20 ms spreads its starts by 18 to 26 ms, in the uniform's
    // range, while its grid holds the second to a few ms).
    if (FStepMs > FWindows.EdgeHalf * kMaxStepShareForSpread) return Locked();
    return Locked() && FSpreadMs < 2 * FWindows.EdgeHalf * kUniformSpreadPerWidth;
}
