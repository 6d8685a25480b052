// The real decoder object on the system's platform: a QSerialPort-based port (the preloaded fake
// device), a Qt timer on a real event loop and the system's tick count.

#include "Dcf77Platform.h"

#include "EventLoop.h"
#include "FakeModemDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A fatal failure in SetUp keeps the test body from running, so without the preloaded device each
// test stops here with this message instead of opening a port.
class DecoderOnPort : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TFakeModemDevice::Loaded())
            << "the fake modem device must be preloaded (LD_PRELOAD)";
    }
};

// What a decoder reported, and the tick count that the decoder itself read last before each
// frame event.
struct TDecoderRecord {
    // The lambdas below capture this, so a record must outlive its decoder and stay where it is;
    // the tests declare it before the block that holds the decoder.
    std::vector<std::string> Texts;
    std::vector<std::uint8_t> Lines; // one per polling step
    std::vector<std::uint8_t> Statuses;
    std::vector<std::uint32_t> StatusTicks;
    std::vector<std::size_t> StatusSteps; // the polling step (1-based) of each frame event
    std::uint32_t LastTick = 0;

    TDcf77Platform Platform() {
        TDcf77Platform platform = SystemDcf77Platform();
        // The init-capture copies the system's clock function before the assignment replaces it,
        // so the wrapper calls the original and not itself.
        platform.Clock.TickCount = [this, ticks = platform.Clock.TickCount] {
            return LastTick = ticks();
        };
        return platform;
    }
    void Attach(TDcf77Obj &decoder) {
        decoder.OnPortStatus = [this](const std::string &text) { Texts.push_back(text); };
        decoder.OnModemLines = [this](std::uint8_t lines) { Lines.push_back(lines); };
        decoder.OnData = [this](const TDcf77Rec &data) {
            Statuses.push_back(data.Status);
            StatusTicks.push_back(LastTick);
            // A step's line report comes before its frame event, so Lines.size() is already that
            // step's 1-based number: an event in the first step stores 1.
            StatusSteps.push_back(Lines.size());
        };
    }
};

std::vector<std::string> Repeat(const std::string &text, std::size_t n) {
    return std::vector<std::string>(n, text);
}

} // namespace

TEST_F(DecoderOnPort, HoldsRtsAndDtrWhileItLivesAndReleasesThemInReverse) {
    TFakeModemDevice device;
    device.SetScript("0 1\n");
    TDecoderRecord record;
    {
        // The inner block destroys the decoder before the checks below, so the signals dropped and
        // the port closed on destruction are in the event list. Handlers are attached after
        // construction, so texts reported by the constructor are not recorded.
        TDcf77Obj decoder(TShortStr<255>(device.Path()), true, record.Platform());
        record.Attach(decoder);
        EXPECT_TRUE(decoder.PortOpen());
        ASSERT_TRUE(RunEventLoopUntil([&] { return record.Lines.size() >= 3; }, 10'000));
    }
    EXPECT_EQ(device.Events(),
              (std::vector<std::string>{"open", "RTS 1 crtscts=0", "DTR 1 crtscts=0",
                                        "DTR 0 crtscts=0", "RTS 0 crtscts=0", "close"}));
    EXPECT_EQ(record.Lines.front(), LineCTS);
    EXPECT_EQ(record.Texts, Repeat("Close " + device.Path(), 2));
}

TEST_F(DecoderOnPort, AMissingPortGivesLostFramesEvery850MsAndSaysWhy) {
    const std::string port = TFakeModemDevice::AbsentPath();
    TDecoderRecord record;
    {
        TDcf77Obj decoder(TShortStr<255>(port), true, record.Platform());
        record.Attach(decoder);
        EXPECT_FALSE(decoder.PortOpen());
        // The event loop has not run yet, so the error must already be set by the constructor.
        EXPECT_EQ(decoder.LastError(), port + ": no such port");
        ASSERT_TRUE(RunEventLoopUntil([&] { return record.Statuses.size() >= 3; }, 10'000));
    }
    // The first step finds no pulse since start-up and gives up at once.
    EXPECT_EQ(record.StatusSteps.front(), 1u);
    for (std::size_t i = 0; i < record.Statuses.size(); ++i) {
        EXPECT_EQ(record.Statuses[i], StatusLost);
        if (i > 0) {
            // The unsigned difference survives a wrap of the tick count: from 4294967196 to 755
            // gives 855. There is no upper bound, since a real timer may fire late.
            EXPECT_GT(record.StatusTicks[i] - record.StatusTicks[i - 1], 850u);
        }
    }
    EXPECT_TRUE(std::all_of(record.Lines.begin(), record.Lines.end(),
                            [](std::uint8_t lines) { return lines == 0; }));
    EXPECT_EQ(record.Texts, Repeat("Close " + port, 2));
}

TEST_F(DecoderOnPort, AVanishedDeviceLeavesTheDecoderRunningAndIsAskedOnce) {
    TFakeModemDevice device;
    device.SetScript("0 1\n");
    device.ArmVanishing();
    // The count is not tied to one device object, so the test compares against its value at the
    // start.
    const int failures = TFakeModemDevice::FailedRequests();
    TDecoderRecord record;
    constexpr std::size_t kVanishAtStep = 10;
    std::size_t lostAfterVanishing = 0;
    {
        TDcf77Obj decoder(TShortStr<255>(device.Path()), true, record.Platform());
        record.Attach(decoder);
        // These two handlers replace those set by Attach; only the port texts still go through it,
        // and record.Statuses stays empty.
        decoder.OnModemLines = [&](std::uint8_t lines) {
            record.Lines.push_back(lines);
            // The device goes during the report of step 10, whose mask was already read: Lines[9]
            // still shows CTS, and Lines[10] is the first that must be 0.
            if (record.Lines.size() == kVanishAtStep) device.Vanish();
        };
        decoder.OnData = [&](const TDcf77Rec &data) {
            // With > rather than >=, a frame event of step 10 itself is not counted.
            if (record.Lines.size() > kVanishAtStep && data.Status == StatusLost)
                ++lostAfterVanishing;
        };
        ASSERT_TRUE(RunEventLoopUntil([&] { return lostAfterVanishing >= 2; }, 20'000));
        EXPECT_EQ(decoder.LastError(), device.Path() + ": device gone");
    }
    ASSERT_GT(record.Lines.size(), kVanishAtStep);
    EXPECT_EQ(record.Lines[kVanishAtStep - 1], LineCTS);
    for (std::size_t i = kVanishAtStep; i < record.Lines.size(); ++i)
        EXPECT_EQ(record.Lines[i], 0) << "step " << i;
    // Taken after the decoder is gone, so neither the many later steps nor the closing may add a
    // second failed request.
    EXPECT_EQ(TFakeModemDevice::FailedRequests() - failures, 1);
    EXPECT_EQ(record.Texts, Repeat("Close " + device.Path(), 2));
}
