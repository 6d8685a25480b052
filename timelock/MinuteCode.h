#pragma once

// The 59 bits of a DCF77 minute as the lock reads them: each bit with a confidence, the checks a
// minute must pass before its time is believed, and the bits a predicted minute must show.

#include "LockTypes.h"

#include <array>
#include <cstdint>
#include <optional>

constexpr int kCodeBits = 59; // bits 0..58; second 59 carries no pulse

// Positions of the bits that carry no field.
constexpr int kCallBitPos = 15;
constexpr int kZoneChangeBitPos = 16;
constexpr int kSummerBitPos = 17; // Z1, CEST
constexpr int kWinterBitPos = 18; // Z2, CET
constexpr int kLeapBitPos = 19;
constexpr int kTimeStartBitPos = 20; // always 1

using TCodeBits = std::array<std::uint8_t, kCodeBits>;

// A binary-coded decimal field: Bits consecutive bits from FirstBit, weighted 1, 2, 4, 8, 10, 20,
// 40, 80, holding a value from Min to Max.
struct TCodeField {
    int FirstBit, Bits, Min, Max;
};

// Even parity over FirstBit..ParityBit.
struct TParityGroup {
    int FirstBit, ParityBit;
};

// Where a station's frame carries each part of the time: what differs from one station's code
// to another's, DCF77's the only one so far.
struct TCodeLayout {
    TCodeField Minute, Hour, Day, Weekday, Month, Year;
    std::array<TParityGroup, 3> Parity; // over the minute, the hour and the date
    int SummerBit, WinterBit;           // the zone: one of them is set
    int ZeroBit, OneBit;                // always 0 and always 1
};

inline constexpr TCodeLayout kDcf77Layout = {{21, 7, 0, 59},
                                             {29, 6, 0, 23},
                                             {36, 6, 1, 31},
                                             {42, 3, 1, 7},
                                             {45, 5, 1, 12},
                                             {50, 8, 0, 99},
                                             {{{21, 28}, {29, 35}, {36, 58}}},
                                             kSummerBitPos,
                                             kWinterBitPos,
                                             0,
                                             kTimeStartBitPos};

// The bits of a field holding this value (the value within the field's range), lowest first.
void WriteField(TCodeBits &bits, TCodeField field, int value);

// One minute's bits as read; Confidence 0 means the bit was not read at all.
struct TReadFrame {
    TCodeBits Bit{};
    std::array<float, kCodeBits> Confidence{};
};

struct TDecodedMinute {
    std::int64_t Utc = 0; // POSIX seconds of the minute's start
    TLockCivilTime Civil;
};

// The minute a frame carries when everything agrees: bit 0 is 0 and bit 20 is 1, exactly one of
// the zone bits is set, the three parities hold, every BCD digit and field is in range, the day
// exists in its month and the weekday is that date's. Every bit these depend on must have been
// read with at least minConfidence.
std::optional<TDecodedMinute> DecodeFrame(const TReadFrame &frame, int referenceYear,
                                          float minConfidence);

// A frame whose unread bits follow from the rest: bit 0 and bit 20 are fixed, either zone bit
// is the other's opposite, and one unread bit in a parity group is what makes the parity even.
// A filled bit gets the confidence minConfidence, enough for DecodeFrame and no more.
TReadFrame FillFromRules(const TReadFrame &frame, float minConfidence);

// The bits the frame carrying this minute has wherever the time alone decides them: bit 0, the
// zone bits, bit 20 and every field and parity bit. IsPredictableBit tells those positions.
TCodeBits EncodeMinute(const TLockCivilTime &civil);
bool IsPredictableBit(int bit);

// The civil time in the given zone of the minute starting at this UTC instant, and back.
TLockCivilTime CivilTimeAt(std::int64_t utcSeconds, bool summerTime);
std::int64_t UtcOf(const TLockCivilTime &civil);

// True when this UTC instant is midnight at the start of 1 July or 1 January: the end of the
// only days at which leap seconds have ever been inserted and that time services expect.
bool EndsLeapSecondDay(std::int64_t utcSeconds);
// True when this UTC instant is the start of a month, where a leap second can be inserted.
bool StartsMonth(std::int64_t utcSeconds);
