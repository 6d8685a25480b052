/*
 * Checks the system platform against the real machine: its tick count, the year it dates from, the
 * serial component it picks for a port name, and a decoder run on top of it. The first three tests
 * call the platform's members directly. The last hands the platform to a decoder and runs the
 * event loop until line steps arrive.
 */
#include "Dcf77Platform.h"

#include "BlockSerial.h"
#include "BuildInfo.h"
#include "EventLoop.h"
#include "SimulatedReceiver.h"
#include "SystemTicks.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

std::uint32_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The sum is made in 64 bits and then cut to 32, so it wraps to 0 about every 49.7 days.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000u);
}

} // namespace

TEST(SystemPlatform, TheTickCountIsTheMonotonicClockInMilliseconds) {
    const TDcf77Platform platform = SystemDcf77Platform();
    const std::uint32_t before = MonotonicMs();
    const std::uint32_t tick = platform.Clock.TickCount();
    const std::uint32_t after = MonotonicMs();
    // With before 4294967295, tick 0 and after 1 this compares 1 with 2; a tick earlier than
    // before would give a huge unsigned difference and fail.
    EXPECT_LE(tick - before, after - before); // wrap-safe: before <= tick <= after
}

// Not the computer's clock, which may have fallen back to 1970 and is what the signal repairs.
TEST(SystemPlatform, DecodedYearsArePlacedFromTheBuildYear) {
    EXPECT_EQ(SystemDcf77Platform().Clock.FirstYear(), kBuildYear);
}

TEST(SystemPlatform, ThePortNameChoosesTheSerialComponent) {
    const TDcf77Platform platform = SystemDcf77Platform();
    EXPECT_NE(dynamic_cast<TSimulatedReceiver *>(platform.NewSerial(kSimulatedPortName).get()),
              nullptr);
    // The lower-case name must miss the simulated receiver, so the match is case-sensitive.
    for (const char *port : {"COM1", "/dev/ttyUSB0", "simulated signal"})
        EXPECT_NE(dynamic_cast<TBlockSerial *>(platform.NewSerial(port).get()), nullptr) << port;
}

TEST(SystemPlatform, ADecoderOnTheSimulatedReceiverPollsAndClosesUnderItsName) {
    std::vector<std::string> texts;
    int steps = 0;
    {
        // The inner block destroys the decoder before texts is compared, so what it reports on
        // closing counts too; texts and steps outlive the callbacks that refer to them.
        TDcf77Obj decoder(TShortStr<255>(kSimulatedPortName), true, SystemDcf77Platform());
        decoder.OnPortStatus = [&texts](const std::string &text) { texts.push_back(text); };
        decoder.OnModemLines = [&steps](std::uint8_t) { ++steps; };
        EXPECT_TRUE(decoder.PortOpen());
        EXPECT_EQ(decoder.Timer().Name(), "Dcf77Timer");
        ASSERT_TRUE(RunEventLoopUntil([&] { return steps >= 3; }, 10'000));
    }
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Close Simulated signal", "Close Simulated signal"}));
}
