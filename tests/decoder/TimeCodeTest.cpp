// The field decodings: parity, validity and range rules, texts, and the year's century.

#include "TimeCode.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// Sets bits firstBit, firstBit+1, ... to the given values, all valid.
void SetBits(TDcf77DatasRec &datas, int firstBit, std::initializer_list<int> values) {
    // The count of values decides how far the writing goes and nothing checks it, so each caller
    // must pass as many values as the field has bits.
    int bit = firstBit;
    for (int v : values)
        datas[bit++] = {v ? 195u : 95u, 1, static_cast<std::uint8_t>(v)};
}

// A frame for 14:35 on Tuesday 3 July (20)18, every parity right.
TDcf77DatasRec GoodFrame() {
    TDcf77DatasRec d{};
    // Bits run from the lowest weight up (1, 2, 4, 8, 10, 20, 40), so this is 1 + 4 + 10 + 20 =
    // 35. Its four ones are already an even count, which is why the parity bit is 0.
    SetBits(d, 21, {1, 0, 1, 0, 1, 1, 0, 0}); // minute 35, parity 0
    SetBits(d, 29, {0, 0, 1, 0, 1, 0, 0});    // hour 14, parity 0
    SetBits(d, 36, {1, 1, 0, 0, 0, 0});       // day 3
    SetBits(d, 42, {0, 1, 0});                // Tuesday
    SetBits(d, 45, {1, 1, 1, 0, 0});          // July
    SetBits(d, 50, {0, 0, 0, 1, 1, 0, 0, 0}); // year 18
    SetBits(d, 58, {0});                      // 2+1+3+2 = 8 ones: even
    return d;
}

TEST(MinuteField, DecodesWithGoodParityAndRange) {
    struct Case {
        std::initializer_list<int> bits; // 21..28
        bool ok;
        int minute;
        const char *text;
    };
    const Case cases[] = {
        {{1, 0, 0, 1, 0, 1, 0, 1}, true, 29, "29"}, // three ones, parity 1
        {{1, 0, 0, 1, 0, 1, 0, 0}, false, 0, "--"}, // parity wrong
        {{1, 0, 1, 0, 0, 0, 0, 0}, true, 5, "05"},  // leading zero
        {{1, 1, 1, 1, 0, 1, 0, 1}, true, 35, "35"}, // units 15 + 20: accepted by its sum
        {{0, 0, 0, 0, 0, 1, 1, 0}, false, 0, "--"}, // 60: out of range, parity right
        {{0, 0, 0, 0, 0, 0, 0, 0}, true, 0, "00"},
    };
    for (const Case &c : cases) {
        TDcf77DatasRec d{};
        SetBits(d, 21, c.bits);
        TDcf77TimeRec t;
        // Preset to 1 so that the last check shows the minute decoder clearing it, for accepted
        // minutes as well as rejected ones.
        t.AllOk = 1;
        DecodeMinuteInto(d, t);
        EXPECT_EQ(t.MinuteOk, c.ok ? 1 : 0) << c.text;
        EXPECT_EQ(t.Minute, c.minute) << c.text;
        // A rejected minute and a real minute 0 both leave Minute at 0; MinuteOk and the text tell
        // them apart.
        EXPECT_EQ(t.MinuteStr, c.text);
        EXPECT_EQ(t.AllOk, 0);
    }
}

TEST(MinuteField, OneInvalidBitRejectsItEvenWithMatchingParity) {
    for (int bad = 21; bad <= 28; ++bad) {
        TDcf77DatasRec d{};
        SetBits(d, 21, {1, 0, 0, 1, 0, 1, 0, 1});
        // For bits 22, 23, 25 and 27 the value was 0 already, so three ones and parity 1 still
        // match and only Valid can cause the rejection. For the other four, the cleared value
        // upsets the parity too.
        d[bad].Valid = 0;
        d[bad].Value = 0;
        d[28].Value = static_cast<std::uint8_t>(bad == 28 ? 0 : d[28].Value);
        TDcf77TimeRec t;
        DecodeMinuteInto(d, t);
        EXPECT_EQ(t.MinuteOk, 0) << "bad bit " << bad;
        EXPECT_EQ(t.MinuteStr, "--");
    }
}

