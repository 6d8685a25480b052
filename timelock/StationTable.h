#pragma once

// What differs between the long-wave time stations, as data: how a second's pulse looks for each
// symbol, where the minute starts, which second carries which field with which weight, the
// checks a frame must pass, the announcements, the time scale, and what to skip. The lock, the
// generator and the tests read these tables; no code path asks which station it serves.
//
// Throughout, the "pulse" is the carrier state a second begins with, on time at the second's
// start: the lowered carrier for DCF77, MSF and WWVB, the full carrier for JJY. A receiver module
// puts the pulse on its output line in one polarity or the other (TSignalShape::Inverted).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

enum class TStationId : std::uint8_t { Dcf77, Msf, Wwvb, Jjy40, Jjy60 };

constexpr std::array<TStationId, 5> kAllStations = {
    TStationId::Dcf77, TStationId::Msf, TStationId::Wwvb, TStationId::Jjy40, TStationId::Jjy60};

// The carrier state of the pulse that begins every second.
enum class TPulseCarrier : std::uint8_t { Reduced, Full };

// Where a receiver finds second 0.
enum class TMinuteStart : std::uint8_t {
    AfterMissingPulse, // DCF77: second 59 has no pulse; the next pulse is second 0
    LongMarker,        // MSF: second 0 alone has a 500 ms pulse
    TwoMarkers,        // WWVB, JJY: the second of two markers in a row (59, 0) is second 0
};

// Which minute a frame's time fields give.
enum class TFrameRefers : std::uint8_t {
    NextMinute,    // DCF77, MSF: the minute that starts at the end of the frame
    CurrentMinute, // WWVB, JJY: the minute whose second 0 starts the frame
};

// A pulse within its second, in ms from the second's start.
struct TPulseSpan {
    int FromMs = 0, ToMs = 0;
};

// One kind of second. Data stations carry one bit a second on channel A; MSF carries two, A and
// B. A marker carries no bit.
struct TSymbolShape {
    std::string_view Name;
    bool Marker = false;
    std::int8_t A = -1, B = -1;     // the bits carried; -1 for none
    std::vector<TPulseSpan> Pulses; // empty: no pulse at all (DCF77's second 59)
};

enum class TChannel : std::uint8_t { A, B };

// A bit of the frame: the second that carries it, and on MSF the channel.
struct TBitPlace {
    int Second = 0;
    TChannel Channel = TChannel::A;
};

enum class TFieldKind : std::uint8_t {
    Minute,         // 0..59
    Hour,           // 0..23
    DayOfMonth,     // 1..31
    DayOfYear,      // 1..366
    Month,          // 1..12
    YearOfCentury,  // 0..99
    WeekdayMonday1, // 1 = Monday .. 7 = Sunday
    WeekdaySunday0, // 0 = Sunday .. 6 = Saturday
    Dut1Tenths,     // |UT1 - UTC| in tenths of a second, 0..9 (its sign is a flag)
    Dut1PlusCount,  // MSF: as many ones as tenths UT1 is ahead of UTC, 0..8
    Dut1MinusCount, // MSF: as many ones as tenths UT1 is behind UTC, 0..8
};
constexpr std::size_t kFieldKinds = 11;

struct TWeightedBit {
    TBitPlace Place;
    int Weight = 0;
};

// A number sent as weighted bits, decimal digit by digit (weights 1-8, 10-80, 100-200): each
// digit must be 0..9 and the value in the kind's range.
struct TFrameField {
    TFieldKind Kind;
    std::vector<TWeightedBit> Bits;
};

// A bit that is always the same.
struct TFixedBit {
    TBitPlace Place;
    std::uint8_t Value = 0;
};

// Parity over a set of bits: Even makes the ones over the covered bits and the parity bit even.
struct TParityCheck {
    std::vector<TBitPlace> Covered;
    TBitPlace ParityBit;
    bool Even = true;
};

enum class TFlagKind : std::uint8_t {
    SummerTime,         // the frame's minute is in summer time (CEST, BST)
    StandardTime,       // DCF77's Z2: the opposite of SummerTime
    ZoneChangeAhead,    // the change of summer time at the end of this hour (DCF77 A1, MSF 53B)
    LeapSecondAhead,    // a leap second at the end of this hour (DCF77) or month (WWVB, JJY)
    LeapSecondPositive, // JJY's LS2: the announced leap second is inserted, not deleted
    LeapYear,           // WWVB: the year has 29 February
    DstAtDayStart,      // WWVB: US daylight time in effect at 00:00 UTC of this UTC day
    DstAtDayEnd,        // WWVB: US daylight time in effect at 24:00 UTC of this UTC day
    Dut1Plus,           // WWVB: UT1 is ahead of UTC (sent twice)
    Dut1Minus,          // WWVB: UT1 is behind UTC
    CallBit,            // DCF77 bit 15: the transmitter calls its staff; decides nothing
};
constexpr std::size_t kFlagKinds = 11;

