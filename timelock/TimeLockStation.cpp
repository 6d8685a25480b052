// The minutes of a station read through its table alone: every second's symbol from the
// likelihoods of its windows, second 0 found where the table's markers say, the frame decoded
// and a carried minute predicted by the table. Believed as DCF77's minutes are: two readable
// minutes the right distance apart lock the time, a locked time is confirmed or carried by each
// minute that agrees with it, and a minute that reads clearly as another time drops it. Every
// frame's soft bits are accumulated across minutes (TStationEvidence); a minute they name counts
// as a readable one, confirmed by a second at the right distance, and only while the frame's own
// symbols back it.

#include "TimeLock.h"

#include <algorithm>

namespace {

// A pulse counts as there when its share lies near the learnt pulse level.
constexpr double kPresentShare = 0.7;
constexpr double kAbsentShare = 0.3;
// A symbol that leads the runner-up by this many nats (about 20 to 1) is clear.
constexpr double kNatsOfClearSymbol = 3;
// The least confidence of every symbol before a frame is decoded; the markers that place
// second 0 must be clearer.
constexpr float kDecodeConfidence = 0.5f;
constexpr float kMarkConfidence = 0.5f;
constexpr float kClearSymbolConfidence = 0.5f;
// A channel's soft bit counts for no more than a clear symbol's (about 20 to 1): the windows'
// likelihoods are learnt from a few minutes and overstate the far tails.
constexpr double kMaxChannelNats = 3;
// A minute carries the locked time when its symbols agree with the prediction this much.
constexpr double kFillAgreement = 0.6;
constexpr double kFillMaxDisagreement = 1.0;
// Without a lock, a minute that does not decode confirms an earlier readable one only when it
// agrees with it more closely still.
constexpr double kConfirmAgreement = 0.8;
constexpr double kConfirmMaxDisagreement = 0.5;
constexpr int kJumpSymbols = 2;
// A minute named by the accumulated evidence needs some signal of its own that agrees, by far
// more than it disagrees, and no more clear symbols against it than a jump would show.
constexpr double kEvidenceAgreement = 0.3;
constexpr double kEvidenceOdds = 3;
// One minute alone is believed only when every symbol is this clear and the seconds around it
// were too.
constexpr float kOverwhelmingConfidence = 0.9f;
constexpr double kOverwhelmingQuality = 0.9;
constexpr std::int64_t kCandidateReachSeconds = 600;
constexpr std::int64_t kMinuteSeconds = 60;
// A station sends at most seven markers a minute; a phase in which half the seconds read clearly
// as markers follows an edge that is no second's start.
constexpr int kWrongPhaseMarkers = 30;

// Announcements read in at least this many frames of their period, and more often set than not.
constexpr int kMinAnnouncementVotes = 3;
constexpr int kMinLeapConfirmVotes = 5;
constexpr std::int64_t kSecondsPerHour = 3600;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int kDut1Offset = 9; // FDut1Votes[tenths + 9]

// How many markers in a row end at second 0, by where the table says the minute starts.
constexpr std::array<int, 3> kMarkersEndingAtSecondZero = {0, 1, 2};

} // namespace

