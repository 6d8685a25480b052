#pragma once

// Drives the real polling step with a scripted line level and a fake millisecond tick count.
// Time runs in (possibly fractional) step intervals; the tick count is its whole milliseconds,
// as a real timer of that interval would see it.

#include "DecoderHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

class DecoderFixture : public ::testing::Test {
protected:
    // The line level as a function of time since the fixture's start (ms): true = active.
    using TLevelScript = std::function<bool(double ms)>;

    explicit DecoderFixture(std::uint32_t startTick = 1'000'000) : FStartTick(startTick) {
        Decoder.OnData = [this](const TDcf77Rec &data) {
            Events.push_back({Tick(), data, Decoder.Time()});
        };
    }

    std::uint32_t Tick() const {
        return FStartTick + static_cast<std::uint32_t>(std::floor(ElapsedMs));
    }

    // Runs steps every stepMs until untilMs, the line following the script on LineMask.
    void Run(const TLevelScript &script, double untilMs, double stepMs = 5.0) {
        while (ElapsedMs < untilMs) {
            Lines.Mask = script(ElapsedMs) ? LineMask : 0;
            Decoder.TimerTick();
            ElapsedMs += stepMs;
        }
    }

    // Pulses of the given widths (ms) at the start of consecutive seconds, from firstSecondMs.
    static TLevelScript Pulses(std::vector<double> widths, double firstSecondMs = 0,
                               bool inverted = false) {
        return [=](double ms) {
            const double sinceFirst = ms - firstSecondMs;
            bool on = false;
            if (sinceFirst >= 0) {
                const auto second = static_cast<std::size_t>(sinceFirst / 1000.0);
                on = second < widths.size() && sinceFirst - second * 1000.0 < widths[second];
            }
            return on != inverted;
        };
    }

    std::vector<TDataEvent> EventsWithStatus(std::uint8_t status) const {
        std::vector<TDataEvent> found;
        for (const auto &e : Events)
            if (e.Data.Status == status) found.push_back(e);
        return found;
    }

    std::uint32_t FStartTick;
    double ElapsedMs = 0;
    std::uint8_t LineMask = LineDSR;
    TFakeLines Lines;
    int FirstYear = 2018;
    TDcf77Decoder Decoder{Lines, {[this] { return Tick(); }, [this] { return FirstYear; }}};
    std::vector<TDataEvent> Events;
};
