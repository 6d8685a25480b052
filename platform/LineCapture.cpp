#include "LineCapture.h"

#include "Dcf77Platform.h"

#include <QEventLoop>

#include <csignal>
#include <ostream>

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
          FPreviousHup(std::signal(SIGHUP, RequestStop)) {
        gStopRequested = 0;
    }
    ~TStopSignals() {
        std::signal(SIGINT, FPreviousInt);
        std::signal(SIGTERM, FPreviousTerm);
        std::signal(SIGHUP, FPreviousHup);
    }
    TStopSignals(const TStopSignals &) = delete;
    TStopSignals &operator=(const TStopSignals &) = delete;

private:
    using THandler = void (*)(int);
    THandler FPreviousInt;
    THandler FPreviousTerm;
    THandler FPreviousHup;
};

// A capture cut short by a crash or SIGKILL keeps all but its last second.
constexpr int kFlushEverySteps = 200;

} // namespace

int RunLineCapture(const TCaptureOptions &options, std::ostream &out, std::ostream &err) {
    const TStopSignals stopSignals;
    const TDcf77Platform platform = SystemDcf77Platform();
    std::unique_ptr<TSerialComponent> serial = IsGpioLineSpec(options.Port)
                                                   ? std::make_unique<TGpioLine>(options.Gpio)
                                                   : platform.NewSerial(options.Port);
    serial->RaiseExcept = false;
    serial->Connect(options.Port);
    if (!serial->IsOpen()) {
        err << serial->LastError() << '\n';
        return kCaptureExitPortError;
    }
    serial->SetRTS(true);
    serial->SetDTR(true);

    int exitCode = kCaptureExitOk;
    int steps = 0;
    const std::uint32_t start = platform.Clock.TickCount();
    QEventLoop loop;
    std::unique_ptr<TPollTimer> timer = platform.NewTimer();
    timer->SetInterval(options.IntervalMs);
    // As in the decoder, the next step comes one interval after this one ends.
    timer->OnTimer = [&] {
        timer->SetEnabled(false);
        const std::uint32_t tick = platform.Clock.TickCount();
        out << tick << ' ' << unsigned{ReadLineMask(*serial)} << '\n';
        if (++steps % kFlushEverySteps == 0) out.flush();
        if (!serial->LastError().empty()) {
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
    timer->SetEnabled(true);
    loop.exec();

    timer.reset();
    out.flush();
    serial->SetDTR(false);
    serial->SetRTS(false);
    serial->CloseSocket();
    return exitCode;
}