void TTimeLock::ReadStationSecond(const TSecondReading &reading) {
    const bool locked = FTracker.Locked();
    TSymbolRecord &symbol = FSymbols[static_cast<std::size_t>(reading.Seq) % FSymbols.size()];
    symbol = {reading.Seq, reading.Epoch, -1, 0.0f};
    TSecondRecord &record = FRecords[static_cast<std::size_t>(reading.Seq) % FRecords.size()];
    record = {reading.Seq, reading.Epoch, TPulseSeen::Unclear, 0, 0.0f};
    if (!locked) {
        FState = TLockState::Searching;
        return;
    }
    // A second whose pulse is missing may have lost it whole: its windows say nothing. One whose
    // pulse is unclear still gives its bits, weakly, to the minutes accumulated.
    if (reading.PulseLevel > kAbsentShare) {
        const std::array<double, 2> channels = ReadChannels(FTable, FPatterns, reading);
        for (std::size_t c = 0; c < channels.size(); ++c)
            symbol.Llr[c] =
                static_cast<float>(std::clamp(channels[c], -kMaxChannelNats, kMaxChannelNats));
    }
    if (reading.PulseLevel >= kPresentShare) {
        const TSymbolReading read = ReadSymbol(FPatterns, reading);
        symbol.Symbol = read.Symbol;
        symbol.Confidence = static_cast<float>(std::min(1.0, read.MarginNats / kNatsOfClearSymbol));
        record.Pulse = TPulseSeen::Present;
        const std::int8_t a = FTable.Symbols[static_cast<std::size_t>(read.Symbol)].A;
        if (a >= 0) {
            record.Bit = static_cast<std::uint8_t>(a);
            record.Confidence = symbol.Confidence;
        }
    }

    std::uint8_t &marker =
        FClearMarkers[static_cast<std::size_t>(reading.Seq) % FClearMarkers.size()];
    FClearMarkerCount -= marker;
    marker = symbol.Symbol == FTable.MarkerSymbol && symbol.Confidence >= kClearSymbolConfidence;
    FClearMarkerCount += marker;
    if (FClearMarkerCount >= kWrongPhaseMarkers) {
        FTracker.RejectPhase();
        FState = TLockState::Searching;
        return;
    }

    // A grid no longer held by the pulses may have drifted any distance since the latest
    // confirmed minute: where second 0 lies is not known to the tolerance a time is given with.
    if (FTimeLocked && !FTracker.PhaseHeld()) {
        FContradicted = true;
        DropTime();
    }

    // The mark is the second before second 0, as DCF77's missing pulse is.
    if (FMarks.Vote(reading.Seq - 1, StationMarkVote(reading.Seq))) {
        if (FTimeLocked) FContradicted = true;
        DropTime();
        ++FAlignment;
        FStationEvidence.Clear();
        FMinuteLength = 60;
    }
    int second = FMarks.SecondOfMinute(reading.Seq);
    if (second == 0 && FTimeLocked && FMinuteLength == 60) {
        // The 61st second of a leap minute stands where second 0 would: UTC's 23:59:60, whatever
        // second the station's code added.
        switch (StationLeapCall(FLockUtc + (reading.Seq - FLockSeq) - kMinuteSeconds, symbol)) {
        case TLeapCall::None: break;
        case TLeapCall::Insert:
            FMarks.InsertLeapSecond();
            FMinuteLength = 61;
            second = 60;
            break;
        case TLeapCall::Unclear:
            FContradicted = true;
            DropTime();
            break;
        }
    }
    if (second == 0) FinishStationMinute(reading);
    // A month's first minute after a leap second not inserted (its warning read too seldom, or
    // none sent) starts a second late: its second 1, never a marker, is then the marker of its
    // second 0.
    if (second == 1 && FTimeLocked && StartsMonth(FLockUtc) &&
        symbol.Symbol == FTable.MarkerSymbol && symbol.Confidence >= kClearSymbolConfidence) {
        FContradicted = true;
        DropTime();
    }

    FState = CurrentState();
    if (FState == TLockState::Holdover &&
        static_cast<double>(reading.Seq - FConfirmedSeq) > FConfig.HoldoverLimitSeconds) {
        DropTime();
        FState = CurrentState();
    }
    EmitSecond(reading, record, second);
}

void TTimeLock::TFlagVotes::Add(std::int64_t period, int bit) {
    if (period != Period) *this = {period, 0, 0};
    if (bit == 1) ++Ones;
    if (bit == 0) ++Zeros;
}

std::int64_t TTimeLock::StationLeapPeriod(std::int64_t sentUtc) const {
    return FTable.Leap.Notice == TLeapNotice::HourBefore ? sentUtc / kSecondsPerHour
                                                         : sentUtc / kSecondsPerDay;
}

