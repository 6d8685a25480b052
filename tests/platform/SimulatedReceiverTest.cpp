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
