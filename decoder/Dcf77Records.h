#pragma once

// The records the decoder fills and its owner reads: one entry per second of the minute, the
// frame being assembled, and the fields decoded from it with their display texts.

#include "ShortStr.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

struct TDcf77DataRec {
    std::uint32_t PulseWidth = 0; // measured width in ms of the pulse that opened this second
    std::uint8_t Valid = 0;       // 1 when the width fell into a bit window (or minute mark 59)
    std::uint8_t Value = 0;       // 0 for a short pulse, 1 for a long one; 0 when not valid
};

constexpr int kSecondsPerMinute = 60;
constexpr int kMinuteMarkEntry = 59;
using TDcf77DatasRec = std::array<TDcf77DataRec, kSecondsPerMinute>;

// Values of TDcf77Rec::Status.
enum TDcf77Status : std::uint8_t {
    StatusCleared = 0,  // nothing reported since the frame was cleared
    StatusNewBit = 1,   // a new bit is stored at DataNbr
    StatusComplete = 2, // the minute mark was declared: the frame is complete
    StatusLost = 3,     // the frame ended without completion, or the port was dropped
};

struct TDcf77Rec {
    std::uint8_t RestLevel = 0; // 1: lines rest active and pulses drop them ("negative")
    std::uint8_t Status = StatusCleared;
    std::uint8_t DataNbr = 0; // bit just reported, or between events the next bit to fill
    TDcf77DatasRec Datas{};
};

// Clears a frame: everything to zero except the learnt rest level.
inline void ClearFrame(TDcf77Rec &frame) {
    const std::uint8_t restLevel = frame.RestLevel;
    frame = TDcf77Rec{};
    frame.RestLevel = restLevel;
}

struct TDcf77TimeRec {
    std::uint8_t MinuteOk = 0;
    std::uint8_t HourOk = 0;
    std::uint8_t DateOk = 0;
    std::uint8_t AllOk = 0;
    std::uint16_t Minute = 0;
    TShortStr<2> MinuteStr = "--";
    std::uint16_t Hour = 0;
    TShortStr<2> HourStr = "--";
    std::uint16_t Second = 0;
    TShortStr<2> SecondStr = "--";
    std::uint16_t Day = 0;
    TShortStr<2> DayStr = "--";
    std::uint16_t DayOfWeek = 0;
    TShortStr<9> DayOfWeekStr = "---------";
    std::uint16_t Month = 0;
    TShortStr<2> MonthStr = "--";
    TShortStr<9> MonthName = "---------";
    std::uint16_t Year = 0;
    TShortStr<4> YearStr = "----";
    // The transmitter's zone for the decoded minute, from bits 17 (Z1, CEST) and 18 (Z2, CET),
    // decoded with the minute. ZoneOk: both bits valid and exactly one of them set.
    std::uint8_t Z1 = 0;
    std::uint8_t Z2 = 0;
    std::uint8_t ZoneOk = 0;
};

// Modem-line mask: one bit per input line of the serial port, set while the line is active.
enum TModemLine : std::uint8_t {
    LineCTS = 1, // clear to send
    LineDSR = 2, // data set ready
    LineDCD = 4, // carrier detect
    LineRI = 8,  // ring indicator
};

// The decoder's events. An event left empty is skipped.
using TDcf77StatusEvent = std::function<void(const std::string &text)>;
using TDcf77LinesEvent = std::function<void(std::uint8_t lines)>;
using TDcf77DataEvent = std::function<void(const TDcf77Rec &data)>;
