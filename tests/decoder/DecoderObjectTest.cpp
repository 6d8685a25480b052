// The decoder object: what it does to its port and timer, in which order, and what it reports.

#include "FakeSerial.h"
#include "uDCF77.h"

#include <gtest/gtest.h>

namespace {

// Builds decoder objects on a fake platform and records what they do. Port and timer calls land in
// Fake.Log in the order they were made, while the handlers collect status texts, frame statuses
// and line masks. Time stands still unless a test moves Fake.Now, and a polling step comes from
// firing the fake timer by hand.
class DecoderObject : public ::testing::Test {
protected:
    // The handlers are attached after the constructor returns, so nothing raised while the port
    // opens reaches the vectors. They hold a pointer to the fixture, and each test's local object
    // is gone before the fixture is.
    std::unique_ptr<TDcf77Obj> Create(const char *port, bool enabled = true) {
        auto obj = std::make_unique<TDcf77Obj>(port, enabled, Fake.Platform());
        obj->OnPortStatus = [this](const std::string &text) { StatusTexts.push_back(text); };
        obj->OnData = [this](const TDcf77Rec &data) { Statuses.push_back(data.Status); };
        obj->OnModemLines = [this](std::uint8_t lines) { LineReports.push_back(lines); };
        return obj;
    }