bool TTimeLock::StationLeapAnnounced(std::int64_t sentUtc, int leastVotes) const {
    const std::int64_t period = StationLeapPeriod(sentUtc);
    // JJY says which way; a leap second taken out is not inserted.
    const bool negative = FStationLeapPositive.Period == period &&
                          FStationLeapPositive.Zeros > FStationLeapPositive.Ones;
    return FTable.Leap.Notice != TLeapNotice::None && FStationLeap.Set(period, leastVotes) &&
           !negative;
}

TTimeLock::TLeapCall TTimeLock::StationLeapCall(std::int64_t minuteUtc,
                                                const TSymbolRecord &symbol) const {
    const std::int64_t next = minuteUtc + kMinuteSeconds;
    if (!StartsMonth(next)) return TLeapCall::None;
    // The frames counted so far were sent up to the minute before this one.
    if (StationLeapAnnounced(minuteUtc - kMinuteSeconds, kMinAnnouncementVotes))
        return TLeapCall::Insert;
    if (FTable.Leap.Notice != TLeapNotice::None) {
        // No leap second only where the warning was read clear often enough, and never set: a
        // warning read too seldom to act on, or not at all, leaves both minute lengths open (on
        // WWVB the frame before the extra marker reads whole either way).
        const bool current = FStationLeap.Period == StationLeapPeriod(minuteUtc - kMinuteSeconds);
        const bool clearlyNone =
            current && FStationLeap.Ones == 0 && FStationLeap.Zeros >= kMinAnnouncementVotes;
        return clearlyNone ? TLeapCall::None : TLeapCall::Unclear;
    }
    if (!EndsLeapSecondDay(next)) return TLeapCall::None;
    // A station that announces nothing may still insert one: the second read here is then not
    // the marker that starts every minute but the frame's last second. Where it is not clear,
    // neither minute length is believed.
    const std::vector<int> &markers = FTable.Frame.MarkerSeconds;
    if (std::find(markers.begin(), markers.end(), 0) == markers.end()) return TLeapCall::None;
    if (symbol.Symbol < 0 || symbol.Confidence < kClearSymbolConfidence) return TLeapCall::Unclear;
    return symbol.Symbol == FTable.MarkerSymbol ? TLeapCall::None : TLeapCall::Insert;
}

bool TTimeLock::StationLeapConfirmed() const {
    if (!FTimeLocked) return false;
    const std::int64_t dayEnd = (FLockUtc / kSecondsPerDay + 1) * kSecondsPerDay;
    return StationLeapAnnounced(FLockUtc - kMinuteSeconds, kMinLeapConfirmVotes) &&
           EndsLeapSecondDay(dayEnd);
}

