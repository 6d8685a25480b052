#pragma once

// The noise-tolerant time lock. Fed every polling step (a time on a continuous millisecond axis
// and the modem-line mask, any active line being the signal), it locks onto the second, reads
// each second's soft bit from the share of active time in its pulse windows against the levels
// the receiver has shown, finds the minute mark, accumulates every frame's soft bits as evidence
// for every candidate time, and believes a minute's time only when the minutes around it agree:
// two readable (or accumulated) minutes the right distance apart, or one minute that every bit
// reads cleanly, or, once locked, a minute that agrees with the time carried from the one before.
// Unreadable minutes after a lock are carried by the phase lock (holdover) for a bounded time; a
// readable minute that contradicts the lock stops every report until one of the two times is
// confirmed again. No time is given, locked or carried, while the measured pulse starts scatter
// over the whole edge window: the phase then follows noise, not the pulses.
//
// Each step costs a bounded amount of work, allocates nothing and throws nothing.

#include "CodeEvidence.h"
#include "LockTypes.h"
#include "MarkFinder.h"
#include "MinuteCode.h"
#include "SecondTracker.h"
#include "StationEvidence.h"
#include "StationFrame.h"
#include "StationWindows.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class TTimeLock {
public:
    explicit TTimeLock(TTimeLockConfig config = {});

    // One polling step. A step whose time does not move forward is ignored.
    void Step(double ms, std::uint8_t lineMask);

    // Every second read once the second is locked.
    std::function<void(const TLockSecond &)> OnSecond;
    // Every minute whose time the lock vouches for, at the reading of its second 0 (before that
    // second's OnSecond).
    std::function<void(const TLockMinute &)> OnMinute;

    TLockState State() const { return FState; }
    double Quality() const { return FTracker.Quality(); }
    // The receiver's polarity as the lock has learnt it: true when the line rests active and
    // drops for each pulse.
    bool Inverted() const { return FTracker.Inverted(); }

