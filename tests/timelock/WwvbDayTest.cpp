// The real WWVB day in tests/data: read whole, its steps, and its truth held against the frames'
// own content through the WWVB station table.

#include "WwvbDay.h"
#include "StationFrame.h"
#include "StationSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono;

std::int64_t Utc(int y, unsigned m, unsigned d, int hour, int minute, int second) {
    const sys_seconds t =
        sys_days{year{y} / m / d} + hours{hour} + minutes{minute} + seconds{second};
    return t.time_since_epoch().count();
}

const TWwvbDay &Day() {
    static const TWwvbDay day = ReadWwvbDay();
    return day;
}

TEST(WwvbDay, ReadsEveryLineOfTheDay) {
    const TWwvbDay &day = Day();
    ASSERT_EQ(day.Error, "");
    ASSERT_EQ(day.Seconds.size(), 86400u);
    // The first line is 23:59:23 UTC the day before: 1,439 whole minutes from 00:00 UTC on.
    const std::vector<TWwvbMinute> minutes = WwvbMinutes(day);
    ASSERT_EQ(minutes.size(), 1439u);
    EXPECT_EQ(minutes.front().Utc, Utc(2022, 8, 14, 0, 0, 0));
    EXPECT_EQ(minutes.front().FirstSecond, 37u); // the line stamped 00:00:37 TAI
    EXPECT_EQ(day.Seconds.front().Utc, Utc(2022, 8, 13, 23, 59, 23)); // 00:00:00 TAI
    EXPECT_EQ(day.Seconds.back().Utc, Utc(2022, 8, 14, 23, 59, 22));  // 23:59:59 TAI
}

TEST(WwvbDay, AMalformedLineIsNamed) {
    const std::string good =
        "2022-08-14 04:00:37 TAI ####______|_______________|_______________|__########";
    TWwvbSecond second;
    ASSERT_EQ(ParseWwvbLine(good, second), "");
    EXPECT_EQ(second.Utc, Utc(2022, 8, 14, 4, 0, 0));
    const auto with = [&good](std::size_t at, const char *text) {
        std::string line = good;
        return line.replace(at, 1, text);
    };
    const struct {
        std::string Line;
        const char *Error;
    } cases[] = {
        {good.substr(0, 76), "a line of 76 characters, not 77"},
        {with(20, "U"), "not a \"YYYY-MM-DD hh:mm:ss TAI\" stamp"},
        {with(5, "1").replace(6, 1, "3"), "a stamp that is no time"},
        {with(30, "x"), "a sample neither \"#\" nor \"_\""},
        {with(34, "#").replace(35, 1, "|"), "no \"|\" after the 10th, 25th and 40th sample"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseWwvbLine(c.Line, second), c.Error) << c.Line;
}

TEST(WwvbDay, StepsAreTheSamplesChangesAtTheirInstants) {
    TWwvbDay day;
    TWwvbSecond second;
    ASSERT_EQ(ParseWwvbLine(
                  "2022-08-14 04:00:37 TAI ####______|_______________|_______________|__########",
                  second),
              "");
    day.Seconds.push_back(second);
    const std::int64_t start = Utc(2022, 8, 14, 4, 0, 0) * 1000;
    const std::vector<TWwvbStep> steps = WwvbSteps(day);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].AtUtcMs, start);
    EXPECT_FALSE(steps[0].Reduced);
    EXPECT_EQ(steps[1].AtUtcMs, start + 80); // the 5th sample: a marker lowered 60-80 ms late
    EXPECT_TRUE(steps[1].Reduced);
    EXPECT_EQ(steps[2].AtUtcMs, start + 840); // back after 42 samples
    EXPECT_FALSE(steps[2].Reduced);

    const std::vector<TWwvbStep> all = WwvbSteps(Day());
    ASSERT_GT(all.size(), 86400u * 2);
    for (std::size_t i = 1; i < all.size(); ++i) {
        ASSERT_GT(all[i].AtUtcMs, all[i - 1].AtUtcMs);
        ASSERT_NE(all[i].Reduced, all[i - 1].Reduced);
        ASSERT_EQ(all[i].AtUtcMs % kWwvbSampleMs, 0);
    }
}

