#include "MinuteCode.h"

#include <chrono>

namespace {

using namespace std::chrono;

constexpr std::array<int, 8> kWeights = {1, 2, 4, 8, 10, 20, 40, 80};

constexpr TCodeField kMinuteCode = kDcf77Layout.Minute;
constexpr TCodeField kHourCode = kDcf77Layout.Hour;
constexpr TCodeField kDayCode = kDcf77Layout.Day;
constexpr TCodeField kWeekdayCode = kDcf77Layout.Weekday;
constexpr TCodeField kMonthCode = kDcf77Layout.Month;
constexpr TCodeField kYearCode = kDcf77Layout.Year;
constexpr std::array<TParityGroup, 3> kParityGroups = kDcf77Layout.Parity;

// Every bit the decoded time depends on: bit 0, the zone bits, bit 20 and the fields with their
// parities. The weather bits 1..14 and the announcements 15, 16 and 19 decide nothing.
bool DecidesTime(int bit) {
    return bit == 0 || bit == kSummerBitPos || bit == kWinterBitPos || bit >= kTimeStartBitPos;
}

// The field's value, or -1 when a digit is not decimal or the value is out of range.
int ReadField(const TCodeBits &bits, TCodeField field) {
    int units = 0, tens = 0;
    for (int k = 0; k < field.Bits; ++k) {
        if (bits[field.FirstBit + k] == 0) continue;
        (k < 4 ? units : tens) += kWeights[k];
    }
    if (units > 9) return -1;
    const int value = units + tens;
    return value >= field.Min && value <= field.Max ? value : -1;
}

bool ParityHolds(const TCodeBits &bits, TParityGroup group) {
    int ones = 0;
    for (int bit = group.FirstBit; bit <= group.ParityBit; ++bit)
        ones += bits[bit];
    return ones % 2 == 0;
}

void WriteParity(TCodeBits &bits, TParityGroup group) {
    int ones = 0;
    for (int bit = group.FirstBit; bit < group.ParityBit; ++bit)
        ones += bits[bit];
    bits[group.ParityBit] = static_cast<std::uint8_t>(ones % 2);
}

// The year ending in these two digits that lies nearest the reference year.
int FullYear(int twoDigits, int referenceYear) {
    int year = referenceYear - referenceYear % 100 + twoDigits;
    if (year > referenceYear + 49) year -= 100;
    if (year < referenceYear - 50) year += 100;
    return year;
}

} // namespace

void WriteField(TCodeBits &bits, TCodeField field, int value) {
    int rest = value;
    for (int k = field.Bits - 1; k >= 0; --k) {
        if (kWeights[k] > rest) continue;
        bits[field.FirstBit + k] = 1;
        rest -= kWeights[k];
    }
}

const char *LockStateName(TLockState state) {
    switch (state) {
    case TLockState::Searching: return "searching";
    case TLockState::SecondLocked: return "second locked";
    case TLockState::TimeLocked: return "locked";
    case TLockState::Holdover: return "holdover";
    }
    return "searching";
}

bool IsPredictableBit(int bit) {
    return DecidesTime(bit);
}

std::optional<TDecodedMinute> DecodeFrame(const TReadFrame &frame, int referenceYear,
                                          float minConfidence) {
    for (int bit = 0; bit < kCodeBits; ++bit)
        if (DecidesTime(bit) && !(frame.Confidence[bit] >= minConfidence)) return std::nullopt;
    const TCodeBits &bits = frame.Bit;
    if (bits[0] != 0 || bits[kTimeStartBitPos] != 1) return std::nullopt;
    if (bits[kSummerBitPos] == bits[kWinterBitPos]) return std::nullopt;
    for (const TParityGroup &group : kParityGroups)
        if (!ParityHolds(bits, group)) return std::nullopt;

    TLockCivilTime civil;
    civil.Minute = ReadField(bits, kMinuteCode);
    civil.Hour = ReadField(bits, kHourCode);
    civil.Day = ReadField(bits, kDayCode);
    civil.DayOfWeek = ReadField(bits, kWeekdayCode);
    civil.Month = ReadField(bits, kMonthCode);
    const int yearDigits = ReadField(bits, kYearCode);
    if (civil.Minute < 0 || civil.Hour < 0 || civil.Day < 0 || civil.DayOfWeek < 0 ||
        civil.Month < 0 || yearDigits < 0)
        return std::nullopt;
    civil.Year = FullYear(yearDigits, referenceYear);
    civil.SummerTime = bits[kSummerBitPos] == 1;

    const year_month_day date{year{civil.Year}, month{static_cast<unsigned>(civil.Month)},
                              day{static_cast<unsigned>(civil.Day)}};
    if (!date.ok()) return std::nullopt;
    if (weekday{sys_days{date}}.iso_encoding() != static_cast<unsigned>(civil.DayOfWeek))
        return std::nullopt;
    return TDecodedMinute{UtcOf(civil), civil};
}

