#pragma once

// What the time lock tells its owner: the state of the lock, one reading per locked second and
// one report per minute whose time it vouches for. Plain values, copied out, so that an owner on
// another thread or in another process keeps nothing that the lock changes later.

#include "StationTable.h"

#include <cstdint>

enum class TLockState : std::uint8_t {
    Searching,    // no second phase yet, or it was lost
    SecondLocked, // the second's start is tracked; the time is not (yet) known
    TimeLocked,   // the latest minute confirmed the time
    Holdover,     // the time is carried by the phase lock over unreadable or missing minutes
};

const char *LockStateName(TLockState state);

// The station's civil time of a minute, as the code carries it: DCF77's CET/CEST, MSF's UK
// time, WWVB's UTC, JJY's JST.
struct TLockCivilTime {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0;
    int DayOfWeek = 0; // 1 = Monday .. 7 = Sunday
    // CEST (UTC+2) rather than CET (UTC+1); BST rather than GMT; for WWVB, US daylight time by
    // its bits (the time itself stays UTC); never for JJY.
    bool SummerTime = false;
};

// What the latest frames announce, each read by votes over the frames that send it.
struct TLockAnnouncements {
    bool Call = false; // DCF77 bit 15: the transmitter calls its staff
    // A change of summer time ahead: DCF77 A1 (at the end of this hour), MSF 53B (within the
    // hour), WWVB's daylight time bits telling apart this UTC day's start and end (today).
    bool ZoneChange = false;
    // A leap second ahead: DCF77 A2 (at the end of this hour), WWVB bit 56 and JJY LS1 (at the
    // end of this month). MSF announces none.
    bool LeapSecond = false;
    bool LeapNegative = false; // JJY's LS2 read as 0: the announced leap second is taken out
    bool HasDut1 = false;      // the frames send DUT1 (MSF, WWVB) and it was read
    int Dut1Tenths = 0;        // UT1 - UTC in tenths of a second
};

// One locked second, given once it has been read (about 200 ms after its start).
struct TLockSecond {
    double StartMs = 0;      // estimated start of the second on the input's time axis
    int SecondOfMinute = -1; // 0..59, 60 for an inserted leap second; -1 while unknown
    bool HasUtc = false;     // true once the time is locked (also in holdover)
    // POSIX seconds of the UTC second that begins here. An inserted leap second (23:59:60) has
    // no POSIX number of its own and repeats 23:59:59, flagged by LeapSecondNow.
    std::int64_t Utc = 0;
    bool LeapSecondNow = false;
    TLockState State = TLockState::Searching;
    double HoldoverSeconds = 0; // how long the time has been carried without a confirmed minute
    TLockAnnouncements Announced;
    // An announced leap second is inserted at the end of the current UTC day: the announcement
    // was read in enough of the frames that send it (DCF77: through the current UTC hour; WWVB
    // and JJY: through the current UTC day), it adds a second, and the day is a 30 June or 31
    // December, the only ends at which leap seconds are inserted in practice. Never for MSF,
    // which announces none.
    bool LeapConfirmed = false;
    double Quality = 0; // share of readable seconds over the last five minutes, 0..59/60
    int Bit = -1;       // the bit read from this second's pulse: 0, 1, or -1 (none or unclear)
    float BitConfidence = 0;
};

// One minute the lock vouches for, given at the reading of its second 0.
struct TLockMinute {
    double StartMs = 0;   // estimated start of second 0 on the input's time axis
    std::int64_t Utc = 0; // POSIX seconds of the minute's start
    TLockCivilTime Civil; // the transmitter's civil time of that minute
    TLockState State = TLockState::TimeLocked; // TimeLocked or Holdover
    double HoldoverSeconds = 0;
    double Quality = 0;
    TLockAnnouncements Announced;
    bool LeapConfirmed = false;
};

struct TTimeLockConfig {
    // The station whose signal the lock reads: its symbols, minute start and frame.
    TStationId Station = TStationId::Dcf77;
    // Two-digit years are read as the year within 50 years of this one (in 2026, 75 is 2075 and
    // 76 is 1976); a weekday that does not fit that date makes the minute unreadable.
    int ReferenceYear = 2026;
    // How long unreadable or missing minutes are carried by the phase lock before the time is
    // dropped. A PC's tick count is within 0.01 % of true, so the second count itself is
    // safe for hours; the bound is about trusting a lock that nothing confirms.
    double HoldoverLimitSeconds = 1800;
};