void TTimeLock::CountStationAnnouncements(std::int64_t secondZeroSeq, std::int64_t minuteUtc,
                                          const std::optional<TDecodedStationMinute> &decoded) {
    const std::int64_t sent = minuteUtc - kMinuteSeconds;
    const std::int64_t described = FTable.Refers == TFrameRefers::NextMinute ? minuteUtc : sent;
    // Whole-hour offsets keep the minute of the hour in every station's scale.
    const TFrameLayout &layout =
        LayoutForMinute(FTable, static_cast<int>((described / kMinuteSeconds) % 60));
    const TStationFrame frame = AssembleStationFrame(secondZeroSeq, kClearSymbolConfidence);
    const auto flag = [&](TFlagKind kind) { return FrameFlag(FTable, layout, frame, kind); };

    // MSF announces the change within the hour; WWVB's day flags differ on the day of it.
    const auto sends = [&layout](TFlagKind kind) {
        return std::any_of(layout.Flags.begin(), layout.Flags.end(),
                           [kind](const TFlagBit &f) { return f.Kind == kind; });
    };
    if (sends(TFlagKind::ZoneChangeAhead))
        FStationZone.Add(sent / kSecondsPerHour, flag(TFlagKind::ZoneChangeAhead));
    const int dayStart = flag(TFlagKind::DstAtDayStart), dayEnd = flag(TFlagKind::DstAtDayEnd);
    if (sends(TFlagKind::DstAtDayStart))
        FStationZone.Add(sent / kSecondsPerDay,
                         dayStart < 0 || dayEnd < 0 ? -1 : static_cast<int>(dayStart != dayEnd));
    const std::int64_t leapPeriod = StationLeapPeriod(sent);
    FStationLeap.Add(leapPeriod, flag(TFlagKind::LeapSecondAhead));
    if (flag(TFlagKind::LeapSecondAhead) == 1)
        FStationLeapPositive.Add(leapPeriod, flag(TFlagKind::LeapSecondPositive));

    const std::int64_t day = sent / kSecondsPerDay;
    if (day != FDut1Day) {
        FDut1Day = day;
        FDut1Votes = {};
    }
    const bool sendsDut1 = std::any_of(layout.Fields.begin(), layout.Fields.end(), [](auto &f) {
        return f.Kind == TFieldKind::Dut1Tenths || f.Kind == TFieldKind::Dut1PlusCount;
    });
    if (decoded && !decoded->Filled && sendsDut1 &&
        std::abs(decoded->Time.Dut1Tenths) <= kDut1Offset)
        ++FDut1Votes[static_cast<std::size_t>(decoded->Time.Dut1Tenths + kDut1Offset)];
    const auto best = std::max_element(FDut1Votes.begin(), FDut1Votes.end());

    FAnnounced.ZoneChange = FStationZone.Ones > FStationZone.Zeros;
    FAnnounced.LeapSecond = FStationLeap.Ones > FStationLeap.Zeros;
    FAnnounced.LeapNegative =
        FAnnounced.LeapSecond && FStationLeapPositive.Zeros > FStationLeapPositive.Ones;
    FAnnounced.HasDut1 = *best >= kMinAnnouncementVotes;
    FAnnounced.Dut1Tenths =
        FAnnounced.HasDut1 ? static_cast<int>(best - FDut1Votes.begin()) - kDut1Offset : 0;
}

std::int64_t TTimeLock::SeqOfFrameSecond(std::int64_t secondZeroSeq, int frameSecond) const {
    if (FStationFrameLength == kFrameSeconds) return secondZeroSeq - kFrameSeconds + frameSecond;
    // A leap minute: the frame's seconds from the inserted one on came a second later.
    const int sent = frameSecond < FTable.Leap.InsertedSecond ? frameSecond : frameSecond + 1;
    return secondZeroSeq - FStationFrameLength + sent;
}

TPulseSeen TTimeLock::StationMarkVote(std::int64_t seq) const {
    const int markers = kMarkersEndingAtSecondZero[static_cast<std::size_t>(FTable.MinuteStart)];
    bool allMarkers = true;
    for (int k = 0; k < markers; ++k) {
        const TSymbolRecord &r = SymbolAt(seq - k);
        if (seq - k < 0 || r.Seq != seq - k || r.Epoch != FEpoch || r.Symbol < 0 ||
            r.Confidence < kMarkConfidence) {
            allMarkers = false;
            continue;
        }
        // One clear second that is no marker says the minute does not start here.
        if (r.Symbol != FTable.MarkerSymbol) return TPulseSeen::Present;
    }
    return allMarkers ? TPulseSeen::Absent : TPulseSeen::Unclear;
}

TStationFrame TTimeLock::AssembleStationFrame(std::int64_t secondZeroSeq,
                                              float minConfidence) const {
    TStationFrame frame;
    for (int i = 0; i < kFrameSeconds; ++i) {
        const std::int64_t seq = SeqOfFrameSecond(secondZeroSeq, i);
        const TSymbolRecord &r = SymbolAt(seq);
        const bool read = seq >= 0 && r.Seq == seq && r.Epoch == FEpoch && r.Symbol >= 0 &&
                          r.Confidence >= minConfidence;
        frame.Symbol[static_cast<std::size_t>(i)] = read ? r.Symbol : std::int8_t{-1};
    }
    return frame;
}

