// When the decoded time may set the computer's clock, and to which instant.

#include "ClockPolicy.h"

#include <gtest/gtest.h>

namespace {

TDcf77TimeRec Decoded(int year, int month, int day, int hour, int minute, bool cest = true) {
    TDcf77TimeRec t;
    t.MinuteOk = t.HourOk = t.DateOk = t.AllOk = 1;
    t.Year = static_cast<std::uint16_t>(year);
    t.Month = static_cast<std::uint16_t>(month);
    t.Day = static_cast<std::uint16_t>(day);
    t.Hour = static_cast<std::uint16_t>(hour);
    t.Minute = static_cast<std::uint16_t>(minute);
    t.Z1 = cest ? 1 : 0;
    t.Z2 = cest ? 0 : 1;
    t.ZoneOk = 1;
    return t;
}

constexpr std::int64_t k20180703_1235Utc = 1530621300; // 2018-07-03 12:35:00 UTC

TEST(TransmittedInstant, UsesTheTransmittersOffsetWhateverTheComputersZone) {
    EXPECT_EQ(TransmittedUtcSeconds(Decoded(2018, 7, 3, 14, 35, true)), k20180703_1235Utc);
    // 14:35 CET is 13:35 UTC.
    EXPECT_EQ(TransmittedUtcSeconds(Decoded(2018, 7, 3, 14, 35, false)), k20180703_1235Utc + 3600);
    // Midnight CET belongs to the previous UTC day.
    EXPECT_EQ(TransmittedUtcSeconds(Decoded(2027, 1, 1, 0, 0, false)), 1798758000);
}

TEST(TransmittedInstant, NeedsAGoodTimeAndAnUnambiguousZone) {
    TDcf77TimeRec bothZones = Decoded(2018, 7, 3, 14, 35);
    bothZones.Z2 = 1;
    bothZones.ZoneOk = 0;
    TDcf77TimeRec notAllOk = Decoded(2018, 7, 3, 14, 35);
    notAllOk.AllOk = 0;
    const TDcf77TimeRec impossibleDate = Decoded(2026, 2, 30, 12, 0);
    EXPECT_FALSE(TransmittedUtcSeconds(bothZones));
    EXPECT_FALSE(TransmittedUtcSeconds(notAllOk));
    EXPECT_FALSE(TransmittedUtcSeconds(impossibleDate));
}

class ClockPolicy : public ::testing::Test {
protected:
    // A complete frame for hh:mm declared at `markTick`, then its second 0 seen 985 ms later.
    std::optional<std::int64_t> Minute(int hour, int minute, std::uint32_t markTick,
                                       std::uint32_t edgeAfterMark = 985) {
        Policy.FrameComplete(Decoded(2018, 7, 3, hour, minute), markTick);
        return Policy.EntryZero(markTick + edgeAfterMark);
    }
    TClockPolicy Policy;
};

TEST_F(ClockPolicy, ASingleGoodMinuteDoesNotSetTheClockTheNextConsecutiveOneDoes) {
    EXPECT_FALSE(Minute(14, 34, 1000));
    EXPECT_EQ(Minute(14, 35, 61000), k20180703_1235Utc * 1000);
    EXPECT_EQ(Minute(14, 36, 121000), (k20180703_1235Utc + 60) * 1000);
}

TEST_F(ClockPolicy, AMinuteThatJumpsIsNotUsedButStartsANewChain) {
    EXPECT_FALSE(Minute(14, 34, 1000));
    EXPECT_FALSE(Minute(15, 35, 61000)); // good parity, an hour off
    EXPECT_FALSE(Minute(14, 36, 121000));
    EXPECT_TRUE(Minute(14, 37, 181000));
}

TEST_F(ClockPolicy, ALostMinuteBreaksTheChain) {
    EXPECT_FALSE(Minute(14, 34, 1000));
    EXPECT_FALSE(Minute(14, 36, 121000)); // 14:35 never completed
    EXPECT_TRUE(Minute(14, 37, 181000));
}

TEST_F(ClockPolicy, SecondZeroMustArriveWhereTheMinuteMarkPutsIt) {
    EXPECT_FALSE(Minute(14, 34, 1000));
    // The remainder of a pulse in second 59, timed right after the mark: a second early.
    EXPECT_FALSE(Minute(14, 35, 61000, 5));
    EXPECT_FALSE(Minute(14, 36, 121000, 60000)); // signal back a minute later
    EXPECT_TRUE(Minute(14, 37, 181000, 900));
}

TEST_F(ClockPolicy, EachConfirmedMinuteSetsTheClockOnceAtMost) {
    Minute(14, 34, 1000);
    Policy.FrameComplete(Decoded(2018, 7, 3, 14, 35), 61000);
    EXPECT_TRUE(Policy.EntryZero(61985));
    EXPECT_FALSE(Policy.EntryZero(62985)); // a later entry 0 after a broken frame
}

TEST_F(ClockPolicy, WorksAcrossTheTickWrap) {
    EXPECT_FALSE(Minute(14, 34, 0xFFFFFFFFu - 61000));
    EXPECT_TRUE(Minute(14, 35, 0xFFFFFFFFu - 500)); // its second 0 comes after the wrap
}

} // namespace
