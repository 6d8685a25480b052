/*
 * Turns the stored pulses of a frame into minute, zone, hour and date. A time or date field is
 * accepted only when its parity group is complete and even and its weighted sum is in range;
 * otherwise its number, text and flag are reset together. Decoding the minute or hour withdraws
 * AllOk, and decoding the date computes it again from the three flags, so the date has to come
 * last.
 */
#include "TimeCode.h"

bool ParityGroupGood(const TDcf77DatasRec &datas, TParityGroup group) {
    int ones = 0;
    for (int bit = group.firstBit; bit <= group.parityBit; ++bit) {
        // A bit that is not valid carries Value 0 and would pass as a real zero in the count, so a
        // single one rejects the group.
        if (datas[bit].Valid != 1) return false;
        ones += datas[bit].Value;
    }
    // Minute 42 sets bits 22 (weight 2) and 27 (weight 40): two ones, so parity bit 28 must be 0.
    return ones % 2 == 0;
}

bool FieldBitsValid(const TDcf77DatasRec &datas, TBcdField field) {
    for (int k = 0; k < field.bitCount; ++k)
        if (datas[field.firstBit + k].Valid != 1) return false;
    return true;
}

// Does not look at Valid, so callers check the parity group first. Hour 17 is 1 + 2 + 4 + 10, from
// bits 29, 30, 31 and 33.
int FieldSum(const TDcf77DatasRec &datas, TBcdField field) {
    int sum = 0;
    for (int k = 0; k < field.bitCount; ++k)
        sum += kBcdWeights[k] * datas[field.firstBit + k].Value;
    return sum;
}

bool FieldInRange(const TDcf77DatasRec &datas, TBcdField field) {
    const int sum = FieldSum(datas, field);
    return sum >= field.min && sum <= field.max;
}

std::string TwoDigits(unsigned n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

namespace {

// Minute and hour share one rule: a good group gives the number and its text, anything else
// resets both; either way the whole time is unconfirmed until the date is decoded again.
void DecodeTimeField(const TDcf77DatasRec &datas, TBcdField field, TParityGroup parity,
                     std::uint16_t &number, TShortStr<2> &text, std::uint8_t &ok,
                     TDcf77TimeRec &time) {
    const bool good = ParityGroupGood(datas, parity) && FieldInRange(datas, field);
    // Zero is also a real minute or hour, so only the flag or the "--" text tells a reset from a
    // decoded 0.
    number = good ? static_cast<std::uint16_t>(FieldSum(datas, field)) : 0;
    text = good ? TwoDigits(number) : "--";
    ok = good ? 1 : 0;
    time.AllOk = 0;
}

} // namespace

void DecodeMinuteInto(const TDcf77DatasRec &datas, TDcf77TimeRec &time) {
    DecodeTimeField(datas, kMinuteField, kMinuteParity, time.Minute, time.MinuteStr, time.MinuteOk,
                    time);
    // The zone has its own flag and is decoded even when the minute was rejected.
    DecodeZoneInto(datas, time);
}

void DecodeZoneInto(const TDcf77DatasRec &datas, TDcf77TimeRec &time) {
    const TDcf77DataRec z1 = datas[kZ1Bit], z2 = datas[kZ2Bit];
    const bool valid = z1.Valid == 1 && z2.Valid == 1;
    time.Z1 = valid ? z1.Value : 0;
    time.Z2 = valid ? z2.Value : 0;
    // Equal bits name no single zone, so ZoneOk stays 0, though Z1 and Z2 still show what was
    // received.
    time.ZoneOk = (valid && z1.Value != z2.Value) ? 1 : 0;
}

void DecodeHourInto(const TDcf77DatasRec &datas, TDcf77TimeRec &time) {
    DecodeTimeField(datas, kHourField, kHourParity, time.Hour, time.HourStr, time.HourOk, time);
}

int YearFrom(int firstYear, int yearInCentury) {
    // The remainder in C++ keeps the sign, hence the added 100. With firstYear 2024, 30 gives
    // 2030, while 5 gives -19, then 81, hence 2105.
    return firstYear + ((yearInCentury - firstYear % 100) % 100 + 100) % 100;
}

void DecodeDateInto(const TDcf77DatasRec &datas, int firstYear, TDcf77TimeRec &time) {
    // One parity bit covers all four date fields, so a fault in one of them rejects the whole
    // date.
    const bool good = ParityGroupGood(datas, kDateParity) && FieldInRange(datas, kDayField) &&
                      FieldInRange(datas, kDayOfWeekField) && FieldInRange(datas, kMonthField) &&
                      FieldInRange(datas, kYearField);
    if (good) {
        time.Day = static_cast<std::uint16_t>(FieldSum(datas, kDayField));
        time.DayStr = TwoDigits(time.Day);
        time.DayOfWeek = static_cast<std::uint16_t>(FieldSum(datas, kDayOfWeekField));
        // The range check above keeps the weekday within 1 to 7 and the month within 1 to 12, so
        // both name lookups stay inside their tables; entry 0 holds the dashes.
        time.DayOfWeekStr = DayNames[time.DayOfWeek];
        time.Month = static_cast<std::uint16_t>(FieldSum(datas, kMonthField));
        time.MonthStr = TwoDigits(time.Month);
        time.MonthName = MonthNames[time.Month];
        time.Year = static_cast<std::uint16_t>(YearFrom(firstYear, FieldSum(datas, kYearField)));
        time.YearStr = std::to_string(time.Year);
        time.DateOk = 1;
    } else {
        time.Day = 0;
        time.DayStr = "--";
        time.DayOfWeek = 0;
        time.DayOfWeekStr = DayNames[0];
        time.Month = 0;
        time.MonthStr = "--";
        time.MonthName = MonthNames[0];
        time.Year = 0;
        time.YearStr = "----";
        time.DateOk = 0;
    }
    time.AllOk = (time.MinuteOk == 1 && time.HourOk == 1 && time.DateOk == 1) ? 1 : 0;
}