private:
    // One second as the minute logic keeps it.
    struct TSecondRecord {
        std::int64_t Seq = -1;
        std::uint32_t Epoch = 0;
        TPulseSeen Pulse = TPulseSeen::Unclear;
        std::uint8_t Bit = 0;
        float Confidence = 0;
    };
    // A readable minute not yet confirmed by another.
    struct TCandidate {
        bool Used = false;
        std::uint32_t Epoch = 0, Alignment = 0;
        std::int64_t Seq = 0; // its second 0
        std::int64_t Utc = 0;
        bool SummerTime = false;
    };
    // How a frame's bits agree with a predicted minute, over the bits the time decides: the
    // confidence agreeing as a share of those bits, the confidence disagreeing, and how many
    // clear bits disagree.
    struct TAgreement {
        double Share = 0;
        double Agreeing = 0, Disagreement = 0;
        int ClearDisagreements = 0;
        // The frame's own bits back a time named by the accumulated minutes: they carry some
        // signal, agree with it well more than they disagree, and fewer clear bits disagree than
        // a jump of the signal shows.
        bool Supports() const;
    };
    enum class TMinuteVerdict { None, Confirmed, Carried, Contradicted };

    void ReadSecond(const TSecondReading &reading);
    void Restart(std::uint32_t epoch);
    void DropTime();
    void KeepRecord(const TSecondReading &reading, TPulseSeen pulse, bool locked);
    TReadFrame AssembleFrame(std::int64_t secondZeroSeq, int minuteLength) const;
    void FinishMinute(const TSecondReading &reading);
    static TAgreement Agreement(const TReadFrame &frame, const TLockCivilTime &predicted);
    std::optional<TCandidate> CandidateAgreeing(const TReadFrame &frame, std::int64_t seq) const;
    bool ConfirmedByCandidate(std::int64_t seq, std::int64_t utc) const;
    bool Overwhelming(const TReadFrame &frame) const;
    bool LockFromEvidence(const TSecondReading &reading, const TReadFrame &frame);
    void RememberCandidate(std::int64_t seq, std::int64_t utc, bool summerTime);
    void LockTime(std::int64_t seq, std::int64_t utc, bool summerTime);
    void CountAnnouncements(const TReadFrame &frame, std::int64_t minuteUtc);
    bool LeapExpectedAfter(std::int64_t minuteUtc) const;
    bool SummerTimeOf(std::int64_t minuteUtc) const;
    void Report(const TSecondReading &reading, std::int64_t utc, TLockState state);
    TLockState CurrentState() const;
    bool LeapConfirmed() const;
    void EmitSecond(const TSecondReading &reading, const TSecondRecord &record, int second);

    // Stations other than DCF77, read through their tables alone (TimeLockStation.cpp): each
    // second's symbol and its channels' soft bits, the minute start from the markers, the frame
    // decoded and predicted by the table, the frames accumulated through its layout.
    struct TSymbolRecord {
        std::int64_t Seq = -1;
        std::uint32_t Epoch = 0;
        std::int8_t Symbol = -1;
        float Confidence = 0;
        std::array<float, 2> Llr{}; // each channel's soft bit, in nats
    };
    struct TStationAgreement {
        double Share = 0, Agreeing = 0, Disagreement = 0;
        int ClearDisagreements = 0;
        // The frame's own symbols back a time named by the accumulated minutes, as DCF77's bits
        // must (TAgreement::Supports).
        bool Supports() const;
    };
    // Ones and zeros of an announcement bit over the period (UTC hour or day) whose frames
    // were counted.
    struct TFlagVotes {
        std::int64_t Period = -1;
        int Ones = 0, Zeros = 0;
        void Add(std::int64_t period, int bit);
        bool Set(std::int64_t period, int least) const {
            return Period == period && Ones >= least && Ones > Zeros;
        }
    };
    enum class TLeapCall { None, Insert, Unclear };
    void ReadStationSecond(const TSecondReading &reading);
    TLeapCall StationLeapCall(std::int64_t minuteUtc, const TSymbolRecord &symbol) const;
    void CountStationAnnouncements(std::int64_t secondZeroSeq, std::int64_t minuteUtc,
                                   const std::optional<TDecodedStationMinute> &decoded);
    std::int64_t StationLeapPeriod(std::int64_t sentUtc) const;
    bool StationLeapAnnounced(std::int64_t sentUtc, int leastVotes) const;
    bool StationLeapConfirmed() const;
    std::int64_t SeqOfFrameSecond(std::int64_t secondZeroSeq, int frameSecond) const;
    TPulseSeen StationMarkVote(std::int64_t seq) const;
    TStationFrame AssembleStationFrame(std::int64_t secondZeroSeq, float minConfidence) const;
    std::array<float, kFrameSeconds> StationConfidences(std::int64_t secondZeroSeq) const;
    void FinishStationMinute(const TSecondReading &reading);
    std::optional<TStationTime>
    StationFrameTime(const std::optional<TDecodedStationMinute> &decoded,
                     std::int64_t minuteUtc) const;
    void LockStationMinute(const TSecondReading &reading,
                           const std::optional<TDecodedStationMinute> &decoded,
                           const std::optional<std::int64_t> &decodedNow, bool overwhelming);
    void CarryStationMinute(const TSecondReading &reading,
                            const std::optional<TDecodedStationMinute> &decoded,
                            const std::optional<std::int64_t> &decodedNow);
    bool StationSecondZeroIsNoMarker(std::int64_t seq) const;
    TStationAgreement StationAgreement(std::int64_t secondZeroSeq, std::int64_t minuteUtc) const;
    std::optional<TCandidate> StationCandidateAgreeing(std::int64_t seq) const;
    bool StationOverwhelming(std::int64_t secondZeroSeq, const TFrameLayout &layout) const;
    TStationEvidence::TSoftFrame StationSoftFrame(std::int64_t secondZeroSeq) const;
    std::optional<std::int64_t> StationAccumulated() const;
    bool LockFromStationEvidence(const TSecondReading &reading);
    // The frame's own time where it was read (a confirmed minute), else the table's rule.
    void ReportStation(const TSecondReading &reading, std::int64_t utc, TLockState state,
                       const std::optional<TStationTime> &frameTime = std::nullopt);
    const TSymbolRecord &SymbolAt(std::int64_t seq) const {
        return FSymbols[static_cast<std::size_t>(seq) % FSymbols.size()];
    }

    TTimeLockConfig FConfig;
    const TStationTable &FTable;
    TSecondWindows FWindows;
    TSymbolPatterns FPatterns;
    bool FReadsByTable; // any station but DCF77, whose minutes have their own reader
    std::array<TSymbolRecord, 128> FSymbols{};
    // Which of the latest 60 seconds read clearly as a marker, and how many did.
    std::array<std::uint8_t, 60> FClearMarkers{};
    int FClearMarkerCount = 0;
    TSecondTracker FTracker;
    TMarkFinder FMarks;
    TLockState FState = TLockState::Searching;
    std::uint32_t FEpoch = 0;
    std::uint32_t FAlignment = 0; // changes whenever the minute mark moves
    std::array<TSecondRecord, 64> FRecords{};
    TCodeEvidence FEvidence;           // the frames of the current count of seconds and minute mark
    TStationEvidence FStationEvidence; // the same for a station read through its table

    int FMinuteLength = 60; // 61 once a leap second was inserted in the current minute
    bool FLeapPending = false;

    // The time, while locked: the minute that began at second FLockSeq is FLockUtc.
    bool FTimeLocked = false;
    bool FHoldover = false;
    std::int64_t FLockSeq = 0, FLockUtc = 0;
    bool FLockSummer = false;
    std::int64_t FConfirmedSeq = 0; // second 0 of the latest confirmed minute
    bool FContradicted = false;     // set by a contradiction, cleared by the next lock
    std::array<TCandidate, 4> FCandidates{};
    int FNextCandidate = 0;

    // Announcement bits: the latest readable value of each, and A1/A2 counted over the UTC hour
    // in which their frames were sent.
    TLockAnnouncements FAnnounced;
    std::int64_t FVoteHour = -1;
    int FZoneChangeOnes = 0, FZoneChangeZeros = 0, FLeapOnes = 0, FLeapZeros = 0;

    // The same for the stations read by their tables, over the periods their tables name; DUT1
    // by value (-9..9 tenths) over the UTC day of the decoded frames.
    TFlagVotes FStationZone, FStationLeap, FStationLeapPositive;
    std::int64_t FDut1Day = -1;
    std::array<int, 19> FDut1Votes{};
    // The length of the minute whose frame is being read: 61 for a leap minute.
    int FStationFrameLength = 60;
};
