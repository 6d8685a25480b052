#pragma once

// The simulated receiver: a serial component with no port behind it, whose lines carry the DCF77
// signal generated from the computer's own clock, so that the decoder shows the real minute
// without a receiver module. It opens always; RTS and DTR are accepted and change nothing.
// Asked for another station, it plays that station's signal from its table instead (on the
// shape's line and polarity; the shape's pulse lengths are DCF77's only).
// Its changes are known ahead, so a poll thread that waits for changes sleeps until the next one
// (TLineEdgeSource) and costs nothing in between.

#include "Dcf77Signal.h"
#include "LineEdgeSource.h"
#include "SerialComponent.h"
#include "StationSignal.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TSimulatedReceiver : public TSerialComponent, public TLineEdgeSource {
public:
    // Milliseconds since 1970 (UTC).
    using TUnixMsClock = std::function<std::int64_t()>;
    using TMonotonicNsClock = std::function<std::int64_t()>;

    explicit TSimulatedReceiver(TUnixMsClock now = SystemUnixMs, TSignalShape shape = {},
                                TMonotonicNsClock monotonicNow = SystemMonotonicNs,
                                TStationId station = TStationId::Dcf77);
    ~TSimulatedReceiver() override; // closes, and so reports one more close event
    TSimulatedReceiver(const TSimulatedReceiver &) = delete;
    TSimulatedReceiver &operator=(const TSimulatedReceiver &) = delete;

    void Connect(const std::string &port) override;
    void SetRTS(bool) override {}
    void SetDTR(bool) override {}
    bool CTS() override { return (Read() & LineCTS) != 0; }
    bool DSR() override { return (Read() & LineDSR) != 0; }
    bool Carrier() override { return (Read() & LineDCD) != 0; }
    bool Ring() override { return (Read() & LineRI) != 0; }
    void CloseSocket() override;

    std::string LastError() const override { return {}; }
    bool IsOpen() const override { return FOpen; }

    std::string StartEdgeWaiting(TModemLineWaiter::TNotify notify) override;
    void StopEdgeWaiting() override { FWaiting = false; }
    TModemLineWaiter::TTaken TakeEdges() override;
    std::string EdgeFailure() const override { return {}; }
    TModemLineWaiter::TCheck EdgeCrossCheck() override { return TModemLineWaiter::TCheck::Agrees; }
    void ServeGridPoint(TGridPoint *point) override { FGridPoint = point; }
    std::int64_t NextEdgeNs() override;

    // From now on plays this station's signal. On the thread that reads the lines; the changes
    // it makes are taken as any others.
    void PlayStation(TStationId station);
    TStationId Station() const { return FStation ? FStation->Table().Id : TStationId::Dcf77; }

    static std::int64_t SystemUnixMs();
    static std::int64_t SystemMonotonicNs();

private:
    std::uint8_t MaskAt(std::int64_t unixMs) const {
        return FStation ? FStation->MaskAtUnixMs(unixMs) : FSignal.MaskAtUnixMs(unixMs);
    }
    std::uint8_t Lines() const { return FOpen ? MaskAt(FNow()) : 0; }
    std::uint8_t Read() const { return FGridPoint ? FGridPoint->Mask : Lines(); }

    TUnixMsClock FNow;
    TSignalShape FShape;
    TDcf77Signal FSignal;
    std::optional<TStationSignal> FStation; // another station than DCF77
    TMonotonicNsClock FMonotonicNow;
    bool FOpen = false;
    TGridPoint *FGridPoint = nullptr;
    bool FWaiting = false;
    std::int64_t FGivenThroughMs = 0; // the changes up to this UTC ms have been taken
    std::uint8_t FGivenMask = 0;
};
