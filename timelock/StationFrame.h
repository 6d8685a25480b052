#pragma once

// A station's minute as its frame carries it, written into symbols and read back, by the
// station's table alone: the generator encodes with these, the tests decode with them, and the
// time lock is to read its soft symbols through the same tables.

#include "StationTable.h"

#include <array>
#include <cstdint>
#include <optional>

// The time a frame gives, in the station's time scale, with what the frame announces.
struct TStationTime {
    int Year = 0, Month = 0, Day = 0, DayOfYear = 0, Hour = 0, Minute = 0;
    int Weekday = 0;         // 1 = Monday .. 7 = Sunday, whatever the station sends
    bool SummerTime = false; // CEST, BST; WWVB's UTC and JST have none
    bool ZoneChangeAhead = false;
    bool LeapSecondAhead = false;
    bool LeapSecondPositive = true; // an announced leap second is inserted (JJY sends it)
    bool LeapYear = false;
    bool DstAtDayStart = false, DstAtDayEnd = false; // the US rule at this UTC day's ends
    bool CallBit = false;
    int Dut1Tenths = 0; // UT1 - UTC in tenths of a second
};

constexpr int kFrameSeconds = 60;

// A frame's bits by channel (A, B), one a second, as the encoder writes them and the decoder
// reads them.
struct TFrameBits {
    std::array<std::array<std::uint8_t, kFrameSeconds>, 2> Channel{};
    std::uint8_t &At(TBitPlace p) { return Channel[static_cast<std::size_t>(p.Channel)][p.Second]; }
    std::uint8_t At(TBitPlace p) const {
        return Channel[static_cast<std::size_t>(p.Channel)][p.Second];
    }
};

// The values a field of this kind may take.
struct TFieldRange {
    int Min, Max;
};
TFieldRange FieldRange(TFieldKind kind);

// Sets the bits that send this value in the field (decimal digit by digit, or a count of ones);
// the field's other bits are left as they are.
void WriteFieldBits(const TFrameField &field, int value, TFrameBits &bits);

// A two-digit year placed within 50 years of referenceYear.
int FullYearOf(int twoDigits, int referenceYear);

// One symbol a second: an index into the table's Symbols, or -1 (not read; or skipped).
struct TStationFrame {
    std::array<std::int8_t, kFrameSeconds> Symbol{};
};

// The time the station's frame carries for the minute that starts at this UTC instant (POSIX
// seconds): civil time by the station's scale, summer time and its announcement, WWVB's day
// flags (and the US daylight time they give for the display) and leap year. Leap seconds and
// DUT1 are not known here: none and 0. A summer time given overrides the rule's (a station that
// keeps another rule than the table's).
TStationTime StationTimeAt(const TStationTable &table, std::int64_t utcMinute,
                           std::optional<bool> summerTime = std::nullopt);

// WWVB's display of US daylight time from the day flags: the flags' state where they agree,
// and on the day of a change the new state from the scale's DayFlagsChangeUtcMinutes on.
bool UsDaylightShown(const TTimeScale &scale, bool atDayStart, bool atDayEnd, int utcMinuteOfDay);

// The second of the frame that second 0..60 of a leap minute carries, or -1 for the inserted
// second.
int FrameSecondInLeapMinute(const TStationTable &table, int leapMinuteSecond);

// A flag as this frame sends it, where its second was read: 0 or 1, or -1 where the layout has
// no such flag or its second was not read. A flag sent twice is taken from its first place.
int FrameFlag(const TStationTable &table, const TFrameLayout &layout, const TStationFrame &frame,
              TFlagKind kind);

// The UTC instant of the minute that a time gives.
std::int64_t UtcOfStationTime(const TStationTable &table, const TStationTime &time);

// The UTC minute at which the frame giving this minute starts: a minute earlier where the frame
// announces the coming minute.
std::int64_t FrameStartUtc(const TStationTable &table, std::int64_t describedUtcMinute);

// The symbols of the frame that gives this time; skipped seconds are -1.
TStationFrame EncodeStationFrame(const TStationTable &table, const TStationTime &time);

struct TDecodedStationMinute {
    std::int64_t Utc = 0; // the minute the frame gives
    TStationTime Time;
    bool Filled = false; // some seconds were filled by the checks, not read (DUT1 unknown)
};

// The seconds and bits that the time a frame gives depends on, by channel (A, B): the markers,
// the fixed bits, the time's fields and their parities, and the flags that move or check the
// time (summer time, the leap year). What a frame only announces (a change of summer time, a
// leap second), DUT1, DCF77's call bit and weather bits, and skipped seconds decide nothing: a
// frame predicted from the time alone must show the deciding bits, and may differ elsewhere.
struct TDecidingBits {
    std::array<std::array<bool, kFrameSeconds>, 2> Channel{};
};
TDecidingBits DecidingBits(const TFrameLayout &layout);

// The minute a frame gives when everything agrees: every second but the skipped ones read, the
// markers where the layout has them and nowhere else, the fixed bits, parities and flag pairs
// hold, every digit and field is in range, and the date exists (and fits the weekday and the
// leap-year flag where the frame sends them). A two-digit year is placed within 50 years of
// referenceYear; a frame without the year (JJY's call-sign minutes) is taken in referenceYear.
std::optional<TDecodedStationMinute>
DecodeStationFrame(const TStationTable &table, const TStationFrame &frame, int referenceYear);

// The same for a frame with up to kMaxFilledSeconds unread seconds, each carrying nothing but
// bits a parity covers (the only unread second of its parity group) or DUT1: the minute that
// every way of filling them that passes the checks gives, where all give the same. Such a frame
// has no check left over a group it filled, so it is never as sure as one read whole; its DUT1
// is not known.
constexpr int kMaxFilledSeconds = 3;
std::optional<TDecodedStationMinute> DecodeStationFrameFilling(const TStationTable &table,
                                                               const TStationFrame &frame,
                                                               int referenceYear);
