#include "Dcf77Decoder.h"

#include "TimeCode.h"

#include <utility>

TDcf77Decoder::TDcf77Decoder(TModemLineReader &lines, TDcf77Clock clock)
    : FLines(lines), FClock(std::move(clock)) {}

void TDcf77Decoder::TimerTick() {
    if (OnTimerEnable) OnTimerEnable(false);
    const std::uint8_t lines = ReportLines();
    if (OnModemLines) OnModemLines(lines);
    SampleLevel();
    // One step happens at one instant: its events can then say exactly when they were raised.
    FNow = FClock.TickCount();
    if (FEdgeState != EdgeWaiting || (FFrameState == FrameIdle && FLevel != FLastLevel))
        RunPulseTimer();
    AssembleFrame();
    CheckTimeout();
    if (OnTimerEnable) OnTimerEnable(true);
}

std::uint8_t TDcf77Decoder::ReportLines() {
    return ReadLineMask(FLines);
}

// The receiver drives one line; the others must rest inactive, or the combined level is stuck.
void TDcf77Decoder::SampleLevel() {
    const bool cts = FLines.CTS();
    const bool dsr = FLines.DSR();
    const bool dcd = FLines.Carrier();
    const bool ri = FLines.Ring();
    FLevel = (cts || dsr || dcd || ri) ? 1 : 0;
}

// Timing always runs to the first phase-2 step 250 ms or more after the edge, whatever the line
// does meanwhile, so a bounce starts nothing new. Phases 1 and 2 alternate: the pulse end is
// sampled every second step, and a 100 ms pulse seen at exact 5 ms steps measures 95.
void TDcf77Decoder::RunPulseTimer() {
    switch (FEdgeState) {
    case EdgeWaiting:
        FPulseStart = Now();
        FPulseEnd = 0;
        FEdgeState = EdgeSampling;
        break;
    case EdgeSampling:
        if (FLevel != FLastLevel) FPulseEnd = Now();
        FEdgeState = EdgeHolding;
        break;
    case EdgeHolding:
        FEdgeState = Since(FPulseStart) < kTimingWindowMs ? EdgeSampling : EdgeMeasured;
        break;
    case EdgeMeasured:
        FData.Datas[FData.DataNbr].PulseWidth = FPulseEnd != 0 ? FPulseEnd - FPulseStart : 0;
        FStoredPulseStart = FPulseStart;
        FData.RestLevel = FLastLevel;
        // A line that has not come back by now is taken as the new rest level: after one
        // overlong pulse the decoder follows a receiver whose output is inverted.
        FLastLevel = FLevel;
        FFrameState = FramePulseTimed;
        FEdgeState = EdgeResetting;
        break;
    default:
        FPulseStart = 0;
        FPulseEnd = 0;
        FEdgeState = EdgeWaiting;
        break;
    }
    FLastEvent = Now();
}

void TDcf77Decoder::AssembleFrame() {
    switch (FFrameState) {
    case FramePulseTimed: {
        const std::uint32_t w = FData.Datas[FData.DataNbr].PulseWidth;
        FFrameState = (w >= kAcceptMinMs && w <= kAcceptMaxMs) ? FrameClassify : FrameIdle;
        break;
    }
    case FrameClassify: ClassifyPulse(); break;
    case FrameMinuteMark: AwaitMinuteMark(); break;
    default: break;
    }
}

void TDcf77Decoder::ClassifyPulse() {
    const std::uint8_t n = FData.DataNbr;
    TDcf77DataRec &e = FData.Datas[n];
    const std::uint32_t w = e.PulseWidth;
    if (w >= kZeroMinMs && w <= kZeroMaxMs) {
        e.Valid = 1;
        e.Value = 0;
    } else if (w >= kOneMinMs && w <= kOneMaxMs) {
        e.Valid = 1;
        e.Value = 1;
    } else { // a bad bit: the position is used, but the bit cannot be told
        e.Valid = 0;
        e.Value = 0;
    }
    FData.Status = StatusNewBit;
    if (n == kMinuteDecodeSecond) DecodeMinute();
    if (n == kHourDecodeSecond) DecodeHour();
    if (n == kDateDecodeSecond) DecodeDate();
    UpdateSecond();
    RaiseData();
    if (FData.DataNbr < kSecondsPerMinute) ++FData.DataNbr;
    if (FData.DataNbr == kMinuteMarkEntry) {
        // The minute-mark second carries no pulse: it is inferred and filled in here.
        FData.Datas[kMinuteMarkEntry].Valid = 1;
        FData.Datas[kMinuteMarkEntry].Value = 1;
        FFrameState = FrameMinuteMark;
    } else {
        FFrameState = FrameIdle;
    }
}

// No pulse is timed while waiting: a pulse in second 59 is not seen as such, and whatever of it
// is still on when the wait ends is timed from then on as the next frame's first bit.
void TDcf77Decoder::AwaitMinuteMark() {
    if (Since(FLastEvent) <= kMinuteMarkWaitMs) return;
    FData.Status = StatusNewBit;
    UpdateSecond();
    RaiseData();
    FData.Status = StatusComplete;
    RaiseData();
    ClearFrame(FData);
    FFrameState = FrameIdle;
}

// Refreshing FLastEvent here makes the time-out repeat every 850 ms while no pulse is timed.
void TDcf77Decoder::CheckTimeout() {
    if (Since(FLastEvent) <= kTimeoutMs && FData.DataNbr <= kMinuteMarkEntry) return;
    if (FData.DataNbr != kMinuteMarkEntry) FData.Status = StatusLost;
    RaiseData();
    ClearFrame(FData);
    FLastEvent = Now();
    FFrameState = FrameIdle;
}

void TDcf77Decoder::UpdateSecond() {
    FTime.Second = FData.DataNbr;
    FTime.SecondStr = TwoDigits(FTime.Second);
}

void TDcf77Decoder::DecodeMinute() {
    DecodeMinuteInto(FData.Datas, FTime);
}
void TDcf77Decoder::DecodeHour() {
    DecodeHourInto(FData.Datas, FTime);
}
void TDcf77Decoder::DecodeDate() {
    DecodeDateInto(FData.Datas, FClock.FirstYear(), FTime);
}

void TDcf77Decoder::RaiseData() {
    if (OnData) OnData(FData);
}
