#pragma once

// What the decoder asks of a serial port. The decoder holds the port's RTS and DTR outputs active
// to power the receiver module and reads the four modem input lines; no data byte is ever read or
// written. Implementations live in platform/ (a real port, a simulated receiver) and tests/fakes/.

#include "Dcf77Records.h"

#include <cstdint>
#include <functional>
#include <string>

// The four line reads of one polling step.
class TModemLineReader {
public:
    virtual ~TModemLineReader() = default;
    virtual bool CTS() = 0;
    virtual bool DSR() = 0;
    virtual bool Carrier() = 0; // DCD
    virtual bool Ring() = 0;    // RI
};

// The lines active now, as a mask of LineCTS, LineDSR, LineDCD and LineRI.
inline std::uint8_t ReadLineMask(TModemLineReader &lines) {
    std::uint8_t mask = 0;
    if (lines.CTS()) mask |= LineCTS;
    if (lines.DSR()) mask |= LineDSR;
    if (lines.Carrier()) mask |= LineDCD;
    if (lines.Ring()) mask |= LineRI;
    return mask;
}

// Reasons given to the status hook, in this order.
enum THookSerialReason : int {
    HR_SerialClose = 0,
    HR_Connect = 1,
    HR_CanRead = 2,
    HR_CanWrite = 3,
    HR_ReadCount = 4,
    HR_WriteCount = 5,
    HR_Wait = 6,
};

class TSerialComponent;
using THookSerialStatus = std::function<void(TSerialComponent *sender, THookSerialReason reason,
                                             const std::string &value)>;

// A serial component. It never throws while RaiseExcept is false: failures are recorded and can
// be read from LastError(). A port that failed to open reads all lines inactive. Every close,
// also of a port that never opened and the one made when the component is destroyed, reports
// HR_SerialClose with the device path that the open tried.
class TSerialComponent : public TModemLineReader {
public:
    bool RaiseExcept = false;
    THookSerialStatus OnStatus;

    // Opens the named port ("COM1", "/dev/ttyUSB0", ...). Reports HR_Connect on success.
    virtual void Connect(const std::string &port) = 0;
    virtual void SetRTS(bool active) = 0;
    virtual void SetDTR(bool active) = 0;
    virtual void CloseSocket() = 0;

    // Why the latest open or line read failed, for the user; empty while all is well.
    virtual std::string LastError() const = 0;
    // True from a successful Connect until CloseSocket.
    virtual bool IsOpen() const = 0;

protected:
    void ReportStatus(THookSerialReason reason, const std::string &value) {
        if (OnStatus) OnStatus(this, reason, value);
    }
};
