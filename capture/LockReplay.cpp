#include "LockReplay.h"

#include "TimeLock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <istream>
#include <optional>
#include <ostream>

#include <nlohmann/json.hpp>

namespace {

constexpr double kTickRange = 4294967296.0;

using TJson = nlohmann::ordered_json;

// 2026-12-15T09:57:00
std::string DateTimeText(int year, int month, int day, int hour, int minute) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00", year, month, day, hour, minute);
    return text;
}

// To so many decimals; divided by a power of ten, the number prints as the decimals it keeps.
// "+01:00", "+09:00", "+00:00" for an offset from UTC in minutes.
std::string OffsetText(int minutes) {
    char text[24];
    const int whole = minutes < 0 ? -minutes : minutes;
    std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', whole / 60,
                  whole % 60);
    return text;
}

double Rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

void WriteOut(std::ostream &out, std::string &buffer) {
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    buffer.clear();
    out.flush();
}

} // namespace

void AppendLockMinuteJson(std::string &out, double tick, const TLockMinute &minute,
                          TStationId station) {
    using namespace std::chrono;
    const sys_seconds utc{seconds{minute.Utc}};
    const sys_days day = floor<days>(utc);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{utc - day};
    const TLockCivilTime &civil = minute.Civil;
    const TTimeScale &scale = StationTable(station).Scale;
    const int offset =
        scale.StandardOffsetMinutes + (civil.SummerTime ? scale.SummerExtraMinutes : 0);

    TJson line;
    line["tick"] = Rounded(tick, 3);
    line["utc"] = DateTimeText(static_cast<int>(date.year()),
                               static_cast<int>(static_cast<unsigned>(date.month())),
                               static_cast<int>(static_cast<unsigned>(date.day())),
                               static_cast<int>(time.hours().count()),
                               static_cast<int>(time.minutes().count())) +
                  "Z";
    line["local"] = DateTimeText(civil.Year, civil.Month, civil.Day, civil.Hour, civil.Minute) +
                    OffsetText(offset);
    line["zone"] = std::string(civil.SummerTime ? scale.SummerZone : scale.StandardZone);
    line["state"] = minute.State == TLockState::Holdover ? "holdover" : "locked";
    line["quality"] = Rounded(minute.Quality, 2);
    line["call"] = minute.Announced.Call;
    line["dst_announced"] = minute.Announced.ZoneChange;
    line["leap_announced"] = minute.Announced.LeapSecond;
    // MSF and WWVB send UT1 - UTC; the key is there once enough frames read it.
    if (minute.Announced.HasDut1) line["dut1"] = Rounded(minute.Announced.Dut1Tenths / 10.0, 1);
    out += line.dump();
    out += '\n';
}

namespace {

// A fresh time lock fed the capture's steps, its minutes gathered as JSON lines. The 32-bit
// tick count is unwrapped onto a continuous axis: every step moves forward by the difference
// modulo 2^32, so a count that wraps runs on.
class TLockReplay {
public:
    TLockReplay(int referenceYear, TStationId station, TReplayTally *tally)
        : FTally(tally), FLock(Config(referenceYear, station)) {
        FLock.OnMinute = [this, station](const TLockMinute &minute) {
            if (FTally) ++FTally->LockMinutes;
            const double tick =
                std::fmod(std::fmod(minute.StartMs, kTickRange) + kTickRange, kTickRange);
            AppendLockMinuteJson(Buffer, tick, minute, station);
        };
    }

    void Step(const TCaptureStep &step) {
        const std::uint32_t sinceMs =
            FFirst ? 0 : static_cast<std::uint32_t>(step.Tick - FLastTick);
        FAxisMs = FFirst ? step.Tick : FAxisMs + sinceMs;
        if (FTally) {
            ++FTally->Steps;
            FTally->SpanMs += sinceMs;
        }
        FFirst = false;
        FLastTick = step.Tick;
        FLock.Step(FAxisMs, step.Mask);
    }

    std::string Buffer;

private:
    static TTimeLockConfig Config(int referenceYear, TStationId station) {
        TTimeLockConfig config;
        config.ReferenceYear = referenceYear;
        config.Station = station;
        return config;
    }

    TReplayTally *FTally;
    TTimeLock FLock;
    bool FFirst = true;
    std::uint32_t FLastTick = 0;
    double FAxisMs = 0;
};

} // namespace

std::optional<TReplayError> ReplayCaptureThroughLock(std::istream &in, std::ostream &out,
                                                     int referenceYear,
                                                     std::optional<TStationId> station,
                                                     TReplayTally *tally) {
    // Made at the first step, once the notes above it have said which station the capture holds.
    std::optional<TLockReplay> replay;
    TCaptureNotes notes;
    const auto flush = [&] {
        if (replay) WriteOut(out, replay->Buffer);
    };
    std::string text;
    std::size_t lineNumber = 0;
    std::uint32_t lastTick = 0;
    for (TCaptureLineRead read; (read = ReadCaptureLine(in, text)) != TCaptureLineRead::End;) {
        ++lineNumber;
        if (read == TCaptureLineRead::TooLong) {
            flush();
            return TReplayError{lineNumber, kCaptureLineTooLong};
        }
        const TCaptureLine line = ParseCaptureLine(text);
        if (line.Kind == TCaptureLineKind::Malformed) {
            flush();
            return TReplayError{lineNumber, std::string(line.Error)};
        }
        if (line.Kind != TCaptureLineKind::Step) {
            if (!replay)
                if (std::optional<std::string> error = notes.Take(text, lineNumber))
                    return TReplayError{lineNumber, std::move(*error)};
            continue;
        }
        if (std::string error =
                !replay ? std::string() : CaptureStepError(lastTick, line.Step.Tick);
            !error.empty()) {
            flush();
            return TReplayError{lineNumber, std::move(error)};
        }
        if (!replay) {
            const TStationChoice choice = ChooseStation(station, notes);
            if (tally) tally->Station = choice;
            replay.emplace(referenceYear, choice.Station, tally);
        }
        lastTick = line.Step.Tick;
        replay->Step(line.Step);
        if (!replay->Buffer.empty()) flush(); // a minute is worth passing on at once
    }
    flush();
    if (!replay && tally) tally->Station = ChooseStation(station, notes);
    if (in.bad()) return TReplayError{0, "cannot read the input"};
    return std::nullopt;
}

void ReplayStepsThroughLock(TStepSource &steps, std::ostream &out, int referenceYear,
                            std::optional<TStationId> station, TReplayTally *tally) {
    const TStationChoice choice = ChooseStation(station, {});
    if (tally) tally->Station = choice;
    TLockReplay replay(referenceYear, choice.Station, tally);
    for (TCaptureStep step; steps.Next(step);) {
        replay.Step(step);
        if (!replay.Buffer.empty()) WriteOut(out, replay.Buffer);
    }
    WriteOut(out, replay.Buffer);
}
