// The station tables held against the stations' published layouts: for each station, known
// minutes whose frames are written out here piece by piece from the published description (NIST
// SP 250-67 for WWVB, NPL's TAF001 for MSF, NICT's JJY pages), the announcements, and the checks
// that must reject a damaged frame. DCF77's table must agree with the two encoders that already
// exist (the generator's and the lock's).

#include "Dcf77Signal.h"
#include "MinuteCode.h"
#include "StationFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;

std::int64_t Utc(int y, unsigned m, unsigned d, int hour, int minute) {
    const sys_seconds t = sys_days{year{y} / m / d} + hours{hour} + minutes{minute};
    return t.time_since_epoch().count();
}

// One character a second: "M" a marker, "-" skipped, else the bit (MSF: A + 2 B, so "2" is
// A0 B1 and "3" A1 B1).
std::string FrameText(const TStationTable &table, const TStationFrame &frame) {
    std::string text;
    for (std::int8_t symbol : frame.Symbol) {
        if (symbol < 0) {
            text += '-';
            continue;
        }
        const TSymbolShape &shape = table.Symbols[static_cast<std::size_t>(symbol)];
        text +=
            shape.Marker ? 'M' : static_cast<char>('0' + shape.A + 2 * std::max<int>(shape.B, 0));
    }
    return text;
}

std::string Join(const std::vector<std::string> &pieces) {
    std::string all;
    for (const std::string &piece : pieces)
        all += piece;
    return all;
}

// The frame the station sends for the minute starting at utc, as text.
std::string SentFor(TStationId id, std::int64_t utc) {
    const TStationTable &table = StationTable(id);
    return FrameText(table, EncodeStationFrame(table, StationTimeAt(table, utc)));
}

TStationFrame FrameFromText(const TStationTable &table, const std::string &text) {
    TStationFrame frame;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-')
            frame.Symbol[i] = -1;
        else if (c == 'M')
            frame.Symbol[i] = static_cast<std::int8_t>(table.MarkerSymbol);
        else
            frame.Symbol[i] =
                static_cast<std::int8_t>(SymbolFor(table, (c - '0') & 1, (c - '0') >> 1));
    }
    return frame;
}

std::optional<TDecodedStationMinute> DecodeText(TStationId id, const std::string &text) {
    const TStationTable &table = StationTable(id);
    return DecodeStationFrame(table, FrameFromText(table, text), 2026);
}

// ---------------------------------------------------------------------------------------------
// WWVB: markers at 0, 9, 19, 29, 39, 49, 59; minute 1-3 (40, 20, 10) and 5-8 (8, 4, 2, 1); hour
// 12-13 (20, 10) and 15-18; day of year 22-23 (200, 100), 25-28 (80..10), 30-33; DUT1 sign
// 36-38 (101 plus, 010 minus), DUT1 40-43 (0.8..0.1 s); year 45-48 (80..10) and 50-53; leap
// year 55, leap second 56, DST 57 (at 24:00 UTC) and 58 (at 00:00 UTC); zeros at 4, 10, 11, 14,
// 20, 21, 24, 34, 35, 44, 54; the frame gives the minute its second 0 starts.

TEST(WwvbTable, TheRecordedMinuteIsWhatTheTableSends) {
    // 2022-08-14 04:00 UTC, day 226, DUT1 +0.0, not a leap year, DST in effect all day: the
    // frame the receiver in tests/data read from the line stamped 04:00:37 TAI on.
    const std::string sent = Join({"M",    "000", "0",    "0000", "M",         // minute 00
                                   "00",   "00",  "0",    "0100", "M",         // hour 04
                                   "00",   "10",  "0",    "0010", "M",         // day 2_2_
                                   "0110", "00",  "101",  "M",                 // day __6, DUT1 +
                                   "0000", "0",   "0010", "M",                 // 0.0 s, year 2_
                                   "0010", "0",   "0",    "0",    "11", "M"}); // year _2, flags
    EXPECT_EQ(SentFor(TStationId::Wwvb, Utc(2022, 8, 14, 4, 0)), sent);
    const auto decoded = DecodeText(TStationId::Wwvb, sent);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Utc, Utc(2022, 8, 14, 4, 0));
    EXPECT_EQ(FrameStartUtc(StationTable(TStationId::Wwvb), decoded->Utc), decoded->Utc);
}

