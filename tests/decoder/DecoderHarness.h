#pragma once

// Drives the real decoder with fake lines and fake time, so that a test plays whole minutes of
// generated signal in a few milliseconds.

#include "Dcf77Decoder.h"
#include "Dcf77Signal.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Modem lines that read whatever mask the test sets.
struct TFakeLines : TModemLineReader {
    std::uint8_t Mask = 0;
    bool CTS() override { return (Mask & LineCTS) != 0; }
    bool DSR() override { return (Mask & LineDSR) != 0; }
    bool Carrier() override { return (Mask & LineDCD) != 0; }
    bool Ring() override { return (Mask & LineRI) != 0; }
};

// A millisecond tick count that moves only when the test moves it.
struct TFakeTicks {
    std::uint32_t Now = 0;
};

inline TDcf77Clock FakeClock(const TFakeTicks &ticks, int firstYear) {
    return {[&ticks] { return ticks.Now; }, [firstYear] { return firstYear; }};
}

// Runs `steps` polling steps, stepMs apart, of the signal from startUnixMs, with the tick count
// starting at startTick (and wrapping like the real one).
inline void PlaySteps(TDcf77Decoder &decoder, TFakeLines &lines, TFakeTicks &ticks,
                      const TDcf77Signal &signal, std::int64_t startUnixMs, std::uint32_t startTick,
                      double stepMs, std::size_t steps) {
    for (std::size_t i = 0; i < steps; ++i) {
        const std::int64_t elapsed = StepElapsedMs(stepMs, i);
        ticks.Now = startTick + static_cast<std::uint32_t>(elapsed);
        lines.Mask = signal.MaskAtUnixMs(startUnixMs + elapsed);
        decoder.TimerTick();
    }
}

// One OnData call as the owner saw it: the frame and the time record at that moment.
struct TDataEvent {
    std::uint32_t Tick;
    TDcf77Rec Data;
    TDcf77TimeRec Time;
};

// A decoder on fake lines and ticks that keeps every OnData call.
struct TDecoderRig {
    explicit TDecoderRig(int firstYear) : Decoder(Lines, FakeClock(Ticks, firstYear)) {
        Decoder.OnData = [this](const TDcf77Rec &data) {
            Events.push_back({Ticks.Now, data, Decoder.Time()});
        };
    }
    TDecoderRig(const TDecoderRig &) = delete;
    TDecoderRig &operator=(const TDecoderRig &) = delete;

    void Play(const TDcf77Signal &signal, std::int64_t startUnixMs, std::uint32_t startTick,
              double stepMs, std::size_t steps) {
        PlaySteps(Decoder, Lines, Ticks, signal, startUnixMs, startTick, stepMs, steps);
    }

    TFakeLines Lines;
    TFakeTicks Ticks;
    TDcf77Decoder Decoder;
    std::vector<TDataEvent> Events;
};
