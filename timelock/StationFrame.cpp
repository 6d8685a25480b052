#include "StationFrame.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

using namespace std::chrono;

using TRange = TFieldRange;

// The accepted values of each field kind, in TFieldKind's order.
constexpr std::array<TRange, kFieldKinds> kFieldRanges = {{
    {0, 59},  // Minute
    {0, 23},  // Hour
    {1, 31},  // DayOfMonth
    {1, 366}, // DayOfYear
    {1, 12},  // Month
    {0, 99},  // YearOfCentury
    {1, 7},   // WeekdayMonday1
    {0, 6},   // WeekdaySunday0
    {0, 9},   // Dut1Tenths
    {0, 8},   // Dut1PlusCount
    {0, 8},   // Dut1MinusCount
}};

using TBits = TFrameBits;

int FieldValue(TFieldKind kind, const TStationTime &t) {
    switch (kind) {
    case TFieldKind::Minute: return t.Minute;
    case TFieldKind::Hour: return t.Hour;
    case TFieldKind::DayOfMonth: return t.Day;
    case TFieldKind::DayOfYear: return t.DayOfYear;
    case TFieldKind::Month: return t.Month;
    case TFieldKind::YearOfCentury: return ((t.Year % 100) + 100) % 100;
    case TFieldKind::WeekdayMonday1: return t.Weekday;
    case TFieldKind::WeekdaySunday0: return t.Weekday % 7;
    case TFieldKind::Dut1Tenths: return std::abs(t.Dut1Tenths);
    case TFieldKind::Dut1PlusCount: return std::max(t.Dut1Tenths, 0);
    case TFieldKind::Dut1MinusCount: return std::max(-t.Dut1Tenths, 0);
    }
    return 0;
}

bool FlagValue(TFlagKind kind, const TStationTime &t) {
    switch (kind) {
    case TFlagKind::SummerTime: return t.SummerTime;
    case TFlagKind::StandardTime: return !t.SummerTime;
    case TFlagKind::ZoneChangeAhead: return t.ZoneChangeAhead;
    case TFlagKind::LeapSecondAhead: return t.LeapSecondAhead;
    case TFlagKind::LeapSecondPositive: return t.LeapSecondAhead && t.LeapSecondPositive;
    case TFlagKind::LeapYear: return t.LeapYear;
    case TFlagKind::DstAtDayStart: return t.DstAtDayStart;
    case TFlagKind::DstAtDayEnd: return t.DstAtDayEnd;
    case TFlagKind::Dut1Plus: return t.Dut1Tenths >= 0;
    case TFlagKind::Dut1Minus: return t.Dut1Tenths < 0;
    case TFlagKind::CallBit: return t.CallBit;
    }
    return false;
}

void SetFlag(TFlagKind kind, bool on, TStationTime &t) {
    switch (kind) {
    case TFlagKind::SummerTime: t.SummerTime = on; break;
    case TFlagKind::StandardTime: break; // the complement of SummerTime, checked as a pair
    case TFlagKind::ZoneChangeAhead: t.ZoneChangeAhead = on; break;
    case TFlagKind::LeapSecondAhead: t.LeapSecondAhead = on; break;
    case TFlagKind::LeapSecondPositive: t.LeapSecondPositive = on; break;
    case TFlagKind::LeapYear: t.LeapYear = on; break;
    case TFlagKind::DstAtDayStart: t.DstAtDayStart = on; break;
    case TFlagKind::DstAtDayEnd: t.DstAtDayEnd = on; break;
    case TFlagKind::Dut1Plus: break; // the sign is applied with the tenths
    case TFlagKind::Dut1Minus: break;
    case TFlagKind::CallBit: t.CallBit = on; break;
    }
}

// The field's value, or -1 when a decimal digit exceeds 9 or the value is out of range.
int ReadField(const TFrameField &field, const TBits &bits) {
    std::array<int, 3> digits{}; // units, tens, hundreds, each in its own unit
    int value = 0;
    for (const TWeightedBit &bit : field.Bits) {
        if (bits.At(bit.Place) == 0) continue;
        value += bit.Weight;
        const std::size_t decade = bit.Weight < 10 ? 0 : bit.Weight < 100 ? 1 : 2;
        digits[decade] += bit.Weight / (decade == 0 ? 1 : decade == 1 ? 10 : 100);
    }
    for (int digit : digits)
        if (digit > 9) return -1;
    const TRange range = FieldRange(field.Kind);
    return value >= range.Min && value <= range.Max ? value : -1;
}