std::array<float, kFrameSeconds> TTimeLock::StationConfidences(std::int64_t secondZeroSeq) const {
    std::array<float, kFrameSeconds> confidence{};
    for (int i = 0; i < kFrameSeconds; ++i) {
        const std::int64_t seq = SeqOfFrameSecond(secondZeroSeq, i);
        const TSymbolRecord &r = SymbolAt(seq);
        if (seq >= 0 && r.Seq == seq && r.Epoch == FEpoch && r.Symbol >= 0)
            confidence[static_cast<std::size_t>(i)] = r.Confidence;
    }
    return confidence;
}

TTimeLock::TStationAgreement TTimeLock::StationAgreement(std::int64_t secondZeroSeq,
                                                         std::int64_t minuteUtc) const {
    // The frame that just ended began a minute before; it gives that minute or this one.
    const std::int64_t described =
        minuteUtc - (FTable.Refers == TFrameRefers::CurrentMinute ? kMinuteSeconds : 0);
    const TStationTime time = StationTimeAt(FTable, described);
    const TStationFrame expected = EncodeStationFrame(FTable, time);
    const TDecidingBits deciding = DecidingBits(LayoutForMinute(FTable, time.Minute));
    const TStationFrame read = AssembleStationFrame(secondZeroSeq, 0.0f);
    const std::array<float, kFrameSeconds> confidence = StationConfidences(secondZeroSeq);
    double agree = 0, disagree = 0;
    int clearDisagreements = 0, decidingSeconds = 0;
    for (std::size_t i = 0; i < kFrameSeconds; ++i) {
        const bool decidesA = deciding.Channel[0][i], decidesB = deciding.Channel[1][i];
        if ((!decidesA && !decidesB) || expected.Symbol[i] < 0) continue;
        ++decidingSeconds;
        if (read.Symbol[i] < 0) continue;
        const TSymbolShape &want = FTable.Symbols[static_cast<std::size_t>(expected.Symbol[i])];
        const TSymbolShape &got = FTable.Symbols[static_cast<std::size_t>(read.Symbol[i])];
        const bool same = want.Marker == got.Marker && (!decidesA || want.A == got.A) &&
                          (!decidesB || want.B == got.B);
        if (same) {
            agree += confidence[i];
        } else {
            disagree += confidence[i];
            if (confidence[i] >= kClearSymbolConfidence) ++clearDisagreements;
        }
    }
    return {decidingSeconds > 0 ? agree / decidingSeconds : 0, agree, disagree, clearDisagreements};
}

std::optional<TTimeLock::TCandidate> TTimeLock::StationCandidateAgreeing(std::int64_t seq) const {
    for (const TCandidate &c : FCandidates) {
        if (!c.Used || c.Epoch != FEpoch || c.Alignment != FAlignment) continue;
        const std::int64_t apart = seq - c.Seq;
        if (apart <= 0 || apart > kCandidateReachSeconds || apart % kMinuteSeconds != 0) continue;
        const TStationAgreement agreement = StationAgreement(seq, c.Utc + apart);
        if (agreement.Share >= kConfirmAgreement &&
            agreement.Disagreement < kConfirmMaxDisagreement)
            return c;
    }
    return std::nullopt;
}

void TTimeLock::FinishStationMinute(const TSecondReading &reading) {
    const std::int64_t seq = reading.Seq;
    FStationFrameLength = FMinuteLength;
    FMinuteLength = 60;
    std::optional<std::int64_t> decodedNow;
    bool overwhelming = false;
    // A frame with a symbol or two unread still gives its minute where the parities fill them;
    // it is never believed alone (its unread symbols are not clear).
    const std::optional<TDecodedStationMinute> decoded = DecodeStationFrameFilling(
        FTable, AssembleStationFrame(seq, kDecodeConfidence), FConfig.ReferenceYear);
    if (decoded) {
        decodedNow = FrameStartUtc(FTable, decoded->Utc) + kMinuteSeconds;
        overwhelming = StationOverwhelming(seq, LayoutForMinute(FTable, decoded->Time.Minute));
    }
    FStationEvidence.Add(seq, StationSoftFrame(seq));
    // Without a grid held by the pulses no second 0 is placed well enough to lock a time on.
    if (!FTimeLocked && !FTracker.PhaseHeld()) return;
    if (!FTimeLocked)
        LockStationMinute(reading, decoded, decodedNow, overwhelming);
    else
        CarryStationMinute(reading, decoded, decodedNow);
}

