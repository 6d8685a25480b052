// The link to a decoder that lives on its owner's thread (no poll thread): line reports only on a
// change or when asked again, and frame events that carry what the decoder knew at that moment.

#include "Dcf77Link.h"
#include "Dcf77Signal.h"
#include "FakeSerial.h"

#include <gtest/gtest.h>

namespace {

struct TLinkRig {
    TFakePlatform Fake;
    std::vector<std::uint8_t> Lines;
    std::vector<TDcf77FrameEvent> Frames;
    std::unique_ptr<TDcf77Link> Link;

    explicit TLinkRig(TUnixMsClock unixMsNow = SystemUnixMs) {
        Link = std::make_unique<TDcf77Link>("COM3", true, Fake.Platform(), nullptr,
                                            std::move(unixMsNow));
        Link->OnModemLines = [this](std::uint8_t lines) { Lines.push_back(lines); };
        Link->OnData = [this](const TDcf77FrameEvent &event) { Frames.push_back(event); };
    }
    void Steps(int count, std::uint8_t mask) {
        Fake.Serial->Mask = mask;
        for (int i = 0; i < count; ++i) {
            Fake.Now += 5;
            Fake.Timer->Fire();
        }
    }
};

TEST(Dcf77Link, LinesAreReportedWhenTheyChangeOrWhenAskedAgain) {
    TLinkRig rig;
    rig.Steps(3, LineCTS);
    rig.Steps(2, 0);
    rig.Steps(2, LineCTS | LineRI);
    EXPECT_EQ(rig.Lines, (std::vector<std::uint8_t>{LineCTS, 0, LineCTS | LineRI}));
    rig.Link->RepeatLineReport();
    rig.Steps(2, LineCTS | LineRI);
    EXPECT_EQ(rig.Lines,
              (std::vector<std::uint8_t>{LineCTS, 0, LineCTS | LineRI, LineCTS | LineRI}));
}

TEST(Dcf77Link, FrameEventsCarryWhatTheDecoderKnewThen) {
    TLinkRig rig;
    rig.Steps(1, 0); // no pulse since start-up: the frame is lost at once
    ASSERT_EQ(rig.Frames.size(), 1u);
    EXPECT_EQ(rig.Frames[0].Data.Status, StatusLost);
    EXPECT_EQ(rig.Frames[0].StepTick, rig.Fake.Now);
    EXPECT_EQ(rig.Frames[0].Time.SecondStr, "--");

    rig.Steps(2, 0);
    const std::uint32_t edge = rig.Fake.Now + 5;
    rig.Steps(20, LineCTS); // a pulse of 100 ms
    rig.Steps(60, 0);
    ASSERT_EQ(rig.Frames.size(), 2u);
    const TDcf77FrameEvent &bit = rig.Frames[1];
    EXPECT_EQ(bit.Data.Status, StatusNewBit);
    EXPECT_EQ(bit.Data.Datas[0].PulseWidth, 95u);
    EXPECT_EQ(bit.Time.SecondStr, "00");
    EXPECT_EQ(bit.PulseStartTick, edge);
    EXPECT_EQ(bit.StepTick, edge + 260);
    EXPECT_EQ(bit.PortError, "");

    rig.Fake.Serial->Error = "COM3: device gone";
    rig.Steps(200, 0);
    ASSERT_EQ(rig.Frames.size(), 3u);
    EXPECT_EQ(rig.Frames[2].Data.Status, StatusLost);
    EXPECT_EQ(rig.Frames[2].PortError, "COM3: device gone");
}

TEST(Dcf77Link, TheTimeLockRunsBesideTheDecoderOnTheSameSteps) {
    // 2026-12-15 09:59:30 UTC: four minutes of clean signal across an hour's end.
    constexpr std::int64_t kStartUnixMs = 1'797'328'770'000;
    const TDcf77Signal signal;
    std::uint32_t startTick = 0;
    TLinkRig rig([&] { return kStartUnixMs + (rig.Fake.Now - startTick); });
    startTick = rig.Fake.Now;
    for (int step = 0; step < 4 * 60 * 200; ++step)
        rig.Steps(1, signal.MaskAtUnixMs(kStartUnixMs + (rig.Fake.Now + 5 - startTick)));

    const TReceptionFigures figures = rig.Link->ReceptionFigures();
    EXPECT_EQ(figures.State, TLockState::TimeLocked);
    ASSERT_TRUE(figures.Time);
    EXPECT_NEAR(figures.Time->ClockOffsetMs, 0, 5);
    // Every minute the exact decoder decoded whole, and only those, is counted beside the lock's.
    const auto decoded = std::count_if(rig.Frames.begin(), rig.Frames.end(), [](const auto &e) {
        return e.Data.Status == StatusComplete && e.Time.AllOk;
    });
    EXPECT_GE(decoded, 2);
    EXPECT_EQ(figures.ExactMinutesTotal, decoded);
    EXPECT_GE(figures.LockMinutesTotal, 1);
    ASSERT_EQ(figures.Hours.size(), static_cast<std::size_t>(kHourCount));
    EXPECT_EQ(figures.Hours.back().StartUnixS, kStartUnixMs / 1000 + 30);
    EXPECT_EQ(figures.Hours.back().ExactMinutes + figures.Hours[kHourCount - 2].ExactMinutes,
              decoded);
    // The pulses the decoder saw, 0 bits near 100 ms and 1 bits near 200 ms, and nothing else.
    const TPulseHistogram &h = figures.Histogram;
    EXPECT_EQ(h.Bins[19] + h.Bins[20] + h.Bins[21] + h.Bins[39] + h.Bins[40] + h.Bins[41],
              h.Total());
    EXPECT_GE(h.Total(), 4u * 59u - 1u);
}

} // namespace
