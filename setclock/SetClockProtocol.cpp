#include "SetClockProtocol.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>

std::string FormatSeconds(std::int64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%09lld", static_cast<long long>(ns / kNsPerSecond),
                  static_cast<long long>(ns % kNsPerSecond));
    return text;
}

std::optional<std::int64_t> ParseSeconds(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digitsOnly = [](std::string_view part) {
        for (char c : part)
            if (c < '0' || c > '9') return false;
        return true;
    };
    if (whole.empty() || !digitsOnly(whole) || !digitsOnly(decimals)) return std::nullopt;
    if (point != std::string_view::npos && (decimals.empty() || decimals.size() > 9))
        return std::nullopt;

    constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / kNsPerSecond;
    std::int64_t seconds = 0;
    for (char c : whole) {
        seconds = seconds * 10 + (c - '0');
        if (seconds > kMaxSeconds) return std::nullopt;
    }
    std::int64_t fraction = 0;
    for (std::size_t k = 0; k < 9; ++k)
        fraction = fraction * 10 + (k < decimals.size() ? decimals[k] - '0' : 0);
    if (seconds == kMaxSeconds &&
        fraction > std::numeric_limits<std::int64_t>::max() % kNsPerSecond)
        return std::nullopt;
    return seconds * kNsPerSecond + fraction;
}

std::string FormatUtc(std::int64_t unixNs) {
    const std::time_t seconds = static_cast<std::time_t>(unixNs / kNsPerSecond);
    std::tm civil{};
    gmtime_r(&seconds, &civil); // UTC: no time zone, no locale, no environment
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%09lld UTC",
                  civil.tm_year + 1900, civil.tm_mon + 1, civil.tm_mday, civil.tm_hour,
                  civil.tm_min, civil.tm_sec, static_cast<long long>(unixNs % kNsPerSecond));
    return text;
}

TAcceptedRange AcceptedRange(int firstYear) {
    using namespace std::chrono;
    const auto startOf = [](int y) {
        const sys_days day{year{y} / January / 1};
        return duration_cast<nanoseconds>(day.time_since_epoch()).count();
    };
    return {startOf(firstYear), startOf(firstYear + 100)};
}