TReadFrame FillFromRules(const TReadFrame &frame, float minConfidence) {
    TReadFrame filled = frame;
    const auto unread = [&filled, minConfidence](int bit) {
        return !(filled.Confidence[bit] >= minConfidence);
    };
    const auto fill = [&filled, minConfidence](int bit, int value) {
        filled.Bit[bit] = static_cast<std::uint8_t>(value);
        filled.Confidence[bit] = minConfidence;
    };
    if (unread(0)) fill(0, 0);
    if (unread(kTimeStartBitPos)) fill(kTimeStartBitPos, 1);
    if (unread(kSummerBitPos) && !unread(kWinterBitPos))
        fill(kSummerBitPos, 1 - filled.Bit[kWinterBitPos]);
    else if (unread(kWinterBitPos) && !unread(kSummerBitPos))
        fill(kWinterBitPos, 1 - filled.Bit[kSummerBitPos]);
    for (const TParityGroup &group : kParityGroups) {
        int missing = -1, count = 0, ones = 0;
        for (int bit = group.FirstBit; bit <= group.ParityBit; ++bit) {
            if (unread(bit)) {
                missing = bit;
                ++count;
            } else {
                ones += filled.Bit[bit];
            }
        }
        if (count == 1) fill(missing, ones % 2);
    }
    return filled;
}

TCodeBits EncodeMinute(const TLockCivilTime &civil) {
    TCodeBits bits{};
    bits[kSummerBitPos] = civil.SummerTime ? 1 : 0;
    bits[kWinterBitPos] = civil.SummerTime ? 0 : 1;
    bits[kTimeStartBitPos] = 1;
    WriteField(bits, kMinuteCode, civil.Minute);
    WriteField(bits, kHourCode, civil.Hour);
    WriteField(bits, kDayCode, civil.Day);
    WriteField(bits, kWeekdayCode, civil.DayOfWeek);
    WriteField(bits, kMonthCode, civil.Month);
    WriteField(bits, kYearCode, ((civil.Year % 100) + 100) % 100);
    for (const TParityGroup &group : kParityGroups)
        WriteParity(bits, group);
    return bits;
}

TLockCivilTime CivilTimeAt(std::int64_t utcSeconds, bool summerTime) {
    // Civil time read as if it were UTC lets the calendar types do the date arithmetic.
    const sys_seconds civil = sys_seconds{seconds{utcSeconds}} + (summerTime ? 2h : 1h);
    const sys_days dayStart = floor<days>(civil);
    const year_month_day date{dayStart};
    const hh_mm_ss<seconds> timeOfDay{civil - dayStart};
    TLockCivilTime t;
    t.Year = static_cast<int>(date.year());
    t.Month = static_cast<int>(static_cast<unsigned>(date.month()));
    t.Day = static_cast<int>(static_cast<unsigned>(date.day()));
    t.Hour = static_cast<int>(timeOfDay.hours().count());
    t.Minute = static_cast<int>(timeOfDay.minutes().count());
    t.DayOfWeek = static_cast<int>(weekday{dayStart}.iso_encoding());
    t.SummerTime = summerTime;
    return t;
}

std::int64_t UtcOf(const TLockCivilTime &civil) {
    const sys_days date{year{civil.Year} / civil.Month / civil.Day};
    const sys_seconds local = date + hours{civil.Hour} + minutes{civil.Minute};
    return (local - (civil.SummerTime ? 2h : 1h)).time_since_epoch().count();
}

bool StartsMonth(std::int64_t utcSeconds) {
    const sys_seconds instant{seconds{utcSeconds}};
    const sys_days dayStart = floor<days>(instant);
    return instant == dayStart && year_month_day{dayStart}.day() == day{1};
}

bool EndsLeapSecondDay(std::int64_t utcSeconds) {
    if (!StartsMonth(utcSeconds)) return false;
    const month m = year_month_day{floor<days>(sys_seconds{seconds{utcSeconds}})}.month();
    return m == January || m == July;
}