bool Contains(const std::vector<int> &seconds, int second) {
    return std::find(seconds.begin(), seconds.end(), second) != seconds.end();
}

const TFrameField *FindField(const TFrameLayout &layout, TFieldKind kind) {
    for (const TFrameField &field : layout.Fields)
        if (field.Kind == kind) return &field;
    return nullptr;
}

sys_seconds LastSunday(year y, month m) {
    return sys_days{y / m / Sunday[last]};
}

// European summer time: from 01:00 UTC on the last Sunday of March to the same on October's.
struct TChanges {
    sys_seconds Start, End;
};
TChanges EuropeanChanges(year y) {
    return {LastSunday(y, March) + 1h, LastSunday(y, October) + 1h};
}

// The UTC days on which US daylight time begins (second Sunday of March) and ends (first
// Sunday of November), both at 02:00 local, i.e. later on the same UTC day across the states.
struct TUsDays {
    sys_days Begins, Ends;
};
TUsDays UsChangeDays(year y) {
    return {sys_days{y / March / Sunday[2]}, sys_days{y / November / Sunday[1]}};
}

bool IsLeap(int y) {
    return year{y}.is_leap();
}

int OffsetMinutes(const TStationTable &table, bool summer) {
    return table.Scale.StandardOffsetMinutes + (summer ? table.Scale.SummerExtraMinutes : 0);
}

// Flags that move the time (the zone) or are checked against it (the leap year).
bool FlagDecides(TFlagKind kind) {
    return kind == TFlagKind::SummerTime || kind == TFlagKind::StandardTime ||
           kind == TFlagKind::LeapYear;
}

bool FieldDecides(TFieldKind kind) {
    return kind != TFieldKind::Dut1Tenths && kind != TFieldKind::Dut1PlusCount &&
           kind != TFieldKind::Dut1MinusCount;
}

} // namespace

TFieldRange FieldRange(TFieldKind kind) {
    return kFieldRanges[static_cast<std::size_t>(kind)];
}

// Taking the heaviest weight that still fits, heaviest first, writes the decimal digits (the
// units never reach 10, so they never claim a tens weight) and fills a count of equal weights
// from its first bit on. The time lock predicts a frame every minute from inside a polling step,
// so the bits are ordered in place: no allocation.
void WriteFieldBits(const TFrameField &field, int value, TFrameBits &bits) {
    constexpr std::size_t kMaxFieldBits = 16;
    std::array<TWeightedBit, kMaxFieldBits> order{};
    const std::size_t count = std::min(field.Bits.size(), kMaxFieldBits);
    for (std::size_t i = 0; i < count; ++i) {
        // Insertion keeps equal weights in their order, as a stable sort would.
        std::size_t at = i;
        for (; at > 0 && order[at - 1].Weight < field.Bits[i].Weight; --at)
            order[at] = order[at - 1];
        order[at] = field.Bits[i];
    }
    int rest = value;
    for (std::size_t i = 0; i < count; ++i) {
        const TWeightedBit &bit = order[i];
        if (bit.Weight > rest) continue;
        bits.At(bit.Place) = 1;
        rest -= bit.Weight;
    }
}

int FullYearOf(int twoDigits, int referenceYear) {
    int y = referenceYear - referenceYear % 100 + twoDigits;
    if (y > referenceYear + 49) y -= 100;
    if (y < referenceYear - 50) y += 100;
    return y;
}

TDecidingBits DecidingBits(const TFrameLayout &layout) {
    TDecidingBits deciding;
    const auto mark = [&deciding](TBitPlace p) {
        deciding.Channel[static_cast<std::size_t>(p.Channel)][p.Second] = true;
    };
    for (int second : layout.MarkerSeconds)
        mark({second, TChannel::A});
    for (const TFixedBit &fixed : layout.Fixed)
        mark(fixed.Place);
    for (const TFrameField &field : layout.Fields)
        if (FieldDecides(field.Kind))
            for (const TWeightedBit &bit : field.Bits)
                mark(bit.Place);
    for (const TParityCheck &parity : layout.Parities)
        mark(parity.ParityBit);
    for (const TFlagBit &flag : layout.Flags)
        if (FlagDecides(flag.Kind)) mark(flag.Place);
    return deciding;
}

