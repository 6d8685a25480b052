#include "TimeLock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// A pulse counts as there when its share lies near the learnt pulse level, as missing when it
// lies near the quiet level.
constexpr double kPresentShare = 0.7;
constexpr double kAbsentShare = 0.3;

// A bit whose reading is this much likelier one way than the other (about 20 to 1) is clear.
constexpr double kNatsOfClearBit = 3;
// The least confidence of every bit a minute's time depends on before the minute is decoded.
constexpr float kDecodeConfidence = 0.2f;
// A bit read with this confidence is taken at its word when it disagrees.
constexpr float kClearBitConfidence = 0.5f;
// One minute alone is believed only when every bit is this clear and the seconds around it
// were too.
constexpr float kOverwhelmingConfidence = 0.9f;
constexpr double kOverwhelmingQuality = 0.9;
// A minute that does not decode still confirms the carried time when its bits agree with the
// prediction this much and no more than one clear bit disagrees.
constexpr double kFillAgreement = 0.6;
constexpr double kFillMaxDisagreement = 1.0;
// A minute named by the accumulated evidence needs some signal of its own that agrees, by far
// more than it disagrees, and no more clear bits against it than a jump would show.
constexpr double kEvidenceAgreement = 0.3;
constexpr double kEvidenceOdds = 3;
// Without a lock, a minute that does not decode confirms an earlier readable one only when it
// agrees with it more closely still.
constexpr double kConfirmAgreement = 0.8;
constexpr double kConfirmMaxDisagreement = 0.5;
// A readable minute that differs from the carried time in this many clear bits is a jump.
constexpr int kJumpBits = 2;
// Two readable minutes confirm each other within this many seconds.
constexpr std::int64_t kCandidateReachSeconds = 600;
// Seconds without a measured edge before a locked time counts as carried.
constexpr std::int64_t kCoastBeforeHoldover = 5;
// Seconds without a measured edge before the phase is let go, when no time is locked.
constexpr double kSearchCoastSeconds = 20;
// Announcements read in at least this many minutes of the hour, and more often set than not.
constexpr int kMinAnnouncementVotes = 3;
constexpr int kMinLeapConfirmVotes = 5;

constexpr std::int64_t kSecondsPerHour = 3600;

TPulseSeen PulseOf(const TSecondReading &reading) {
    if (reading.PulseLevel >= kPresentShare) return TPulseSeen::Present;
    if (reading.PulseLevel >= 0 && reading.PulseLevel <= kAbsentShare) return TPulseSeen::Absent;
    return TPulseSeen::Unclear;
}

int PredictableBitCount() {
    int count = 0;
    for (int bit = 0; bit < kCodeBits; ++bit)
        count += IsPredictableBit(bit) ? 1 : 0;
    return count;
}

// True when CET and CEST change at this UTC instant by the European rule: 01:00 UTC on the
// last Sunday of March and of October.
bool EuropeanZoneChangeAt(std::int64_t utc) {
    using namespace std::chrono;
    const sys_seconds instant{seconds{utc}};
    const year y = year_month_day{floor<days>(instant)}.year();
    for (const month m : {March, October})
        if (instant == sys_days{y / m / Sunday[last]} + 1h) return true;
    return false;
}

} // namespace

TTimeLock::TTimeLock(TTimeLockConfig config)
    : FConfig(config), FTable(StationTable(config.Station)), FWindows(SecondWindowsOf(FTable)),
      FPatterns(SymbolPatternsOf(FTable, FWindows)),
      FReadsByTable(config.Station != TStationId::Dcf77), FTracker(FWindows),
      FStationEvidence(FTable) {
    FTracker.SetCoastLimit(kSearchCoastSeconds);
}

void TTimeLock::Step(double ms, std::uint8_t lineMask) {
    if (!FTracker.Feed(ms, lineMask != 0)) return;
    if (FTracker.Epoch() != FEpoch) Restart(FTracker.Epoch());
    if (FTracker.SkippedByLastStep() > 0) {
        // A leap second expected in the stretch passed over leaves the count of seconds unsure.
        FLeapPending = false;
        if (FTimeLocked && FLeapOnes > 0) DropTime();
    }
    while (FTracker.SecondDue())
        ReadSecond(FTracker.ReadSecond());
    if (FTracker.Epoch() != FEpoch) Restart(FTracker.Epoch());
    if (!FTracker.Running()) FState = TLockState::Searching;
    FTracker.SetCoastLimit(FTimeLocked ? FConfig.HoldoverLimitSeconds + 60 : kSearchCoastSeconds);
}

