#include "SecondTracker.h"

#include <algorithm>
#include <cmath>

namespace {

// Samples further apart than this say nothing about the level between them (a stalled caller).
constexpr double kMaxSampleGapMs = 30;
// A stall longer than this many seconds is passed over in one jump instead of second by second.
constexpr double kStallSeconds = 3;

// Windows relative to the start of the second.
constexpr double kEdgeHalfMs = 40; // edge window: start ± 40 ms
constexpr double kEdgeCoreMs = 10; // once locked, the edge lies within this of the prediction
constexpr double kPulseFromMs = 10, kPulseToMs = 90; // active in every pulse
constexpr double kLongFromMs = 110, kLongToMs = 190; // active only in a 1 bit's pulse; a pulse
                                                     // that ends at 150 ms fills half of it
constexpr double kQuietAfterMs = 250;                // after the longest pulse, up to the edge

// What a second must show before its edge is measured.
constexpr double kMinEdgeCoverage = 0.9;
constexpr double kMinPulseShare = 0.6;
constexpr double kMaxQuietShare = 0.25;
constexpr double kMinWindowCoverage = 0.5;
constexpr double kMinQuietCoveredMs = 100;

// While pulling in, any edge inside the window steers; once locked, an edge further than this
// from the prediction is an outlier (a spike at the wrong place) and steers nothing.
constexpr int kPullInSeconds = 10;
constexpr double kLockedGateMs = 15;
constexpr int kOutOfPlaceToDrop = 6;    // clear edges in a row elsewhere: the phase moved
constexpr int kPullInLimitSeconds = 15; // seconds allowed to gather the first measurements
constexpr int kInvertedToFlip = 3;

// Loop gains: the first measurements are weighted as a least-squares line through all of them
// (the growing-memory alpha-beta filter), which settles on the floors below. The phase floor
// averages the 5 ms sampling step over about a dozen seconds; the period floor follows a
// receiver's rate within a minute or two.
constexpr int kFirstGainIndex = 3;
constexpr double kPhaseGainFloor = 0.08;
constexpr double kPeriodGainFloor = 0.0035;
constexpr double kNominalPeriodMs = 1000;
constexpr double kMaxRateError = 0.006; // 0.5 % and a margin

} // namespace