struct TFlagBit {
    TFlagKind Kind;
    TBitPlace Place;
};

// Two flags of which exactly one is set in every valid frame.
struct TComplementPair {
    TFlagKind First, Second;
};

// How summer time is decided.
enum class TSummerRule : std::uint8_t {
    None,
    European, // 01:00 UTC on the last Sunday of March to 01:00 UTC on the last Sunday of October
    UnitedStates, // 02:00 local on the second Sunday of March to 02:00 local on the first Sunday
                  // of November; only the UTC dates count for the flags
};

struct TTimeScale {
    std::string_view Name;
    int StandardOffsetMinutes = 0; // the frame's time minus UTC outside summer time
    int SummerExtraMinutes = 0;    // added in summer time (0 where summer time only sets flags)
    TSummerRule Summer = TSummerRule::None;
    // The frames announcing the minutes from this many minutes before a change of summer time
    // up to the change carry ZoneChangeAhead.
    int ZoneChangeAnnouncedMinutes = 0;
    // The zone's abbreviation outside and in summer time, as a replay prints it.
    std::string_view StandardZone, SummerZone;
    // WWVB: on a UTC day whose daylight time bits differ (the change is that day), the minutes
    // from this UTC time of day on are shown in the new state; the change is at 02:00 local in
    // each US zone, between 06:00 and 10:00 UTC.
    int DayFlagsChangeUtcMinutes = 0;
};

// How a leap second is announced.
enum class TLeapNotice : std::uint8_t {
    None,       // MSF: not at all
    HourBefore, // DCF77: A2 in the frames sent during the hour before the leap second
    InMonth,    // WWVB, JJY: in every frame from 00:00 UTC of NoticeFromDay up to the leap second
};

// A leap second: how the station announces it and where its 61-second minute (the last of a
// month's last UTC day) puts the extra second. The extra second is second InsertedSecond of the
// leap minute and carries InsertedSymbol; the frame's seconds from InsertedSecond on are sent one
// second later, so that the minute still ends with the frame's last second. The second that UTC
// inserts (23:59:60) is the leap minute's last whatever the station's code does.
struct TLeapSecondPlace {
    TLeapNotice Notice = TLeapNotice::None;
    int NoticeFromDay = 0;
    int InsertedSecond = 60;
    int InsertedSymbol = -1; // index in Symbols
};

// The positions of one frame layout.
struct TFrameLayout {
    std::vector<int> MarkerSeconds; // seconds that carry the marker symbol (no data)
    std::vector<TFrameField> Fields;
    std::vector<TFixedBit> Fixed;
    std::vector<TParityCheck> Parities;
    std::vector<TFlagBit> Flags;
    std::vector<TComplementPair> Complements;
    // Seconds whose pulses carry something else than a symbol (JJY's call sign in Morse): not
    // read, and the generator keys Keying in them.
    std::vector<int> SkippedSeconds;
};

struct TStationTable {
    TStationId Id;
    std::string_view Name;  // "dcf77", as the command lines spell it
    std::string_view Title; // "DCF77 (77.5 kHz, Mainflingen, Germany)"
    int CarrierHz = 0;
    TPulseCarrier Carrier = TPulseCarrier::Reduced;
    std::vector<TSymbolShape> Symbols;
    int MarkerSymbol = -1; // index in Symbols of the marker
    TMinuteStart MinuteStart;
    TFrameRefers Refers;
    TTimeScale Scale;
    TFrameLayout Frame;
    // Minutes of the hour that use CallSignFrame instead of Frame (JJY: 15 and 45).
    std::vector<int> CallSignMinutes;
    TFrameLayout CallSignFrame;
    // The call sign as Morse keying: "1" pulse on, "0" off, one character per KeyingUnitMs from
    // the start of the first skipped second.
    std::string_view Keying;
    int KeyingUnitMs = 0;
    TLeapSecondPlace Leap;
    std::string_view Source; // the published description the table follows
};

const TStationTable &StationTable(TStationId id);
std::optional<TStationId> StationByName(std::string_view name);

// The layout used by the frame that gives this minute of the hour.
const TFrameLayout &LayoutForMinute(const TStationTable &table, int minuteOfHour);

// The index in table.Symbols of the data symbol carrying these bits (b is ignored where the
// station has no channel B), or -1.
int SymbolFor(const TStationTable &table, int a, int b);
