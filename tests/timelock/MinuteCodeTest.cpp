// The lock's reading of a minute's code: what decodes, what is refused, what the rules fill in.

#include "MinuteCode.h"
#include "Dcf77Signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono;

// A day plus minutes counts whole minutes since the epoch, hence the factor 60 to get UTC seconds:
// 1 January 1970 with 1h is 60 minutes, so 3600.
std::int64_t Utc(sys_days day, minutes timeOfDay) {
    return (day + timeOfDay).time_since_epoch().count() * 60;
}

// With full confidence on each bit, a refusal comes from the bits themselves unless a test lowers
// the confidence afterwards.
TReadFrame ClearFrame(const TCodeBits &bits) {
    TReadFrame frame;
    frame.Bit = bits;
    frame.Confidence.fill(1.0f);
    return frame;
}

TEST(MinuteCode, GeneratedMinutesDecodeToTheirUtcInstant) {
    // These instants stress the step from UTC to civil time: 01:00 UTC on 29 March is already
    // 03:00 CEST, 23:59 UTC on 30 June is 01:59 on 1 July, and 2075 lies 49 years past the
    // reference year used below.
    const std::int64_t instants[] = {
        Utc(sys_days{2026y / December / 15d}, 9h + 57min),
        Utc(sys_days{2026y / March / 29d}, 1h),           // first minute of CEST
        Utc(sys_days{2026y / October / 25d}, 0h + 59min), // last minute of CEST
        Utc(sys_days{2027y / June / 30d}, 23h + 59min),
        Utc(sys_days{2075y / February / 28d}, 12h),
    };
    for (const std::int64_t utc : instants) {
        const TCivilMinute civil = CivilMinuteAt(utc);
        const TTimeCodeBits sent = EncodeTimeCode(civil);
        TCodeBits bits;
        std::copy(sent.begin(), sent.end(), bits.begin());
        const auto decoded = DecodeFrame(ClearFrame(bits), 2026, 0.5f);
        ASSERT_TRUE(decoded) << utc;
        EXPECT_EQ(decoded->Utc, utc);
        EXPECT_EQ(decoded->Civil.SummerTime, civil.SummerTime);
        // The lock's own prediction of that minute agrees with the generator wherever the time
        // alone decides a bit.
        const TCodeBits predicted = EncodeMinute(decoded->Civil);
        for (int bit = 0; bit < kCodeBits; ++bit) {
            if (!IsPredictableBit(bit)) continue;
            EXPECT_EQ(predicted[bit], bits[bit]) << "bit " << bit;
        }
    }
}

struct TBrokenFrame {
    const char *What;
    std::function<void(TReadFrame &)> Break;
};

// Moves a field's bits and keeps its parity even, so that only the rule under test is broken.
void SetWithParity(TReadFrame &f, int bit, int value, int parityBit) {
    // A bit that already has the value must leave the parity bit alone, since only a real change
    // turns the group's sum from even to odd.
    if (f.Bit[bit] == value) return;
    f.Bit[bit] = static_cast<std::uint8_t>(value);
    f.Bit[parityBit] ^= 1;
}

