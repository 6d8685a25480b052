#include "ServiceLog.h"

#include <chrono>
#include <cstdio>

namespace {

const char *JournalPrefix(TLogLevel level) {
    switch (level) {
    case TLogLevel::Error: return "<3>";
    case TLogLevel::Warning: return "<4>";
    case TLogLevel::Info: return "<6>";
    }
    return "<6>";
}

const char *LevelWord(TLogLevel level) {
    switch (level) {
    case TLogLevel::Error: return "error: ";
    case TLogLevel::Warning: return "warning: ";
    case TLogLevel::Info: return "";
    }
    return "";
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

std::string UtcTimeText(std::int64_t posixSeconds) {
    using namespace std::chrono;
    const sys_seconds time{seconds{posixSeconds}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{time - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::string FormatLogLine(TLogLevel level, const std::string &message, bool underJournal,
                          std::int64_t realtimeNs) {
    if (underJournal) return JournalPrefix(level) + std::string(LevelWord(level)) + message;
    return UtcTimeText(FloorDiv(realtimeNs, 1'000'000'000)) + " dcf77d: " + LevelWord(level) +
           message;
}
