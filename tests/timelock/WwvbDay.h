#pragma once

// The real WWVB receiver's day in tests/data/wwvb-2022-08-14 (its README has the format and the
// truth): every line of the hourly logs checked and read into its UTC second and its 50 samples,
// and the level steps a lock would see, each with its instant. The truth is the line's own
// stamp: the line stamped T TAI holds the UTC second T - 37 s, so the line whose UTC second is a
// whole minute holds that minute's second 0. Used by the tests and, later, the lock benchmark.

#include <zlib.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#ifndef DCF77_WWVB_DAY_DIR
#error "DCF77_WWVB_DAY_DIR names the folder of the WWVB day"
#endif

constexpr int kWwvbSamplesPerSecond = 50;
constexpr int kWwvbSampleMs = 20;
constexpr std::int64_t kTaiMinusUtc2022 = 37; // seconds, all of 2022

struct TWwvbSecond {
    std::int64_t Utc = 0; // POSIX seconds of the UTC second whose start the first sample is at
    std::array<bool, kWwvbSamplesPerSecond> Reduced{}; // sample k at Utc + 20 k ms
};

struct TWwvbDay {
    std::string Error; // empty when every line was read
    std::vector<TWwvbSecond> Seconds;
};

// A change of the module's output: from AtUtcMs on, the carrier is reduced or full.
struct TWwvbStep {
    std::int64_t AtUtcMs = 0;
    bool Reduced = false;
};

// A whole UTC minute of the day, the truth a decoder is held against: its second 0 is the line
// whose UTC second is the minute, and all 60 of its seconds are in the files.
struct TWwvbMinute {
    std::int64_t Utc = 0;        // POSIX seconds of the minute
    std::size_t FirstSecond = 0; // index of its second 0 in TWwvbDay::Seconds
};

// "2022-08-14 03:00:00 TAI " then 50 samples with "|" after the 10th, 25th and 40th.
inline std::string ParseWwvbLine(std::string_view line, TWwvbSecond &second) {
    constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd TAI ";
    if (line.size() != kShape.size() + kWwvbSamplesPerSecond + 3)
        return "a line of " + std::to_string(line.size()) + " characters, not 77";
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (kShape[i] == 'd' ? !digit : line[i] != kShape[i])
            return "not a \"YYYY-MM-DD hh:mm:ss TAI\" stamp";
    }
    const auto number = [&line](std::size_t at, std::size_t length) {
        int value = 0;
        std::from_chars(line.data() + at, line.data() + at + length, value);
        return value;
    };
    using namespace std::chrono;
    const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                              day{static_cast<unsigned>(number(8, 2))}};
    const int hour = number(11, 2), minute = number(14, 2), sec = number(17, 2);
    if (!date.ok() || hour > 23 || minute > 59 || sec > 59) return "a stamp that is no time";
    const sys_seconds tai = sys_days{date} + hours{hour} + minutes{minute} + seconds{sec};
    second.Utc = tai.time_since_epoch().count() - kTaiMinusUtc2022;
    std::size_t k = 0;
    for (std::size_t i = kShape.size(); i < line.size(); ++i) {
        const std::size_t into = i - kShape.size();
        if (into == 10 || into == 26 || into == 42) {
            if (line[i] != '|') return "no \"|\" after the 10th, 25th and 40th sample";
            continue;
        }
        if (line[i] != '#' && line[i] != '_') return "a sample neither \"#\" nor \"_\"";
        second.Reduced[k++] = line[i] == '_';
    }
    return {};
}

// Reads the hours first..last (hours of TAI, as the files are named "HH.txt.gz") from the
// folder. Seconds must follow each other without a gap: the truth of a line is its place in an
// unbroken run of stamps.
inline TWwvbDay ReadWwvbDay(int firstHour = 0, int lastHour = 23,
                            const std::string &folder = DCF77_WWVB_DAY_DIR) {
    TWwvbDay day;
    for (int hour = firstHour; hour <= lastHour; ++hour) {
        const std::string name =
            folder + "/" + (hour < 10 ? "0" : "") + std::to_string(hour) + ".txt.gz";
        gzFile file = gzopen(name.c_str(), "rb");
        if (!file) {
            day.Error = name + ": cannot be opened";
            return day;
        }
        char buffer[256];
        int lineNumber = 0;
        while (gzgets(file, buffer, sizeof buffer)) {
            ++lineNumber;
            std::string_view line(buffer);
            if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
            TWwvbSecond second;
            std::string error = ParseWwvbLine(line, second);
            if (error.empty() && !day.Seconds.empty() && second.Utc != day.Seconds.back().Utc + 1)
                error = "a stamp that does not follow the line before";
            if (!error.empty()) {
                // A line cut off by a damaged stream is the stream's fault, not the line's.
                int status = Z_OK;
                const char *zError = gzerror(file, &status);
                day.Error = status != Z_OK && status != Z_STREAM_END
                                ? std::string(zError) // zlib's, which names the file
                                : name + ":" + std::to_string(lineNumber) + ": " + error;
                gzclose(file);
                return day;
            }
            day.Seconds.push_back(second);
        }
        int status = Z_OK;
        const std::string zError = gzerror(file, &status); // zlib's, which names the file
        gzclose(file);
        if (status != Z_OK && status != Z_STREAM_END) {
            day.Error = zError;
            return day;
        }
    }
    return day;
}

inline std::vector<TWwvbMinute> WwvbMinutes(const TWwvbDay &day) {
    std::vector<TWwvbMinute> minutes;
    for (std::size_t i = 0; i + 60 <= day.Seconds.size(); ++i)
        if (day.Seconds[i].Utc % 60 == 0) minutes.push_back({day.Seconds[i].Utc, i});
    return minutes;
}

// The output's changes, each at the instant of the first sample that shows it (the change
// happened within the 20 ms before). The first step gives the level of the first sample.
inline std::vector<TWwvbStep> WwvbSteps(const TWwvbDay &day) {
    std::vector<TWwvbStep> steps;
    for (const TWwvbSecond &second : day.Seconds) {
        for (int k = 0; k < kWwvbSamplesPerSecond; ++k) {
            const bool reduced = second.Reduced[static_cast<std::size_t>(k)];
            if (!steps.empty() && steps.back().Reduced == reduced) continue;
            steps.push_back({second.Utc * 1000 + k * kWwvbSampleMs, reduced});
        }
    }
    return steps;
}
