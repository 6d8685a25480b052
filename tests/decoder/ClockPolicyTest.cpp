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

constexpr TDcf77DataRec kValidZero{95, 1, 0};

class ClockPolicy : public ::testing::Test {
protected:
    // A complete frame for hh:mm whose second 58 began at `second58Edge`, then its second 0
    // seen `edgeAfter58` ms later with the record `entry`.
    std::optional<std::int64_t> Minute(int hour, int minute, std::uint32_t second58Edge,
                                       std::uint32_t edgeAfter58 = 2000,
                                       TDcf77DataRec entry = kValidZero) {
        Policy.FrameComplete(Decoded(2018, 7, 3, hour, minute), second58Edge);
        return Policy.EntryZero(entry, second58Edge + edgeAfter58);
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

// Only a second 0 that looks like the minute's real start sets the clock: a valid 0, its edge
// two seconds after second 58's within the tolerance of the polling step and the receiver. The
// instant returned is the one its edge tick stands for: the minute's start, or a little before
// it when second 58's edge puts the start later (a spike can start a pulse early, never late).
TEST_F(ClockPolicy, SecondZeroMustBeAValidZeroWhereSecond58PutsIt) {
    constexpr std::int64_t kNotSet = -1;
    struct Case {
        const char *what;
        std::uint32_t edgeAfter58;
        TDcf77DataRec entry;
        std::int64_t edgeBeforeStartMs; // how long before the minute's start the edge tick is
    };
    const Case cases[] = {
        {"on time", 2000, kValidZero, 0},
        {"a 1-bit pulse (195 ms) on time", 2000, {195, 1, 1}, kNotSet},
        {"a bad bit on time", 2000, {155, 0, 0}, kNotSet},
        {"second 0 seen one step later than second 58", 2005, kValidZero, 0},
        {"second 0 seen one step earlier than second 58", 1995, kValidZero, 5},
        {"at the early edge of the tolerance", 1990, kValidZero, 10},
        {"at the late edge of the tolerance", 2010, kValidZero, 0},
        {"just too early", 1989, kValidZero, kNotSet},
        {"just too late", 2011, kValidZero, kNotSet},
        // A 10 ms spike 100 ms before second 0 makes a 0 bit measure 195 (a valid 1) and a 30
        // ms one 30 ms before makes it measure 125 (a valid 0): both start early.
        {"spike 100 ms before, as a 1", 1900, {195, 1, 1}, kNotSet},
        {"spike 30 ms before, as a 0", 1970, {125, 1, 0}, kNotSet},
        {"a pulse in second 59", 1000, kValidZero, kNotSet},
        {"right after the mark", 1020, kValidZero, kNotSet},
        {"signal back a minute later", 62000, kValidZero, kNotSet},
        {"before second 58 (ticks out of order)", 0xFFFFFFFFu - 5, kValidZero, kNotSet},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Policy = TClockPolicy{};
        ASSERT_FALSE(Minute(14, 34, 1000));
        const std::optional<std::int64_t> instant = Minute(14, 35, 61000, c.edgeAfter58, c.entry);
        if (c.edgeBeforeStartMs == kNotSet)
            EXPECT_FALSE(instant.has_value());
        else
            EXPECT_EQ(instant, k20180703_1235Utc * 1000 - c.edgeBeforeStartMs);
    }
}

TEST_F(ClockPolicy, EachConfirmedMinuteSetsTheClockOnceAtMost) {
    Minute(14, 34, 1000);
    Policy.FrameComplete(Decoded(2018, 7, 3, 14, 35), 61000);
    EXPECT_TRUE(Policy.EntryZero(kValidZero, 63000));
    EXPECT_FALSE(Policy.EntryZero(kValidZero, 63000)); // a later entry 0 after a broken frame
}

// A refused second 0 costs only its own minute: the chain goes on.
TEST_F(ClockPolicy, ARefusedSecondZeroDoesNotBreakTheChain) {
    EXPECT_FALSE(Minute(14, 34, 1000));
    EXPECT_FALSE(Minute(14, 35, 61000, 1900, {195, 1, 1}));
    EXPECT_TRUE(Minute(14, 36, 121000));
}

TEST_F(ClockPolicy, WorksAcrossTheTickWrap) {
    EXPECT_FALSE(Minute(14, 34, 0xFFFFFFFFu - 61000));
    EXPECT_TRUE(Minute(14, 35, 0xFFFFFFFFu - 1000)); // its second 0 comes after the wrap
}

} // namespace