TEST(WwvbTable, DaylightTimeBitsFollowTheUsRuleByUtcDay) {
    struct TCase {
        int Y;
        unsigned M, D;
        const char *Bits57And58;
    };
    // 2023: begins Sunday 12 March, ends Sunday 5 November.
    const TCase cases[] = {{2023, 3, 11, "00"}, {2023, 3, 12, "10"}, {2023, 3, 13, "11"},
                           {2023, 11, 4, "11"}, {2023, 11, 5, "01"}, {2023, 11, 6, "00"},
                           {2023, 1, 1, "00"},  {2023, 7, 4, "11"}};
    for (const TCase &c : cases) {
        for (int hour : {0, 12, 23}) {
            const std::string sent = SentFor(TStationId::Wwvb, Utc(c.Y, c.M, c.D, hour, 30));
            EXPECT_EQ(sent.substr(57, 2), c.Bits57And58) << c.Y << "-" << c.M << "-" << c.D;
        }
    }
}

TEST(WwvbTable, DamagedFramesAreRejectedButAMisreadBitIsTakenAsSent) {
    const std::string sent = SentFor(TStationId::Wwvb, Utc(2022, 8, 14, 4, 0));
    const auto with = [&sent](int second, char c) {
        std::string damaged = sent;
        damaged[static_cast<std::size_t>(second)] = c;
        return damaged;
    };
    EXPECT_FALSE(DecodeText(TStationId::Wwvb, with(9, '0'))) << "a marker missing";
    EXPECT_FALSE(DecodeText(TStationId::Wwvb, with(5, 'M'))) << "a marker out of place";
    EXPECT_FALSE(DecodeText(TStationId::Wwvb, with(44, '1'))) << "a fixed zero";
    EXPECT_FALSE(DecodeText(TStationId::Wwvb, with(37, '1'))) << "DUT1 sign both ways";
    EXPECT_FALSE(DecodeText(TStationId::Wwvb, with(55, '1'))) << "leap year flag in 2022";
    EXPECT_FALSE(DecodeText(TStationId::Wwvb, with(5, '1').replace(6, 1, "1")))
        << "minute units 8 + 4 is not a digit";
    // No parity: a 1 misread for a 0 in the minute gives another minute, believed.
    const auto misread = DecodeText(TStationId::Wwvb, with(8, '1'));
    ASSERT_TRUE(misread);
    EXPECT_EQ(misread->Utc, Utc(2022, 8, 14, 4, 1));
    const auto minus =
        DecodeText(TStationId::Wwvb, with(36, '0').replace(37, 2, "10").replace(42, 1, "1"));
    ASSERT_TRUE(minus);
    EXPECT_EQ(minus->Time.Dut1Tenths, -2);
}

// ---------------------------------------------------------------------------------------------
// MSF: second 0 a 500 ms minute marker; A bits 17-24 year (80..1), 25-29 month (10..1), 30-35
// day (20..1), 36-38 weekday (0 = Sunday), 39-44 hour (20..1), 45-51 minute (40..1), 52-59 the
// identifier 01111110; B bits 1-8 DUT1 plus, 9-16 minus (a count), 53 BST change imminent, 54-57
// odd parity over year, month + day, weekday, hour + minute, 58 BST in effect. The frame gives
// the minute that starts at its end, in UK civil time.

TEST(MsfTable, AKnownMinute) {
    // Sent 2022-08-14 03:59 UTC for 05:00 BST, Sunday.
    const std::string sent = Join({"M", std::string(16, '0'),
                                   "00100010",                               // year 22
                                   "01000",                                  // month 08
                                   "010100",                                 // day 14
                                   "000",                                    // Sunday
                                   "000101",                                 // hour 05
                                   "0000000",                                // minute 00
                                   "0", "1", "3", "1", "3", "3", "3", "0"}); // 52-59 with B
    EXPECT_EQ(SentFor(TStationId::Msf, Utc(2022, 8, 14, 4, 0)), sent);
    const auto decoded = DecodeText(TStationId::Msf, sent);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Utc, Utc(2022, 8, 14, 4, 0));
    EXPECT_TRUE(decoded->Time.SummerTime);
    EXPECT_EQ(FrameStartUtc(StationTable(TStationId::Msf), decoded->Utc), Utc(2022, 8, 14, 3, 59));
}

TEST(MsfTable, BstChangeImminentInTheFramesOfThe61MinutesBefore) {
    // BST begins at 01:00 UTC on 26 March 2023: the frames sent from 23:59 to 00:59 UTC carry
    // 53B, those for 00:58 and 01:01 do not.
    for (int m = -2; m <= 2; ++m) {
        const std::int64_t described = Utc(2023, 3, 26, 0, 0) + 60 * m;
        const bool expected = m >= 0;
        EXPECT_EQ(SentFor(TStationId::Msf, described)[53] == '3', expected) << m;
    }
    for (int m = 58; m <= 62; ++m) {
        const std::int64_t described = Utc(2023, 3, 26, 0, 0) + 60 * m;
        EXPECT_EQ(SentFor(TStationId::Msf, described)[53] == '3', m <= 60) << m;
        EXPECT_EQ(SentFor(TStationId::Msf, described)[58] == '3', m >= 60) << m;
    }
}