// A second read cleanly: its samples differ in at most maxWrong places from one of WWVB's
// symbols as this module shows it, the carrier lowered 0 to 100 ms late (the module's delay, at
// most 100 ms by its data sheet) and back 0 to 80 ms after the symbol's nominal end, and in more
// places from every other symbol. The symbol's index in the table, or -1: unread.
int ReadSecond(const TWwvbSecond &second, int maxWrong) {
    std::array<int, kWwvbSamplesPerSecond + 1> reducedBefore{};
    for (int k = 0; k < kWwvbSamplesPerSecond; ++k)
        reducedBefore[k + 1] = reducedBefore[k] + (second.Reduced[k] ? 1 : 0);
    const auto reducedIn = [&reducedBefore](int from, int to) {
        return reducedBefore[to] - reducedBefore[from];
    };
    const TStationTable &table = StationTable(TStationId::Wwvb);
    int best = -1, bestWrong = kWwvbSamplesPerSecond, secondWrong = kWwvbSamplesPerSecond;
    for (std::size_t symbol = 0; symbol < table.Symbols.size(); ++symbol) {
        const int nominalEnd = table.Symbols[symbol].Pulses.front().ToMs / kWwvbSampleMs;
        int fewest = kWwvbSamplesPerSecond;
        for (int start = 0; start <= 100 / kWwvbSampleMs; ++start)
            for (int end = nominalEnd; end <= nominalEnd + 80 / kWwvbSampleMs; ++end)
                fewest =
                    std::min(fewest, reducedIn(0, start) + (end - start - reducedIn(start, end)) +
                                         reducedIn(end, kWwvbSamplesPerSecond));
        if (fewest < bestWrong) {
            secondWrong = bestWrong;
            bestWrong = fewest;
            best = static_cast<int>(symbol);
        } else {
            secondWrong = std::min(secondWrong, fewest);
        }
    }
    return bestWrong <= maxWrong && secondWrong > bestWrong ? best : -1;
}

struct TDayCount {
    int Readable = 0, Right = 0, Wrong = 0;
    bool operator==(const TDayCount &) const = default;
    friend void PrintTo(const TDayCount &c, std::ostream *os) {
        *os << c.Readable << " read, " << c.Right << " right, " << c.Wrong << " wrong";
    }
};

// Every UTC minute of the day whose 60 seconds are in the files: its second 0 is the line whose
// UTC second is the minute. A minute whose every second reads cleanly is decoded through the
// station table and held against the minute it is.
TDayCount CountMinutes(int maxWrong) {
    const std::vector<TWwvbSecond> &seconds = Day().Seconds;
    const TStationTable &table = StationTable(TStationId::Wwvb);
    TDayCount count;
    for (const TWwvbMinute &minute : WwvbMinutes(Day())) {
        TStationFrame frame;
        bool readable = true;
        for (int s = 0; s < kFrameSeconds && readable; ++s) {
            frame.Symbol[s] =
                static_cast<std::int8_t>(ReadSecond(seconds[minute.FirstSecond + s], maxWrong));
            readable = frame.Symbol[s] >= 0;
        }
        if (!readable) continue;
        ++count.Readable;
        const auto decoded = DecodeStationFrame(table, frame, 2022);
        (decoded && decoded->Utc == minute.Utc ? count.Right : count.Wrong)++;
    }
    return count;
}

TEST(WwvbDay, EveryMinuteReadCleanlyIsTheTrueMinute) {
    ASSERT_EQ(Day().Error, "");
    // Of the 1,439 whole minutes, with at most 3 of 50 samples (60 ms) off a clean symbol, 217
    // minutes read whole, and every one of them is the minute its stamps say.
    const TDayCount strict = CountMinutes(3);
    EXPECT_EQ(strict, (TDayCount{217, 217, 0}));
    RecordProperty("clean_minutes", strict.Right);

    // WWVB has no parity: a looser reading takes more minutes, and some of them wrong. This is
    // what a lock has to beat by accumulating minutes rather than trusting one.
    const struct {
        int MaxWrong;
        TDayCount Count;
    } looser[] = {{0, {71, 71, 0}}, {5, {360, 352, 8}}, {7, {552, 503, 49}}};
    for (const auto &c : looser)
        EXPECT_EQ(CountMinutes(c.MaxWrong), c.Count) << "at most " << c.MaxWrong << " samples off";
}

TEST(WwvbDay, TheModuleLowersTheCarrierAboutFiftyMsLate) {
    // In the clean seconds, the first reduced sample: the lowering happened in the 20 ms before
    // it. The README's figure, measured more finely, is a median of 45 ms.
    std::vector<int> firstReduced;
    for (const TWwvbSecond &second : Day().Seconds) {
        if (ReadSecond(second, 0) < 0) continue;
        const auto first = std::find(second.Reduced.begin(), second.Reduced.end(), true);
        firstReduced.push_back(static_cast<int>(first - second.Reduced.begin()) * kWwvbSampleMs);
    }
    ASSERT_GT(firstReduced.size(), 10000u);
    std::nth_element(firstReduced.begin(), firstReduced.begin() + firstReduced.size() / 2,
                     firstReduced.end());
    const int median = firstReduced[firstReduced.size() / 2];
    EXPECT_GE(median - kWwvbSampleMs, 20);
    EXPECT_LE(median, 80);
    RecordProperty("first_reduced_sample_median_ms", median);
}

