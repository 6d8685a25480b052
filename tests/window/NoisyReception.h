#pragma once

// Hours of a flawed receiver played in virtual time through the exact decoder and, beside it on
// the same steps, the time lock and its statistics, as the link runs them: what the reception
// window's test and its picture show.

#include "Dcf77Decoder.h"
#include "Dcf77Noise.h"
#include "ReceptionFeed.h"

#include <cstdint>

class TMaskLines : public TModemLineReader {
public:
    bool CTS() override { return Mask & LineCTS; }
    bool DSR() override { return Mask & LineDSR; }
    bool Carrier() override { return Mask & LineDCD; }
    bool Ring() override { return Mask & LineRI; }
    std::uint8_t Mask = 0;
};

// 2026-12-15 08:00:17.3 UTC on, the computer's clock 40 ms ahead.
inline TReceptionFigures NoisyReceptionFigures(double hours) {
    constexpr std::int64_t kStartUnixMs = 1'797'321'617'300;
    constexpr std::int64_t kClockAheadMs = 40;
    TNoiseModel noise;
    noise.SpikesPerSecond = 0.02;
    noise.DroppedPulses = 0.005;
    noise.StretchedPulses = 0.1;
    noise.FadesPerHour = 4;
    const TDcf77Signal generator;
    const TGeneratedPulses pulses(generator);
    const TNoisySignal signal(pulses, noise, kStartUnixMs);

    std::uint32_t tick = 0;
    TMaskLines lines;
    TDcf77Decoder decoder(lines, {[&tick] { return tick; }, [] { return 2001; }});
    TReceptionFeed feed([&tick] { return kStartUnixMs + kClockAheadMs + tick; });
    decoder.OnData = [&](const TDcf77Rec &data) { feed.FrameEvent(data, decoder.Time()); };
    for (; tick < hours * 3600e3; tick += 5) {
        lines.Mask = signal.MaskAt(tick);
        decoder.TimerTick();
        feed.Step(decoder.StepTick(), lines.Mask);
    }
    return feed.Figures();
}
