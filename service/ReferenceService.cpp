#include "ReferenceService.h"

#include "QualityBand.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

std::int64_t NsOf(const timespec &time) {
    return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

// "97 %, excellent": the quality and its band, as the reception window and the status name it.
std::string QualityText(double quality) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f %%, ", quality * 100);
    return text + std::string(QualityBandOf(quality).Name);
}

} // namespace

TClockReading ReadSystemClocks() {
    timespec monotonic{}, realtime{};
    ::clock_gettime(CLOCK_MONOTONIC, &monotonic);
    ::clock_gettime(CLOCK_REALTIME, &realtime);
    return {NsOf(monotonic), NsOf(realtime)};
}

TReferenceService::TReferenceService(TReferenceConfig config, std::vector<TSampleSink *> sinks,
                                     TServiceLog log, TReadClocks clocks)
    : FConfig(config), FSinks(std::move(sinks)), FLog(std::move(log)), FClocks(std::move(clocks)),
      FLock(config.Lock), FReception(config.ReceiverDelayMs, config.Lock.Station) {
    FStatus.Station = config.Lock.Station;
    FLock.OnMinute = [this](const TLockMinute &minute) {
        FReception.TakeMinute(minute);
        FMinute = minute;
        if (FLoggedState == minute.State && FConfig.LogEveryMinute)
            FLog(TLogLevel::Info, std::string(LockStateName(minute.State)) + ": " +
                                      UtcTimeText(minute.Utc) + " (signal quality " +
                                      QualityText(minute.Quality) + ")");
        if (FLoggedState != minute.State) {
            const bool again = FLoggedState == TLockState::Holdover;
            FLoggedState = minute.State;
            if (minute.State == TLockState::TimeLocked)
                FLog(TLogLevel::Info,
                     std::string(again ? "time confirmed again: " : "time locked: ") +
                         UtcTimeText(minute.Utc) + " (signal quality " +
                         QualityText(minute.Quality) + ")");
        }
    };
    FLock.OnSecond = [this](const TLockSecond &second) {
        FReception.TakeSecond(second);
        TakeSecond(second);
    };
}

TServiceStatus TReferenceService::Status() const {
    TServiceStatus status = FStatus;
    status.Reception = FReception.Figures();
    return status;
}

// The statistics count the hours of the computer's clock; reading it at every step would cost
// more than the rest of the step, and over a second the two clocks part by microseconds at most.
double TReferenceService::UnixMsAt(std::int64_t monotonicNs) {
    if (!FHaveClockDifference || monotonicNs - FClockReadAtNs >= 1'000'000'000) {
        const TClockReading now = FClocks();
        FClockDifferenceNs = now.RealtimeNs - now.MonotonicNs;
        FClockReadAtNs = monotonicNs;
        FHaveClockDifference = true;
    }
    // With its fraction: whole milliseconds would put the clock's offset half of one behind.
    return static_cast<double>(monotonicNs + FClockDifferenceNs) * 1e-6;
}

void TReferenceService::Step(std::int64_t monotonicNs, std::uint8_t lineMask) {
    const double ms = static_cast<double>(monotonicNs) * 1e-6;
    FLock.Step(ms, lineMask);
    FReception.Step(ms, lineMask, UnixMsAt(monotonicNs), FLock);
    const TLockState state = FLock.State();
    FStatus.State = state;
    if (state != FLoggedState) LogStateChange(state);
}

void TReferenceService::LogStateChange(TLockState state) {
    const TLockState before = FLoggedState;
    FLoggedState = state;
    const bool hadTime = before == TLockState::TimeLocked || before == TLockState::Holdover;
    switch (state) {
    case TLockState::Searching:
        FLog(TLogLevel::Warning, hadTime ? "signal lost: time dropped, searching for the second"
                                         : "signal lost: searching for the second");
        break;
    case TLockState::SecondLocked:
        FLog(hadTime ? TLogLevel::Warning : TLogLevel::Info,
             hadTime ? "time dropped: the minutes no longer confirm it; second still locked"
                     : "second locked: reading the minute");
        break;
    case TLockState::TimeLocked: FLog(TLogLevel::Info, "time locked"); break;
    case TLockState::Holdover:
        FLog(TLogLevel::Warning, "holdover: a minute could not be read; the time is carried on");
        break;
    }
}

bool TReferenceService::WorthSending(const TLockSecond &second) {
    if (!second.HasUtc) return false;
    // The inserted second 23:59:60 has no POSIX second of its own.
    if (second.LeapSecondNow) return false;
    if (second.State == TLockState::TimeLocked) {
        FHoldoverTooLong = false;
        return true;
    }
    if (second.State != TLockState::Holdover) return false;
    if (second.HoldoverSeconds <= FConfig.HoldoverSendLimitSeconds) return true;
    if (!FHoldoverTooLong) {
        FHoldoverTooLong = true;
        char text[128];
        std::snprintf(text, sizeof text,
                      "holdover longer than %.0f s: no samples until a minute is read again",
                      FConfig.HoldoverSendLimitSeconds);
        FLog(TLogLevel::Warning, text);
    }
    return false;
}

TReferenceSample TReferenceService::SampleAt(double startMs, std::int64_t utc,
                                             TLeapWarning leap) const {
    // The second began ReceiverDelayMs before the receiver showed it. Its real-time stamp is the
    // real-time clock now less the monotonic time since then: the two clocks run at the same
    // rate over the fraction of a second between.
    const TClockReading now = FClocks();
    const double startNs = (startMs - FConfig.ReceiverDelayMs) * 1e6;
    const auto sinceStartNs =
        static_cast<std::int64_t>(std::llround(static_cast<double>(now.MonotonicNs) - startNs));
    TReferenceSample sample;
    sample.SystemNs = now.RealtimeNs - sinceStartNs;
    sample.MonotonicNs = now.MonotonicNs - sinceStartNs;
    sample.UtcSeconds = utc;
    sample.Leap = leap;
    return sample;
}

void TReferenceService::TakeSecond(const TLockSecond &second) {
    FStatus.Quality = second.Quality;
    if (!WorthSending(second)) return;
    const TLeapWarning leap = second.Announced.LeapSecond && second.LeapConfirmed
                                  ? TLeapWarning::Insert
                                  : TLeapWarning::None;
    const TReferenceSample sample = SampleAt(second.StartMs, second.Utc, leap);
    bool delivered = false;
    for (TSampleSink *sink : FSinks) {
        sink->Send(sample);
        delivered = delivered || sink->Delivered();
    }
    if (delivered) ++FStatus.SamplesSent;
    FStatus.LastUtc = second.Utc;
    if (FMinute && second.SecondOfMinute == 0 && FMinute->Utc == second.Utc) {
        if (OnMinute) OnMinute(*FMinute, sample);
        FMinute.reset();
    }
}