// A confirmed minute is shown as its frame gives it, summer time bit and all; where the frame
// gave the minute before (WWVB, JJY), the minute after it in the frame's summer time.
std::optional<TStationTime>
TTimeLock::StationFrameTime(const std::optional<TDecodedStationMinute> &decoded,
                            std::int64_t minuteUtc) const {
    if (!decoded) return std::nullopt;
    if (decoded->Utc == minuteUtc) return decoded->Time;
    if (decoded->Utc != minuteUtc - kMinuteSeconds) return std::nullopt;
    std::optional<bool> summer = decoded->Time.SummerTime;
    if (FTable.Scale.Summer == TSummerRule::UnitedStates) {
        // The day flags belong to the frame's UTC day: a new day is the rule's.
        if (minuteUtc % kSecondsPerDay == 0)
            summer.reset();
        else
            summer = UsDaylightShown(FTable.Scale, decoded->Time.DstAtDayStart,
                                     decoded->Time.DstAtDayEnd,
                                     static_cast<int>(minuteUtc % kSecondsPerDay / 60));
    }
    return StationTimeAt(FTable, minuteUtc, summer);
}

// Without a time: a readable minute locks it when an earlier one confirms it (or it is
// overwhelming), an unreadable one when it agrees with an earlier candidate, and the minutes
// accumulated so far may name it.
void TTimeLock::LockStationMinute(const TSecondReading &reading,
                                  const std::optional<TDecodedStationMinute> &decoded,
                                  const std::optional<std::int64_t> &decodedNow,
                                  bool overwhelming) {
    const std::int64_t seq = reading.Seq;
    // A month's first minute may follow a leap second whose warning this lock has not read
    // (it had no time yet): no time is locked on it.
    const auto mayFollowLeap = [this](std::int64_t utc) {
        return FTable.Leap.Notice != TLeapNotice::None && StartsMonth(utc);
    };
    if (decodedNow && mayFollowLeap(*decodedNow)) return;
    if (!decodedNow) {
        if (const std::optional<TCandidate> confirmed = StationCandidateAgreeing(seq)) {
            const std::int64_t utc = confirmed->Utc + (seq - confirmed->Seq);
            if (mayFollowLeap(utc)) return;
            CountStationAnnouncements(seq, utc, decoded);
            LockTime(seq, utc, false);
            ReportStation(reading, utc, TLockState::TimeLocked);
            return;
        }
        LockFromStationEvidence(reading);
        return;
    }
    CountStationAnnouncements(seq, *decodedNow, decoded);
    if (ConfirmedByCandidate(seq, *decodedNow) || (!FContradicted && overwhelming)) {
        LockTime(seq, *decodedNow, false);
        ReportStation(reading, *decodedNow, TLockState::TimeLocked,
                      StationFrameTime(decoded, *decodedNow));
    } else if (!LockFromStationEvidence(reading)) {
        RememberCandidate(seq, *decodedNow, false);
    }
}

// A station that announces no leap second (MSF) may insert one at the end of any month: a
// second 0 that reads clearly as another symbol than the marker every frame starts with is
// then the leap minute's last second, and no minute is carried or shown on it until the
// mark is found again. A frame that decodes to the carried time had its markers in place.
// (Where leap seconds are announced, a marker misread at second 0 in noise is no reason to
// give up a carried minute: on the real WWVB day that cost 7 right minutes.)
bool TTimeLock::StationSecondZeroIsNoMarker(std::int64_t seq) const {
    const TSymbolRecord &zero = SymbolAt(seq);
    const std::vector<int> &markers = FTable.Frame.MarkerSeconds;
    return FTable.Leap.Notice == TLeapNotice::None &&
           std::find(markers.begin(), markers.end(), 0) != markers.end() && zero.Seq == seq &&
           zero.Epoch == FEpoch && zero.Symbol >= 0 && zero.Symbol != FTable.MarkerSymbol &&
           zero.Confidence >= kClearSymbolConfidence;
}

