// The whole chain in real time: a generated signal on the fake device, read by the real serial
// component and decoded by the real decoder object on the Qt event loop. About 65 seconds.

#include "Dcf77Platform.h"

#include "EventLoop.h"
#include "FakeModemDevice.h"
#include "GeneratedSignal.h"

#include <gtest/gtest.h>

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
