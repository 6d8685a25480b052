#include "SimulatedReceiver.h"

#include "Dcf77Decoder.h"
#include "SerialTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

TEST(SimulatedReceiver, OpensAlwaysUnderItsOwnNameAndIgnoresTheOutputs) {
    std::int64_t nowMs = 1'780'000'000'000; // a second's first 100 ms: a pulse is on
    TStatusTexts status;
    {
        TSimulatedReceiver receiver([&nowMs] { return nowMs; });
        status.Attach(receiver);
        EXPECT_EQ(ReadLines(receiver), 0) << "not yet connected";
        receiver.Connect("Simulated signal");
        receiver.SetRTS(true);
        receiver.SetDTR(true);
        EXPECT_TRUE(receiver.IsOpen());
        EXPECT_EQ(receiver.LastError(), "");
        EXPECT_EQ(ReadLines(receiver), LineCTS);
        receiver.CloseSocket();
        EXPECT_EQ(ReadLines(receiver), 0) << "closed";
    }
    EXPECT_EQ(status.Texts,
              (std::vector<std::string>{"Connect Simulated signal", "Close Simulated signal",
                                        "Close Simulated signal"}));
}

// The decoder, fed at exact 5 ms steps from a receiver whose clock the test moves, decodes the
// minute of that clock: the frame sent during a minute names the minute that follows it.
TEST(SimulatedReceiver, CarriesTheTimeOfItsClock) {
    struct Case {
        const char *name;
        std::int64_t minuteStartUnixS; // a UTC minute; the run starts 5 s before it
    };
    const Case cases[] = {
        {"summer time", 1'783'425'600},                             // 2026-07-07 12:00 UTC
        {"winter time, the civil date a day ahead", 1'796'083'140}, // 2026-11-30 23:59 UTC
    };
    for (const Case &c : cases) {
        std::int64_t nowMs = c.minuteStartUnixS * 1000 - 5000;
        std::uint32_t ticks = 4'294'960'000u; // wraps during the run
        TSimulatedReceiver receiver([&nowMs] { return nowMs; });
        receiver.Connect("Simulated signal");
        TDcf77Decoder decoder(receiver, {[&ticks] { return ticks; }, [] { return 2026; }});
        std::optional<TDcf77TimeRec> completed;
        decoder.OnData = [&](const TDcf77Rec &data) {
            if (data.Status == StatusComplete && !completed) completed = decoder.Time();
        };
        for (int step = 0; step < 67'000 / 5 && !completed; ++step) {
            nowMs += 5;
            ticks += 5;
            decoder.TimerTick();
        }
        ASSERT_TRUE(completed) << c.name;
        const TCivilMinute expected = CivilMinuteAt(c.minuteStartUnixS + 60);
        EXPECT_EQ(completed->AllOk, 1) << c.name;
        EXPECT_EQ(completed->Minute, expected.Minute) << c.name;
        EXPECT_EQ(completed->Hour, expected.Hour) << c.name;
        EXPECT_EQ(completed->Day, expected.Day) << c.name;
        EXPECT_EQ(completed->Month, expected.Month) << c.name;
        EXPECT_EQ(completed->Year, expected.Year) << c.name;
    }
}

// Its changes are known ahead: the next one's instant, and each change handed over at the
// monotonic instant its millisecond had, with the lines as they were at the start first. The
// clock read a whole millisecond, half-way through it on average: the instants are told half a
// millisecond before those of the whole milliseconds.
TEST(SimulatedReceiver, TellsItsNextChangeAheadAndHandsOverEachAtItsInstant) {
    std::int64_t nowMs = 1'780'000'000'950; // 50 ms before a second's pulse begins
    std::int64_t monotonicNs = 7'000'000'000;
    TSimulatedReceiver receiver([&nowMs] { return nowMs; }, {},
                                [&monotonicNs] { return monotonicNs; });
    receiver.Connect("Simulated signal");
    ASSERT_EQ(receiver.StartEdgeWaiting({}), "");
    TModemLineWaiter::TTaken taken = receiver.TakeEdges();
    ASSERT_EQ(taken.Edges.size(), 1u);
    EXPECT_EQ(taken.Edges[0].Mask, 0);
    EXPECT_EQ(receiver.NextEdgeNs(), 7'050'000'000);

    nowMs += 400; // the pulse began and ended meanwhile (100 or 200 ms)
    monotonicNs += 400'000'000;
    taken = receiver.TakeEdges();
    EXPECT_EQ(taken.CompleteThroughNs, 7'400'000'000);
    ASSERT_EQ(taken.Edges.size(), 2u);
    EXPECT_EQ(taken.Edges[0].Ns, 7'049'500'000);
    EXPECT_EQ(taken.Edges[0].Mask, LineCTS);
    EXPECT_TRUE(taken.Edges[1].Ns == 7'149'500'000 || taken.Edges[1].Ns == 7'249'500'000);
    EXPECT_EQ(taken.Edges[1].Mask, 0);
    EXPECT_EQ(receiver.NextEdgeNs(), 8'050'000'000);

    // While a batch runs, the reads give its grid point, not the clock.
    TGridPoint point;
    point.Mask = LineDCD;
    receiver.ServeGridPoint(&point);
    EXPECT_EQ(ReadLines(receiver), LineDCD);
}

// Asked for another station, it plays that station's pulses on the chosen line and polarity,
// each change still known ahead.
TEST(SimulatedReceiver, PlaysAnotherStationWhenAskedFor) {
    const std::int64_t minuteMs = 1'660'449'600'000; // 2022-08-14 04:00 UTC
    struct Case {
        TStationId station;
        int second;
        std::int64_t pulseMs;
    };
    const Case cases[] = {
        {TStationId::Wwvb, 0, 800},  // the frame reference marker
        {TStationId::Wwvb, 16, 500}, // hour 4
        {TStationId::Wwvb, 1, 200},
        {TStationId::Jjy60, 0, 200}, // JJY's marker: the full carrier 0.2 s
        {TStationId::Msf, 0, 500},   // the minute marker
    };
    for (const Case &c : cases) {
        std::int64_t nowMs = minuteMs + c.second * 1000 - 50;
        std::int64_t monotonicNs = 1'000'000'000;
        TSignalShape shape;
        shape.LineMask = LineDSR;
        shape.Inverted = true;
        TSimulatedReceiver receiver([&nowMs] { return nowMs; }, shape,
                                    [&monotonicNs] { return monotonicNs; }, c.station);
        receiver.Connect("Simulated signal");
        EXPECT_EQ(ReadLines(receiver), LineDSR) << "at rest, inverted";
        ASSERT_EQ(receiver.StartEdgeWaiting({}), "");
        receiver.TakeEdges();
        EXPECT_EQ(receiver.NextEdgeNs(), 1'050'000'000) << "the pulse begins on the second";
        nowMs += 50 + c.pulseMs + 20;
        monotonicNs += (50 + c.pulseMs + 20) * 1'000'000;
        const TModemLineWaiter::TTaken taken = receiver.TakeEdges();
        ASSERT_EQ(taken.Edges.size(), 2u) << c.second;
        EXPECT_EQ(taken.Edges[0].Mask, 0);
        EXPECT_EQ(taken.Edges[1].Ns - taken.Edges[0].Ns, c.pulseMs * 1'000'000)
            << static_cast<int>(c.station) << " second " << c.second;
    }
}