TEST(MsfTable, ParityIdentifierAndDut1) {
    const std::string sent = SentFor(TStationId::Msf, Utc(2022, 8, 14, 4, 0));
    // One A bit misread in each parity group, and the identifier broken, are all rejected.
    for (int second : {18, 26, 31, 37, 40, 46, 53, 59}) {
        std::string damaged = sent;
        damaged[static_cast<std::size_t>(second)] ^= 1; // '0' <-> '1', '2' <-> '3'
        EXPECT_FALSE(DecodeText(TStationId::Msf, damaged)) << second;
    }
    std::string plus = sent; // DUT1 +0.3 s: 1B-3B; A stays 0 there, so two pulses a second
    plus.replace(1, 3, "222");
    const auto decoded = DecodeText(TStationId::Msf, plus);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Time.Dut1Tenths, 3);
    const TSymbolShape &shape =
        StationTable(TStationId::Msf)
            .Symbols[static_cast<std::size_t>(
                FrameFromText(StationTable(TStationId::Msf), plus).Symbol[1])];
    ASSERT_EQ(shape.Pulses.size(), 2u);
    EXPECT_EQ(shape.Pulses[1].FromMs, 200);
    EXPECT_EQ(shape.Pulses[1].ToMs, 300);
    std::string both = plus;
    both[9] = '2';
    EXPECT_FALSE(DecodeText(TStationId::Msf, both)) << "DUT1 both ways";
}

// ---------------------------------------------------------------------------------------------
// JJY: the full carrier 0.8 s for 0, 0.5 s for 1, 0.2 s for a marker, markers as WWVB's;
// minute, hour and day of year in WWVB's places; 36 PA1 (even over 12-18), 37 PA2 (even over
// 1-8), 38 and 40 spare, 41-48 year (80..1), 50-52 weekday (0 = Sunday), 53 LS1, 54 LS2, 55-58
// zero; JST; the frame gives the current minute. At minutes 15 and 45, 40-48 carry the call sign
// and 50-55 the interruption notice.

TEST(JjyTable, NictExamples) {
    // 2004-04-01 17:25 JST, Thursday, day 92.
    const std::string sent =
        Join({"M",    "010",  "0",    "0101", "M",      // minute 25
              "00",   "01",   "0",    "0111", "M",      // hour 17
              "00",   "00",   "0",    "1001", "M",      // day 09_
              "0010", "00",   "0",    "1",    "0", "M", // day __2, PA1 0, PA2 1
              "0",    "0000", "0100", "M",              // year 04
              "100",  "0",    "0",    "0000", "M"});    // Thursday
    EXPECT_EQ(SentFor(TStationId::Jjy40, Utc(2004, 4, 1, 8, 25)), sent);
    EXPECT_EQ(SentFor(TStationId::Jjy60, Utc(2004, 4, 1, 8, 25)), sent);
    const auto decoded = DecodeText(TStationId::Jjy40, sent);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Utc, Utc(2004, 4, 1, 8, 25));
    EXPECT_EQ(decoded->Time.Weekday, 4);

    // 2016-06-10 17:15 JST, Friday, day 162: the call sign in 40-48, no year nor weekday.
    const std::string callSign =
        Join({"M",         "001", "0", "0101", "M",      // minute 15
              "00",        "01",  "0", "0111", "M",      // hour 17
              "00",        "01",  "0", "0110", "M",      // day 16_
              "0010",      "00",  "0", "1",    "0", "M", // day __2, PA1 0, PA2 1
              "---------", "M",                          // the call sign
              "000000",    "000", "M"});                 // no interruption
    EXPECT_EQ(SentFor(TStationId::Jjy40, Utc(2016, 6, 10, 8, 15)), callSign);
    const auto call =
        DecodeStationFrame(StationTable(TStationId::Jjy40),
                           FrameFromText(StationTable(TStationId::Jjy40), callSign), 2016);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->Utc, Utc(2016, 6, 10, 8, 15));
}

