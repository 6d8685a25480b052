// The reception statistics of every station, from its table: the lengths its pulses have, where
// they begin, which seconds are silent and how wide the histogram's bins are, and, on each
// station's generated signal, the lock's time with every pulse readable, near its own length and
// on its second.

#include "ReceptionMonitor.h"
#include "StationPulses.h"
#include "StationSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct TExpectedStation {
    TStationId Station;
    std::vector<int> LengthsMs;
    std::vector<std::vector<std::string>> Symbols; // by length
    std::vector<int> StartOffsetsMs;
    int PulselessSeconds;
    int BinMs;
};

const TExpectedStation kExpected[] = {
    {TStationId::Dcf77, {100, 200}, {{"0 bits"}, {"1 bits"}}, {0}, 1, 5},
    {TStationId::Msf,
     {100, 200, 300, 500},
     {{"A0 B0", "A0 B1"}, {"A1 B0"}, {"A1 B1"}, {"minute marker"}},
     {0, 200},
     0,
     10},
    {TStationId::Wwvb, {200, 500, 800}, {{"0 bits"}, {"1 bits"}, {"marker"}}, {0}, 0, 20},
    {TStationId::Jjy40, {200, 500, 800}, {{"marker"}, {"1 bits"}, {"0 bits"}}, {0}, 0, 20},
    {TStationId::Jjy60, {200, 500, 800}, {{"marker"}, {"1 bits"}, {"0 bits"}}, {0}, 0, 20},
};

std::string NameOf(TStationId station) {
    return std::string(StationTable(station).Name);
}

TEST(StationPulses, EveryStationsPulsesComeFromItsSymbols) {
    for (const TExpectedStation &e : kExpected) {
        SCOPED_TRACE(NameOf(e.Station));
        const TStationPulses &pulses = StationPulses(e.Station);
        EXPECT_EQ(pulses.Station, e.Station);
        std::vector<int> lengths;
        std::vector<std::vector<std::string>> symbols;
        for (const TExpectedPulse &pulse : pulses.Lengths) {
            lengths.push_back(pulse.LengthMs);
            symbols.push_back(pulse.Symbols);
        }
        EXPECT_EQ(lengths, e.LengthsMs);
        EXPECT_EQ(symbols, e.Symbols);
        EXPECT_EQ(pulses.StartOffsetsMs, e.StartOffsetsMs);
        EXPECT_EQ(pulses.PulselessSecondsPerMinute, e.PulselessSeconds);
        EXPECT_EQ(pulses.HistogramBinMs, e.BinMs);
        // The longest pulse and room beyond it fit the bins.
        EXPECT_GE(pulses.HistogramSpanMs(), e.LengthsMs.back() + 100);
    }
}

// Readable within 30 ms of one of the station's lengths, and nowhere else.
TEST(StationPulses, AReadablePulseLiesNearOneOfTheStationsLengths) {
    for (const TExpectedStation &e : kExpected) {
        SCOPED_TRACE(NameOf(e.Station));
        const TStationPulses &pulses = StationPulses(e.Station);
        for (const int length : e.LengthsMs) {
            EXPECT_TRUE(pulses.IsReadable(length));
            EXPECT_TRUE(pulses.IsReadable(length - 30));
            EXPECT_TRUE(pulses.IsReadable(length + 30));
        }
        for (double length = 0; length < 1200; length += 1) {
            const bool near = std::any_of(e.LengthsMs.begin(), e.LengthsMs.end(),
                                          [&](int l) { return std::fabs(length - l) <= 30; });
            ASSERT_EQ(pulses.IsReadable(length), near) << length;
        }
    }
}

