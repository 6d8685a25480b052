// Every station's generated signal: DCF77's exactly as its own generator's, with and without the
// receiver noise, and the other stations' pulses as their published symbols are long.

#include "StationSignal.h"
#include "Dcf77Noise.h"
#include "Dcf77Signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;

std::int64_t UtcMs(int y, unsigned m, unsigned d, int hour, int minute) {
    const sys_seconds t = sys_days{year{y} / m / d} + hours{hour} + minutes{minute};
    return t.time_since_epoch().count() * 1000;
}

TEST(StationSignal, Dcf77IsTheDcf77GeneratorToTheMillisecond) {
    struct TCase {
        std::int64_t FromMs, ToMs, StepMs;
        std::uint8_t Line;
        bool Inverted;
    };
    const TCase cases[] = {
        // Every millisecond of the three hours around the spring change, on CTS.
        {UtcMs(2026, 3, 29, 0, 0), UtcMs(2026, 3, 29, 3, 0), 1, LineCTS, false},
        // A whole day in 7 ms steps across the autumn change, inverted on DCD.
        {UtcMs(2026, 10, 24, 12, 0), UtcMs(2026, 10, 25, 12, 0), 7, LineDCD, true},
        // New Year, on DSR.
        {UtcMs(2026, 12, 31, 23, 0), UtcMs(2027, 1, 1, 1, 0), 3, LineDSR, false},
    };
    for (const TCase &c : cases) {
        TSignalShape shape;
        shape.LineMask = c.Line;
        shape.Inverted = c.Inverted;
        const TDcf77Signal dcf77(shape);
        const TStationSignal station(TStationId::Dcf77, c.Line, c.Inverted);
        for (std::int64_t ms = c.FromMs; ms < c.ToMs; ms += c.StepMs)
            ASSERT_EQ(station.MaskAtUnixMs(ms), dcf77.MaskAtUnixMs(ms)) << ms;
    }
}

TEST(StationSignal, TheNoiseModelPlaysItAsItPlaysTheDcf77Generator) {
    const std::int64_t start = UtcMs(2026, 5, 17, 9, 58);
    const TDcf77Signal dcf77;
    const TGeneratedPulses generated(dcf77);
    const TStationSignal station(TStationId::Dcf77);
    TNoiseModel model = RealModuleNoise(7);
    model.FadesPerHour = 6;
    model.DelayMs = 12;
    const TNoisySignal ofGenerator(generated, model, start);
    const TNoisySignal ofStation(station, model, start);
    for (double axis = 0; axis < 20 * 60000; axis += 1)
        ASSERT_EQ(ofStation.MaskAt(axis), ofGenerator.MaskAt(axis)) << axis;
}

// The pulses of one second, at 1 ms resolution, as "from-to" spans.
std::string Spans(const TStationSignal &signal, std::int64_t secondMs) {
    std::string text;
    bool on = false;
    for (int ms = 0; ms <= 1000; ++ms) {
        const bool pulse = ms < 1000 && signal.PulseAt(secondMs + ms);
        if (pulse == on) continue;
        text += (pulse ? (text.empty() ? "" : " ") + std::to_string(ms) + "-" : std::to_string(ms));
        on = pulse;
    }
    return text;
}

TEST(StationSignal, EachSecondPulsesAsItsSymbolIsPublished) {
    struct TCase {
        TStationId Station;
        std::int64_t MinuteMs; // the UTC minute sent
        int Second;
        const char *Spans;
    };
    // WWVB 2022-08-14 04:00 UTC (the recorded day's frame), MSF sent 03:59 UTC for 05:00 BST,
    // JJY 2004-04-01 17:25 JST, DCF77 sent 2026-05-17 10:41 UTC for 12:42 CEST.
    const std::int64_t wwvb = UtcMs(2022, 8, 14, 4, 0), msf = UtcMs(2022, 8, 14, 3, 59);
    const std::int64_t jjy = UtcMs(2004, 4, 1, 8, 25), dcf = UtcMs(2026, 5, 17, 10, 41);
    const TCase cases[] = {
        {TStationId::Wwvb, wwvb, 0, "0-800"},  // frame reference marker
        {TStationId::Wwvb, wwvb, 1, "0-200"},  // minute tens 0
        {TStationId::Wwvb, wwvb, 16, "0-500"}, // hour 4
        {TStationId::Wwvb, wwvb, 59, "0-800"}, // marker
        {TStationId::Msf, msf, 0, "0-500"},    // minute marker
        {TStationId::Msf, msf, 19, "0-200"},   // year 20: A1 B0
        {TStationId::Msf, msf, 20, "0-100"},   // A0 B0
        {TStationId::Msf, msf, 54, "0-300"},   // 54A 1 with its parity 54B 1
        {TStationId::Msf, msf, 59, "0-100"},   // 59A 0
        {TStationId::Jjy40, jjy, 0, "0-200"},  // marker M: full carrier 0.2 s
        {TStationId::Jjy40, jjy, 1, "0-800"},  // minute 40: 0
        {TStationId::Jjy40, jjy, 2, "0-500"},  // minute 20: 1
        {TStationId::Jjy60, jjy, 2, "0-500"},  // the same code on 60 kHz
        {TStationId::Dcf77, dcf, 20, "0-200"}, // start of time: 1
        {TStationId::Dcf77, dcf, 58, "0-100"}, // date parity
        {TStationId::Dcf77, dcf, 59, ""},      // no pulse
    };
    for (const TCase &c : cases) {
        const TStationSignal signal(c.Station);
        EXPECT_EQ(Spans(signal, c.MinuteMs + c.Second * 1000), c.Spans)
            << signal.Table().Name << " second " << c.Second;
    }
}