TEST(JjyTable, ParitiesAndLeapSecond) {
    const std::string sent = SentFor(TStationId::Jjy40, Utc(2004, 4, 1, 8, 25));
    for (int second : {2, 7, 13, 17, 36, 37}) {
        std::string damaged = sent;
        damaged[static_cast<std::size_t>(second)] ^= 1;
        EXPECT_FALSE(DecodeText(TStationId::Jjy40, damaged)) << second;
    }
    TStationTime leap = StationTimeAt(StationTable(TStationId::Jjy40), Utc(2016, 12, 1, 0, 0));
    leap.LeapSecondAhead = true;
    const TStationTable &table = StationTable(TStationId::Jjy40);
    const std::string text = FrameText(table, EncodeStationFrame(table, leap));
    EXPECT_EQ(text.substr(53, 2), "11");
    const auto decoded = DecodeText(TStationId::Jjy40, text);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->Time.LeapSecondAhead);
    EXPECT_TRUE(decoded->Time.LeapSecondPositive);
}

// ---------------------------------------------------------------------------------------------
// A frame with a few seconds unread: filled where a parity group has only that one unread, or
// where the second gives no time (DUT1); never where it carries a marker, a fixed bit, a flag or
// a field no parity covers, nor two unread in one group, which two fills would both pass.

struct TFillCase {
    TStationId Station;
    std::int64_t Utc;
    std::vector<int> Unread;
    bool Decodes;
    const char *What;
};

TEST(StationFrameFilling, FillsOnlyWhatTheChecksDecide) {
    const std::int64_t msf = Utc(2022, 8, 14, 4, 0), wwvb = Utc(2022, 8, 14, 4, 0);
    const std::int64_t jjy = Utc(2004, 4, 1, 8, 25);
    const TFillCase cases[] = {
        {TStationId::Msf, msf, {27}, true, "a month bit under 55B"},
        {TStationId::Msf, msf, {3}, true, "a DUT1 second"},
        {TStationId::Msf, msf, {3, 27, 46}, true, "one in each of two groups and DUT1"},
        {TStationId::Msf, msf, {18, 27, 37}, true, "year, month and weekday groups"},
        {TStationId::Msf, msf, {26, 27}, false, "two in the month and day group"},
        {TStationId::Msf, msf, {0}, false, "the minute marker"},
        {TStationId::Msf, msf, {58}, false, "the BST flag, which no parity covers"},
        {TStationId::Msf, msf, {53}, false, "the BST change flag"},
        {TStationId::Msf, msf, {55}, false, "a parity bit beside a fixed bit"},
        {TStationId::Msf, msf, {1, 2, 3, 4}, false, "more seconds than are filled"},
        {TStationId::Wwvb, wwvb, {6}, false, "a minute bit without parity"},
        {TStationId::Wwvb, wwvb, {41}, true, "a DUT1 bit"},
        {TStationId::Jjy40, jjy, {13}, true, "an hour bit under PA1"},
        {TStationId::Jjy40, jjy, {2, 13}, true, "one under PA2 and one under PA1"},
        {TStationId::Jjy40, jjy, {13, 15}, false, "two under PA1"},
    };
    for (const TFillCase &c : cases) {
        const TStationTable &table = StationTable(c.Station);
        const std::string sent = SentFor(c.Station, c.Utc);
        std::string damaged = sent;
        for (int second : c.Unread)
            damaged[static_cast<std::size_t>(second)] = '-';
        const auto whole = DecodeStationFrameFilling(table, FrameFromText(table, sent), 2026);
        ASSERT_TRUE(whole) << table.Name;
        EXPECT_FALSE(whole->Filled) << table.Name;
        const auto filled = DecodeStationFrameFilling(table, FrameFromText(table, damaged), 2026);
        EXPECT_EQ(filled.has_value(), c.Decodes) << table.Name << ": " << c.What;
        if (filled && c.Decodes) {
            EXPECT_EQ(filled->Utc, whole->Utc) << table.Name << ": " << c.What;
            EXPECT_EQ(filled->Time.SummerTime, whole->Time.SummerTime) << c.What;
            EXPECT_TRUE(filled->Filled) << c.What;
        }
    }
}

// A misread symbol where the parity filled another of its group is not caught: such a frame
// gives the minute the misread makes of it, and the lock never believes it alone.
TEST(StationFrameFilling, AMisreadBesideAFilledSecondIsNotCaught) {
    const TStationTable &table = StationTable(TStationId::Msf);
    std::string damaged = SentFor(TStationId::Msf, Utc(2022, 8, 14, 4, 0));
    damaged[51] ^= 1;  // the minute's units bit misread: :01
    damaged[43] = '-'; // the hour's 2 bit, in the same group, unread: filled as 1, so 07:01 BST
    const auto decoded = DecodeStationFrameFilling(table, FrameFromText(table, damaged), 2026);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->Filled);
    EXPECT_EQ(decoded->Utc, Utc(2022, 8, 14, 6, 1));
}

// ---------------------------------------------------------------------------------------------
// Every station: what the tables say beyond the positions, and every minute back to itself.

