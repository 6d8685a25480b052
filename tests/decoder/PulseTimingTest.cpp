// How the polling step times pulses and turns them into bits.

#include "DecoderFixture.h"

namespace {

struct WidthCase {
    double pulseMs;
    double stepMs;
    bool stored; // false: outside 25..250 ms, no bit position is used
    std::uint32_t width;
    int valid;
    int value;
};

// The width runs from the edge to the last phase-1 sample that still saw the pulse, and phase-1
// samples fall on every second step: 5, 15, 25 ... ms after the edge at exact 5 ms steps.
const WidthCase kWidthCases[] = {
    {100, 5.0, true, 95, 1, 0},     {155, 5.0, true, 145, 1, 0},
    {160, 5.0, true, 155, 0, 0},    {165, 5.0, true, 155, 0, 0},
    {200, 5.0, true, 195, 1, 1},    {30, 5.0, true, 25, 0, 0},
    {45, 5.0, true, 35, 0, 0},      {20, 5.0, false, 15, 0, 0},
    {100000, 5.0, true, 245, 0, 0}, {100000, 15.625, true, 234, 1, 1},
    {100, 15.625, true, 78, 1, 0},  {100000, 20.0, false, 260, 0, 0},
};

void PrintTo(const WidthCase &c, std::ostream *os) {
    *os << c.pulseMs << " ms pulse at " << c.stepMs << " ms steps";
}

class PulseWidth : public DecoderFixture, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(PulseWidth, IsMeasuredAndClassifiedByItsWindow) {
    const WidthCase c = GetParam();
    Run(Pulses({c.pulseMs}, 1000), 1000 + 400, c.stepMs);
    const auto bits = EventsWithStatus(StatusNewBit);
    if (!c.stored) {
        EXPECT_EQ(Decoder.Data().Datas[0].PulseWidth, c.width);
        EXPECT_TRUE(bits.empty());
        EXPECT_EQ(Decoder.Data().DataNbr, 0);
        return;
    }
    ASSERT_EQ(bits.size(), 1u);
    const TDcf77DataRec e = bits[0].Data.Datas[0];
    EXPECT_EQ(bits[0].Data.DataNbr, 0);
    EXPECT_EQ(e.PulseWidth, c.width);
    EXPECT_EQ(e.Valid, c.valid);
    EXPECT_EQ(e.Value, c.value);
    EXPECT_EQ(Decoder.Data().DataNbr, 1);
}

INSTANTIATE_TEST_SUITE_P(Windows, PulseWidth, ::testing::ValuesIn(kWidthCases));

using PulseTimer = DecoderFixture;

TEST_F(PulseTimer, BitIsReportedAt260msAfterTheEdge) {
    Run(Pulses({100}, 1000), 1500);
    const auto bits = EventsWithStatus(StatusNewBit);
    ASSERT_EQ(bits.size(), 1u);
    EXPECT_EQ(bits[0].Tick, FStartTick + 1000 + 260);
    EXPECT_EQ(Decoder.LastPulseStart(), FStartTick + 1000);
}

TEST_F(PulseTimer, BounceInsideWindowDoesNotRestartTiming) {
    // On 0..30 ms, off, on again 50..60 ms: one measurement from the first edge, ending at the
    // last phase-1 sample that saw the line active (55 ms).
    Run([](double ms) { return (ms >= 1000 && ms < 1030) || (ms >= 1050 && ms < 1060); }, 1500);
    const auto bits = EventsWithStatus(StatusNewBit);
    ASSERT_EQ(bits.size(), 1u);
    EXPECT_EQ(bits[0].Data.Datas[0].PulseWidth, 55u);
    EXPECT_EQ(bits[0].Data.Datas[0].Valid, 1);
}

TEST_F(PulseTimer, LevelThatNeverReturnsBecomesTheRestLevel) {
    // One overlong pulse (a bad bit timed against rest level 0), then the receiver turns out to
    // be inverted: its 100 ms drops are timed as pulses against rest level 1.
    Run([](double ms) { return ms >= 1000 && !(ms >= 2000 && ms < 2100); }, 2500);
    const auto bits = EventsWithStatus(StatusNewBit);
    ASSERT_EQ(bits.size(), 2u);
    EXPECT_EQ(bits[0].Data.Datas[0].PulseWidth, 245u);
    EXPECT_EQ(bits[0].Data.Datas[0].Valid, 0);
    EXPECT_EQ(bits[0].Data.RestLevel, 0);
    EXPECT_EQ(bits[1].Data.DataNbr, 1);
    EXPECT_EQ(bits[1].Data.Datas[1].PulseWidth, 95u);
    EXPECT_EQ(bits[1].Data.Datas[1].Valid, 1);
    EXPECT_EQ(bits[1].Data.RestLevel, 1);
    EXPECT_EQ(Decoder.LastLevel(), 1);
}

TEST_F(PulseTimer, ReceiverRestingActiveAtStartGivesOneBadBitThenRealBits) {
    // The first step already sees the line away from the initial rest level 0.
    Run(Pulses({100, 200, 100}, 1000, /*inverted=*/true), 3500);
    const auto bits = EventsWithStatus(StatusNewBit);
    ASSERT_EQ(bits.size(), 4u);
    EXPECT_EQ(bits[0].Data.Datas[0].PulseWidth, 245u);
    EXPECT_EQ(bits[0].Data.Datas[0].Valid, 0);
    const int expectedValues[] = {0, 1, 0};
    for (int k = 0; k < 3; ++k) {
        const TDcf77DataRec e = bits[k + 1].Data.Datas[k + 1];
        EXPECT_EQ(e.Valid, 1) << "entry " << k + 1;
        EXPECT_EQ(e.Value, expectedValues[k]) << "entry " << k + 1;
        EXPECT_EQ(bits[k + 1].Data.RestLevel, 1);
    }
}

TEST_F(PulseTimer, EveryLineCountsTowardsTheLevel) {
    for (std::uint8_t line : {LineCTS, LineDSR, LineDCD, LineRI}) {
        Events.clear();
        LineMask = line;
        const double start = ElapsedMs + 1000;
        Run(Pulses({200}, start), start + 400);
        const auto bits = EventsWithStatus(StatusNewBit);
        ASSERT_EQ(bits.size(), 1u) << "line " << int(line);
        EXPECT_EQ(bits[0].Data.Datas[bits[0].Data.DataNbr].Value, 1) << "line " << int(line);
    }
}

TEST_F(PulseTimer, LineReportCarriesTheMaskBeforeTheLevelIsSampled) {
    std::vector<std::uint8_t> reports;
    Decoder.OnModemLines = [&](std::uint8_t lines) { reports.push_back(lines); };
    Lines.Mask = LineCTS | LineDCD;
    Decoder.TimerTick();
    Lines.Mask = 0;
    Decoder.TimerTick();
    EXPECT_EQ(reports, (std::vector<std::uint8_t>{5, 0}));
}

TEST_F(PulseTimer, TimerIsOffWhileTheStepRunsAndBackOnAtItsEnd) {
    std::vector<std::string> calls;
    Decoder.OnTimerEnable = [&](bool on) { calls.push_back(on ? "on" : "off"); };
    Decoder.OnModemLines = [&](std::uint8_t) { calls.push_back("lines"); };
    Decoder.OnData = [&](const TDcf77Rec &) { calls.push_back("data"); };
    Decoder.TimerTick(); // the first step times out at once: no edge since start-up
    EXPECT_EQ(calls, (std::vector<std::string>{"off", "lines", "data", "on"}));
}

class WrappingTicks : public DecoderFixture {
protected:
    WrappingTicks() : DecoderFixture(0xFFFFFFFFu - 1100) {}
};

TEST_F(WrappingTicks, PulseAcrossTheWrapMeasuresAsAnyOther) {
    Run(Pulses({200, 100}, 1000), 2500); // the second pulse's edge is 1 ms past the wrap
    const auto bits = EventsWithStatus(StatusNewBit);
    ASSERT_EQ(bits.size(), 2u);
    EXPECT_EQ(bits[0].Data.Datas[0].PulseWidth, 195u);
    EXPECT_EQ(bits[1].Data.Datas[1].PulseWidth, 95u);
    EXPECT_EQ(bits[1].Data.Datas[1].Valid, 1);
}

} // namespace