bool UsDaylightShown(const TTimeScale &scale, bool atDayStart, bool atDayEnd, int utcMinuteOfDay) {
    if (atDayStart == atDayEnd) return atDayStart;
    return utcMinuteOfDay >= scale.DayFlagsChangeUtcMinutes ? atDayEnd : atDayStart;
}

int FrameSecondInLeapMinute(const TStationTable &table, int leapMinuteSecond) {
    const int inserted = table.Leap.InsertedSecond;
    if (leapMinuteSecond == inserted) return -1;
    return leapMinuteSecond > inserted ? leapMinuteSecond - 1 : leapMinuteSecond;
}

int FrameFlag(const TStationTable &table, const TFrameLayout &layout, const TStationFrame &frame,
              TFlagKind kind) {
    for (const TFlagBit &flag : layout.Flags) {
        if (flag.Kind != kind) continue;
        const int symbol = frame.Symbol[static_cast<std::size_t>(flag.Place.Second)];
        if (symbol < 0) return -1;
        const TSymbolShape &shape = table.Symbols[static_cast<std::size_t>(symbol)];
        const int bit = flag.Place.Channel == TChannel::A ? shape.A : shape.B;
        return bit < 0 ? -1 : bit;
    }
    return -1;
}

TStationTime StationTimeAt(const TStationTable &table, std::int64_t utcMinute,
                           std::optional<bool> summerTime) {
    const sys_seconds instant = floor<minutes>(sys_seconds{seconds{utcMinute}});
    const year utcYear = year_month_day{floor<days>(instant)}.year();
    TStationTime t;
    if (table.Scale.Summer == TSummerRule::European) {
        // The changes lie in March and October, so the UTC year is the civil year for both.
        const TChanges changes = EuropeanChanges(utcYear);
        t.SummerTime = instant >= changes.Start && instant < changes.End;
        const minutes ahead{table.Scale.ZoneChangeAnnouncedMinutes};
        for (sys_seconds change : {changes.Start, changes.End})
            if (instant >= change - ahead && instant <= change) t.ZoneChangeAhead = true;
    } else if (table.Scale.Summer == TSummerRule::UnitedStates) {
        const sys_days day = floor<days>(instant);
        const TUsDays us = UsChangeDays(utcYear);
        t.DstAtDayStart = day > us.Begins && day <= us.Ends;
        t.DstAtDayEnd = day >= us.Begins && day < us.Ends;
        const auto minuteOfDay = static_cast<int>(floor<minutes>(instant - day).count());
        t.SummerTime = UsDaylightShown(table.Scale, t.DstAtDayStart, t.DstAtDayEnd, minuteOfDay);
    }
    if (summerTime) t.SummerTime = *summerTime;
    // Local time read as if it were UTC lets the calendar types do the date arithmetic.
    const sys_seconds local = instant + minutes{OffsetMinutes(table, t.SummerTime)};
    const sys_days localDay = floor<days>(local);
    const year_month_day date{localDay};
    const hh_mm_ss<seconds> timeOfDay{local - localDay};
    t.Year = static_cast<int>(date.year());
    t.Month = static_cast<int>(static_cast<unsigned>(date.month()));
    t.Day = static_cast<int>(static_cast<unsigned>(date.day()));
    t.DayOfYear = static_cast<int>((localDay - sys_days{date.year() / January / 1}).count()) + 1;
    t.Hour = static_cast<int>(timeOfDay.hours().count());
    t.Minute = static_cast<int>(timeOfDay.minutes().count());
    t.Weekday = static_cast<int>(weekday{localDay}.iso_encoding());
    t.LeapYear = IsLeap(t.Year);
    return t;
}

std::int64_t UtcOfStationTime(const TStationTable &table, const TStationTime &time) {
    const sys_days date{year{time.Year} / time.Month / time.Day};
    const sys_seconds local = date + hours{time.Hour} + minutes{time.Minute};
    return (local - minutes{OffsetMinutes(table, time.SummerTime)}).time_since_epoch().count();
}