// With a time: the minute that follows it is confirmed, carried, left in holdover or found to
// contradict it.
void TTimeLock::CarryStationMinute(const TSecondReading &reading,
                                   const std::optional<TDecodedStationMinute> &decoded,
                                   const std::optional<std::int64_t> &decodedNow) {
    const std::int64_t seq = reading.Seq;
    // Seconds since the second 0 of the minute last carried, less an inserted leap second.
    const std::int64_t elapsed = seq - FLockSeq - (FStationFrameLength - kFrameSeconds);
    if (elapsed <= 0 || elapsed % kMinuteSeconds != 0) {
        FContradicted = true;
        DropTime();
        return;
    }
    const std::int64_t predicted = FLockUtc + elapsed;
    // A frame whose parities went into filling its unread symbols has none left to tell a
    // misread: it confirms the carried time but speaks against it no more than its symbols do.
    const bool readable = decodedNow && !(decoded && decoded->Filled && *decodedNow != predicted);
    const std::int64_t readUtc = decodedNow.value_or(predicted);
    CountStationAnnouncements(seq, predicted, decoded);
    const TStationAgreement agreement = StationAgreement(seq, predicted);
    const bool strong = agreement.ClearDisagreements >= kJumpSymbols;
    TMinuteVerdict verdict =
        agreement.Share >= kFillAgreement && agreement.Disagreement < kFillMaxDisagreement
            ? TMinuteVerdict::Carried
            : TMinuteVerdict::None;
    if (readable && readUtc == predicted)
        verdict = TMinuteVerdict::Confirmed;
    else if (readable && (strong || verdict != TMinuteVerdict::Carried))
        verdict = TMinuteVerdict::Contradicted;
    // A minute too weak to tell on its own, or one that decodes to another time through a
    // single clear symbol, is carried when the minutes accumulated so far name the carried time
    // and its own symbols back it.
    const bool undecided =
        verdict == TMinuteVerdict::None || (verdict == TMinuteVerdict::Contradicted && !strong);
    if (undecided && agreement.Supports() && FTracker.PhaseHeld() &&
        StationAccumulated() == predicted)
        verdict = TMinuteVerdict::Carried;
    const bool notSecondZero = StationSecondZeroIsNoMarker(seq);
    if (notSecondZero && verdict == TMinuteVerdict::Carried) verdict = TMinuteVerdict::None;
    // A month's first minute may follow a leap second that was not inserted: it is shown only
    // when its frame confirms it, never carried on the count of seconds alone.
    const bool mayFollowLeap = StartsMonth(predicted) && FStationFrameLength == kFrameSeconds;
    if (mayFollowLeap && verdict == TMinuteVerdict::Carried) verdict = TMinuteVerdict::None;

    FLockSeq = seq;
    FLockUtc = predicted;
    switch (verdict) {
    case TMinuteVerdict::Confirmed:
    case TMinuteVerdict::Carried:
        FConfirmedSeq = seq;
        FHoldover = false;
        ReportStation(reading, predicted, TLockState::TimeLocked,
                      verdict == TMinuteVerdict::Confirmed ? StationFrameTime(decoded, predicted)
                                                           : std::nullopt);
        break;
    case TMinuteVerdict::None:
        FHoldover = true;
        // A carried minute whose own symbols speak against it more than for it is not shown: in
        // noise they say nothing, and where the phase has wandered they say it has.
        if (!notSecondZero && !mayFollowLeap && agreement.Agreeing >= agreement.Disagreement &&
            static_cast<double>(seq - FConfirmedSeq) <= FConfig.HoldoverLimitSeconds)
            ReportStation(reading, predicted, TLockState::Holdover);
        break;
    case TMinuteVerdict::Contradicted:
        // Neither time is shown until a later minute confirms one of them.
        FHoldover = true;
        if (strong) {
            RememberCandidate(seq, predicted, false);
            RememberCandidate(seq, readUtc, false);
            FContradicted = true;
            DropTime();
            // What was accumulated before the jump speaks for the old time.
            FStationEvidence.Clear();
        }
        break;
    }
}

