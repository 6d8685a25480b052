#pragma once

// The polling step of the decoder: samples the four modem input lines, times the pulse that the
// receiver module produces at the start of every second, turns each pulse into a bit of the
// minute's time code, decodes the fields when their last bit arrives, infers the minute mark and
// abandons a frame when pulses stop. It is free of any platform: its owner hands it the line
// reads, the millisecond tick count, the century's year and the timer switch.

#include "Dcf77Records.h"
#include "SerialComponent.h"

#include <cstdint>
#include <functional>

// Phases of the pulse timer.
enum TEdgeState : std::uint8_t {
    EdgeWaiting = 0,   // waiting for the level to leave its rest value
    EdgeSampling = 1,  // phase-1 sample: the pulse end follows the level
    EdgeHolding = 2,   // phase-2 step: only checks whether the window is over
    EdgeMeasured = 3,  // the width is stored
    EdgeResetting = 9, // the timer resets itself
};

// States of the frame assembly.
enum TFrameState : std::uint8_t {
    FramePulseTimed = 0, // a pulse has just been timed in this step
    FrameClassify = 1,   // the accepted pulse is classified in this step
    FrameMinuteMark = 2, // waiting for the minute mark after 59 bits
    FrameIdle = 9,
};

// Pulse and frame windows, in milliseconds of measured width or elapsed time.
constexpr std::uint32_t kTimingWindowMs = 250; // timing runs until this long after the edge
constexpr std::uint32_t kAcceptMinMs = 25;     // narrower pulses are ignored
constexpr std::uint32_t kAcceptMaxMs = 250;    // wider pulses are ignored
constexpr std::uint32_t kZeroMinMs = 40, kZeroMaxMs = 150;
constexpr std::uint32_t kOneMinMs = 160, kOneMaxMs = 240;
constexpr std::uint32_t kMinuteMarkWaitMs = 750; // after the 59th bit, then the mark is declared
constexpr std::uint32_t kTimeoutMs = 850;        // without pulses, the frame is abandoned

struct TDcf77Clock {
    std::function<std::uint32_t()> TickCount; // ms since start-up, wrapping at 2^32
    // The first of the hundred years in which a decoded year lies: the program's build year.
    std::function<int()> FirstYear;
};

class TDcf77Decoder {
public:
    TDcf77Decoder(TModemLineReader &lines, TDcf77Clock clock);

    // One polling step.
    void TimerTick();

    // Called with false at the start of a step and true at its end, so that the owner's timer
    // is off while the step runs and the next step starts one interval after this one ends.
    std::function<void(bool enabled)> OnTimerEnable;
    TDcf77LinesEvent OnModemLines;
    TDcf77DataEvent OnData;

    const TDcf77TimeRec &Time() const { return FTime; }
    const TDcf77Rec &Data() const { return FData; }
    std::uint8_t EdgeState() const { return FEdgeState; }
    std::uint8_t FrameState() const { return FFrameState; }
    std::uint8_t LastLevel() const { return FLastLevel; }
    // Tick at which the latest stored pulse was first seen.
    std::uint32_t LastPulseStart() const { return FStoredPulseStart; }
    // Tick of the latest step: the moment of every action and event of that step.
    std::uint32_t StepTick() const { return FNow; }

private:
    std::uint8_t ReportLines();
    void SampleLevel();
    void RunPulseTimer();
    void AssembleFrame();
    void ClassifyPulse();
    void AwaitMinuteMark();
    void CheckTimeout();

    void UpdateSecond();
    void DecodeMinute();
    void DecodeHour();
    void DecodeDate();

    void RaiseData();
    std::uint32_t Now() const { return FNow; }
    std::uint32_t Since(std::uint32_t tick) const { return Now() - tick; } // wraps correctly

    TModemLineReader &FLines;
    TDcf77Clock FClock;

    std::uint8_t FLastLevel = 0;
    std::uint8_t FEdgeState = EdgeWaiting;
    std::uint32_t FPulseStart = 0;
    std::uint32_t FPulseEnd = 0;
    std::uint32_t FLastEvent = 0;
    std::uint8_t FLevel = 0;
    std::uint8_t FFrameState = FrameIdle;
    std::uint32_t FStoredPulseStart = 0;
    std::uint32_t FNow = 0; // read once per step, right after the lines are sampled
    TDcf77Rec FData;
    TDcf77TimeRec FTime;
};
