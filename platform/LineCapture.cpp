#include "LineCapture.h"

#include "Dcf77Platform.h"
#include "SimulatedReceiver.h"

#include <QEventLoop>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>
#include <string>

namespace {

volatile std::sig_atomic_t gStopRequested = 0;

extern "C" void RequestStop(int) {
    gStopRequested = 1;
}

// Catches SIGINT, SIGTERM and SIGHUP (its terminal closed) for its lifetime, so that Ctrl-C ends
// a capture through the same orderly release of the lines as the end of its time, and no lock
// file is left behind.
class TStopSignals {
public:
    TStopSignals()
        : FPreviousInt(std::signal(SIGINT, RequestStop)),
          FPreviousTerm(std::signal(SIGTERM, RequestStop)),
          FPreviousHup(std::signal(SIGHUP, RequestStop)),
          // A reader that goes away ("| head -1") would end the program holding the port; the
          // failed write says so instead, and the capture ends through the release.
          FPreviousPipe(std::signal(SIGPIPE, SIG_IGN)) {
        gStopRequested = 0;
    }
    ~TStopSignals() {
        std::signal(SIGINT, FPreviousInt);
        std::signal(SIGTERM, FPreviousTerm);
        std::signal(SIGHUP, FPreviousHup);
        std::signal(SIGPIPE, FPreviousPipe);
    }
    TStopSignals(const TStopSignals &) = delete;
    TStopSignals &operator=(const TStopSignals &) = delete;

private:
    using THandler = void (*)(int);
    THandler FPreviousInt;
    THandler FPreviousTerm;
    THandler FPreviousHup;
    THandler FPreviousPipe;
};

// Empty while out takes what is written, else why not; errno is the failed write's.
std::string OutputError(const std::ostream &out) {
    return out ? std::string() : std::string("cannot write the capture: ") + std::strerror(errno);
}

// A capture cut short by a crash or SIGKILL keeps all but its last second.
constexpr int kFlushEverySteps = 200;

} // namespace

int RunLineCapture(const TCaptureOptions &options, std::ostream &out, std::ostream &err) {
    const TStopSignals stopSignals;
    const TDcf77Platform platform = SystemDcf77Platform();
    std::unique_ptr<TSerialComponent> serial;
    if (IsGpioLineSpec(options.Port))
        serial = std::make_unique<TGpioLine>(options.Gpio);
    else if (options.Port == kSimulatedPortName)
        serial = std::make_unique<TSimulatedReceiver>(
            TSimulatedReceiver::SystemUnixMs, TSignalShape{}, TSimulatedReceiver::SystemMonotonicNs,
            options.Station);
    else
        serial = platform.NewSerial(options.Port);
    serial->RaiseExcept = false;
    serial->Connect(options.Port);
    if (!serial->IsOpen()) {
        err << serial->LastError() << '\n';
        return kCaptureExitPortError;
    }
    serial->SetRTS(true);
    serial->SetDTR(true);

    int exitCode = kCaptureExitOk;
    for (const std::string &note : options.Notes)
        out << note << '\n';
    std::string outputError = OutputError(out);
    int steps = 0;
    const std::uint32_t start = platform.Clock.TickCount();
    QEventLoop loop;
    std::unique_ptr<TPollTimer> timer = platform.NewTimer();
    timer->SetInterval(options.IntervalMs);
    // As in the decoder, the next step comes one interval after this one ends.
    timer->OnTimer = [&] {
        timer->SetEnabled(false);
        const std::uint32_t tick = platform.Clock.TickCount();
        // Read before the write, so that a failed write's errno is the one told.
        const unsigned mask = ReadLineMask(*serial);
        out << tick << ' ' << mask << '\n';
        if (++steps % kFlushEverySteps == 0) out.flush();
        outputError = OutputError(out);
        if (!outputError.empty()) {
            loop.quit();
        } else if (!serial->LastError().empty()) {
            err << serial->LastError() << '\n';
            exitCode = kCaptureExitPortError;
            loop.quit();
        } else if (gStopRequested ||
                   (options.Seconds && tick - start >= std::uint32_t(*options.Seconds) * 1000u)) {
            loop.quit();
        } else {
            timer->SetEnabled(true);
        }
    };
    // A note that could not be written (a reader gone already) ends it before the first step.
    if (outputError.empty()) {
        timer->SetEnabled(true);
        loop.exec();
    }

    timer.reset();
    if (outputError.empty()) out.flush();
    if (outputError.empty()) outputError = OutputError(out);
    serial->SetDTR(false);
    serial->SetRTS(false);
    serial->CloseSocket();
    if (outputError.empty()) return exitCode;
    err << "dcf77-capture: " << outputError << '\n';
    return kCaptureExitOutputError;
}