TEST(StationTables, SymbolsMinuteStartAndScale) {
    struct TCase {
        TStationId Id;
        TPulseCarrier Carrier;
        std::vector<int> PulseEndsMs; // the data symbols' last pulse ends, then the marker's
        TMinuteStart Start;
        TFrameRefers Refers;
        int OffsetMinutes, SummerExtraMinutes;
    };
    const TCase cases[] = {
        {TStationId::Dcf77,
         TPulseCarrier::Reduced,
         {100, 200, -1},
         TMinuteStart::AfterMissingPulse,
         TFrameRefers::NextMinute,
         60,
         60},
        {TStationId::Msf,
         TPulseCarrier::Reduced,
         {100, 200, 300, 300, 500},
         TMinuteStart::LongMarker,
         TFrameRefers::NextMinute,
         0,
         60},
        {TStationId::Wwvb,
         TPulseCarrier::Reduced,
         {200, 500, 800},
         TMinuteStart::TwoMarkers,
         TFrameRefers::CurrentMinute,
         0,
         0},
        {TStationId::Jjy40,
         TPulseCarrier::Full,
         {800, 500, 200},
         TMinuteStart::TwoMarkers,
         TFrameRefers::CurrentMinute,
         540,
         0},
        {TStationId::Jjy60,
         TPulseCarrier::Full,
         {800, 500, 200},
         TMinuteStart::TwoMarkers,
         TFrameRefers::CurrentMinute,
         540,
         0},
    };
    for (const TCase &c : cases) {
        const TStationTable &table = StationTable(c.Id);
        EXPECT_EQ(StationByName(table.Name), c.Id);
        EXPECT_EQ(table.Carrier, c.Carrier) << table.Name;
        std::vector<int> ends;
        for (const TSymbolShape &shape : table.Symbols)
            ends.push_back(shape.Pulses.empty() ? -1 : shape.Pulses.back().ToMs);
        EXPECT_EQ(ends, c.PulseEndsMs) << table.Name;
        EXPECT_TRUE(table.Symbols[static_cast<std::size_t>(table.MarkerSymbol)].Marker);
        EXPECT_EQ(table.MinuteStart, c.Start) << table.Name;
        EXPECT_EQ(table.Refers, c.Refers) << table.Name;
        EXPECT_EQ(table.Scale.StandardOffsetMinutes, c.OffsetMinutes) << table.Name;
        EXPECT_EQ(table.Scale.SummerExtraMinutes, c.SummerExtraMinutes) << table.Name;
    }
    EXPECT_FALSE(StationByName("jjy"));
    EXPECT_FALSE(StationByName("DCF77"));
}

TEST(StationTables, EveryMinuteOfTwoDaysAndTheChangesDecodesToItself) {
    std::vector<std::int64_t> minutes;
    for (std::int64_t m = 0; m < 2 * 1440; ++m)
        minutes.push_back(Utc(2026, 2, 27, 0, 0) + 60 * m); // across 28 February and 1 March
    for (std::int64_t m = -90; m <= 90; ++m) {
        minutes.push_back(Utc(2026, 3, 29, 1, 0) + 60 * m);    // European summer time begins
        minutes.push_back(Utc(2026, 10, 25, 1, 0) + 60 * m);   // and ends
        minutes.push_back(Utc(2028, 12, 31, 23, 59) + 60 * m); // a leap year's last day
    }
    for (TStationId id : kAllStations) {
        const TStationTable &table = StationTable(id);
        for (std::int64_t utc : minutes) {
            const TStationTime sent = StationTimeAt(table, utc);
            // JJY's call-sign minutes send no year: it is the reference year's.
            const int referenceYear =
                LayoutForMinute(table, sent.Minute).SkippedSeconds.empty() ? 2026 : sent.Year;
            const auto decoded =
                DecodeStationFrame(table, EncodeStationFrame(table, sent), referenceYear);
            ASSERT_TRUE(decoded) << table.Name << " " << utc;
            EXPECT_EQ(decoded->Utc, utc) << table.Name;
            EXPECT_EQ(decoded->Time.SummerTime, sent.SummerTime) << table.Name << " " << utc;
            EXPECT_EQ(decoded->Time.Weekday, sent.Weekday) << table.Name << " " << utc;
            const bool sendsZoneChange = table.Scale.ZoneChangeAnnouncedMinutes > 0;
            if (sendsZoneChange) {
                EXPECT_EQ(decoded->Time.ZoneChangeAhead, sent.ZoneChangeAhead) << table.Name;
            }
        }
    }
}