void TTimeLock::Restart(std::uint32_t epoch) {
    FEpoch = epoch;
    FMarks.Forget();
    ++FAlignment;
    FEvidence.Clear();
    FStationEvidence.Clear();
    FClearMarkers = {};
    FClearMarkerCount = 0;
    // The phase was lost while a time was held: the next time must be confirmed by two minutes.
    if (FTimeLocked) FContradicted = true;
    DropTime();
    FMinuteLength = 60;
}

void TTimeLock::DropTime() {
    FTimeLocked = false;
    FHoldover = false;
    FLeapPending = false;
}

void TTimeLock::KeepRecord(const TSecondReading &reading, TPulseSeen pulse, bool locked) {
    TSecondRecord &record = FRecords[static_cast<std::size_t>(reading.Seq) % FRecords.size()];
    record = {reading.Seq, reading.Epoch, pulse, 0, 0.0f};
    // A second whose pulse is missing may have lost it whole: its 1-bit window says nothing.
    if (!locked || pulse == TPulseSeen::Absent || reading.LongShare < 0) return;
    record.Bit = reading.LongLlr > 0 ? 1 : 0;
    record.Confidence =
        static_cast<float>(std::min(1.0, std::fabs(reading.LongLlr) / kNatsOfClearBit));
}

void TTimeLock::ReadSecond(const TSecondReading &reading) {
    if (reading.Epoch != FEpoch) Restart(reading.Epoch);
    if (FReadsByTable) {
        ReadStationSecond(reading);
        return;
    }
    const bool locked = FTracker.Locked();
    const TPulseSeen pulse = locked ? PulseOf(reading) : TPulseSeen::Unclear;
    KeepRecord(reading, pulse, locked);
    if (!locked) {
        FState = TLockState::Searching;
        return;
    }
    // A grid no longer held by the pulses may have drifted any distance since the latest
    // confirmed minute: the count of seconds may still be whole, but where second 0 lies is not
    // known to the tolerance a time is given with.
    if (FTimeLocked && !FTracker.PhaseHeld()) {
        FContradicted = true;
        DropTime();
    }

    if (FMarks.Vote(reading.Seq, pulse)) {
        // The minute mark moved: every count of seconds into the minute so far is void.
        if (FTimeLocked) FContradicted = true;
        DropTime();
        ++FAlignment;
        FEvidence.Clear();
        FMinuteLength = 60;
    }
    int second = FMarks.SecondOfMinute(reading.Seq);
    if (FLeapPending) {
        // Second 59 of an announced leap minute had its pulse: this must be second 60, unpulsed.
        FLeapPending = false;
        if (pulse == TPulseSeen::Absent) {
            FMarks.InsertLeapSecond();
            FMinuteLength = 61;
            second = 60;
        } else {
            FContradicted = true;
            DropTime();
        }
    } else if (second == 59 && FTimeLocked &&
               LeapExpectedAfter(FLockUtc + (reading.Seq - FLockSeq) - 59)) {
        if (pulse == TPulseSeen::Present)
            FLeapPending = true;
        else if (pulse == TPulseSeen::Unclear)
            DropTime();
    } else if (second == 0) {
        FinishMinute(reading);
    }

    FState = CurrentState();
    if (FState == TLockState::Holdover &&
        static_cast<double>(reading.Seq - FConfirmedSeq) > FConfig.HoldoverLimitSeconds) {
        DropTime();
        FState = CurrentState();
    }
    EmitSecond(reading, FRecords[static_cast<std::size_t>(reading.Seq) % FRecords.size()], second);
}

TReadFrame TTimeLock::AssembleFrame(std::int64_t secondZeroSeq, int minuteLength) const {
    TReadFrame frame;
    for (int bit = 0; bit < kCodeBits; ++bit) {
        const std::int64_t seq = secondZeroSeq - minuteLength + bit;
        const TSecondRecord &record = FRecords[static_cast<std::size_t>(seq) % FRecords.size()];
        if (seq < 0 || record.Seq != seq || record.Epoch != FEpoch) continue;
        frame.Bit[bit] = record.Bit;
        frame.Confidence[bit] = record.Confidence;
    }
    return frame;
}

