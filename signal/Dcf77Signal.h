#pragma once

// A DCF77 signal made from the clock instead of received from the air: the time code of any
// minute, the central European civil time of any UTC instant, and the line levels that a receiver
// module would put on the serial port. Tests, the benchmark and the fuzzer feed it to the decoder
// so that whole days of signal run without a receiver.

#include "Dcf77Records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>

// Bits of the code that carry no field the decoder reads.
constexpr int kCallBit = 15;       // the transmitter's call for its staff
constexpr int kZoneChangeBit = 16; // A1: a change between CET and CEST is ahead
constexpr int kLeapSecondBit = 19; // A2: a leap second is ahead
constexpr int kStartOfTimeBit = 20;
constexpr int kTimeCodeBits = 59; // bits 0..58; second 59 carries no pulse

// One minute of central European civil time, as the code carries it.
struct TCivilMinute {
    int Year, Month, Day, Hour, Minute, DayOfWeek /*1=Mon..7=Sun*/;
    bool SummerTime /*CEST*/;
    bool ZoneChangeAhead /*A1*/ = false;
    bool LeapSecondAhead /*A2*/ = false;
    bool CallBit = false;
};

using TTimeCodeBits = std::array<std::uint8_t, kTimeCodeBits>;

// The bits sent during the minute before the minute mark at which t begins. Every field must lie
// in its range; the weather bits 1 to 14 stay 0.
TTimeCodeBits EncodeTimeCode(const TCivilMinute &t);

// The civil time (CET = UTC+1, CEST = UTC+2 from 01:00 UTC on the last Sunday of March to 01:00
// UTC on the last Sunday of October) of the minute that holds this UTC instant. A1 belongs to the
// frames sent in the hour before a change, and a frame carries the minute that follows it, so
// ZoneChangeAhead is set on the 60 minutes that begin 59 minutes before the change up to the
// first minute of the new zone. Leap seconds are not known here: LeapSecondAhead stays false.
TCivilMinute CivilMinuteAt(std::int64_t unixSeconds);

// How the receiver module shows the signal on the port.
struct TSignalShape {
    std::uint8_t LineMask = LineCTS; // the line(s) it drives
    bool Inverted = false;           // true: the line rests active and each pulse drops it
    std::uint32_t ZeroMs = 100, OneMs = 200;
};

// The modem lines over time: a pulse starts at each second 0..58 of every UTC minute, 0 bits
// ZeroMs long and 1 bits OneMs long, and second 59 stays at rest. The minute that starts at UTC
// minute M carries the code of CivilMinuteAt(M + 60 s). The latest minute's code is cached, so
// calls in time order cost a few divisions each; an instance is not for several threads at once.
class TDcf77Signal {
public:
    explicit TDcf77Signal(TSignalShape shape = {}) : FShape(shape) {}

    std::uint8_t MaskAtUnixMs(std::int64_t unixMs) const;
    const TSignalShape &Shape() const { return FShape; }

private:
    TSignalShape FShape;
    mutable bool FCacheValid = false;
    mutable std::int64_t FCachedMinuteMs = 0; // UTC start of the minute whose code is cached
    mutable TTimeCodeBits FCachedBits{};
};

// Writes a capture: one "<tick> <mask>" line per polling step, steps stepMs apart from
// startUnixMs, the tick counting whole milliseconds from startTick and wrapping at 2^32.
void WriteCapture(std::ostream &out, const TDcf77Signal &signal, std::int64_t startUnixMs,
                  std::uint32_t startTick, double stepMs, std::size_t steps);

// Milliseconds elapsed at step i of a run with steps stepMs apart, as a tick count would show.
std::int64_t StepElapsedMs(double stepMs, std::size_t step);