// Each station's layout as its published description draws it, one token a second: "M" marker,
// "0"/"1" always that bit, "." spare (not checked), "-" skipped, a field letter with its weight
// (m minute, h hour, D day of month, d day of year, n month, y year, w weekday from
// Monday = 1, W from Sunday = 0), a flag (ZC zone
// change ahead, ST summer time, WT standard time, LS leap second ahead, LY leap year, D0 and D24
// US daylight time at the UTC day's start and end, CB call bit, S+ and S- DUT1's sign, u DUT1),
// or a parity "pE21-27" / "pO17-24" (even or odd over those seconds' A bits).
struct TLegend {
    TStationId Id;
    const char *A;
    const char *B = nullptr; // MSF's second channel
};

const TLegend kLegends[] = {
    {TStationId::Dcf77,
     "0 . . . . . . . . . . . . . . CB ZC ST WT LS 1 m1 m2 m4 m8 m10 m20 m40 pE21-27 "
     "h1 h2 h4 h8 h10 h20 pE29-34 D1 D2 D4 D8 D10 D20 w1 w2 w4 n1 n2 n4 n8 n10 "
     "y1 y2 y4 y8 y10 y20 y40 y80 pE36-57 M"},
    {TStationId::Msf,
     "M . . . . . . . . . . . . . . . . y80 y40 y20 y10 y8 y4 y2 y1 n10 n8 n4 n2 n1 "
     "D20 D10 D8 D4 D2 D1 W4 W2 W1 h20 h10 h8 h4 h2 h1 m40 m20 m10 m8 m4 m2 m1 0 1 1 1 1 1 1 0",
     "M u u u u u u u u u u u u u u u u . . . . . . . . . . . . . . . . . . . . . . . . . . . "
     ". . . . . . . . . ZC pO17-24 pO25-35 pO36-38 pO39-51 ST ."},
    {TStationId::Wwvb,
     "M m40 m20 m10 0 m8 m4 m2 m1 M 0 0 h20 h10 0 h8 h4 h2 h1 M 0 0 d200 d100 0 d80 d40 d20 d10 "
     "M d8 d4 d2 d1 0 0 S+ S- S+ M u u u u 0 y80 y40 y20 y10 M y8 y4 y2 y1 0 LY LS D24 D0 M"},
    {TStationId::Jjy40,
     "M m40 m20 m10 0 m8 m4 m2 m1 M 0 0 h20 h10 0 h8 h4 h2 h1 M 0 0 d200 d100 0 d80 d40 d20 d10 "
     "M d8 d4 d2 d1 0 0 pE12-18 pE1-8 0 M 0 y80 y40 y20 y10 y8 y4 y2 y1 M W4 W2 W1 LS LS 0 0 0 0 "
     "M"},
};

std::vector<std::string> Tokens(const char *text) {
    std::vector<std::string> tokens;
    std::string token;
    for (const char *c = text;; ++c) {
        if (*c == ' ' || *c == 0) {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
            if (*c == 0) break;
        } else {
            token += *c;
        }
    }
    return tokens;
}

// Checks one channel's bits against its legend and the time the frame was made for.
void CheckChannel(const std::vector<std::string> &legend, const std::string &text, int shift,
                  const TStationTime &t, const std::string &context) {
    ASSERT_EQ(legend.size(), 60u) << context;
    std::map<char, int> sums;
    const auto bit = [&text, shift](std::size_t second) {
        return ((text[second] - '0') >> shift) & 1;
    };
    const std::map<std::string, bool> flags = {
        {"ZC", t.ZoneChangeAhead}, {"ST", t.SummerTime}, {"WT", !t.SummerTime},
        {"LS", t.LeapSecondAhead}, {"LY", t.LeapYear},   {"D0", t.DstAtDayStart},
        {"D24", t.DstAtDayEnd},    {"CB", t.CallBit},    {"S+", t.Dut1Tenths >= 0},
        {"S-", t.Dut1Tenths < 0},  {"u", false}};
    for (std::size_t s = 0; s < 60; ++s) {
        const std::string &token = legend[s];
        const std::string where = context + " second " + std::to_string(s) + " " + token;
        if (token == "M") {
            EXPECT_EQ(text[s], 'M') << where;
            continue;
        }
        if (token == "-") {
            EXPECT_EQ(text[s], '-') << where;
            continue;
        }
        ASSERT_NE(text[s], 'M') << where;
        ASSERT_NE(text[s], '-') << where;
        if (token == ".") continue;
        if (token == "0" || token == "1") {
            EXPECT_EQ(bit(s), token[0] - '0') << where;
        } else if (flags.count(token)) {
            EXPECT_EQ(bit(s), flags.at(token) ? 1 : 0) << where;
        } else if (token[0] == 'p') {
            const auto dash = token.find('-');
            const int first = std::stoi(token.substr(2, dash - 2));
            const int last = std::stoi(token.substr(dash + 1));
            int ones = bit(s);
            for (int k = first; k <= last; ++k)
                ones += ((text[static_cast<std::size_t>(k)] - '0') & 1);
            EXPECT_EQ(ones % 2, token[1] == 'E' ? 0 : 1) << where;
        } else {
            sums[token[0]] += bit(s) * std::stoi(token.substr(1));
        }
    }
    const std::map<char, int> expected = {
        {'m', t.Minute}, {'h', t.Hour},       {'D', t.Day},     {'d', t.DayOfYear},
        {'n', t.Month},  {'y', t.Year % 100}, {'w', t.Weekday}, {'W', t.Weekday % 7}};
    for (const auto &[letter, sum] : sums) {
        EXPECT_EQ(sum, expected.at(letter)) << context << " field " << letter;
    }
}