void TTimeLock::FinishMinute(const TSecondReading &reading) {
    const std::int64_t seq = reading.Seq;
    const int length = FMinuteLength;
    FMinuteLength = 60;
    const TReadFrame frame = AssembleFrame(seq, length);
    const std::optional<TDecodedMinute> decoded = DecodeFrame(
        FillFromRules(frame, kDecodeConfidence), FConfig.ReferenceYear, kDecodeConfidence);
    FEvidence.Add(seq, frame);

    // Without a grid held by the pulses no second 0 is placed well enough to lock a time on.
    if (!FTimeLocked && !FTracker.PhaseHeld()) return;
    if (!FTimeLocked) {
        if (!decoded) {
            // A minute that does not decode can still confirm a readable one before it.
            if (const std::optional<TCandidate> confirmed = CandidateAgreeing(frame, seq)) {
                const std::int64_t utc = confirmed->Utc + (seq - confirmed->Seq);
                CountAnnouncements(frame, utc);
                LockTime(seq, utc, confirmed->SummerTime);
                Report(reading, utc, TLockState::TimeLocked);
                return;
            }
            LockFromEvidence(reading, frame);
            return;
        }
        CountAnnouncements(frame, decoded->Utc);
        if (ConfirmedByCandidate(seq, decoded->Utc) || (!FContradicted && Overwhelming(frame))) {
            LockTime(seq, decoded->Utc, decoded->Civil.SummerTime);
            Report(reading, decoded->Utc, TLockState::TimeLocked);
        } else if (!LockFromEvidence(reading, frame)) {
            RememberCandidate(seq, decoded->Utc, decoded->Civil.SummerTime);
        }
        return;
    }

    // Seconds since the second 0 of the minute last carried, less an inserted leap second.
    const std::int64_t elapsed = seq - FLockSeq - (length - 60);
    if (elapsed <= 0 || elapsed % 60 != 0) {
        FContradicted = true;
        DropTime();
        return;
    }
    const std::int64_t predicted = FLockUtc + elapsed;
    CountAnnouncements(frame, predicted);
    const bool summer = SummerTimeOf(predicted);
    const bool zoneFlips = summer != FLockSummer;
    const TAgreement agreement = Agreement(frame, CivilTimeAt(predicted, summer));
    const bool strong = agreement.ClearDisagreements >= kJumpBits;
    TMinuteVerdict verdict =
        agreement.Share >= kFillAgreement && agreement.Disagreement < kFillMaxDisagreement
            ? TMinuteVerdict::Carried
            : TMinuteVerdict::None;
    // A frame that decodes to another time through bits read too weakly to count (one misread
    // bit and an unread one filled from its parity) is consistent with the carried time when it
    // agrees with it as a frame that does not decode must; only clear bits contradict.
    if (decoded && decoded->Utc == predicted)
        verdict = TMinuteVerdict::Confirmed;
    else if (decoded && (strong || verdict != TMinuteVerdict::Carried))
        verdict = TMinuteVerdict::Contradicted;
    // A minute too weak to tell on its own, or one that decodes to another time through a
    // single clear bit, is carried when the minutes accumulated so far name the carried time and
    // its own bits back it.
    const bool undecided =
        verdict == TMinuteVerdict::None || (verdict == TMinuteVerdict::Contradicted && !strong);
    if (undecided && agreement.Supports())
        if (const std::optional<TDecodedMinute> accumulated =
                FEvidence.Decide(FConfig.ReferenceYear);
            accumulated && accumulated->Utc == predicted && accumulated->Civil.SummerTime == summer)
            verdict = TMinuteVerdict::Carried;

    FLockSeq = seq;
    FLockUtc = predicted;
    FLockSummer =
        decoded && verdict == TMinuteVerdict::Confirmed ? decoded->Civil.SummerTime : summer;
    switch (verdict) {
    case TMinuteVerdict::Confirmed:
    case TMinuteVerdict::Carried:
        FConfirmedSeq = seq;
        FHoldover = false;
        Report(reading, predicted, TLockState::TimeLocked);
        break;
    case TMinuteVerdict::None:
        FHoldover = true;
        // Where the zone may change and the announcements do not say so clearly, a minute that
        // nothing confirms would be shown in a zone that may be wrong.
        if (predicted % kSecondsPerHour == 0 && EuropeanZoneChangeAt(predicted) != zoneFlips) break;
        if (static_cast<double>(seq - FConfirmedSeq) <= FConfig.HoldoverLimitSeconds)
            Report(reading, predicted, TLockState::Holdover);
        break;
    case TMinuteVerdict::Contradicted:
        // Neither time is shown until a later minute confirms one of them.
        FHoldover = true;
        if (strong) {
            RememberCandidate(seq, predicted, summer);
            RememberCandidate(seq, decoded->Utc, decoded->Civil.SummerTime);
            FContradicted = true;
            DropTime();
            // What was accumulated before the jump speaks for the old time.
            FEvidence.Clear();
        }
        break;
    }
}