TEST(StationSignal, JjyKeysItsCallSignAtMinutes15And45) {
    const TStationSignal signal(TStationId::Jjy40);
    // 17:15 JST: from second 40, "JJY" in units of 200 ms: J = dot dash dash dash.
    const std::int64_t minute = UtcMs(2016, 6, 10, 8, 15);
    EXPECT_EQ(Spans(signal, minute + 39000), "0-200"); // P4 still sent
    EXPECT_EQ(Spans(signal, minute + 40000), "0-200 400-1000");
    EXPECT_EQ(Spans(signal, minute + 41000), "200-800");
    EXPECT_EQ(Spans(signal, minute + 48000), "0-200 400-1000"); // Y's last dash
    EXPECT_EQ(Spans(signal, minute + 49000), "0-200");          // P5
    EXPECT_EQ(Spans(signal, minute + 50000), "0-800");          // ST1: 0
    // Any other minute sends its year there.
    EXPECT_EQ(Spans(signal, minute + 60000 + 40000), "0-800"); // SU2
}

TEST(StationSignal, TheNoiseModelDelaysAnyStation) {
    const std::int64_t start = UtcMs(2022, 8, 14, 4, 0);
    for (TStationId id : kAllStations) {
        const TStationSignal station(id);
        TNoiseModel model;
        model.DelayMs = 45;
        const TNoisySignal noisy(station, model, start);
        for (std::int64_t ms = 0; ms < 120000; ms += 5)
            ASSERT_EQ(noisy.PulseAt(static_cast<double>(ms) + 45), station.PulseAt(start + ms))
                << station.Table().Name << " " << ms;
    }
}

TEST(StationSignal, TheFrameSentInAMinuteGivesTheComingOrTheCurrentMinute) {
    struct TCase {
        TStationId Station;
        std::int64_t Gives; // seconds after the start of the minute it is sent in
    };
    const TCase cases[] = {{TStationId::Dcf77, 60},
                           {TStationId::Msf, 60},
                           {TStationId::Wwvb, 0},
                           {TStationId::Jjy40, 0},
                           {TStationId::Jjy60, 0}};
    for (const TCase &c : cases) {
        const TStationSignal signal(c.Station);
        for (std::int64_t minute = UtcMs(2026, 10, 25, 0, 0) / 1000;
             minute < UtcMs(2026, 10, 25, 2, 0) / 1000; minute += 60) {
            const auto decoded =
                DecodeStationFrame(signal.Table(), signal.FrameSentIn(minute), 2026);
            ASSERT_TRUE(decoded) << signal.Table().Name << " " << minute;
            EXPECT_EQ(decoded->Utc, minute + c.Gives) << signal.Table().Name;
        }
    }
}

} // namespace

