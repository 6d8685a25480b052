#include "BlockSerial.h"

#include "PollThread.h"
#include "PortDevicePath.h"
#include "PortLockFile.h"

#include <utility>

#ifndef _WIN32
#include <cerrno>
#include <unistd.h>
#endif

TBlockSerial::TBlockSerial(TModemStatusCache::TMicroClock now)
    : FLines([this] { return RequestModemStatus(); }, std::move(now)) {}

TBlockSerial::~TBlockSerial() {
    CloseSocket();
}

void TBlockSerial::Connect(const std::string &port) {
    if (FPort.isOpen()) CloseSocket();
    FDevice = DevicePathForPort(port);
    FLastError.clear();
    FGone = false;
    FLines.Invalidate();
    FPort.setPortName(QString::fromStdString(FDevice));
    // Qt refuses to drive RTS while hardware flow control is on, and applies this setting when
    // it opens, so a port left in hardware flow control by another program gets its RTS back.
    FPort.setFlowControl(QSerialPort::NoFlowControl);
    // Write-only: no read notifier is installed, so not one byte is read from the line. The port
    // is taken for us alone: QSerialPort holds a lock file (LCK..<name>) for the port and sets
    // TIOCEXCL on it, so an open by another program fails as "busy", and ours fails likewise
    // while another program holds it.
    // The serial library opens and reads whatever stands at the lock file's name as it finds it:
    // a FIFO planted there would hold the open for ever, a link to /dev/zero fill the memory.
    if (std::string refused = RefusedPortLock(FDevice); !refused.empty()) {
        FLastError = std::move(refused);
        return;
    }
    if (!FPort.open(QIODevice::WriteOnly)) {
        FLastError = OpenErrorText();
        return;
    }
    ReportStatus(HR_Connect, FDevice);
}

std::string TBlockSerial::OpenErrorText() const {
    switch (FPort.error()) {
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::ResourceError: // a built-in port without its UART answers EIO
        return FDevice + ": no such port";
    case QSerialPort::PermissionError:
#ifndef _WIN32
        // Qt reports a refused open, a port held by another program (EBUSY) and a lock file
        // held by another program, or left behind where this user may not remove it, alike.
        // A lock file that is still there is the reason (a failed open leaves none of ours);
        // else the device's permissions tell the other two apart.
        if (const std::optional<TPortLock> lock = FindPortLock(FDevice))
            return PortLockText(FDevice, *lock);
        if (::access(FDevice.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
#ifdef __linux__
            return FDevice + ": permission denied - add the user to the dialout group";
#else
            return FDevice + ": permission denied";
#endif
#endif
        // On Windows a port that another program has open refuses access.
        return FDevice + ": busy";
    default: return FDevice + ": " + FPort.errorString().toStdString();
    }
}

std::uint8_t TBlockSerial::RequestModemStatus() {
    if (!Usable()) return 0;
    ClearError();
    const QSerialPort::PinoutSignals pins = FPort.pinoutSignals();
    if (!StillAnswering()) return 0;
    std::uint8_t mask = 0;
    if (pins & QSerialPort::ClearToSendSignal) mask |= LineCTS;
    if (pins & QSerialPort::DataSetReadySignal) mask |= LineDSR;
    if (pins & QSerialPort::DataCarrierDetectSignal) mask |= LineDCD;
    if (pins & QSerialPort::RingIndicatorSignal) mask |= LineRI;
    return mask;
}

void TBlockSerial::SetRTS(bool active) {
    if (!Usable()) return;
    ClearError();
    FPort.setRequestToSend(active);
    StillAnswering();
    // The module takes its power from the outputs: what it drives may change now.
    FLines.Invalidate();
}

void TBlockSerial::SetDTR(bool active) {
    if (!Usable()) return;
    ClearError();
    FPort.setDataTerminalReady(active);
    StillAnswering();
    FLines.Invalidate();
}

// Qt's clearError() looks up the translated text of "no error" and signals the change every time;
// twice a step that was most of the polling thread's own work.
void TBlockSerial::ClearError() {
    if (FPort.error() != QSerialPort::NoError) FPort.clearError();
}

// A device that vanished (an unplugged USB adapter) fails every request from then on, and Qt
// reports the failure anew each time: it is recorded once and the device is not asked again.
// A device without modem lines fails for good as well, for its own reason.
bool TBlockSerial::StillAnswering() {
    const QSerialPort::SerialPortError error = FPort.error();
    if (error == QSerialPort::NoError) return true;
    FGone = true;
    FLastError = FDevice + (error == QSerialPort::UnsupportedOperationError
                                ? ": " + FPort.errorString().toStdString()
                                : ": device gone");
    return false;
}

std::string TBlockSerial::StartEdgeWaiting(TModemLineWaiter::TNotify notify) {
    if (!Usable()) return "the port is not open";
    const auto handle = static_cast<TPortHandle>(FPort.handle());
    if (std::string why = TModemLineWaiter::Unsupported(handle); !why.empty()) return why;
    FWaiter = std::make_unique<TModemLineWaiter>(handle, TMonotonicClock::System().Now,
                                                 std::move(notify));
    return {};
}

TModemLineWaiter::TTaken TBlockSerial::TakeEdges() {
    return FWaiter ? FWaiter->Take() : TModemLineWaiter::TTaken{};
}

std::string TBlockSerial::EdgeFailure() const {
    return FWaiter ? FWaiter->Failure() : std::string("not waiting");
}

void TBlockSerial::CloseSocket() {
    FWaiter.reset();
    FGridPoint = nullptr;
    if (FPort.isOpen()) FPort.close();
    FLines.Invalidate();
    ReportStatus(HR_SerialClose, FDevice);
}
