#include "Dcf77Signal.h"

#include "TimeCode.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono;

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerMinute = 60 * kMsPerSecond;

// Taking the heaviest weight that still fits, from the top down, yields the BCD digits: the units
// part of an in-range value never reaches 10, so it never claims a tens weight.
void PutBcdField(TTimeCodeBits &bits, TBcdField field, int value) {
    int rest = value;
    for (int k = field.bitCount - 1; k >= 0; --k) {
        if (kBcdWeights[k] > rest) continue;
        bits[field.firstBit + k] = 1;
        rest -= kBcdWeights[k];
    }
}

void PutEvenParity(TTimeCodeBits &bits, TParityGroup group) {
    std::uint8_t odd = 0;
    for (int bit = group.firstBit; bit < group.parityBit; ++bit)
        odd ^= bits[bit];
    bits[group.parityBit] = odd;
}

// CET and CEST change at 01:00 UTC on the last Sunday of the month.
sys_seconds ZoneChangeIn(year y, month m) {
    return sys_days{y / m / Sunday[last]} + 1h;
}

// The frame announcing a minute is sent during the minute before it, so the frames sent in the
// hour before the change announce the minutes from change - 59 min to the change itself.
bool AnnouncesChange(sys_seconds minuteStart, sys_seconds change) {
    return minuteStart >= change - 59min && minuteStart <= change;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

TTimeCodeBits EncodeTimeCode(const TCivilMinute &t) {
    TTimeCodeBits bits{};
    bits[kCallBit] = t.CallBit ? 1 : 0;
    bits[kZoneChangeBit] = t.ZoneChangeAhead ? 1 : 0;
    bits[kZ1Bit] = t.SummerTime ? 1 : 0;
    bits[kZ2Bit] = t.SummerTime ? 0 : 1;
    bits[kLeapSecondBit] = t.LeapSecondAhead ? 1 : 0;
    bits[kStartOfTimeBit] = 1;
    PutBcdField(bits, kMinuteField, t.Minute);
    PutBcdField(bits, kHourField, t.Hour);
    PutBcdField(bits, kDayField, t.Day);
    PutBcdField(bits, kDayOfWeekField, t.DayOfWeek);
    PutBcdField(bits, kMonthField, t.Month);
    PutBcdField(bits, kYearField, t.Year % 100);
    PutEvenParity(bits, kMinuteParity);
    PutEvenParity(bits, kHourParity);
    PutEvenParity(bits, kDateParity);
    return bits;
}

TCivilMinute CivilMinuteAt(std::int64_t unixSeconds) {
    const sys_seconds minuteStart = floor<minutes>(sys_seconds{seconds{unixSeconds}});
    // The changes lie in March and October, so the UTC year is the civil year for both.
    const year y = year_month_day{floor<days>(minuteStart)}.year();
    const sys_seconds summerStart = ZoneChangeIn(y, March);
    const sys_seconds summerEnd = ZoneChangeIn(y, October);
    const bool summer = minuteStart >= summerStart && minuteStart < summerEnd;

    // Civil time read as if it were UTC, which makes the calendar types do the date arithmetic.
    const sys_seconds civil = minuteStart + (summer ? 2h : 1h);
    const sys_days day = floor<days>(civil);
    const year_month_day date{day};
    const hh_mm_ss<seconds> timeOfDay{civil - day};

    TCivilMinute t{};
    t.Year = static_cast<int>(date.year());
    t.Month = static_cast<int>(static_cast<unsigned>(date.month()));
    t.Day = static_cast<int>(static_cast<unsigned>(date.day()));
    t.Hour = static_cast<int>(timeOfDay.hours().count());
    t.Minute = static_cast<int>(timeOfDay.minutes().count());
    t.DayOfWeek = static_cast<int>(weekday{day}.iso_encoding());
    t.SummerTime = summer;
    t.ZoneChangeAhead =
        AnnouncesChange(minuteStart, summerStart) || AnnouncesChange(minuteStart, summerEnd);
    return t;
}

std::uint8_t TDcf77Signal::MaskAtUnixMs(std::int64_t unixMs) const {
    const std::int64_t minuteMs = FloorDiv(unixMs, kMsPerMinute) * kMsPerMinute;
    if (!FCacheValid || minuteMs != FCachedMinuteMs) {
        FCachedBits = EncodeTimeCode(CivilMinuteAt(minuteMs / kMsPerSecond + 60));
        FCachedMinuteMs = minuteMs;
        FCacheValid = true;
    }
    const std::int64_t intoMinute = unixMs - minuteMs;
    const std::int64_t second = intoMinute / kMsPerSecond;
    bool pulse = false;
    if (second < kTimeCodeBits) {
        const std::uint32_t width = FCachedBits[second] != 0 ? FShape.OneMs : FShape.ZeroMs;
        pulse = intoMinute % kMsPerSecond < width;
    }
    return pulse != FShape.Inverted ? FShape.LineMask : 0;
}

std::int64_t StepElapsedMs(double stepMs, std::size_t step) {
    return static_cast<std::int64_t>(std::floor(static_cast<double>(step) * stepMs));
}

void WriteCapture(std::ostream &out, const TDcf77Signal &signal, std::int64_t startUnixMs,
                  std::uint32_t startTick, double stepMs, std::size_t steps) {
    constexpr std::size_t kFlushAt = 1 << 16;
    std::string buffer;
    buffer.reserve(kFlushAt + 32);
    char number[24];
    for (std::size_t i = 0; i < steps; ++i) {
        const std::int64_t elapsed = StepElapsedMs(stepMs, i);
        const auto tick =
            static_cast<std::uint32_t>(startTick + static_cast<std::uint64_t>(elapsed));
        buffer.append(number, std::to_chars(number, number + sizeof number, tick).ptr);
        buffer += ' ';
        const unsigned mask = signal.MaskAtUnixMs(startUnixMs + elapsed);
        buffer.append(number, std::to_chars(number, number + sizeof number, mask).ptr);
        buffer += '\n';
        if (buffer.size() >= kFlushAt) {
            out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            buffer.clear();
        }
    }
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}
