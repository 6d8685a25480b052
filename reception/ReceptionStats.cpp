#include "ReceptionStats.h"

#include <cmath>

TReceptionStats::TReceptionStats(double receiverDelayMs, TStationId station)
    : FReceiverDelayMs(receiverDelayMs), FStation(&StationPulses(station)),
      FLengths(FStation->HistogramBinMs), FRecent(*FStation), FGrid(*FStation) {}

void TReceptionStats::Step(double ms, std::uint8_t lineMask, double unixMsExact,
                           const TTimeLock &lock) {
    const auto unixMs = static_cast<std::int64_t>(std::floor(unixMsExact));
    if (FHaveStep && ms <= FLastMs) return; // as the lock ignores it
    const bool inverted = lock.Inverted();
    const bool active = (lineMask != 0) != inverted;
    if (FHaveStep && inverted != FLastInverted) {
        // The lock turned the polarity round: a pulse being timed was the rest between two.
        FPulseStartMs.reset();
    } else if (FHaveStep && active != FLastActive) {
        FollowLevel((FLastMs + ms) / 2, active);
    }
    if (!FHaveStep) FCountedFromMs = ms;
    FHaveStep = true;
    FLastMs = ms;
    FLastActive = active;
    FLastInverted = inverted;
    FUnixMs = unixMs;
    FUnixMsExact = unixMsExact;

    FState = lock.State();
    FQuality = FState == TLockState::Searching ? 0 : lock.Quality();
    if (FState == TLockState::Searching) FGrid.DropGrid();
    if (FState != TLockState::TimeLocked && FState != TLockState::Holdover) FTime.reset();
    const std::int64_t second = unixMs / 1000;
    if (second != FLastSampledSecond) {
        FLastSampledSecond = second;
        FHours.SampleQuality(unixMs, FQuality);
    }
}

void TReceptionStats::FollowLevel(double edgeMs, bool active) {
    if (active) {
        FPulseStartMs = edgeMs;
        FGrid.AddPulseStart(edgeMs);
    } else if (FPulseStartMs) {
        FLengths.Add(*FPulseStartMs, edgeMs - *FPulseStartMs);
        FRecent.Add(*FPulseStartMs, edgeMs - *FPulseStartMs);
        FPulseStartMs.reset();
    }
}

void TReceptionStats::TakeSecond(const TLockSecond &second) {
    FGrid.AddSecond(second.StartMs);
    if (!second.HasUtc) {
        FTime.reset();
        return;
    }
    // The transmitter's second began the receiver's delay before the pulse showed it; the
    // computer's clock then is its reading at the latest step less the time since.
    const double computerMs = FUnixMsExact - (FLastMs - second.StartMs) - FReceiverDelayMs;
    FTime =
        TLockedTime{second.Utc, FSummerTime, computerMs - static_cast<double>(second.Utc) * 1000};
}

void TReceptionStats::TakeMinute(const TLockMinute &minute) {
    FSummerTime = minute.Civil.SummerTime;
    FHours.CountLockMinute(FUnixMs);
}

TReceptionFigures TReceptionStats::Figures() const {
    TReceptionFigures figures;
    figures.Station = FStation->Station;
    figures.NowMs = FLastMs;
    figures.State = FState;
    figures.Quality = FQuality;
    figures.Time = FTime;
    figures.Histogram = FLengths.Over(FLastMs);
    figures.Deviations = FGrid.Since(FLastMs);
    if (FHaveStep) figures.Hours = FHours.Until(FUnixMs);
    figures.Recent = FRecent.Over(FCountedFromMs, FLastMs);
    FindRecentSpread(figures.Deviations, FLastMs, figures.Recent);
    figures.AllPulses = FLengths.All();
    figures.AllPulsesMs = FLengths.AllMs();
    figures.LockMinutesTotal = FHours.LockTotal();
    figures.ExactMinutesTotal = FHours.ExactTotal();
    return figures;
}

void TReceptionStats::StartAfresh() {
    FCountedFromMs = FLastMs;
    FLengths = TPulseLengths(FStation->HistogramBinMs);
    FRecent = TRecentPulses(*FStation);
    FGrid = TGridDeviations(*FStation);
    FHours = {};
}