    TFakePlatform Fake;
    std::vector<std::string> StatusTexts;
    std::vector<int> Statuses;
    std::vector<std::uint8_t> LineReports;
};

TEST_F(DecoderObject, CreateOpensThePortRaisesRtsAndDtrThenStartsTheTimer) {
    auto obj = Create("COM3");
    EXPECT_EQ(Fake.Log, (TCallLog{"open COM3", "RTS on", "DTR on", "timer on"}));
    EXPECT_EQ(Fake.Timer->Interval(), 5);
    EXPECT_EQ(Fake.Timer->Name(), "Dcf77Timer");
    EXPECT_EQ(Fake.Timer->Tag, 0);
    EXPECT_FALSE(Fake.Serial->RaiseExcept);
    EXPECT_TRUE(obj->PortOpen());
    EXPECT_TRUE(StatusTexts.empty()) << "the open event comes before the owner listens";
}

TEST_F(DecoderObject, DestroyStopsTheTimerFirstThenDropsDtrRtsAndClosesTwice) {
    auto obj = Create("COM1");
    // Forgets the calls made by creation, so that the comparison covers destruction alone.
    Fake.Log.clear();
    obj.reset();
    EXPECT_EQ(Fake.Log,
              (TCallLog{"timer off", "timer freed", "DTR off", "RTS off", "close", "close"}));
    EXPECT_EQ(StatusTexts,
              (std::vector<std::string>{"Close /dev/fake/COM1", "Close /dev/fake/COM1"}));
}

TEST_F(DecoderObject, EachPollingStepRunsWithItsTimerOff) {
    auto obj = Create("COM1");
    Fake.Serial->Mask = LineCTS;
    Fake.Log.clear();
    // Starts as true so that the test also fails when the line event does not arrive at all.
    bool timerOnDuringEvent = true;
    obj->OnModemLines = [&](std::uint8_t) { timerOnDuringEvent = Fake.Timer->Enabled(); };
    Fake.Timer->Fire();
    EXPECT_FALSE(timerOnDuringEvent);
    EXPECT_EQ(Fake.Log, (TCallLog{"timer off", "timer on"}));
}

TEST_F(DecoderObject, MissingPortRunsAndReportsLostFramesEvery850ms) {
    Fake.PortsExist = false;
    auto obj = Create("COM7");
    EXPECT_FALSE(obj->PortOpen());
    EXPECT_EQ(obj->LastError(), "COM7: no such port");
    Fake.Serial->Mask = LineCTS; // a port that failed to open reads all lines inactive
    // Now moves after each step, so the 400 steps cover 0 to 1995 ms. The first one times out at
    // once and the next time-outs follow at 855 and 1710 ms, the first steps past 850 ms. A fourth
    // would need 2565 ms, hence three lost frames.
    for (int step = 0; step < 400; ++step, Fake.Now += 5)
        Fake.Timer->Fire();
    EXPECT_EQ(Statuses, (std::vector<int>{StatusLost, StatusLost, StatusLost}));
    EXPECT_EQ(LineReports.size(), 400u);
    EXPECT_EQ(LineReports.back(), 0);
}

TEST_F(DecoderObject, DisabledDecoderOpensThePortButNeverPolls) {
    auto obj = Create("COM2", /*enabled=*/false);
    EXPECT_EQ(Fake.Log, (TCallLog{"open COM2", "RTS on", "DTR on", "timer off"}));
    // The same 400 steps gave three lost frames with the timer on, so the empty vectors below come
    // from the disabled timer and not from too short a run.
    for (int step = 0; step < 400; ++step, Fake.Now += 5)
        Fake.Timer->Fire();
    EXPECT_TRUE(Statuses.empty());
    EXPECT_TRUE(LineReports.empty());
    obj.reset();
    // Destruction reports its two closes here too, because the port was opened even though polling
    // was off.
    EXPECT_EQ(StatusTexts.size(), 2u);
}

TEST_F(DecoderObject, TimeRecordStartsInItsEmptyForms) {
    auto obj = Create("COM1");
    TDcf77TimeRec t;
    // Stale values go in first, to show that GetTime overwrites the caller's record and does not
    // merely leave fresh defaults alone.
    t.Minute = 42;
    t.HourStr = "12";
    obj->GetTime(t);
    EXPECT_EQ(t.AllOk + t.MinuteOk + t.HourOk + t.DateOk, 0);
    EXPECT_EQ(t.Minute + t.Hour + t.Second + t.Day + t.DayOfWeek + t.Month + t.Year, 0);
    for (const auto *text : {&t.MinuteStr, &t.HourStr, &t.SecondStr, &t.DayStr, &t.MonthStr})
        EXPECT_EQ(*text, "--");
    EXPECT_EQ(t.DayOfWeekStr, "---------");
    EXPECT_EQ(t.MonthName, "---------");
    EXPECT_EQ(t.YearStr, "----");
}

TEST_F(DecoderObject, StatusHookPrefixesEveryReason) {
    auto obj = Create("COM1");
    const std::pair<int, const char *> reasons[] = {{HR_SerialClose, "Close x"},
                                                    {HR_Connect, "Connect x"},
                                                    {HR_CanRead, "CanRead x"},
                                                    {HR_CanWrite, "CanWrite x"},
                                                    {HR_ReadCount, "ReadCount x"},
                                                    {HR_WriteCount, "WriteCount x"},
                                                    {HR_Wait, "Wait x"},
                                                    {7, "Unknown x"},
                                                    {-1, "Unknown x"}};
    // The last two numbers match none of the named reasons and must fall through to the "Unknown"
    // prefix.
    for (const auto &[reason, text] : reasons) {
        StatusTexts.clear();
        Fake.Serial->Report(static_cast<THookSerialReason>(reason), "x");
        EXPECT_EQ(StatusTexts, std::vector<std::string>{text});
    }
}

TEST_F(DecoderObject, LongPortNamesAreCutTo255Characters) {
    std::string name(300, 'x');
    std::string opened;
    auto platform = Fake.Platform();
    // A copy of the original factory, taken before the member is replaced. Calling
    // platform.NewSerial from inside the replacement would call the replacement again without end.
    auto makeSerial = platform.NewSerial;
    platform.NewSerial = [&](const std::string &port) {
        opened = port;
        return makeSerial(port);
    };
    TDcf77Obj obj(name, true, platform);
    EXPECT_EQ(opened.size(), 255u);
}

} // namespace