TEST(StationTables, EveryPositionAsPublished) {
    // Minutes chosen so that every digit weight of every field is 1 in some of them, with the
    // summer time changes and their announcements, a leap year's last day and JJY's call sign.
    std::vector<std::int64_t> minutes;
    for (int y : {2066, 2069, 2096, 2099})
        for (unsigned m : {1u, 7u, 12u})
            for (unsigned d : {9u, 18u, 31u})
                for (int hour : {6, 16, 19, 23})
                    for (int minute : {15, 37, 48, 59})
                        if (year_month_day{year{y}, month{m}, day{d}}.ok())
                            minutes.push_back(Utc(y, m, d, hour, minute));
    for (std::int64_t m = -65; m <= 65; ++m) {
        minutes.push_back(Utc(2026, 3, 29, 1, 0) + 60 * m);
        minutes.push_back(Utc(2026, 10, 25, 1, 0) + 60 * m);
    }
    for (unsigned d : {7u, 8u, 9u}) // around the US change days of 2026, 8 March and 1 November
        minutes.push_back(Utc(2026, 3, d, 12, 0));
    for (unsigned d : {1u, 2u})
        minutes.push_back(Utc(2026, 11, d, 12, 0));
    for (const TLegend &legend : kLegends) {
        const TStationTable &table = StationTable(legend.Id);
        for (std::int64_t utc : minutes) {
            const TStationTime t = StationTimeAt(table, utc);
            const std::string text = SentFor(legend.Id, utc);
            const std::string context = std::string(table.Name) + " " + std::to_string(utc);
            std::vector<std::string> a = Tokens(legend.A);
            if (legend.Id == TStationId::Jjy40 && (t.Minute == 15 || t.Minute == 45)) {
                // The call-sign minutes: 40-48 the call sign, 50-55 the interruption notice
                // (ST1-ST6, 0 when none is announced) for year, weekday and leap second.
                for (std::size_t s = 40; s <= 48; ++s)
                    a[s] = "-";
                for (std::size_t s = 50; s <= 55; ++s)
                    a[s] = "0";
            }
            CheckChannel(a, text, 0, t, context);
            if (legend.B) CheckChannel(Tokens(legend.B), text, 1, t, context + " B");
        }
    }
}

TEST(StationTables, TheBitsThatDecideTheTime) {
    // Per station, the seconds whose A (and MSF's B) bit decides nothing, as the descriptions
    // have them: announcements, DUT1, spare and call bits.
    struct TCase {
        TStationId Id;
        int Minute;
        std::vector<int> FreeA, FreeB;
    };
    const auto range = [](int first, int last) {
        std::vector<int> seconds;
        for (int s = first; s <= last; ++s)
            seconds.push_back(s);
        return seconds;
    };
    std::vector<int> dcf77Free = range(1, 16); // weather, call bit, A1
    dcf77Free.push_back(19);                   // A2
    const std::vector<int> msfB = [&] {
        std::vector<int> free = range(0, 53); // DUT1, spare, 53B the announcement
        free.push_back(59);
        return free;
    }();
    const TCase cases[] = {
        {TStationId::Dcf77, 0, dcf77Free, range(0, 59)},
        {TStationId::Msf, 0, range(1, 16), msfB},
        {TStationId::Wwvb, 0, {36, 37, 38, 40, 41, 42, 43, 56, 57, 58}, range(0, 59)},
        {TStationId::Jjy40, 0, {53, 54}, range(0, 59)},
        // The call-sign minute: 40-48 the call sign, 50-55 the interruption notice.
        {TStationId::Jjy40,
         15,
         {40, 41, 42, 43, 44, 45, 46, 47, 48, 50, 51, 52, 53, 54, 55},
         range(0, 59)},
    };
    for (const TCase &c : cases) {
        const TStationTable &table = StationTable(c.Id);
        const TDecidingBits deciding = DecidingBits(LayoutForMinute(table, c.Minute));
        for (int s = 0; s < kFrameSeconds; ++s) {
            const bool freeA = std::find(c.FreeA.begin(), c.FreeA.end(), s) != c.FreeA.end();
            const bool freeB = std::find(c.FreeB.begin(), c.FreeB.end(), s) != c.FreeB.end();
            EXPECT_EQ(deciding.Channel[0][s], !freeA) << table.Name << " " << s << "A";
            EXPECT_EQ(deciding.Channel[1][s], !freeB) << table.Name << " " << s << "B";
        }
    }
    // DCF77's are the lock's predictable bits.
    const TDecidingBits dcf77 = DecidingBits(StationTable(TStationId::Dcf77).Frame);
    for (int bit = 0; bit < kCodeBits; ++bit)
        EXPECT_EQ(dcf77.Channel[0][bit], IsPredictableBit(bit)) << bit;
}