bool TSecondTracker::Feed(double ms, bool lineActive) {
    if (!std::isfinite(ms) || (FHavePrevious && ms <= FLastMs)) return false;
    FSkipped = 0;
    if (FHavePrevious && ms - FLastMs <= kMaxSampleGapMs) {
        const TLevelSegment segment(FLastMs, ms, FLastLevel ? 1.0 : 0.0, lineActive ? 1.0 : 0.0);
        // The coarse search is for finding the phase; a locked loop has no need of it, and it
        // fills again within seconds once the phase is lost.
        if (!Locked()) FCoarse.Add(segment);
        if (FRunning) AddSegment(segment);
    }
    FHavePrevious = true;
    FLastMs = ms;
    FLastLevel = lineActive;

    if (FRunning && ms > FStartMs + kReadAtMs + kStallSeconds * FPeriodMs) {
        // Nothing was sampled in the seconds passed over; they are skipped in one go.
        const auto skipped =
            static_cast<std::int64_t>(std::floor((ms - FStartMs - kReadAtMs) / FPeriodMs)) - 1;
        FSeq += skipped;
        FStartMs += static_cast<double>(skipped) * FPeriodMs;
        FSkipped = skipped;
        OpenWindows(FStartMs - FPeriodMs + kQuietAfterMs);
        for (std::int64_t i = 0; i < std::min<std::int64_t>(skipped, kQualitySeconds); ++i)
            NoteClear(false);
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
    FBeforeEdge.Add(segment);
    FAfterEdge.Add(segment);
}

void TSecondTracker::OpenWindows(double quietFromMs) {
    FQuiet.Open(quietFromMs, FStartMs - kEdgeHalfMs);
    FEdge.Open(FStartMs - kEdgeHalfMs, FStartMs + kEdgeHalfMs);
    FPulse.Open(FStartMs + kPulseFromMs, FStartMs + kPulseToMs);
    FLong.Open(FStartMs + kLongFromMs, FStartMs + kLongToMs);
    FBeforeEdge.Open(FStartMs - kEdgeHalfMs, FStartMs - kEdgeCoreMs);
    FAfterEdge.Open(FStartMs + kEdgeCoreMs, FStartMs + kEdgeHalfMs);
}

void TSecondTracker::Acquire(const TCoarseFix &fix, double nowMs) {
    FInverted = fix.Inverted;
    // The first second to read is one whose edge window still lies wholly ahead.
    const double ahead = nowMs + kEdgeHalfMs + 1;
    FStartMs = fix.EdgeMs + std::ceil((ahead - fix.EdgeMs) / kNominalPeriodMs) * kNominalPeriodMs;
    FRunning = true;
    ++FEpoch;
    FAcquiredSeq = FLastMeasuredSeq = FSeq;
    FMeasured = 0;
    FOutOfPlace = 0;
    FInvertedSeconds = 0;
    OpenWindows(nowMs);
}

void TSecondTracker::Drop() {
    if (Locked()) FCoarse.Forget(); // what it holds is from before the lock
    FRunning = false;
    ++FEpoch;
}

bool TSecondTracker::MeasureEdge(const TSecondReading &reading, double &offsetMs) const {
    if (FEdge.Coverage() < kMinEdgeCoverage || reading.PulseShare < kMinPulseShare) return false;
    if (reading.QuietShare > kMaxQuietShare) return false;
    // Once locked, a spike or a gap in the outer parts of the window would move the measured
    // edge by its own length; such a second measures nothing.
    if (FMeasured >= kPullInSeconds &&
        (FBeforeEdge.SignalShare(FInverted) > 0 || FAfterEdge.SignalShare(FInverted) < 1))
        return false;
    // Inactive before the edge and active after it: the inactive time puts the edge in place.
    const double signalActive = FEdge.SignalShare(FInverted) * FEdge.Covered;
    const double inactive = (FEdge.Covered - signalActive) * FEdge.Length() / FEdge.Covered;
    offsetMs = inactive - kEdgeHalfMs;
    return true;
}

void TSecondTracker::Steer(double offsetMs) {
    const double n = FMeasured + kFirstGainIndex;
    const double phaseGain = std::max(2 * (2 * n - 1) / (n * (n + 1)), kPhaseGainFloor);
    const double periodGain = std::max(6 / (n * (n + 1)), kPeriodGainFloor);
    FStartMs += phaseGain * offsetMs;
    FPeriodMs =
        std::clamp(FPeriodMs + periodGain * offsetMs, kNominalPeriodMs * (1 - kMaxRateError),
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
    }

    double offset = 0;
    if (MeasureEdge(reading, offset)) {
        const double gate = FMeasured < kPullInSeconds ? kEdgeHalfMs : kLockedGateMs;
        if (std::fabs(offset) <= gate) {
            Steer(offset);
            reading.EdgeMeasured = true;
            reading.EdgeOffsetMs = offset;
            FOutOfPlace = 0;
        } else if (++FOutOfPlace >= kOutOfPlaceToDrop) {
            Drop();
        }
    }
    reading.StartMs = FStartMs;
    const bool whole = FPulse.Coverage() >= 0.95 && FLong.Coverage() >= 0.95 &&
                       reading.QuietShare >= 0 && reading.QuietShare <= 0.03;
    const bool cleanPulse = reading.PulseShare >= 0.9 &&
                            (reading.LongShare <= 0.1 || reading.LongShare >= 0.9) &&
                            reading.EdgeMeasured && std::fabs(reading.EdgeOffsetMs) <= 6;
    const bool cleanGap = reading.PulseShare <= 0.1 && reading.LongShare <= 0.1;
    reading.Clear = whole && (cleanPulse || cleanGap);
    NoteClear(reading.Clear);

    ++FSeq;
    const double quietFrom = FStartMs + kQuietAfterMs;
    FStartMs += FPeriodMs;
    OpenWindows(quietFrom);
    if (FRunning && static_cast<double>(SecondsSinceMeasured()) > FCoastLimit) Drop();
    if (FRunning && FMeasured < kLockedAfter && FSeq - FAcquiredSeq > kPullInLimitSeconds) Drop();
    return reading;
}

void TSecondTracker::NoteClear(bool clear) {
    if (FClearFilled == kQualitySeconds)
        FClearCount -= FClear[FClearNext];
    else
        ++FClearFilled;
    FClear[FClearNext] = clear ? 1 : 0;
    FClearCount += FClear[FClearNext];
    FClearNext = (FClearNext + 1) % kQualitySeconds;
}

double TSecondTracker::Quality() const {
    return FClearFilled > 0 ? static_cast<double>(FClearCount) / FClearFilled : 0;
}
