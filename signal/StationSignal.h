#pragma once

// Any station's signal made from the clock, by its table alone: the pulse each second begins
// with, as long as the symbol the station sends in that second, JJY's call sign keyed in the
// seconds that carry it. It is a pulse source, so the receiver noise models of Dcf77Noise.h play
// any station. DCF77's pulses are the same, to the millisecond, as TDcf77Signal's.
//
// Not generated: leap seconds (no 61-second minute), DUT1 (always +0.0), and the interruption
// notices of JJY. The noise model reads the station's table from it, so that its lost,
// stretched, wandering and broken pulses act on the whole of WWVB's and JJY's long pulses.

#include "Dcf77Noise.h"
#include "StationFrame.h"

#include <cstdint>

class TStationSignal : public TPulseSource {
public:
    explicit TStationSignal(TStationId station, std::uint8_t lineMask = LineCTS,
                            bool inverted = false);

    // True while the pulse is sent at this UTC instant: the lowered carrier for DCF77, MSF and
    // WWVB, the full carrier for JJY.
    bool PulseAt(std::int64_t unixMs) const override;
    // The modem lines a module with this line and polarity shows.
    std::uint8_t MaskAtUnixMs(std::int64_t unixMs) const;
    const TStationTable &Station() const override { return FTable; }

    const TStationTable &Table() const { return FTable; }
    // The frame sent during the UTC minute that starts at this instant (POSIX seconds).
    const TStationFrame &FrameSentIn(std::int64_t utcMinute) const;

private:
    const TStationTable &FTable;
    std::uint8_t FLineMask;
    bool FInverted;
    // The latest minute's frame, so that calls in time order cost a few divisions each; an
    // instance is not for several threads at once.
    mutable bool FCacheValid = false;
    mutable std::int64_t FCachedMinute = 0;
    mutable TStationFrame FCachedFrame;
};