TEST(HourField, RejectsTwentyFourEvenWithMatchingParity) {
    TDcf77DatasRec d{};
    SetBits(d, 29, {0, 0, 1, 0, 0, 1, 0}); // 4 + 20 = 24, two ones
    TDcf77TimeRec t;
    // A leftover hour, so that the 0 expected below proves a rejection overwrites the old value.
    t.Hour = 13;
    DecodeHourInto(d, t);
    EXPECT_EQ(t.HourOk, 0);
    EXPECT_EQ(t.Hour, 0);
    EXPECT_EQ(t.HourStr, "--");

    // The same record is used again: a good hour must replace the state the rejection left behind.
    // The bits give 1 + 2 + 20, and parity 1 brings the ones to four.
    SetBits(d, 29, {1, 1, 0, 0, 0, 1, 1}); // 23
    DecodeHourInto(d, t);
    EXPECT_EQ(t.HourOk, 1);
    EXPECT_EQ(t.HourStr, "23");
}

TEST(DateField, GoodMinuteHourAndDateSetAllOk) {
    const TDcf77DatasRec d = GoodFrame();
    TDcf77TimeRec t;
    // The minute goes first because its decoder clears AllOk; the 1 expected below has to come
    // from the later calls.
    DecodeMinuteInto(d, t);
    DecodeHourInto(d, t);
    DecodeDateInto(d, 2018, t);
    EXPECT_EQ(t.AllOk, 1);
    EXPECT_EQ(t.HourStr, "14");
    EXPECT_EQ(t.MinuteStr, "35");
    EXPECT_EQ(t.Day, 3);
    EXPECT_EQ(t.DayStr, "03");
    EXPECT_EQ(t.DayOfWeek, 2);
    EXPECT_EQ(t.DayOfWeekStr, "Tuesday");
    EXPECT_EQ(t.Month, 7);
    EXPECT_EQ(t.MonthStr, "07");
    EXPECT_EQ(t.MonthName, "July");
    EXPECT_EQ(t.Year, 2018);
    EXPECT_EQ(t.YearStr, "2018");
}

TEST(DateField, BadDateResetsEveryDateFieldAndAllOk) {
    struct Case {
        const char *what;
        void (*spoil)(TDcf77DatasRec &);
    };
    const Case cases[] = {
        {"parity", [](TDcf77DatasRec &d) { d[58].Value = 1; }},
        {"invalid bit", [](TDcf77DatasRec &d) { d[57].Valid = 0; }},
        {"day 0",
         [](TDcf77DatasRec &d) {
             // Day 3 had two ones, so clearing them takes the group from eight to six and the
             // parity bit stays right.
             SetBits(d, 36, {0, 0, 0, 0, 0, 0});
         }},
        {"month 13",
         [](TDcf77DatasRec &d) {
             // 1 + 2 + 10 = 13 has three ones, as July had, so the parity is unchanged.
             SetBits(d, 45, {1, 1, 0, 0, 1});
         }},
        {"weekday 0",
         [](TDcf77DatasRec &d) {
             // Tuesday's single one is lost, leaving seven; setting the parity bit makes eight
             // again.
             SetBits(d, 42, {0, 0, 0}), d[58].Value = 1;
         }},
    };
    for (const Case &c : cases) {
        TDcf77DatasRec d = GoodFrame();
        c.spoil(d);
        // The string_view makes this compare the text; two plain char pointers would be compared
        // by address.
        const bool parityCase = std::string_view(c.what) == "parity";
        const bool validCase = std::string_view(c.what) == "invalid bit";
        if (!parityCase && !validCase) { // range cases must fail on range alone
            ASSERT_TRUE(ParityGroupGood(d, kDateParity)) << c.what;
        }
        TDcf77TimeRec t;
        // Minute and hour are good in every case, so AllOk can end at 0 only because of the date.
        DecodeMinuteInto(d, t);
        DecodeHourInto(d, t);
        DecodeDateInto(d, 2018, t);
        EXPECT_EQ(t.MinuteOk, 1) << c.what;
        EXPECT_EQ(t.DateOk, 0) << c.what;
        EXPECT_EQ(t.AllOk, 0) << c.what;
        EXPECT_EQ(t.Day, 0) << c.what;
        EXPECT_EQ(t.DayStr, "--") << c.what;
        EXPECT_EQ(t.DayOfWeekStr, "---------") << c.what;
        EXPECT_EQ(t.MonthStr, "--") << c.what;
        EXPECT_EQ(t.MonthName, "---------") << c.what;
        EXPECT_EQ(t.Year, 0) << c.what;
        EXPECT_EQ(t.YearStr, "----") << c.what;
    }
}