TEST(WwvbDay, TheGeneratorSendsWhatTheStationSent) {
    // Every symbol of every minute read cleanly, DUT1's sign and the day's flags among them, is
    // the symbol the generator sends in that second.
    const std::vector<TWwvbSecond> &seconds = Day().Seconds;
    const TStationSignal generator(TStationId::Wwvb);
    int minutes = 0;
    for (const TWwvbMinute &minute : WwvbMinutes(Day())) {
        const TStationFrame &sent = generator.FrameSentIn(minute.Utc);
        std::vector<int> read;
        for (int s = 0; s < kFrameSeconds; ++s)
            read.push_back(ReadSecond(seconds[minute.FirstSecond + s], 3));
        if (std::find(read.begin(), read.end(), -1) != read.end()) continue;
        ++minutes;
        for (int s = 0; s < kFrameSeconds; ++s)
            ASSERT_EQ(read[s], sent.Symbol[s]) << minute.Utc << " second " << s;
    }
    EXPECT_EQ(minutes, 217);
}

TEST(WwvbDay, MinutesWhoseEverySecondReadsAsSent) {
    // Read by its nearest symbol alone, however far, a second is either what the station sent
    // (the generator says what that was) or not. The minutes in which all 60 are: the most a
    // reader of single minutes could get right, and what a lock may pass by joining minutes.
    const std::vector<TWwvbSecond> &seconds = Day().Seconds;
    const TStationSignal generator(TStationId::Wwvb);
    int asSent = 0;
    for (const TWwvbMinute &minute : WwvbMinutes(Day())) {
        const TStationFrame &sent = generator.FrameSentIn(minute.Utc);
        int s = 0;
        while (s < kFrameSeconds &&
               ReadSecond(seconds[minute.FirstSecond + s], kWwvbSamplesPerSecond) == sent.Symbol[s])
            ++s;
        asSent += s == kFrameSeconds ? 1 : 0;
    }
    EXPECT_EQ(asSent, 770);
    // Taken as read, such frames decode (and some with a misread DUT1 digit besides), and many
    // others decode wrongly: nothing in a WWVB frame tells a misread bit.
    EXPECT_EQ(CountMinutes(kWwvbSamplesPerSecond), (TDayCount{1213, 783, 430}));
}

TEST(WwvbDay, AMissingFileOrAGapIsNamed) {
    const std::string folder = ::testing::TempDir() + "wwvb-day-test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto write = [&folder](const char *name, const std::string &text) {
        gzFile file = gzopen((folder + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
        gzclose(file);
    };
    const std::string samples = " ####______|_______________|_______________|__########\n";
    write("00.txt.gz", "2022-08-14 00:00:00 TAI" + samples + "2022-08-14 00:00:01 TAI" + samples);
    write("01.txt.gz", "2022-08-14 00:00:03 TAI" + samples);

    const TWwvbDay one = ReadWwvbDay(0, 0, folder);
    EXPECT_EQ(one.Error, "");
    EXPECT_EQ(one.Seconds.size(), 2u);
    EXPECT_EQ(ReadWwvbDay(0, 1, folder).Error,
              folder + "/01.txt.gz:1: a stamp that does not follow the line before");
    EXPECT_EQ(ReadWwvbDay(2, 2, folder).Error, folder + "/02.txt.gz: cannot be opened");
    // A file cut short in the middle of its compressed stream.
    std::string lines;
    for (int s = 0; s < 60; ++s)
        lines += "2022-08-14 03:00:" + std::string(s < 10 ? "0" : "") + std::to_string(s) + " TAI" +
                 samples;
    write("03.txt.gz", lines);
    std::filesystem::resize_file(folder + "/03.txt.gz",
                                 std::filesystem::file_size(folder + "/03.txt.gz") / 2);
    EXPECT_EQ(ReadWwvbDay(3, 3, folder).Error, folder + "/03.txt.gz: unexpected end of file");
    // Cut before its first line ends.
    std::filesystem::resize_file(folder + "/03.txt.gz", 20);
    EXPECT_EQ(ReadWwvbDay(3, 3, folder).Error, folder + "/03.txt.gz: unexpected end of file");
    std::filesystem::remove_all(folder);
}

TEST(WwvbDay, TheBestHourIsSixUtc) {
    // The clean minutes hour by hour: night in Colorado is the day's best reception, 04 to 06
    // UTC, and 06 UTC (the files 06.txt.gz and 07.txt.gz) the best hour of all, for runs that
    // want an hour of good signal.
    std::array<int, 24> clean{};
    for (const TWwvbMinute &minute : WwvbMinutes(Day())) {
        bool readable = true;
        for (int s = 0; s < kFrameSeconds && readable; ++s)
            readable = ReadSecond(Day().Seconds[minute.FirstSecond + s], 3) >= 0;
        if (readable) ++clean[static_cast<std::size_t>(minute.Utc / 3600 % 24)];
    }
    const std::array<int, 24> expected = {1,  3, 2, 2, 42, 46, 57, 12, 18, 0, 0, 2,
                                          26, 3, 0, 0, 1,  0,  0,  2,  0,  0, 0, 0};
    EXPECT_EQ(clean, expected);
}

} // namespace
