// The link to a decoder that lives on its owner's thread (no poll thread): line reports only on a
// change or when asked again, and frame events that carry what the decoder knew at that moment.

#include "Dcf77Link.h"
#include "FakeSerial.h"

#include <gtest/gtest.h>

namespace {

struct TLinkRig {
    TFakePlatform Fake;
    std::vector<std::uint8_t> Lines;
    std::vector<TDcf77FrameEvent> Frames;
    std::unique_ptr<TDcf77Link> Link;

    TLinkRig() {
        Link = std::make_unique<TDcf77Link>("COM3", true, Fake.Platform(), nullptr);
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

} // namespace
