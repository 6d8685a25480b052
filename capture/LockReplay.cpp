#include "LockReplay.h"

#include "TimeLock.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>

namespace {

constexpr double kTickRange = 4294967296.0;

void AppendFixed(std::string &out, double value, int decimals) {
    char text[48];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    out.append(text, result.ptr);
}

void AppendTwoDigits(std::string &out, int n) {
    out += static_cast<char>('0' + n / 10 % 10);
    out += static_cast<char>('0' + n % 10);
}

// 2026-12-15T09:57:00
void AppendDateTime(std::string &out, int year, int month, int day, int hour, int minute) {
    AppendTwoDigits(out, year / 100);
    AppendTwoDigits(out, year % 100);
    out += '-';
    AppendTwoDigits(out, month);
    out += '-';
    AppendTwoDigits(out, day);
    out += 'T';
    AppendTwoDigits(out, hour);
    out += ':';
    AppendTwoDigits(out, minute);
    out += ":00";
}

void AppendFlag(std::string &out, const char *name, bool value) {
    out += ",\"";
    out += name;
    out += "\":";
    out += value ? "true" : "false";
}

void WriteOut(std::ostream &out, std::string &buffer) {
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    buffer.clear();
    out.flush();
}

} // namespace

void AppendLockMinuteJson(std::string &out, double tick, const TLockMinute &minute) {
    using namespace std::chrono;
    const sys_seconds utc{seconds{minute.Utc}};
    const sys_days day = floor<days>(utc);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{utc - day};
    const TLockCivilTime &civil = minute.Civil;

    out += "{\"tick\":";
    AppendFixed(out, tick, 3);
    out += ",\"utc\":\"";
    AppendDateTime(
        out, static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
        static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()));
    out += "Z\",\"local\":\"";
    AppendDateTime(out, civil.Year, civil.Month, civil.Day, civil.Hour, civil.Minute);
    out += civil.SummerTime ? "+02:00" : "+01:00";
    out += "\",\"zone\":\"";
    out += civil.SummerTime ? "CEST" : "CET";
    out += "\",\"state\":\"";
    out += minute.State == TLockState::Holdover ? "holdover" : "locked";
    out += "\",\"quality\":";
    AppendFixed(out, minute.Quality, 2);
    AppendFlag(out, "call", minute.Announced.Call);
    AppendFlag(out, "dst_announced", minute.Announced.ZoneChange);
    AppendFlag(out, "leap_announced", minute.Announced.LeapSecond);
    out += "}\n";
}

std::optional<TReplayError> ReplayCaptureThroughLock(std::istream &in, std::ostream &out,
                                                     int referenceYear) {
    TTimeLockConfig config;
    config.ReferenceYear = referenceYear;
    TTimeLock lock(config);
    std::string buffer;
    lock.OnMinute = [&buffer](const TLockMinute &minute) {
        const double tick =
            std::fmod(std::fmod(minute.StartMs, kTickRange) + kTickRange, kTickRange);
        AppendLockMinuteJson(buffer, tick, minute);
    };

    bool first = true;
    std::uint32_t lastTick = 0;
    double axisMs = 0;
    std::string text;
    std::size_t lineNumber = 0;
    while (std::getline(in, text)) {
        ++lineNumber;
        const TCaptureLine line = ParseCaptureLine(text);
        if (line.Kind == TCaptureLineKind::Malformed) {
            WriteOut(out, buffer);
            return TReplayError{lineNumber, std::string(line.Error)};
        }
        if (line.Kind != TCaptureLineKind::Step) continue;
        axisMs =
            first ? line.Step.Tick : axisMs + static_cast<std::uint32_t>(line.Step.Tick - lastTick);
        first = false;
        lastTick = line.Step.Tick;
        lock.Step(axisMs, line.Step.Mask);
        if (!buffer.empty()) WriteOut(out, buffer); // a minute is worth passing on at once
    }
    WriteOut(out, buffer);
    if (in.bad()) return TReplayError{0, "cannot read the input"};
    return std::nullopt;
}