TTimeLock::TAgreement TTimeLock::Agreement(const TReadFrame &frame,
                                           const TLockCivilTime &predicted) {
    static const int predictableBits = PredictableBitCount();
    const TCodeBits expected = EncodeMinute(predicted);
    double agree = 0, disagree = 0;
    int clearDisagreements = 0;
    for (int bit = 0; bit < kCodeBits; ++bit) {
        if (!IsPredictableBit(bit)) continue;
        const float confidence = frame.Confidence[bit];
        if (frame.Bit[bit] == expected[bit]) {
            agree += confidence;
        } else {
            disagree += confidence;
            if (confidence >= kClearBitConfidence) ++clearDisagreements;
        }
    }
    return {agree / predictableBits, agree, disagree, clearDisagreements};
}

std::optional<TTimeLock::TCandidate> TTimeLock::CandidateAgreeing(const TReadFrame &frame,
                                                                  std::int64_t seq) const {
    for (const TCandidate &c : FCandidates) {
        if (!c.Used || c.Epoch != FEpoch || c.Alignment != FAlignment) continue;
        const std::int64_t apart = seq - c.Seq;
        if (apart <= 0 || apart > kCandidateReachSeconds || apart % 60 != 0) continue;
        const std::int64_t utc = c.Utc + apart;
        // Without a lock there is no zone change announced yet; a minute at the change agrees
        // with neither zone and confirms nothing.
        const TAgreement agreement = Agreement(frame, CivilTimeAt(utc, c.SummerTime));
        if (agreement.Share >= kConfirmAgreement &&
            agreement.Disagreement < kConfirmMaxDisagreement)
            return c;
    }
    return std::nullopt;
}

bool TTimeLock::TAgreement::Supports() const {
    return Share >= kEvidenceAgreement && ClearDisagreements < kJumpBits &&
           Agreeing >= kEvidenceOdds * Disagreement;
}

bool TTimeLock::LockFromEvidence(const TSecondReading &reading, const TReadFrame &frame) {
    // The minutes accumulated so far name a time for this one; it counts as a readable minute,
    // confirmed by an earlier one at the right distance, and only while this minute's own bits
    // do not speak against it.
    const std::optional<TDecodedMinute> accumulated = FEvidence.Decide(FConfig.ReferenceYear);
    if (!accumulated) return false;
    const TAgreement agreement = Agreement(frame, accumulated->Civil);
    if (!agreement.Supports()) return false;
    const std::int64_t seq = reading.Seq;
    if (!ConfirmedByCandidate(seq, accumulated->Utc)) {
        RememberCandidate(seq, accumulated->Utc, accumulated->Civil.SummerTime);
        return true;
    }
    CountAnnouncements(frame, accumulated->Utc);
    LockTime(seq, accumulated->Utc, accumulated->Civil.SummerTime);
    Report(reading, accumulated->Utc, TLockState::TimeLocked);
    return true;
}

bool TTimeLock::ConfirmedByCandidate(std::int64_t seq, std::int64_t utc) const {
    for (const TCandidate &c : FCandidates) {
        if (!c.Used || c.Epoch != FEpoch || c.Alignment != FAlignment) continue;
        const std::int64_t apart = seq - c.Seq;
        if (apart > 0 && apart <= kCandidateReachSeconds && utc - c.Utc == apart) return true;
    }
    return false;
}

bool TTimeLock::Overwhelming(const TReadFrame &frame) const {
    for (float confidence : frame.Confidence)
        if (confidence < kOverwhelmingConfidence) return false;
    return FTracker.CleanShare() >= kOverwhelmingQuality;
}

void TTimeLock::RememberCandidate(std::int64_t seq, std::int64_t utc, bool summerTime) {
    FCandidates[FNextCandidate] = {true, FEpoch, FAlignment, seq, utc, summerTime};
    FNextCandidate = (FNextCandidate + 1) % static_cast<int>(FCandidates.size());
}