TEST(DateField, NamesOfNineLettersFitWhole) {
    TDcf77DatasRec d = GoodFrame();
    SetBits(d, 42, {1, 1, 0});       // Wednesday
    SetBits(d, 45, {1, 0, 0, 1, 0}); // September: 2 ones instead of 3, weekday 1 more: even
    TDcf77TimeRec t;
    // Minute and hour are not decoded here, so the test looks at DateOk and not at AllOk.
    DecodeDateInto(d, 2018, t);
    ASSERT_EQ(t.DateOk, 1);
    EXPECT_EQ(t.DayOfWeekStr, "Wednesday");
    EXPECT_EQ(t.MonthName, "September");
}

// The signal sends two digits of the year; they are placed within the hundred years from the
// first year (the build's), whatever the computer's clock says.
TEST(DateField, YearLiesWithinTheHundredYearsFromTheFirstYear) {
    struct Case {
        int firstYear;
        int sent; // year within the century, 0 to 99
        int year;
    };
    // The expected year is the first one, from firstYear on, that ends in the sent digits. With
    // 2025, a sent 25 is 2025 itself, while 24 would give 2024, which is too early, and so becomes
    // 2124.
    const Case cases[] = {
        {2025, 25, 2025}, {2025, 99, 2099}, {2025, 0, 2100},  {2025, 24, 2124},
        {2000, 0, 2000},  {2000, 99, 2099}, {1999, 99, 1999}, {1999, 0, 2000},
        {2018, 18, 2018}, {2100, 0, 2100},  {9900, 99, 9999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstYear << " / " << c.sent);
        TDcf77DatasRec d = GoodFrame();
        // Greedy from the largest weight is right for these BCD weights.
        for (int k = kYearField.bitCount - 1, rest = c.sent; k >= 0; --k) {
            // For 99 this takes 80, 10, 8 and 1, leaving 19, 9, 1 and 0.
            const int bit = rest >= kBcdWeights[k] ? 1 : 0;
            rest -= bit * kBcdWeights[k];
            d[kYearField.firstBit + k] = {bit ? 195u : 95u, 1, static_cast<std::uint8_t>(bit)};
        }
        // The frame's parity bit was right for year 18 and must be worked out again. Year 25 has
        // three ones, which with six from day, weekday and month make nine, so the bit becomes 1.
        int ones = 0;
        for (int bit = kDateParity.firstBit; bit < kDateParity.parityBit; ++bit)
            ones += d[bit].Value;
        d[kDateParity.parityBit].Value = static_cast<std::uint8_t>(ones % 2);
        TDcf77TimeRec t;
        DecodeDateInto(d, c.firstYear, t);
        ASSERT_EQ(t.DateOk, 1);
        EXPECT_EQ(t.Year, c.year);
        EXPECT_EQ(t.YearStr.view(), std::to_string(c.year));
    }
}

TEST(ShortText, KeepsOnlyWhatFitsItsCapacity) {
    TShortStr<2> two = "2018";
    EXPECT_EQ(two, "20");
    TShortStr<9> nine = "Wednesday";
    EXPECT_EQ(nine, "Wednesday");
    // Assigning over a text that already fills the capacity: the old one is replaced and the new
    // one is cut after nine characters.
    nine = std::string("Donnerstagabend");
    EXPECT_EQ(nine, "Donnersta");
    EXPECT_EQ(nine.size(), 9u);
    TShortStr<4> empty;
    EXPECT_TRUE(empty.empty());
}

} // namespace

namespace {

TEST(ZoneFlags, AreDecodedWithTheMinuteAndOkOnlyWhenExactlyOneIsSet) {
    struct Case {
        int z1, z2, valid;
        int ok;
    };
    const Case cases[] = {{1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}};
    for (const Case &c : cases) {
        TDcf77DatasRec d{};
        SetBits(d, 17, {c.z1, c.z2});
        // Only the first flag loses its validity. The last case therefore has exactly one flag set
        // and must still be refused.
        d[17].Valid = static_cast<std::uint8_t>(c.valid);
        TDcf77TimeRec t;
        DecodeMinuteInto(d, t);
        EXPECT_EQ(t.ZoneOk, c.ok) << c.z1 << c.z2 << c.valid;
        // An invalid flag reads as 0 even though its stored value is 1, as in the last case.
        EXPECT_EQ(t.Z1, c.valid ? c.z1 : 0);
    }
}

} // namespace