// A pulse start is held against the nearest start the station sends in the second: MSF's B bit
// pulse 200 ms in is on time there, not 200 ms late.
TEST(StationPulses, APulseStartIsHeldAgainstTheNearestStartOfTheSecond) {
    struct TCase {
        TStationId Station;
        double SinceSecondMs, DeviationMs;
    };
    const TCase cases[] = {
        {TStationId::Dcf77, 3, 3},    {TStationId::Dcf77, -4, -4},   {TStationId::Dcf77, 203, 203},
        {TStationId::Msf, 3, 3},      {TStationId::Msf, 203, 3},     {TStationId::Msf, 196, -4},
        {TStationId::Msf, 99, 99},    {TStationId::Msf, 101, -99},   {TStationId::Msf, -30, -30},
        {TStationId::Wwvb, 203, 203}, {TStationId::Jjy60, -12, -12},
    };
    for (const TCase &c : cases)
        EXPECT_DOUBLE_EQ(StationPulses(c.Station).DeviationFromStart(c.SinceSecondMs),
                         c.DeviationMs)
            << NameOf(c.Station) << " " << c.SinceSecondMs;
}

// 2026-12-15 09:55:00 UTC.
constexpr std::int64_t kStartUnixMs = 1'797'328'500'000;

// Each station's clean signal, played to the monitor from the start of a minute: time locked
// within five minutes at the true second, then ten minutes in which every pulse is readable, lies
// in the bins of one of the station's lengths (each of them used) and starts on its second.
TEST(StationReception, EveryStationsCleanSignalIsReadNearItsOwnLengths) {
    for (const TExpectedStation &e : kExpected) {
        SCOPED_TRACE(NameOf(e.Station));
        const TStationSignal signal(e.Station);
        TTimeLockConfig config;
        config.Station = e.Station;
        TReceptionMonitor monitor(0, config);
        const double untilMs = 15 * 60'000;
        double lockedAtMs = -1;
        for (double ms = 0; ms < untilMs; ms += 5) {
            const auto unixMs = kStartUnixMs + static_cast<std::int64_t>(ms);
            monitor.Step(ms, signal.MaskAtUnixMs(unixMs), static_cast<double>(unixMs));
            if (lockedAtMs < 0 && monitor.Figures().State == TLockState::TimeLocked)
                lockedAtMs = ms;
        }
        ASSERT_GE(lockedAtMs, 0) << "never locked";
        EXPECT_LE(lockedAtMs, 5 * 60'000);

        const TReceptionFigures f = monitor.Figures();
        EXPECT_EQ(f.Station, e.Station);
        ASSERT_TRUE(f.Time);
        EXPECT_EQ(f.Time->Utc, (kStartUnixMs + static_cast<std::int64_t>(untilMs) - 1) / 1000);
        EXPECT_EQ(f.Histogram.BinMs, e.BinMs);
        // Each pulse in the bin its length starts, none beyond.
        std::vector<std::uint32_t> near(e.LengthsMs.size());
        std::uint32_t elsewhere = f.Histogram.Longer;
        for (int bin = 0; bin < kHistogramBins; ++bin) {
            const std::uint32_t count = f.Histogram.Bins[static_cast<std::size_t>(bin)];
            const auto at = std::find_if(e.LengthsMs.begin(), e.LengthsMs.end(), [&](int length) {
                return std::abs(bin * e.BinMs - length) <= e.BinMs;
            });
            if (at == e.LengthsMs.end())
                elsewhere += count;
            else
                near[static_cast<std::size_t>(at - e.LengthsMs.begin())] += count;
        }
        EXPECT_EQ(elsewhere, 0u);
        for (std::size_t i = 0; i < near.size(); ++i)
            EXPECT_GT(near[i], 0u) << e.LengthsMs[i] << " ms";
        // The last minute: every pulse readable, as many as the station sends.
        EXPECT_EQ(f.Recent.Seconds, kRecentSeconds);
        EXPECT_EQ(f.Recent.PulselessPerMinute, e.PulselessSeconds);
        EXPECT_EQ(f.Recent.GoodPulses, f.Recent.Pulses);
        EXPECT_GE(f.Recent.Pulses, f.Recent.ExpectedPulses());
        EXPECT_DOUBLE_EQ(f.Recent.GoodShare(), 1.0);
        // On their second: the steps are 5 ms apart, each edge placed half-way.
        ASSERT_GT(f.Deviations.size(), 500u);
        for (const TGridDeviation &d : f.Deviations)
            ASSERT_LE(std::fabs(d.DeviationMs), 5) << d.AtMs;
    }
}

} // namespace
