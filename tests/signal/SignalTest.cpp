// The generated signal: its time code, its civil time, its line levels, and whole minutes of it
// played through the real decoder.

#include "Dcf77Signal.h"
#include "DecoderHarness.h"
#include "TimeCode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono;

std::int64_t UnixSeconds(year_month_day date, int h, int m, int s) {
    return (sys_days{date} + hours{h} + minutes{m} + seconds{s}).time_since_epoch().count();
}

std::string BitsText(const TTimeCodeBits &bits) {
    std::string text;
    for (std::uint8_t bit : bits)
        text += static_cast<char>('0' + bit);
    return text;
}

std::string WithoutBlanks(std::string text) {
    std::erase(text, ' ');
    return text;
}

// The frame sent during 2018-07-03 12:34 UTC: Tuesday 14:35 CEST, checked by hand.
//                                        0-14          15 A1 Z1 Z2 A2 20  minute  P  hour  P
constexpr const char *kTuesday1435Bits = "000000000000000 0 0  1  0  0  1  1010110 0 001010 0 "
                                         // day  wday month year    P
                                         "110000 010 11100 00011000 0";
const std::int64_t kTuesday1434Utc = UnixSeconds(2018y / July / 3d, 12, 34, 0);

struct EncodeCase {
    TCivilMinute minute;
    const char *bits;
};

TEST(TimeCodeEncoding, MatchesHandCheckedFrames) {
    const EncodeCase cases[] = {
        {{2018, 7, 3, 14, 35, 2, true}, kTuesday1435Bits},
        {{2026, 1, 1, 0, 0, 4, false},
         "000000000000000 0 0 0 1 0 1 0000000 0 000000 0 100000 001 10000 01100100 0"},
        // Every flag set, odd hour and date parity.
        {{2027, 12, 31, 23, 59, 5, false, true, true, true},
         "000000000000000 1 1 0 1 1 1 1001101 0 110001 1 100011 101 01001 11100100 1"},
    };
    for (const EncodeCase &c : cases)
        EXPECT_EQ(BitsText(EncodeTimeCode(c.minute)), WithoutBlanks(c.bits))
            << c.minute.Year << "-" << c.minute.Month << "-" << c.minute.Day << " " << c.minute.Hour
            << ":" << c.minute.Minute;
}

// The decoder's own field functions must read back every field with good parity: a day and an
// hour and seven minutes apart, two years of samples cover every minute, hour, day and month.
TEST(TimeCodeEncoding, DecoderFieldFunctionsReadBackEveryEncodedField) {
    const std::int64_t from = UnixSeconds(2026y / January / 1d, 0, 0, 0);
    const std::int64_t to = UnixSeconds(2028y / January / 1d, 0, 0, 0);
    for (std::int64_t t = from; t < to; t += 86400 + 3600 + 7 * 60) {
        const TCivilMinute civil = CivilMinuteAt(t);
        const TTimeCodeBits bits = EncodeTimeCode(civil);
        TDcf77DatasRec datas{};
        for (int i = 0; i < kTimeCodeBits; ++i)
            datas[i] = {0, 1, bits[i]};
        TDcf77TimeRec time;
        DecodeMinuteInto(datas, time);
        DecodeHourInto(datas, time);
        DecodeDateInto(datas, civil.Year, time);
        ASSERT_EQ(time.AllOk, 1) << t;
        EXPECT_EQ(time.Minute, civil.Minute);
        EXPECT_EQ(time.Hour, civil.Hour);
        EXPECT_EQ(time.Day, civil.Day);
        EXPECT_EQ(time.DayOfWeek, civil.DayOfWeek);
        EXPECT_EQ(time.Month, civil.Month);
        EXPECT_EQ(time.Year, civil.Year);
    }
}

struct CivilCase {
    std::int64_t utc;
    TCivilMinute civil;
};

