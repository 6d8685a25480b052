// The windows within the second and the symbols' patterns, derived from each station's table:
// DCF77's are the lock's own windows to the millisecond, and every other station's windows lie
// between its symbols' pulse ends, so that each symbol fills a window wholly or not at all.

#include "StationWindows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StationWindows, Dcf77sAreTheLocksOwn) {
    const TSecondWindows w = SecondWindowsOf(StationTable(TStationId::Dcf77));
    const TSecondWindows &own = kDcf77Windows;
    EXPECT_EQ(w.EdgeHalf, own.EdgeHalf);
    EXPECT_EQ(w.PulseFrom, own.PulseFrom);
    EXPECT_EQ(w.PulseTo, own.PulseTo);
    EXPECT_EQ(w.LongFrom, own.LongFrom);
    EXPECT_EQ(w.LongTo, own.LongTo);
    EXPECT_EQ(w.QuietAfter, own.QuietAfter);
    EXPECT_EQ(w.QuietSampleFrom, own.QuietSampleFrom);
    EXPECT_EQ(w.QuietSampleTo, own.QuietSampleTo);
    EXPECT_EQ(w.MoreWindows, 0);
    EXPECT_EQ(w.ReadAt, own.ReadAt);
    EXPECT_EQ(w.CoarseQuiet, own.CoarseQuiet);
}

struct TWindowsCase {
    TStationId Station;
    std::vector<TWindowSpan> Telling; // the long window, then the others
    double QuietAfter, ReadAt, CoarseQuiet;
    // Each symbol's filled windows, "1" filled, "0" empty, in the table's order of symbols.
    std::vector<std::string> Patterns;
};

const TWindowsCase kWindowsCases[] = {
    {TStationId::Msf,
     {{110, 190}, {210, 290}, {310, 490}},
     550,
     500,
     400,
     {"000", "100", "110", "010", "111"}},
    {TStationId::Wwvb, {{210, 490}, {510, 790}}, 850, 800, 150, {"00", "10", "11"}},
    {TStationId::Jjy40, {{210, 490}, {510, 790}}, 850, 800, 150, {"11", "10", "00"}},
    {TStationId::Jjy60, {{210, 490}, {510, 790}}, 850, 800, 150, {"11", "10", "00"}},
};

class StationWindowsOf : public ::testing::TestWithParam<TWindowsCase> {};

TEST_P(StationWindowsOf, LieBetweenTheSymbolsPulseEnds) {
    const TWindowsCase &c = GetParam();
    const TStationTable &table = StationTable(c.Station);
    const TSecondWindows w = SecondWindowsOf(table);
    EXPECT_EQ(w.PulseFrom, 10);
    ASSERT_EQ(1 + w.MoreWindows, static_cast<int>(c.Telling.size()));
    EXPECT_EQ(w.LongFrom, c.Telling[0].From);
    EXPECT_EQ(w.LongTo, c.Telling[0].To);
    for (int i = 0; i < w.MoreWindows; ++i) {
        EXPECT_EQ(w.More[static_cast<std::size_t>(i)].From, c.Telling[i + 1].From) << i;
        EXPECT_EQ(w.More[static_cast<std::size_t>(i)].To, c.Telling[i + 1].To) << i;
    }
    EXPECT_EQ(w.QuietAfter, c.QuietAfter);
    EXPECT_EQ(w.ReadAt, c.ReadAt);
    // The coarse search's quiet stretch before a pulse start: none of the longest pulse in it.
    EXPECT_EQ(w.CoarseQuiet, c.CoarseQuiet);
    // The quiet sample lies after the longest pulse and ends before the next edge window.
    EXPECT_GE(w.QuietSampleFrom, w.QuietAfter);
    EXPECT_LE(w.QuietSampleTo, 1000 - w.EdgeHalf);
    EXPECT_GT(w.QuietSampleTo, w.QuietSampleFrom);

    const TSymbolPatterns patterns = SymbolPatternsOf(table, w);
    ASSERT_EQ(patterns.Count, static_cast<int>(c.Patterns.size()));
    for (int s = 0; s < patterns.Count; ++s) {
        std::string filled;
        for (int i = 0; i < patterns.Windows; ++i)
            filled +=
                patterns.Symbol[static_cast<std::size_t>(s)].Fills[static_cast<std::size_t>(i)]
                    ? '1'
                    : '0';
        EXPECT_EQ(filled, c.Patterns[static_cast<std::size_t>(s)])
            << table.Symbols[static_cast<std::size_t>(s)].Name;
    }
}

INSTANTIATE_TEST_SUITE_P(Stations, StationWindowsOf, ::testing::ValuesIn(kWindowsCases));

// A second read with each symbol's pattern of clear windows reads as that symbol, whichever.
TEST(StationWindows, EachSymbolsPatternReadsAsThatSymbol) {
    for (TStationId id : {TStationId::Msf, TStationId::Wwvb, TStationId::Jjy60}) {
        const TStationTable &table = StationTable(id);
        const TSymbolPatterns patterns = SymbolPatternsOf(table, SecondWindowsOf(table));
        for (int s = 0; s < patterns.Count; ++s) {
            TSecondReading reading;
            for (int i = 0; i < patterns.Windows; ++i)
                reading.SymbolLlr[static_cast<std::size_t>(i)] =
                    patterns.Symbol[static_cast<std::size_t>(s)].Fills[static_cast<std::size_t>(i)]
                        ? 4
                        : -4;
            const TSymbolReading read = ReadSymbol(patterns, reading);
            EXPECT_EQ(read.Symbol, s) << table.Name << " " << s;
            EXPECT_GE(read.MarginNats, 4) << table.Name << " " << s;
        }
    }
}

// The frame writer orders a field's bits in place, in room for 16: no table's field has more.
TEST(StationWindows, NoFieldHasMoreBitsThanTheFrameWriterOrdersInPlace) {
    for (TStationId id : kAllStations) {
        const TStationTable &table = StationTable(id);
        for (const TFrameLayout *layout : {&table.Frame, &table.CallSignFrame})
            for (const TFrameField &field : layout->Fields)
                EXPECT_LE(field.Bits.size(), 16u) << table.Name;
    }
}

} // namespace