// ---------------------------------------------------------------------------------------------
// DCF77: the table agrees with signal/Dcf77Signal.cpp and timelock/MinuteCode.cpp.

TEST(Dcf77Table, AgreesWithTheGeneratorAndTheLocksMinuteCode) {
    const TStationTable &table = StationTable(TStationId::Dcf77);
    std::vector<std::int64_t> minutes;
    for (std::int64_t h = 0; h < 366 * 24; h += 7)
        minutes.push_back(Utc(2024, 1, 1, 0, 13) + 3600 * h);
    for (std::int64_t m = -70; m <= 70; ++m) {
        minutes.push_back(Utc(2024, 3, 31, 1, 0) + 60 * m);
        minutes.push_back(Utc(2024, 10, 27, 1, 0) + 60 * m);
    }
    for (std::int64_t utc : minutes) {
        const TStationTime time = StationTimeAt(table, utc);
        const TStationFrame frame = EncodeStationFrame(table, time);
        const TCivilMinute civil = CivilMinuteAt(utc);
        const TTimeCodeBits generated = EncodeTimeCode(civil);
        const TCodeBits lock = EncodeMinute(CivilTimeAt(utc, civil.SummerTime));
        for (int bit = 0; bit < kTimeCodeBits; ++bit) {
            const TSymbolShape &shape = table.Symbols[static_cast<std::size_t>(frame.Symbol[bit])];
            ASSERT_EQ(shape.A, generated[bit]) << utc << " bit " << bit;
            if (IsPredictableBit(bit)) {
                ASSERT_EQ(shape.A, lock[bit]) << utc << " bit " << bit;
            }
        }
        EXPECT_EQ(frame.Symbol[59], table.MarkerSymbol);
        EXPECT_EQ(time.ZoneChangeAhead, civil.ZoneChangeAhead) << utc;

        TReadFrame read;
        read.Bit = lock;
        read.Bit[kZoneChangeBitPos] = civil.ZoneChangeAhead;
        read.Confidence.fill(1);
        const auto theirs = DecodeFrame(read, 2026, 0.5f);
        const auto ours = DecodeStationFrame(table, frame, 2026);
        ASSERT_TRUE(theirs && ours);
        EXPECT_EQ(ours->Utc, theirs->Utc);
        EXPECT_EQ(ours->Utc, utc);
    }
}

TEST(Dcf77Table, ChecksAsTheLocksMinuteCode) {
    const TStationTable &table = StationTable(TStationId::Dcf77);
    const std::int64_t utc = Utc(2026, 5, 17, 10, 42);
    const TStationFrame frame = EncodeStationFrame(table, StationTimeAt(table, utc));
    TReadFrame read;
    for (int bit = 0; bit < kCodeBits; ++bit)
        read.Bit[bit] =
            static_cast<std::uint8_t>(table.Symbols[static_cast<std::size_t>(frame.Symbol[bit])].A);
    read.Confidence.fill(1);
    // Every single bit flipped: both decoders accept or reject it alike.
    for (int bit = 0; bit < kCodeBits; ++bit) {
        TReadFrame flipped = read;
        flipped.Bit[bit] ^= 1;
        TStationFrame ours = frame;
        ours.Symbol[bit] = static_cast<std::int8_t>(SymbolFor(table, flipped.Bit[bit], 0));
        EXPECT_EQ(DecodeFrame(flipped, 2026, 0.5f).has_value(),
                  DecodeStationFrame(table, ours, 2026).has_value())
            << "bit " << bit;
    }
}

} // namespace