TEST(CivilTime, ZoneAndAnnouncementAroundTheChanges) {
    const auto at = [](year_month_day d, int h, int m, int s) { return UnixSeconds(d, h, m, s); };
    const CivilCase cases[] = {
        // Spring 2026: 01:00 UTC on Sunday 29 March, A1 on the 60 frames sent in the hour before.
        {at(2026y / March / 29d, 0, 0, 0), {2026, 3, 29, 1, 0, 7, false, false}},
        {at(2026y / March / 29d, 0, 1, 0), {2026, 3, 29, 1, 1, 7, false, true}},
        {at(2026y / March / 29d, 0, 59, 59), {2026, 3, 29, 1, 59, 7, false, true}},
        {at(2026y / March / 29d, 1, 0, 0), {2026, 3, 29, 3, 0, 7, true, true}},
        {at(2026y / March / 29d, 1, 1, 0), {2026, 3, 29, 3, 1, 7, true, false}},
        // Autumn 2026: 01:00 UTC on Sunday 25 October, the hour 02:00 to 03:00 comes twice.
        {at(2026y / October / 25d, 0, 0, 0), {2026, 10, 25, 2, 0, 7, true, false}},
        {at(2026y / October / 25d, 0, 59, 59), {2026, 10, 25, 2, 59, 7, true, true}},
        {at(2026y / October / 25d, 1, 0, 0), {2026, 10, 25, 2, 0, 7, false, true}},
        {at(2026y / October / 25d, 1, 1, 0), {2026, 10, 25, 2, 1, 7, false, false}},
        // 2027: 28 March, and 31 October, a month that ends on its last Sunday.
        {at(2027y / March / 28d, 0, 59, 59), {2027, 3, 28, 1, 59, 7, false, true}},
        {at(2027y / March / 28d, 1, 0, 0), {2027, 3, 28, 3, 0, 7, true, true}},
        {at(2027y / October / 24d, 1, 0, 0), {2027, 10, 24, 3, 0, 7, true, false}},
        {at(2027y / October / 31d, 0, 59, 59), {2027, 10, 31, 2, 59, 7, true, true}},
        {at(2027y / October / 31d, 1, 0, 0), {2027, 10, 31, 2, 0, 7, false, true}},
        // Dates roll over with the zone offset, also before 1970.
        {at(2026y / December / 31d, 23, 30, 0), {2027, 1, 1, 0, 30, 5, false, false}},
        {at(2018y / July / 3d, 12, 35, 59), {2018, 7, 3, 14, 35, 2, true, false}},
        {at(1969y / December / 31d, 23, 59, 30), {1970, 1, 1, 0, 59, 4, false, false}},
    };
    for (const CivilCase &c : cases) {
        const TCivilMinute got = CivilMinuteAt(c.utc);
        const TCivilMinute &want = c.civil;
        SCOPED_TRACE(testing::Message() << "unix " << c.utc);
        EXPECT_EQ(got.Year, want.Year);
        EXPECT_EQ(got.Month, want.Month);
        EXPECT_EQ(got.Day, want.Day);
        EXPECT_EQ(got.Hour, want.Hour);
        EXPECT_EQ(got.Minute, want.Minute);
        EXPECT_EQ(got.DayOfWeek, want.DayOfWeek);
        EXPECT_EQ(got.SummerTime, want.SummerTime);
        EXPECT_EQ(got.ZoneChangeAhead, want.ZoneChangeAhead);
        EXPECT_FALSE(got.LeapSecondAhead);
        EXPECT_FALSE(got.CallBit);
    }
}

// Samples every millisecond of one minute and returns, per second, how long the pulse lasted
// from the second's start; -1 for a second whose pulse does not start at its first millisecond
// or that pulses more than once.
std::array<int, 60> PulseWidthsOfMinute(const TDcf77Signal &signal, std::int64_t minuteStartMs) {
    const TSignalShape &shape = signal.Shape();
    std::array<int, 60> widths{};
    for (int second = 0; second < 60; ++second) {
        int width = 0;
        bool ended = false;
        for (int ms = 0; ms < 1000; ++ms) {
            const std::uint8_t mask = signal.MaskAtUnixMs(minuteStartMs + second * 1000 + ms);
            EXPECT_TRUE(mask == 0 || mask == shape.LineMask) << int(mask);
            const bool pulse = (mask == shape.LineMask) != shape.Inverted;
            if (pulse && ended) width = -1;
            if (!pulse) ended = true;
            if (pulse && !ended && width >= 0) ++width;
        }
        widths[second] = width;
    }
    return widths;
}

TEST(SignalLines, PulsesCarryTheFollowingMinuteOnTheChosenLine) {
    const TSignalShape shapes[] = {
        {LineCTS, false, 100, 200},
        {LineDSR, true, 100, 200},
        {LineDCD, false, 120, 230},
        {LineRI, true, 80, 180},
    };
    const std::string bits = WithoutBlanks(kTuesday1435Bits);
    for (const TSignalShape &shape : shapes) {
        SCOPED_TRACE(testing::Message() << "line " << int(shape.LineMask) << " inverted "
                                        << shape.Inverted << " widths " << shape.ZeroMs);
        const std::array<int, 60> widths =
            PulseWidthsOfMinute(TDcf77Signal(shape), kTuesday1434Utc * 1000);
        for (int second = 0; second < kTimeCodeBits; ++second)
            EXPECT_EQ(widths[second],
                      static_cast<int>(bits[second] == '1' ? shape.OneMs : shape.ZeroMs))
                << "second " << second;
        EXPECT_EQ(widths[59], 0) << "second 59 has no pulse";
    }
}

TEST(CaptureWriting, LinesCarryTheWrappingTickAndTheMask) {
    const TDcf77Signal signal;
    std::ostringstream out;
    // From 96 ms into second 0, a 0 bit: the pulse ends between the second and third step.
    WriteCapture(out, signal, kTuesday1434Utc * 1000 + 96, 4294967290u, 2.5, 4);
    EXPECT_EQ(out.str(), "4294967290 1\n4294967292 1\n4294967295 0\n1 0\n");
}