std::int64_t FrameStartUtc(const TStationTable &table, std::int64_t describedUtcMinute) {
    return table.Refers == TFrameRefers::NextMinute ? describedUtcMinute - 60 : describedUtcMinute;
}

TStationFrame EncodeStationFrame(const TStationTable &table, const TStationTime &time) {
    const TFrameLayout &layout = LayoutForMinute(table, time.Minute);
    TBits bits;
    for (const TFixedBit &fixed : layout.Fixed)
        bits.At(fixed.Place) = fixed.Value;
    for (const TFrameField &field : layout.Fields)
        WriteFieldBits(field, FieldValue(field.Kind, time), bits);
    for (const TFlagBit &flag : layout.Flags)
        bits.At(flag.Place) = FlagValue(flag.Kind, time) ? 1 : 0;
    for (const TParityCheck &parity : layout.Parities) {
        int ones = 0;
        for (TBitPlace place : parity.Covered)
            ones += bits.At(place);
        bits.At(parity.ParityBit) = static_cast<std::uint8_t>((ones + (parity.Even ? 0 : 1)) % 2);
    }
    TStationFrame frame;
    for (int second = 0; second < kFrameSeconds; ++second) {
        int symbol = -1;
        if (Contains(layout.MarkerSeconds, second))
            symbol = table.MarkerSymbol;
        else if (!Contains(layout.SkippedSeconds, second))
            symbol = SymbolFor(table, bits.Channel[0][second], bits.Channel[1][second]);
        frame.Symbol[second] = static_cast<std::int8_t>(symbol);
    }
    return frame;
}

