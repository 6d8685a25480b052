#pragma once

// The simulated receiver: a serial component with no port behind it, whose lines carry the DCF77
// signal generated from the computer's own clock, so that the decoder shows the real minute
// without a receiver module. It opens always; RTS and DTR are accepted and change nothing.

#include "Dcf77Signal.h"
#include "SerialComponent.h"

#include <cstdint>
#include <functional>
#include <string>

class TSimulatedReceiver : public TSerialComponent {
public:
    // Milliseconds since 1970 (UTC).
    using TUnixMsClock = std::function<std::int64_t()>;

    explicit TSimulatedReceiver(TUnixMsClock now = SystemUnixMs, TSignalShape shape = {});
    ~TSimulatedReceiver() override; // closes, and so reports one more close event
    TSimulatedReceiver(const TSimulatedReceiver &) = delete;
    TSimulatedReceiver &operator=(const TSimulatedReceiver &) = delete;

    void Connect(const std::string &port) override;
    void SetRTS(bool) override {}
    void SetDTR(bool) override {}
    bool CTS() override { return (Lines() & LineCTS) != 0; }
    bool DSR() override { return (Lines() & LineDSR) != 0; }
    bool Carrier() override { return (Lines() & LineDCD) != 0; }
    bool Ring() override { return (Lines() & LineRI) != 0; }
    void CloseSocket() override;

    std::string LastError() const override { return {}; }
    bool IsOpen() const override { return FOpen; }

    static std::int64_t SystemUnixMs();

private:
    std::uint8_t Lines() const { return FOpen ? FSignal.MaskAtUnixMs(FNow()) : 0; }

    TUnixMsClock FNow;
    TDcf77Signal FSignal;
    bool FOpen = false;
};