void TTimeLock::LockTime(std::int64_t seq, std::int64_t utc, bool summerTime) {
    FTimeLocked = true;
    FHoldover = false;
    FContradicted = false;
    FLockSeq = FConfirmedSeq = seq;
    FLockUtc = utc;
    FLockSummer = summerTime;
    FCandidates = {};
}

void TTimeLock::CountAnnouncements(const TReadFrame &frame, std::int64_t minuteUtc) {
    // A frame is sent during the minute before the one it carries.
    const std::int64_t hour = (minuteUtc - 60) / kSecondsPerHour;
    if (hour != FVoteHour) {
        FVoteHour = hour;
        FZoneChangeOnes = FZoneChangeZeros = FLeapOnes = FLeapZeros = 0;
    }
    const auto clear = [&frame](int bit) { return frame.Confidence[bit] >= kClearBitConfidence; };
    if (clear(kZoneChangeBitPos))
        (frame.Bit[kZoneChangeBitPos] ? FZoneChangeOnes : FZoneChangeZeros)++;
    if (clear(kLeapBitPos)) (frame.Bit[kLeapBitPos] ? FLeapOnes : FLeapZeros)++;
    if (clear(kCallBitPos)) FAnnounced.Call = frame.Bit[kCallBitPos] != 0;
    FAnnounced.ZoneChange = FZoneChangeOnes > FZoneChangeZeros;
    FAnnounced.LeapSecond = FLeapOnes > FLeapZeros;
}

bool TTimeLock::SummerTimeOf(std::int64_t minuteUtc) const {
    const bool changeAnnounced = FVoteHour == (minuteUtc - 60) / kSecondsPerHour &&
                                 FZoneChangeOnes >= kMinAnnouncementVotes &&
                                 FZoneChangeOnes > FZoneChangeZeros;
    return minuteUtc % kSecondsPerHour == 0 && changeAnnounced ? !FLockSummer : FLockSummer;
}

bool TTimeLock::LeapExpectedAfter(std::int64_t minuteUtc) const {
    return FVoteHour == minuteUtc / kSecondsPerHour && FLeapOnes >= kMinAnnouncementVotes &&
           FLeapOnes > FLeapZeros && StartsMonth(minuteUtc + 60);
}

TLockState TTimeLock::CurrentState() const {
    if (!FTracker.Locked()) return TLockState::Searching;
    if (!FTimeLocked) return TLockState::SecondLocked;
    if (FHoldover || FTracker.SecondsSinceMeasured() > kCoastBeforeHoldover)
        return TLockState::Holdover;
    return TLockState::TimeLocked;
}

bool TTimeLock::LeapConfirmed() const {
    if (FReadsByTable) return StationLeapConfirmed();
    return FTimeLocked && FLeapOnes >= kMinLeapConfirmVotes && FLeapOnes > FLeapZeros &&
           EndsLeapSecondDay((FVoteHour + 1) * kSecondsPerHour);
}

void TTimeLock::Report(const TSecondReading &reading, std::int64_t utc, TLockState state) {
    if (!OnMinute) return;
    TLockMinute minute;
    minute.StartMs = reading.StartMs;
    minute.Utc = utc;
    minute.Civil = CivilTimeAt(utc, FLockSummer);
    minute.State = state;
    minute.HoldoverSeconds =
        state == TLockState::Holdover ? static_cast<double>(reading.Seq - FConfirmedSeq) : 0;
    minute.Quality = FTracker.Quality();
    minute.Announced = FAnnounced;
    minute.LeapConfirmed = LeapConfirmed();
    OnMinute(minute);
}

void TTimeLock::EmitSecond(const TSecondReading &reading, const TSecondRecord &record, int second) {
    if (!OnSecond) return;
    TLockSecond out;
    out.StartMs = reading.StartMs;
    out.SecondOfMinute = second;
    out.State = FState;
    if (FTimeLocked) {
        out.HasUtc = true;
        out.LeapSecondNow = second == 60;
        out.Utc = FLockUtc + (reading.Seq - FLockSeq) - (out.LeapSecondNow ? 1 : 0);
        out.LeapConfirmed = LeapConfirmed();
    }
    out.HoldoverSeconds =
        FState == TLockState::Holdover ? static_cast<double>(reading.Seq - FConfirmedSeq) : 0;
    out.Announced = FAnnounced;
    out.Quality = FTracker.Quality();
    if (record.Pulse == TPulseSeen::Present && record.Confidence > 0) {
        out.Bit = record.Bit;
        out.BitConfidence = record.Confidence;
    }
    OnSecond(out);
}
