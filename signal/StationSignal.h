#pragma once

// Any station's signal made from the clock, by its table alone: the pulse each second begins
// with, as long as the symbol the station sends in that second, JJY's call sign keyed in the
// seconds that carry it. It is a pulse source, so the receiver noise models of Dcf77Noise.h play
// any station. DCF77's pulses are the same, to the millisecond, as TDcf77Signal's where no leap
// second is asked for.
//
// What the stations announce and do beyond the time is played as asked (TStationPlay): DUT1, a
// leap second announced and inserted as the station's table says, and a summer time kept on
// other dates than the table's rule. Not generated: the interruption notices of JJY. The noise
// model reads the station's table from it, so that its lost, stretched, wandering and broken
// pulses act on the whole of WWVB's and JJY's long pulses.

#include "Dcf77Noise.h"
#include "StationFrame.h"

#include <cstdint>

struct TStationPlay {
    int Dut1Tenths = 0; // UT1 - UTC in tenths of a second, as every frame sends it
    // A leap second inserted just before this UTC instant (POSIX ms, the start of a month), or
    // 0 for none. The instants PulseAt is given then count the transmitter's milliseconds
    // without a break, the leap second included: SentMsOf says when a UTC instant was sent.
    std::int64_t LeapAtUnixMs = 0;
    // JJY's LS2 sent as 0: the announced leap second is to be taken out. Only the announcement
    // is played; the minute keeps its 61 seconds, as no deletion has ever been made to copy.
    bool LeapNegative = false;
    // The station keeps summer time from SummerFromUnixMs to SummerToUnixMs (UTC) whatever the
    // table's rule says, and standard time outside where the rule says summer (when From < To).
    std::int64_t SummerFromUnixMs = 0, SummerToUnixMs = 0;
};

class TStationSignal : public TPulseSource {
public:
    explicit TStationSignal(TStationId station, std::uint8_t lineMask = LineCTS,
                            bool inverted = false, TStationPlay play = {});

    // True while the pulse is sent at this instant: the lowered carrier for DCF77, MSF and
    // WWVB, the full carrier for JJY. Without a leap second the instant is UTC.
    bool PulseAt(std::int64_t sentMs) const override;
    // The modem lines a module with this line and polarity shows.
    std::uint8_t MaskAtUnixMs(std::int64_t sentMs) const;
    // When the transmitter sent this UTC instant: one second later from the leap second on.
    std::int64_t SentMsOf(std::int64_t utcMs) const;
    const TStationTable &Station() const override { return FTable; }

    const TStationTable &Table() const { return FTable; }
    // The frame sent during the UTC minute that starts at this instant (POSIX seconds).
    const TStationFrame &FrameSentIn(std::int64_t utcMinute) const;
    // The time that frame gives, with the announcements and DUT1 it sends.
    TStationTime TimeSentIn(std::int64_t utcMinute) const;
    // True when the frame sent in this UTC minute announces the leap second.
    bool LeapAnnouncedIn(std::int64_t utcMinute) const;

private:
    bool PulseOfSymbol(const TStationFrame &frame, int symbol, int second, int intoSecond) const;

    const TStationTable &FTable;
    std::uint8_t FLineMask;
    bool FInverted;
    TStationPlay FPlay;
    // The latest minute's frame, so that calls in time order cost a few divisions each; an
    // instance is not for several threads at once.
    mutable bool FCacheValid = false;
    mutable std::int64_t FCachedMinute = 0;
    mutable TStationFrame FCachedFrame;
};