std::optional<TDecodedStationMinute>
DecodeStationFrame(const TStationTable &table, const TStationFrame &frame, int referenceYear) {
    const auto symbolCount = static_cast<int>(table.Symbols.size());
    const auto read = [&](int second) -> const TSymbolShape * {
        const int s = frame.Symbol[second];
        return s >= 0 && s < symbolCount ? &table.Symbols[s] : nullptr;
    };
    TBits bits;
    for (int second = 0; second < kFrameSeconds; ++second) {
        if (const TSymbolShape *s = read(second); s && !s->Marker) {
            bits.Channel[0][second] = static_cast<std::uint8_t>(std::max<int>(s->A, 0));
            bits.Channel[1][second] = static_cast<std::uint8_t>(std::max<int>(s->B, 0));
        }
    }
    // The minute's seconds lie in the same places in every layout; the minute picks the layout.
    const TFrameField *minuteField = FindField(table.Frame, TFieldKind::Minute);
    if (!minuteField) return std::nullopt;
    const int minute = ReadField(*minuteField, bits);
    if (minute < 0) return std::nullopt;
    const TFrameLayout &layout = LayoutForMinute(table, minute);

    for (int second = 0; second < kFrameSeconds; ++second) {
        if (Contains(layout.SkippedSeconds, second)) continue;
        const TSymbolShape *s = read(second);
        if (!s || s->Marker != Contains(layout.MarkerSeconds, second)) return std::nullopt;
    }
    for (const TFixedBit &fixed : layout.Fixed)
        if (bits.At(fixed.Place) != fixed.Value) return std::nullopt;
    for (const TParityCheck &parity : layout.Parities) {
        int ones = bits.At(parity.ParityBit);
        for (TBitPlace place : parity.Covered)
            ones += bits.At(place);
        if (ones % 2 != (parity.Even ? 0 : 1)) return std::nullopt;
    }
    // A flag sent in several places must read the same in all; a pair must differ.
    std::array<int, kFlagKinds> flagSeen{};
    flagSeen.fill(-1);
    for (const TFlagBit &flag : layout.Flags) {
        int &seen = flagSeen[static_cast<std::size_t>(flag.Kind)];
        const int value = bits.At(flag.Place);
        if (seen >= 0 && seen != value) return std::nullopt;
        seen = value;
    }
    for (const TComplementPair &pair : layout.Complements)
        if (flagSeen[static_cast<std::size_t>(pair.First)] ==
            flagSeen[static_cast<std::size_t>(pair.Second)])
            return std::nullopt;

    std::array<int, kFieldKinds> value{};
    value.fill(-1);
    for (const TFrameField &field : layout.Fields) {
        const int v = ReadField(field, bits);
        if (v < 0) return std::nullopt;
        value[static_cast<std::size_t>(field.Kind)] = v;
    }
    const auto field = [&value](TFieldKind kind) { return value[static_cast<std::size_t>(kind)]; };

    TStationTime t;
    for (const TFlagBit &flag : layout.Flags)
        SetFlag(flag.Kind, bits.At(flag.Place) != 0, t);
    if (!t.LeapSecondAhead) t.LeapSecondPositive = true; // a sign of nothing announced
    t.Minute = field(TFieldKind::Minute);
    t.Hour = field(TFieldKind::Hour);
    if (table.Scale.Summer == TSummerRule::UnitedStates)
        t.SummerTime =
            UsDaylightShown(table.Scale, t.DstAtDayStart, t.DstAtDayEnd, t.Hour * 60 + t.Minute);
    const int yearDigits = field(TFieldKind::YearOfCentury);
    t.Year = yearDigits >= 0 ? FullYearOf(yearDigits, referenceYear) : referenceYear;
    if (field(TFieldKind::DayOfYear) >= 0) {
        const int dayOfYear = field(TFieldKind::DayOfYear);
        if (dayOfYear > (IsLeap(t.Year) ? 366 : 365)) return std::nullopt;
        const year_month_day date{sys_days{year{t.Year} / January / 1} + days{dayOfYear - 1}};
        t.Month = static_cast<int>(static_cast<unsigned>(date.month()));
        t.Day = static_cast<int>(static_cast<unsigned>(date.day()));
    } else {
        t.Month = field(TFieldKind::Month);
        t.Day = field(TFieldKind::DayOfMonth);
    }
    const year_month_day date{year{t.Year}, month{static_cast<unsigned>(t.Month)},
                              day{static_cast<unsigned>(t.Day)}};
    if (t.Month < 1 || t.Day < 1 || !date.ok()) return std::nullopt;
    t.DayOfYear =
        static_cast<int>((sys_days{date} - sys_days{date.year() / January / 1}).count()) + 1;
    const unsigned isoWeekday = weekday{sys_days{date}}.iso_encoding();
    if (field(TFieldKind::WeekdayMonday1) >= 0 &&
        static_cast<unsigned>(field(TFieldKind::WeekdayMonday1)) != isoWeekday)
        return std::nullopt;
    if (field(TFieldKind::WeekdaySunday0) >= 0 &&
        static_cast<unsigned>(field(TFieldKind::WeekdaySunday0)) != isoWeekday % 7)
        return std::nullopt;
    t.Weekday = static_cast<int>(isoWeekday);
    const bool sendsLeapYear = flagSeen[static_cast<std::size_t>(TFlagKind::LeapYear)] >= 0;
    if (sendsLeapYear && t.LeapYear != IsLeap(t.Year)) return std::nullopt;
    t.LeapYear = IsLeap(t.Year);

    if (field(TFieldKind::Dut1Tenths) >= 0) {
        const bool minus = flagSeen[static_cast<std::size_t>(TFlagKind::Dut1Minus)] == 1;
        t.Dut1Tenths = minus ? -field(TFieldKind::Dut1Tenths) : field(TFieldKind::Dut1Tenths);
    } else if (field(TFieldKind::Dut1PlusCount) >= 0) {
        const int plus = field(TFieldKind::Dut1PlusCount);
        const int minus = field(TFieldKind::Dut1MinusCount);
        if (plus > 0 && minus > 0) return std::nullopt;
        t.Dut1Tenths = plus - std::max(minus, 0);
    }
    return TDecodedStationMinute{UtcOfStationTime(table, t), t};
}

