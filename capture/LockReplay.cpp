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

namespace {

// A fresh time lock fed the capture's steps, its minutes gathered as JSON lines. The 32-bit
// tick count is unwrapped onto a continuous axis: every step moves forward by the difference
// modulo 2^32, so a count that wraps runs on.
class TLockReplay {
public:
    explicit TLockReplay(int referenceYear) : FLock(Config(referenceYear)) {
        FLock.OnMinute = [this](const TLockMinute &minute) {
            const double tick =
                std::fmod(std::fmod(minute.StartMs, kTickRange) + kTickRange, kTickRange);
            AppendLockMinuteJson(Buffer, tick, minute);
        };
    }

    void Step(const TCaptureStep &step) {
        FAxisMs = FFirst ? step.Tick : FAxisMs + static_cast<std::uint32_t>(step.Tick - FLastTick);
        FFirst = false;
        FLastTick = step.Tick;
        FLock.Step(FAxisMs, step.Mask);
    }

    std::string Buffer;

private:
    static TTimeLockConfig Config(int referenceYear) {
        TTimeLockConfig config;
        config.ReferenceYear = referenceYear;
        return config;
    }

    TTimeLock FLock;
    bool FFirst = true;
    std::uint32_t FLastTick = 0;
    double FAxisMs = 0;
};

} // namespace

std::optional<TReplayError> ReplayCaptureThroughLock(std::istream &in, std::ostream &out,
                                                     int referenceYear) {
    TLockReplay replay(referenceYear);
    std::string text;
    std::size_t lineNumber = 0;
    bool first = true;
    std::uint32_t lastTick = 0;
    for (TCaptureLineRead read; (read = ReadCaptureLine(in, text)) != TCaptureLineRead::End;) {
        ++lineNumber;
        if (read == TCaptureLineRead::TooLong) {
            WriteOut(out, replay.Buffer);
            return TReplayError{lineNumber, kCaptureLineTooLong};
        }
        const TCaptureLine line = ParseCaptureLine(text);
        if (line.Kind == TCaptureLineKind::Malformed) {
            WriteOut(out, replay.Buffer);
            return TReplayError{lineNumber, std::string(line.Error)};
        }
        if (line.Kind != TCaptureLineKind::Step) continue;
        if (std::string error = first ? std::string() : CaptureStepError(lastTick, line.Step.Tick);
            !error.empty()) {
            WriteOut(out, replay.Buffer);
            return TReplayError{lineNumber, std::move(error)};
        }
        first = false;
        lastTick = line.Step.Tick;
        replay.Step(line.Step);
        if (!replay.Buffer.empty())
            WriteOut(out, replay.Buffer); // a minute is worth passing on at once
    }
    WriteOut(out, replay.Buffer);
    if (in.bad()) return TReplayError{0, "cannot read the input"};
    return std::nullopt;
}

void ReplayStepsThroughLock(TStepSource &steps, std::ostream &out, int referenceYear) {
    TLockReplay replay(referenceYear);
    for (TCaptureStep step; steps.Next(step);) {
        replay.Step(step);
        if (!replay.Buffer.empty()) WriteOut(out, replay.Buffer);
    }
    WriteOut(out, replay.Buffer);
}
