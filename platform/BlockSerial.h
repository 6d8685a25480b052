#pragma once

// TBlockSerial: a real serial port as the decoder uses it. It never exchanges a data byte: it
// opens the port for itself, drives RTS and DTR for the receiver module and reads CTS, DSR, DCD
// and RI. Built on QSerialPort, so that the same code serves Linux and Windows.

#include "LineEdgeSource.h"
#include "ModemStatusCache.h"
#include "SerialComponent.h"

#include <QSerialPort>

#include <memory>
#include <string>

class TBlockSerial : public TSerialComponent, public TLineEdgeSource {
public:
    // The clock only ages the snapshot of the modem lines (see TModemStatusCache).
    explicit TBlockSerial(
        TModemStatusCache::TMicroClock now = TModemStatusCache::SteadyMicroseconds);
    ~TBlockSerial() override; // closes, and so reports one more close event
    TBlockSerial(const TBlockSerial &) = delete;
    TBlockSerial &operator=(const TBlockSerial &) = delete;

    void Connect(const std::string &port) override;
    void SetRTS(bool active) override;
    void SetDTR(bool active) override;
    bool CTS() override { return Read(LineCTS); }
    bool DSR() override { return Read(LineDSR); }
    bool Carrier() override { return Read(LineDCD); }
    bool Ring() override { return Read(LineRI); }
    // Ends a wait for line changes first: the waiter works on the port's handle.
    void CloseSocket() override;

    std::string StartEdgeWaiting(TModemLineWaiter::TNotify notify) override;
    void StopEdgeWaiting() override { FWaiter.reset(); }
    TModemLineWaiter::TTaken TakeEdges() override;
    std::string EdgeFailure() const override;
    TModemLineWaiter::TCheck EdgeCrossCheck() override {
        return FWaiter ? FWaiter->CrossCheck() : TModemLineWaiter::TCheck::Agrees;
    }
    void ServeGridPoint(TGridPoint *point) override { FGridPoint = point; }

    std::string LastError() const override { return FLastError; }
    bool IsOpen() const override { return FPort.isOpen(); }

    // The device path that the latest Connect tried ("/dev/ttyS0", "\\.\COM1").
    const std::string &Device() const { return FDevice; }

private:
    bool Read(TModemLine line) {
        return FGridPoint ? (FGridPoint->Mask & line) != 0 : FLines.Read(line);
    }
    std::uint8_t RequestModemStatus();
    void ClearError();
    // False, with the reason recorded, when the latest request to the device failed.
    bool StillAnswering();
    // True while the port is open and has not stopped answering.
    bool Usable() const { return FPort.isOpen() && !FGone; }
    std::string OpenErrorText() const;

    QSerialPort FPort;
    std::string FDevice;
    std::string FLastError;
    bool FGone = false; // the device stopped answering, e.g. it was unplugged
    TModemStatusCache FLines;
    std::unique_ptr<TModemLineWaiter> FWaiter;
    TGridPoint *FGridPoint = nullptr;
};