namespace {

// The leap second at the end of 31 December 2026: the 61-second minute 23:59 UTC, from the
// published descriptions (docs in timelock/StationTable.cpp).
TEST(StationSignal, TheLeapMinuteHasItsExtraSecondWhereEachStationPutsIt) {
    struct TCase {
        TStationId Station;
        int Second; // of the leap minute; 61, 62 are seconds 0 and 1 of the next
        const char *Spans;
    };
    const TCase cases[] = {
        {TStationId::Dcf77, 59, "0-100"},      // a 0 bit where no pulse is otherwise
        {TStationId::Dcf77, 60, ""},           // the minute mark, a second later
        {TStationId::Dcf77, 61, "0-100"},      // second 0
        {TStationId::Msf, 2, "0-100 200-300"}, // 2B: DUT1 +0.3
        {TStationId::Msf, 17, "0-100"},        // the extra second after the DUT1 code
        {TStationId::Msf, 19, "0-100"},        // 18A, year 40: 0
        {TStationId::Msf, 20, "0-200"},        // 19A, year 20: 1 (2027)
        {TStationId::Msf, 60, "0-100"},        // 59A
        {TStationId::Msf, 61, "0-500"},        // the minute marker
        {TStationId::Wwvb, 59, "0-800"},       // P0
        {TStationId::Wwvb, 60, "0-800"},       // the leap second: a marker
        {TStationId::Wwvb, 61, "0-800"},       // the frame reference marker
        {TStationId::Wwvb, 62, "0-200"},       // minute 40: 0
        {TStationId::Jjy40, 58, "0-800"},      // 58: 0
        {TStationId::Jjy40, 59, "0-800"},      // P0 becomes a 0 ...
        {TStationId::Jjy40, 60, "0-200"},      // ... and comes a second later
        {TStationId::Jjy40, 61, "0-200"},      // M
    };
    const std::int64_t leapAt = UtcMs(2027, 1, 1, 0, 0);
    TStationPlay play;
    play.LeapAtUnixMs = leapAt;
    play.Dut1Tenths = 3;
    for (const TCase &c : cases) {
        const TStationSignal signal(c.Station, LineCTS, false, play);
        EXPECT_EQ(Spans(signal, leapAt - 60000 + c.Second * 1000), c.Spans)
            << signal.Table().Name << " second " << c.Second;
    }
    // Before and after the leap minute every second is sent as without a leap second, but for
    // the announcement's seconds before it; after it one second later.
    TStationPlay noLeap;
    noLeap.Dut1Tenths = play.Dut1Tenths;
    for (TStationId id : kAllStations) {
        const TStationSignal plain(id, LineCTS, false, noLeap), leap(id, LineCTS, false, play);
        for (std::int64_t ms = leapAt - 3 * 60000; ms < leapAt - 60000; ms += 7) {
            const int second = static_cast<int>(ms / 1000 % 60);
            if (second == 19 || second == 53 || second == 54 || second == 56) continue;
            ASSERT_EQ(leap.PulseAt(ms), plain.PulseAt(ms)) << plain.Table().Name << " " << ms;
        }
        for (std::int64_t ms = leapAt; ms < leapAt + 3 * 60000; ms += 7)
            ASSERT_EQ(leap.PulseAt(leap.SentMsOf(ms)), plain.PulseAt(ms))
                << plain.Table().Name << " " << ms;
    }
}

TEST(StationSignal, TheLeapSecondIsAnnouncedAsEachStationDoes) {
    struct TCase {
        TStationId Station;
        std::int64_t SentMs; // the UTC minute whose frame is sent
        bool Announced;
    };
    const TCase cases[] = {
        // DCF77: A2 in the hour before.
        {TStationId::Dcf77, UtcMs(2026, 12, 31, 22, 59), false},
        {TStationId::Dcf77, UtcMs(2026, 12, 31, 23, 0), true},
        {TStationId::Dcf77, UtcMs(2026, 12, 31, 23, 59), true},
        // WWVB: bit 56 from the start of the month until the leap second.
        {TStationId::Wwvb, UtcMs(2026, 11, 30, 23, 59), false},
        {TStationId::Wwvb, UtcMs(2026, 12, 1, 0, 0), true},
        {TStationId::Wwvb, UtcMs(2026, 12, 31, 23, 59), true},
        {TStationId::Wwvb, UtcMs(2027, 1, 1, 0, 0), false},
        // JJY: LS1 and LS2 from 09:00 JST on the second day of the month.
        {TStationId::Jjy40, UtcMs(2026, 12, 1, 23, 59), false},
        {TStationId::Jjy40, UtcMs(2026, 12, 2, 0, 0), true},
        {TStationId::Jjy60, UtcMs(2026, 12, 31, 23, 59), true},
        {TStationId::Jjy60, UtcMs(2027, 1, 1, 0, 0), false},
        // MSF: never.
        {TStationId::Msf, UtcMs(2026, 12, 31, 23, 30), false},
    };
    TStationPlay play;
    play.LeapAtUnixMs = UtcMs(2027, 1, 1, 0, 0);
    for (const TCase &c : cases) {
        const TStationSignal signal(c.Station, LineCTS, false, play);
        const TStationTime time = signal.TimeSentIn(c.SentMs / 1000);
        EXPECT_EQ(time.LeapSecondAhead, c.Announced) << signal.Table().Name << " " << c.SentMs;
        // And the frame sends it in its published places.
        const TStationTable &table = signal.Table();
        const TStationFrame &frame = signal.FrameSentIn(c.SentMs / 1000);
        const auto decoded = DecodeStationFrame(table, frame, 2026);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->Time.LeapSecondAhead, c.Announced) << table.Name << " " << c.SentMs;
        const int bit = c.Station == TStationId::Dcf77  ? 19
                        : c.Station == TStationId::Wwvb ? 56
                        : c.Station == TStationId::Msf  ? -1
                                                        : 53;
        if (bit >= 0) {
            EXPECT_EQ(table.Symbols[static_cast<std::size_t>(frame.Symbol[bit])].A,
                      c.Announced ? 1 : 0)
                << table.Name << " " << c.SentMs;
        }
        if (c.Station == TStationId::Jjy40 || c.Station == TStationId::Jjy60) {
            EXPECT_EQ(table.Symbols[static_cast<std::size_t>(frame.Symbol[54])].A,
                      c.Announced ? 1 : 0); // LS2: inserted
        }
    }
}

} // namespace