namespace {

// For each second, the parity group whose covered bits or parity bit it carries (-1: none), or
// kNotFillable where it carries anything else the time depends on or checks: a marker, a fixed
// bit, a flag, a field no parity covers, or bits of two groups.
constexpr int kNotFillable = -2;
std::array<int, kFrameSeconds> FillGroups(const TFrameLayout &layout) {
    std::array<int, kFrameSeconds> group;
    group.fill(-1);
    const auto claim = [&group](int second, int g) {
        int &at = group[static_cast<std::size_t>(second)];
        at = at == -1 || at == g ? g : kNotFillable;
    };
    for (std::size_t g = 0; g < layout.Parities.size(); ++g) {
        const TParityCheck &parity = layout.Parities[g];
        claim(parity.ParityBit.Second, static_cast<int>(g));
        for (TBitPlace place : parity.Covered)
            claim(place.Second, static_cast<int>(g));
    }
    const auto covered = [&layout](TBitPlace p) {
        return std::any_of(layout.Parities.begin(), layout.Parities.end(), [p](const auto &c) {
            return std::any_of(c.Covered.begin(), c.Covered.end(), [p](TBitPlace q) {
                return q.Second == p.Second && q.Channel == p.Channel;
            });
        });
    };
    for (int second : layout.MarkerSeconds)
        group[static_cast<std::size_t>(second)] = kNotFillable;
    for (const TFixedBit &fixed : layout.Fixed)
        group[static_cast<std::size_t>(fixed.Place.Second)] = kNotFillable;
    for (const TFlagBit &flag : layout.Flags)
        group[static_cast<std::size_t>(flag.Place.Second)] = kNotFillable;
    for (const TFrameField &field : layout.Fields)
        if (FieldDecides(field.Kind))
            for (const TWeightedBit &bit : field.Bits)
                if (!covered(bit.Place))
                    group[static_cast<std::size_t>(bit.Place.Second)] = kNotFillable;
    return group;
}

bool SameTimeButDut1(TStationTime a, TStationTime b) {
    a.Dut1Tenths = b.Dut1Tenths = 0;
    return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.DayOfYear == b.DayOfYear &&
           a.Hour == b.Hour && a.Minute == b.Minute && a.Weekday == b.Weekday &&
           a.SummerTime == b.SummerTime && a.ZoneChangeAhead == b.ZoneChangeAhead &&
           a.LeapSecondAhead == b.LeapSecondAhead && a.LeapSecondPositive == b.LeapSecondPositive &&
           a.LeapYear == b.LeapYear && a.DstAtDayStart == b.DstAtDayStart &&
           a.DstAtDayEnd == b.DstAtDayEnd && a.CallBit == b.CallBit;
}

} // namespace

std::optional<TDecodedStationMinute> DecodeStationFrameFilling(const TStationTable &table,
                                                               const TStationFrame &frame,
                                                               int referenceYear) {
    if (std::optional<TDecodedStationMinute> whole =
            DecodeStationFrame(table, frame, referenceYear))
        return whole;
    const std::array<int, kFrameSeconds> group = FillGroups(table.Frame);
    std::vector<int> unread;
    std::vector<int> groupsFilled;
    for (int second = 0; second < kFrameSeconds; ++second) {
        if (frame.Symbol[static_cast<std::size_t>(second)] >= 0) continue;
        const int g = group[static_cast<std::size_t>(second)];
        if (g == kNotFillable) return std::nullopt;
        if (g >= 0) {
            if (Contains(groupsFilled, g)) return std::nullopt;
            groupsFilled.push_back(g);
        }
        unread.push_back(second);
    }
    if (unread.empty() || unread.size() > static_cast<std::size_t>(kMaxFilledSeconds))
        return std::nullopt;

    std::vector<std::int8_t> dataSymbols;
    for (std::size_t s = 0; s < table.Symbols.size(); ++s)
        if (!table.Symbols[s].Marker) dataSymbols.push_back(static_cast<std::int8_t>(s));
    const auto n = dataSymbols.size();
    std::size_t fills = 1;
    for (std::size_t k = 0; k < unread.size(); ++k)
        fills *= n;
    std::optional<TDecodedStationMinute> found;
    for (std::size_t fill = 0; fill < fills; ++fill) {
        TStationFrame filled = frame;
        std::size_t rest = fill;
        for (int second : unread) {
            filled.Symbol[static_cast<std::size_t>(second)] = dataSymbols[rest % n];
            rest /= n;
        }
        const std::optional<TDecodedStationMinute> decoded =
            DecodeStationFrame(table, filled, referenceYear);
        if (!decoded) continue;
        if (found && (found->Utc != decoded->Utc || !SameTimeButDut1(found->Time, decoded->Time)))
            return std::nullopt;
        if (!found) found = decoded;
    }
    if (found) found->Filled = true;
    return found;
}