// Fifty-nine pulses then the pulse-less second: every bit with its measured width, the inferred
// minute mark, the complete frame with the decoded time, and the frame abandoned after it.
TEST(SignalThroughDecoder, OneMinuteGivesEveryBitThenTheMinuteMark) {
    TDecoderRig rig(2018);
    rig.Play(TDcf77Signal(), kTuesday1434Utc * 1000, 1'000'000, 5.0, 12000);

    const std::string bits = WithoutBlanks(kTuesday1435Bits);
    ASSERT_EQ(rig.Events.size(), 63u);
    for (int n = 0; n < kTimeCodeBits; ++n) {
        const TDcf77Rec &data = rig.Events[n].Data;
        SCOPED_TRACE(testing::Message() << "entry " << n);
        EXPECT_EQ(data.Status, StatusNewBit);
        EXPECT_EQ(data.DataNbr, n);
        EXPECT_EQ(data.Datas[n].Valid, 1);
        EXPECT_EQ(data.Datas[n].Value, bits[n] - '0');
        EXPECT_EQ(data.Datas[n].PulseWidth, bits[n] == '1' ? 195u : 95u);
        EXPECT_EQ(rig.Events[n].Time.Second, n);
    }
    const TDataEvent &mark = rig.Events[59];
    EXPECT_EQ(mark.Data.Status, StatusNewBit);
    EXPECT_EQ(mark.Data.DataNbr, kMinuteMarkEntry);
    EXPECT_EQ(mark.Data.Datas[59].Valid, 1);
    EXPECT_EQ(mark.Data.Datas[59].Value, 1);

    const TDataEvent &complete = rig.Events[60];
    EXPECT_EQ(complete.Data.Status, StatusComplete);
    const TDcf77TimeRec &time = complete.Time;
    EXPECT_EQ(time.AllOk, 1);
    EXPECT_EQ(time.MinuteStr.view(), "35");
    EXPECT_EQ(time.HourStr.view(), "14");
    EXPECT_EQ(time.SecondStr.view(), "59");
    EXPECT_EQ(time.DayStr.view(), "03");
    EXPECT_EQ(time.DayOfWeekStr.view(), "Tuesday");
    EXPECT_EQ(time.MonthStr.view(), "07");
    EXPECT_EQ(time.MonthName.view(), "July");
    EXPECT_EQ(time.YearStr.view(), "2018");

    // About 100 ms later the cleared frame times out, and again just before the next second 0.
    for (int k : {61, 62}) {
        EXPECT_EQ(rig.Events[k].Data.Status, StatusLost) << k;
        EXPECT_EQ(rig.Events[k].Data.DataNbr, 0) << k;
    }
    EXPECT_EQ(rig.Events[61].Tick - rig.Events[60].Tick, 100u);
}

struct PlayCase {
    const char *name;
    TSignalShape shape;
    double stepMs;
    std::int64_t startUtc;
    std::uint32_t startTick;
    int minutes;
};

// Every frame that completes must show the minute that follows it, whatever the line, its
// polarity, the step interval, a wrap of the tick count or a change of zone.
TEST(SignalThroughDecoder, EveryCompleteFrameShowsTheMinuteItPrecedes) {
    const std::int64_t springChange = UnixSeconds(2026y / March / 29d, 1, 0, 0);
    const PlayCase cases[] = {
        {"5 ms steps", {}, 5.0, kTuesday1434Utc, 0, 4},
        {"tick wraps", {LineDSR}, 5.0, kTuesday1434Utc, 4294967295u - 90'000, 4},
        {"15.625 ms steps", {LineDCD}, 15.625, kTuesday1434Utc, 123, 4},
        {"inverted", {LineRI, true}, 5.0, kTuesday1434Utc, 0, 4},
        {"across spring change", {}, 5.0, springChange - 180, 0, 6},
        {"across new year", {}, 5.0, UnixSeconds(2026y / December / 31d, 22, 57, 0), 0, 6},
    };
    for (const PlayCase &c : cases) {
        SCOPED_TRACE(c.name);
        TDecoderRig rig(CivilMinuteAt(c.startUtc).Year);
        const auto steps = static_cast<std::size_t>(c.minutes * 60000 / c.stepMs);
        rig.Play(TDcf77Signal(c.shape), c.startUtc * 1000, c.startTick, c.stepMs, steps);
        int complete = 0;
        for (const TDataEvent &e : rig.Events) {
            if (e.Data.Status != StatusComplete) continue;
            ++complete;
            const std::int64_t unixMs = c.startUtc * 1000 + (e.Tick - c.startTick);
            const std::int64_t sentInMinute = unixMs / 60000 * 60;
            const TCivilMinute want = CivilMinuteAt(sentInMinute + 60);
            SCOPED_TRACE(testing::Message() << "frame completed at unix ms " << unixMs);
            EXPECT_EQ(e.Time.AllOk, 1);
            EXPECT_EQ(e.Time.Minute, want.Minute);
            EXPECT_EQ(e.Time.Hour, want.Hour);
            EXPECT_EQ(e.Time.Day, want.Day);
            EXPECT_EQ(e.Time.DayOfWeek, want.DayOfWeek);
            EXPECT_EQ(e.Time.Month, want.Month);
            EXPECT_EQ(e.Time.Year % 100, want.Year % 100);
        }
        EXPECT_EQ(complete, c.minutes);
    }
}

} // namespace