TEST(MinuteCode, FramesThatBreakARuleDoNotDecode) {
    // Tuesday 15 December 2026, 10:57 CET.
    const TCodeBits good =
        EncodeMinute(CivilTimeAt(Utc(sys_days{2026y / December / 15d}, 9h + 57min), false));
    // The unbroken frame has to decode first; otherwise the refusals below would prove nothing
    // about the rule each case breaks.
    ASSERT_TRUE(DecodeFrame(ClearFrame(good), 2026, 0.5f));
    const TBrokenFrame cases[] = {
        {"minute parity", [](TReadFrame &f) { f.Bit[21] ^= 1; }},
        {"date parity", [](TReadFrame &f) { f.Bit[50] ^= 1; }},
        {"bit 0 set", [](TReadFrame &f) { f.Bit[0] = 1; }},
        {"bit 20 clear", [](TReadFrame &f) { f.Bit[20] = 0; }},
        {"both zone bits", [](TReadFrame &f) { f.Bit[17] = f.Bit[18] = 1; }},
        {"minute units 15", [](TReadFrame &f) { SetWithParity(f, 24, 1, 28); }}, // 7 + 8
        {"wrong weekday", [](TReadFrame &f) { SetWithParity(f, 42, 1, 58); }},   // Wednesday
        {"31 December as 31 November",
         [](TReadFrame &f) {
             SetWithParity(f, 49, 0, 58);
             SetWithParity(f, 45, 1, 58);
         }},
        {"a bit read too weakly", [](TReadFrame &f) { f.Confidence[33] = 0.3f; }},
    };
    for (const TBrokenFrame &c : cases) {
        // Each case starts from a fresh copy, so that breaks do not add up or cancel each other.
        TReadFrame frame = ClearFrame(good);
        c.Break(frame);
        EXPECT_FALSE(DecodeFrame(frame, 2026, 0.5f)) << c.What;
    }
}

TEST(MinuteCode, TwoDigitYearsAreReadWithinFiftyYearsOfTheReference) {
    // The code carries two year digits, and the reference picks the century. With 2026, 75 is 2075
    // (49 ahead) and not 1975 (51 back); 76 is 50 years away both ways and goes to the past, 1976.
    // With 2099, 01 is 2101.
    for (const auto &[day, reference] : {std::pair{sys_days{2075y / June / 1d}, 2026},
                                         std::pair{sys_days{1976y / June / 1d}, 2026},
                                         std::pair{sys_days{2101y / January / 3d}, 2099}}) {
        const std::int64_t utc = Utc(day, 12h);
        const TCodeBits bits = EncodeMinute(CivilTimeAt(utc, true));
        const auto decoded = DecodeFrame(ClearFrame(bits), reference, 0.5f);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->Utc, utc);
    }
}

TEST(MinuteCode, RulesFillOneUnreadBitPerParityGroupAndTheFixedBits) {
    const TCodeBits good =
        EncodeMinute(CivilTimeAt(Utc(sys_days{2026y / December / 15d}, 9h + 57min), false));
    TReadFrame frame = ClearFrame(good);
    // Bits 0 and 20 have fixed values and 18 is the opposite of 17. Bits 23, 30 and 44 lie one
    // each in the minute, hour and date groups, where even parity settles a single unknown.
    for (int bit : {0, 18, 20, 23, 30, 44})
        frame.Confidence[bit] = 0;
    const TReadFrame filled = FillFromRules(frame, 0.2f);
    EXPECT_EQ(filled.Bit, good);
    EXPECT_TRUE(DecodeFrame(filled, 2026, 0.2f));
    EXPECT_FALSE(DecodeFrame(filled, 2026, 0.5f)); // a filled bit is only just good enough

    // Bits 23 and 24 now share one parity bit, which gives their sum but not which of them is set.
    // The frame still has its zero confidences, because the filling above returned a separate
    // frame.
    frame.Confidence[24] = 0; // a second unread bit in the minute's group
    EXPECT_FALSE(DecodeFrame(FillFromRules(frame, 0.2f), 2026, 0.2f));
}

// The instant must be midnight UTC itself: 01:00 on 1 July is refused, and 1 April starts a month
// but ends no leap second day.
TEST(MinuteCode, LeapSecondEndsOnlyAtTheStartOfJanuaryAndJuly) {
    EXPECT_TRUE(EndsLeapSecondDay(Utc(sys_days{2027y / July / 1d}, 0min)));
    EXPECT_TRUE(EndsLeapSecondDay(Utc(sys_days{2027y / January / 1d}, 0min)));
    EXPECT_FALSE(EndsLeapSecondDay(Utc(sys_days{2027y / April / 1d}, 0min)));
    EXPECT_FALSE(EndsLeapSecondDay(Utc(sys_days{2027y / July / 1d}, 1h)));
    EXPECT_TRUE(StartsMonth(Utc(sys_days{2027y / April / 1d}, 0min)));
}

} // namespace
