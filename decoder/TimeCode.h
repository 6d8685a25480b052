#pragma once

// The DCF77 time code as read from the pulses: which bits carry which field, their weights, the
// even-parity groups, the accepted ranges, and the names shown for weekday and month.

#include "Dcf77Records.h"

#include <array>
#include <cstdint>
#include <string_view>

// A binary-coded decimal field: bitCount consecutive bits from firstBit, weighted 1, 2, 4, 8, 10,
// 20, 40, 80 in that order. The tens are not checked digit by digit: any sum in range is taken.
struct TBcdField {
    int firstBit;
    int bitCount;
    int min;
    int max;
};

constexpr std::array<int, 8> kBcdWeights = {1, 2, 4, 8, 10, 20, 40, 80};

constexpr TBcdField kMinuteField = {21, 7, 0, 59};
constexpr TBcdField kHourField = {29, 6, 0, 23};
constexpr TBcdField kDayField = {36, 6, 1, 31};
constexpr TBcdField kDayOfWeekField = {42, 3, 1, 7};
constexpr TBcdField kMonthField = {45, 5, 1, 12};
constexpr TBcdField kYearField = {50, 8, 0, 99};

// An even-parity group: the parity bit makes the number of ones over firstBit..parityBit even.
struct TParityGroup {
    int firstBit;
    int parityBit;
};

constexpr TParityGroup kMinuteParity = {21, 28};
constexpr TParityGroup kHourParity = {29, 35};
constexpr TParityGroup kDateParity = {36, 58};

// The seconds whose bit completes a field group, where the decoder decodes it.
constexpr int kMinuteDecodeSecond = kMinuteParity.parityBit;
constexpr int kHourDecodeSecond = kHourParity.parityBit;
constexpr int kDateDecodeSecond = kDateParity.parityBit;

// Bits 17 and 18: the transmitter's zone, Z1 set during CEST (UTC+2), Z2 set during CET (UTC+1).
constexpr int kZ1Bit = 17;
constexpr int kZ2Bit = 18;

constexpr std::array<std::string_view, 8> DayNames = {
    "---------", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 13> MonthNames = {
    "---------", "January", "February",  "March",   "April",    "May",     "June",
    "July",      "August",  "September", "October", "November", "December"};

// True when every bit of the group and its parity bit is valid and the ones are even in number.
bool ParityGroupGood(const TDcf77DatasRec &datas, TParityGroup group);
// True when every bit of the field is valid.
bool FieldBitsValid(const TDcf77DatasRec &datas, TBcdField field);
// The weighted sum of the field's bits.
int FieldSum(const TDcf77DatasRec &datas, TBcdField field);
// True when the sum of the field lies in its accepted range.
bool FieldInRange(const TDcf77DatasRec &datas, TBcdField field);

// "07", "42": the decimal text of n with a "0" in front below 10.
std::string TwoDigits(unsigned n);

// The field decodings, each rewriting only its own fields of the time record.
void DecodeMinuteInto(const TDcf77DatasRec &datas, TDcf77TimeRec &time);
// The zone flags, decoded together with the minute.
void DecodeZoneInto(const TDcf77DatasRec &datas, TDcf77TimeRec &time);
void DecodeHourInto(const TDcf77DatasRec &datas, TDcf77TimeRec &time);
// The signal sends the year within its century only: it is placed within the hundred years from
// firstYear, so the same signal gives the same year whatever the computer's clock says.
void DecodeDateInto(const TDcf77DatasRec &datas, int firstYear, TDcf77TimeRec &time);
// The year from firstYear to firstYear + 99 that ends in the two digits yearInCentury.
int YearFrom(int firstYear, int yearInCentury);