bool TTimeLock::TStationAgreement::Supports() const {
    return Share >= kEvidenceAgreement && ClearDisagreements < kJumpSymbols &&
           Agreeing >= kEvidenceOdds * Disagreement;
}

TStationEvidence::TSoftFrame TTimeLock::StationSoftFrame(std::int64_t secondZeroSeq) const {
    TStationEvidence::TSoftFrame soft;
    for (int i = 0; i < kFrameSeconds; ++i) {
        const std::int64_t seq = SeqOfFrameSecond(secondZeroSeq, i);
        const TSymbolRecord &r = SymbolAt(seq);
        if (seq < 0 || r.Seq != seq || r.Epoch != FEpoch) continue;
        for (std::size_t c = 0; c < r.Llr.size(); ++c)
            soft.Llr[c][static_cast<std::size_t>(i)] = r.Llr[c];
    }
    return soft;
}

std::optional<std::int64_t> TTimeLock::StationAccumulated() const {
    // The frame that just ended gives its own minute or the coming one; the minute vouched for
    // at this second 0 is the one after the frame started.
    const std::optional<std::int64_t> described = FStationEvidence.Decide(FConfig.ReferenceYear);
    if (!described) return std::nullopt;
    return FrameStartUtc(FTable, *described) + kMinuteSeconds;
}

bool TTimeLock::LockFromStationEvidence(const TSecondReading &reading) {
    // Without a grid held by the pulses no second 0 is placed well enough to lock a time on.
    if (!FTracker.PhaseHeld()) return false;
    const std::optional<std::int64_t> accumulated = StationAccumulated();
    if (!accumulated) return false;
    const std::int64_t seq = reading.Seq;
    if (!StationAgreement(seq, *accumulated).Supports()) return false;
    if (!ConfirmedByCandidate(seq, *accumulated)) {
        RememberCandidate(seq, *accumulated, false);
        return true;
    }
    LockTime(seq, *accumulated, false);
    ReportStation(reading, *accumulated, TLockState::TimeLocked);
    return true;
}

bool TTimeLock::StationOverwhelming(std::int64_t secondZeroSeq, const TFrameLayout &layout) const {
    // A frame whose parities could have caught a misread symbol is believed alone when every
    // symbol is clear and the seconds around it were too; one without parity never is.
    if (layout.Parities.empty() || FTracker.Quality() < kOverwhelmingQuality) return false;
    const std::array<float, kFrameSeconds> confidence = StationConfidences(secondZeroSeq);
    for (int i = 0; i < kFrameSeconds; ++i) {
        const bool skipped = std::find(layout.SkippedSeconds.begin(), layout.SkippedSeconds.end(),
                                       i) != layout.SkippedSeconds.end();
        if (!skipped && confidence[static_cast<std::size_t>(i)] < kOverwhelmingConfidence)
            return false;
    }
    return true;
}

void TTimeLock::ReportStation(const TSecondReading &reading, std::int64_t utc, TLockState state,
                              const std::optional<TStationTime> &frameTime) {
    if (!OnMinute) return;
    const TStationTime time = frameTime ? *frameTime : StationTimeAt(FTable, utc);
    TLockMinute minute;
    minute.StartMs = reading.StartMs;
    minute.Utc = utc;
    minute.Civil = {time.Year,   time.Month,   time.Day,       time.Hour,
                    time.Minute, time.Weekday, time.SummerTime};
    minute.State = state;
    minute.HoldoverSeconds =
        state == TLockState::Holdover ? static_cast<double>(reading.Seq - FConfirmedSeq) : 0;
    minute.Quality = FTracker.Quality();
    minute.Announced = FAnnounced;
    minute.LeapConfirmed = StationLeapConfirmed();
    OnMinute(minute);
}
