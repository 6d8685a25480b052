// How the polling step assembles bits into frames, infers the minute mark and gives up.

#include "DecoderFixture.h"

#include <vector>

namespace {

// Plays scripted pulses through the polling step and checks the recorded events against exact
// ticks. The timings build on each other: a bit is reported 260 ms after its edge, and the waits
// for the minute mark (750 ms) and for giving up (850 ms) count from that moment. Both fire on the
// first 5 ms step beyond the limit, so they show up as 755 and 855 ms.
class FrameAssembly : public DecoderFixture {
protected:
    // 59 pulses, second 0 at 1000 ms: bit k is a 1 when k is a multiple of 3.
    static std::vector<double> FiftyNineSeconds() {
        // At 5 ms steps a 200 ms pulse measures 195 ms and reads as 1, and a 100 ms pulse measures
        // 95 ms and reads as 0.
        std::vector<double> widths;
        for (int k = 0; k < 59; ++k)
            widths.push_back(k % 3 == 0 ? 200 : 100);
        return widths;
    }
    static constexpr double kEdgeOf58 = 1000 + 58 * 1000;
};

TEST_F(FrameAssembly, NoSignalReportsALostFrameAtOnceAndThenEvery850ms) {
    Run([](double) { return false; }, 2000);
    ASSERT_EQ(Events.size(), 3u);
    // A step does fall on 850 ms exactly, yet the report comes at 855, so the limit has to be
    // exceeded and not just reached. The next one would be due at 2565 ms, after the run has
    // ended.
    const std::uint32_t expectedTicks[] = {FStartTick, FStartTick + 855, FStartTick + 1710};
    for (std::size_t k = 0; k < Events.size(); ++k) {
        EXPECT_EQ(Events[k].Tick, expectedTicks[k]);
        EXPECT_EQ(Events[k].Data.Status, StatusLost);
        EXPECT_EQ(Events[k].Data.DataNbr, 0);
    }
}

TEST_F(FrameAssembly, FiftyNineBitsThenMinuteMarkThenTimeouts) {
    // The run ends 2100 ms after the last edge: late enough for the time-outs at 1115 and 1970 ms,
    // too early for one at 2825.
    Run(Pulses(FiftyNineSeconds(), 1000), kEdgeOf58 + 2100);
    // Drop the time-outs from before the first pulse.
    std::vector<TDataEvent> frame;
    for (const auto &e : Events)
        if (e.Tick > FStartTick + 1000) frame.push_back(e);

    // 59 received bits, then the mark, the completed frame and two time-outs. This has to be an
    // assertion that stops the test, since the code below indexes up to entry 62.
    ASSERT_EQ(frame.size(), 59u + 4u);
    for (int k = 0; k < 59; ++k) {
        ASSERT_EQ(frame[k].Data.Status, StatusNewBit);
        // During the event DataNbr is the index of the entry just stored; it moves on to the next
        // free entry afterwards.
        ASSERT_EQ(frame[k].Data.DataNbr, k);
        EXPECT_EQ(frame[k].Data.Datas[k].Valid, 1);
        EXPECT_EQ(frame[k].Data.Datas[k].Value, k % 3 == 0 ? 1 : 0);
        EXPECT_EQ(frame[k].Time.Second, k);
    }
    const std::uint32_t edge58 = FStartTick + static_cast<std::uint32_t>(kEdgeOf58);
    const TDataEvent &mark = frame[59], &complete = frame[60];
    EXPECT_EQ(mark.Tick, edge58 + 1015); // 750 ms after the last pulse-timer action, at 260
    EXPECT_EQ(mark.Data.Status, StatusNewBit);
    EXPECT_EQ(mark.Data.DataNbr, 59);
    EXPECT_EQ(mark.Data.Datas[59].Valid, 1);
    EXPECT_EQ(mark.Data.Datas[59].Value, 1);
    // The mark is inferred from the missing pulse, so its entry has a value but no measured width.
    EXPECT_EQ(mark.Data.Datas[59].PulseWidth, 0u);
    EXPECT_EQ(mark.Time.SecondStr, "59");
    EXPECT_EQ(complete.Tick, edge58 + 1015);
    EXPECT_EQ(complete.Data.Status, StatusComplete);
    EXPECT_EQ(complete.Data.DataNbr, 59);

    // The frame is cleared after "complete"; the time-outs then report it empty.
    EXPECT_EQ(frame[61].Tick, edge58 + 1115);
    EXPECT_EQ(frame[61].Data.Status, StatusLost);
    EXPECT_EQ(frame[61].Data.DataNbr, 0);
    EXPECT_EQ(frame[61].Data.Datas[10].PulseWidth, 0u);
    EXPECT_EQ(frame[62].Tick, edge58 + 1970);
    EXPECT_EQ(frame[62].Data.Status, StatusLost);
}

TEST_F(FrameAssembly, PulseInSecond59IsNotSeenButItsRemainderStartsTheNextFrame) {
    std::vector<double> widths = FiftyNineSeconds();
    widths.push_back(100); // second 59 pulses as well
    Run(Pulses(widths, 1000), kEdgeOf58 + 1400);
    const auto complete = EventsWithStatus(StatusComplete);
    ASSERT_EQ(complete.size(), 1u);
    const TDataEvent &next = Events.back();
    EXPECT_EQ(next.Data.Status, StatusNewBit);
    EXPECT_EQ(next.Data.DataNbr, 0);
    // Timed from the step after the mark (1020 ms) to the pulse's end at 1100 ms.
    EXPECT_EQ(next.Data.Datas[0].PulseWidth, 75u);
    EXPECT_EQ(next.Data.Datas[0].Valid, 1);
}

TEST_F(FrameAssembly, PulsesStoppingMidMinuteAbandonTheFrameAsItStands) {
    // The tenth pulse starts at 10000 ms and the frame is given up at 11115. Stopping at 11200
    // keeps the following, empty time-out at 11970 from becoming the last lost event.
    Run(Pulses({100, 200, 100, 200, 100, 200, 100, 200, 100, 200}, 1000), 1000 + 9000 + 1200);
    const auto lost = EventsWithStatus(StatusLost);
    ASSERT_FALSE(lost.empty());
    const TDataEvent &abandoned = lost.back();
    EXPECT_EQ(abandoned.Tick, FStartTick + 1000 + 9000 + 260 + 855);
    // No bit is being stored here, so DataNbr is the next free entry, which equals the ten bits
    // received.
    EXPECT_EQ(abandoned.Data.DataNbr, 10);
    EXPECT_EQ(abandoned.Data.Datas[9].Value, 1);
    EXPECT_EQ(abandoned.Data.Datas[9].PulseWidth, 195u);
    // The event carried the frame as it stood, while the decoder's own frame has been cleared by
    // the time the run returns.
    EXPECT_EQ(Decoder.Data().DataNbr, 0);
    EXPECT_EQ(Decoder.Data().Datas[9].PulseWidth, 0u);

    // The next pulse starts again at entry 0.
    Run(Pulses({200}, 12000), 12400);
    EXPECT_EQ(Events.back().Data.Status, StatusNewBit);
    EXPECT_EQ(Events.back().Data.DataNbr, 0);
}

TEST_F(FrameAssembly, IgnoredPulseUsesNoPositionAndRaisesNothing) {
    // The 15 ms pulse measures 5 ms, below the 25 ms minimum. It still holds off the time-out: the
    // bits before and after it are two seconds apart, and giving up in between would have put the
    // last one at entry 0.
    Run(Pulses({100, 15, 200}, 1000), 3400);
    const auto bits = EventsWithStatus(StatusNewBit);
    ASSERT_EQ(bits.size(), 2u);
    EXPECT_EQ(bits[1].Data.DataNbr, 1);
    EXPECT_EQ(bits[1].Data.Datas[1].Value, 1);
}

TEST_F(FrameAssembly, ClearedFrameKeepsTheLearntRestLevel) {
    // An inverted receiver: once a drop has been timed against rest level 1, the lost frames
    // reported afterwards keep that level.
    Run([](double ms) { return ms >= 1000 && !(ms >= 2000 && ms < 2100); }, 4000);
    const auto lost = EventsWithStatus(StatusLost);
    ASSERT_FALSE(lost.empty());
    EXPECT_EQ(lost.back().Data.RestLevel, 1);
    EXPECT_EQ(lost.back().Data.DataNbr, 0);
    EXPECT_EQ(Decoder.Data().RestLevel, 1);
}

TEST(FrameRecord, ClearingKeepsOnlyTheRestLevel) {
    TDcf77Rec frame;
    frame.RestLevel = 1;
    frame.Status = StatusComplete;
    frame.DataNbr = 59;
    frame.Datas[3] = {195, 1, 1};
    ClearFrame(frame);
    EXPECT_EQ(frame.RestLevel, 1);
    EXPECT_EQ(frame.Status, StatusCleared);
    EXPECT_EQ(frame.DataNbr, 0);
    EXPECT_EQ(frame.Datas[3].PulseWidth, 0u);
    EXPECT_EQ(frame.Datas[3].Valid, 0);
}

TEST_F(FrameAssembly, UnassignedEventsAreSkippedAndChangeNothing) {
    TFakeLines quietLines;
    TDcf77Decoder quiet{quietLines, {[this] { return Tick(); }, [] { return 2018; }}};
    const auto script = Pulses(FiftyNineSeconds(), 1000);
    // Run steps a single decoder, so the loop is written out to give both the same level and tick
    // before time moves on. It stops 900 ms after the last edge, between the last bit at 260 ms
    // and the mark at 1015 ms, while all 59 entries are still there to compare.
    while (ElapsedMs < kEdgeOf58 + 900) {
        Lines.Mask = quietLines.Mask = script(ElapsedMs) ? LineMask : 0;
        Decoder.TimerTick();
        quiet.TimerTick();
        ElapsedMs += 5;
    }
    EXPECT_EQ(quiet.Data().DataNbr, Decoder.Data().DataNbr);
    EXPECT_EQ(quiet.Data().DataNbr, 59);
    EXPECT_EQ(quiet.Time().SecondStr, Decoder.Time().SecondStr);
    EXPECT_EQ(quiet.FrameState(), FrameMinuteMark);
}

} // namespace
