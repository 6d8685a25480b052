// The whole chain in real time: a generated signal on the fake device, read by the real serial
// component and decoded by the real decoder object on the Qt event loop; and the same on a line
// of the fake GPIO chip through the linked decoder on its poll thread. About 65 seconds each.

#include "Dcf77Link.h"
#include "Dcf77Platform.h"

#include "EventLoop.h"
#include "FakeGpioChip.h"
#include "FakeModemDevice.h"
#include "GeneratedSignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

TEST(LiveDecode, AGeneratedSignalOnThePortDecodesIntoItsMinute) {
    ASSERT_TRUE(TFakeModemDevice::Loaded());
    TFakeModemDevice device;
    device.SetScript(GeneratedCapture(kE2eStartUnixMs, kE2eSeconds));
    std::optional<TDcf77TimeRec> completed;
    TDcf77Rec frame;
    {
        TDcf77Obj decoder(TShortStr<255>(device.Path()), true, SystemDcf77Platform());
        ASSERT_TRUE(decoder.PortOpen());
        decoder.OnData = [&](const TDcf77Rec &data) {
            if (data.Status == StatusComplete) {
                frame = data;
                completed.emplace();
                decoder.GetTime(*completed);
            }
        };
        ASSERT_TRUE(RunEventLoopUntil([&] { return completed.has_value(); }, 90'000));
    }
    const TCivilMinute expected = CivilMinuteAt(kE2eMinuteUnixS + 60);
    std::string widths; // for the failure message: a late polling step shows here
    for (const TDcf77DataRec &entry : frame.Datas)
        widths += std::to_string(entry.PulseWidth) + (entry.Valid ? " " : "! ");
    EXPECT_EQ(completed->AllOk, 1) << widths;
    EXPECT_EQ(completed->Minute, expected.Minute);
    EXPECT_EQ(completed->Hour, expected.Hour);
    EXPECT_EQ(completed->Day, expected.Day);
    EXPECT_EQ(completed->Month, expected.Month);
    EXPECT_EQ(completed->Year, expected.Year);
    EXPECT_EQ(completed->DayOfWeek, expected.DayOfWeek);
}

// The window's path on a GPIO line: the decoder on its poll thread, waiting for the line's
// changes, which fall at random fractions of a millisecond; every pulse is seen at its width
// and the minute decoded.
TEST(LiveDecode, AGeneratedSignalOnAGpioLineDecodesIntoItsMinute) {
    TFakeGpioChip chip;
    chip.SetScript(GeneratedEdgeCapture(kE2eStartUnixMs, kE2eSeconds, 0, 1.0));
    std::mutex lock;
    std::condition_variable woken;
    bool pending = false;
    std::optional<TDcf77FrameEvent> completed;
    int pulses = 0;
    {
        TDcf77Link link(TShortStr<255>(chip.LineSpec()), true, SystemDcf77Platform(), [&] {
            const std::lock_guard<std::mutex> hold(lock);
            pending = true;
            woken.notify_all();
        });
        ASSERT_TRUE(link.PortOpen()) << link.OpenError();
        link.OnData = [&](const TDcf77FrameEvent &event) {
            if (event.Data.Status == StatusNewBit) ++pulses;
            if (event.Data.Status == StatusComplete) completed = event;
        };
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!completed) {
            std::unique_lock<std::mutex> hold(lock);
            ASSERT_TRUE(woken.wait_until(hold, guard, [&] { return pending; }));
            pending = false;
            hold.unlock();
            link.Deliver();
        }
    }
    const TCivilMinute expected = CivilMinuteAt(kE2eMinuteUnixS + 60);
    std::string widths;
    for (const TDcf77DataRec &entry : completed->Data.Datas)
        widths += std::to_string(entry.PulseWidth) + (entry.Valid ? " " : "! ");
    EXPECT_EQ(completed->Time.AllOk, 1) << widths;
    EXPECT_EQ(completed->Time.Minute, expected.Minute);
    EXPECT_EQ(completed->Time.Hour, expected.Hour);
    EXPECT_EQ(completed->Time.Day, expected.Day);
    EXPECT_GE(pulses, 59);
    EXPECT_EQ(chip.Events().back(), "release 17");
}
