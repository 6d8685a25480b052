#include "RunService.h"

#include "ClockStepPolicy.h"
#include "EdgePath.h"
#include "PollThread.h"
#include "PortDevicePath.h"
#include "PortOpening.h"
#include "ReceiverInput.h"
#include "ReferenceService.h"
#include "ServiceCore.h"
#include "SharedProcessor.h"
#include "StderrLog.h"
#include "SystemClock.h"
#include "UsbLatencyTimer.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

constexpr int kStatusEverySeconds = 60;

// The signals the main thread waits for: the stop requests (SIGHUP too, from a terminal that
// closed: left to its default it would end the service holding the port and leave its lock file
// behind), and the poll thread's word that the port vanished.
sigset_t ServiceSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR1);
    return set;
}

// --set-clock: each minute the step policy takes is handed to the clock helper, which runs on a
// worker thread of the setter's own, so that polling goes on while it works. Its answer is logged
// once per change of outcome, as the window shows it. Made before the poll thread, so that it
// outlives every step that may ask it.
class TClockStepping {
public:
    TClockStepping(TReferenceService &service, const TServiceLog &log)
        : FLog(log), FSetClock(SystemClockSetter()) {
        service.OnMinute = [this](const TLockMinute &minute, const TReferenceSample &sample) {
            Consider(minute, sample);
        };
    }

private:
    void Consider(const TLockMinute &minute, const TReferenceSample &sample) {
        const std::optional<TClockStep> step = FPolicy.Consider(minute, sample);
        if (!step) return;
        const auto tick = static_cast<std::uint32_t>(step->AtMonotonicNs / 1'000'000);
        // The instant in nanoseconds as well: the tick alone would cut it to the millisecond.
        const TClockRequest request{step->UnixMs, tick, step->AtMonotonicNs};
        FSetClock(request, [this, minute](const TClockSetResult &result) {
            const std::string text =
                result.Ok ? "clock set to " + UtcTimeText(minute.Utc) + " at its start"
                          : result.Error;
            const std::lock_guard<std::mutex> hold(FOutcomeLock);
            if (text == FLastOutcome && !result.Ok) return;
            FLastOutcome = text;
            FLog(result.Ok ? TLogLevel::Info : TLogLevel::Error, text);
        });
    }

    const TServiceLog FLog;
    const TClockSetter FSetClock;
    TClockStepPolicy FPolicy;
    std::mutex FOutcomeLock;
    std::string FLastOutcome;
};

// Where the driver cannot wait for line changes: the lines read every 5 ms on the poll thread. A
// port that went is told once; the step ends stepping and wakes the main thread to stop.
TEdgePath::TConsumers ServiceConsumers(TReferenceService &service, TSerialComponent &serial,
                                       TPollThread &thread, std::atomic<bool> &portGone,
                                       const TServiceLog &log) {
    TEdgePath::TConsumers consumers;
    consumers.Edge = [&service](std::int64_t ns, std::uint8_t mask) { service.StepEdge(ns, mask); };
    consumers.QuietThrough = [&service](std::int64_t ns) { service.StepQuietThrough(ns); };
    consumers.Poll = [&, log](std::int64_t stepNs) {
        const std::uint8_t mask = ReadLineMask(serial);
        if (!serial.LastError().empty()) {
            service.NoteError(serial.LastError());
            log(TLogLevel::Error, serial.LastError());
            portGone = true;
            thread.StopStepping();
            ::kill(::getpid(), SIGUSR1);
            return;
        }
        service.Step(stepNs, mask);
    };
    consumers.Log = [log](const std::string &line) { log(TLogLevel::Warning, line); };
    return consumers;
}

} // namespace

int RunService(const TServiceOptions &options) {
    // Blocked in every thread made from here on, and taken by the main thread alone.
    const sigset_t stopSignals = ServiceSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a reader that has gone fails instead of ending the service holding the port.
    std::signal(SIGPIPE, SIG_IGN);

    TStderrLog stderrLog;
    const TServiceLog log = stderrLog.AsLog();
    TServiceCore core(options, log);
    if (!core.Ready()) return kServiceExitSinkError;
    TReferenceService &service = core.Service();
    // The lock, the sinks and the status serve one thread at a time: while the port is open, the
    // edge path's consumers under its lock, on the poll thread or on the edge waiter's.
    if (const std::string error = core.WriteStatus(core.StatusNow()); !error.empty()) {
        log(TLogLevel::Error, error);
        return kServiceExitSinkError;
    }
    std::optional<TClockStepping> clockStepping;
    if (options.SetClock) clockStepping.emplace(service, log);

    TPollThreadOptions threadOptions;
    threadOptions.LogWithMode = true;
    threadOptions.ShareProcessor = ShareProcessorWanted();
    TPollThread thread([&log](const std::string &line) { log(TLogLevel::Info, line); },
                       threadOptions);
    // A stop request while the receiver is being opened ends the service at once (the open may
    // never return); a stray SIGUSR1 stays pending for the loop below, which ignores it.
    sigset_t openingStops = stopSignals;
    sigdelset(&openingStops, SIGUSR1);
    TReceiverInput input;
    TOpeningSteps opening;
    opening.Open = [&] { input = OpenReceiverInput(options); };
    opening.Release = [&] { ReleaseReceiverInput(input); };
    if (!options.Gpio) opening.LockedDevice = DevicePathForPort(options.Port);
    if (OpenUnlessStopped(thread, opening, openingStops) != 0) {
        log(TLogLevel::Info, "stopped while the port was being opened: nothing held");
        std::_Exit(kServiceExitOk);
    }
    if (!input.Lines) {
        log(TLogLevel::Error, input.Error);
        service.NoteError(input.Error);
        core.WriteStatus(core.StatusNow());
        return kServiceExitPortError;
    }

    // The lock gets each change at its own instant where the driver wakes on a line change
    // (TEdgePath); elsewhere the poll thread polls every 5 ms.
    std::atomic<bool> portGone{false};
    TEdgePath path(thread, ServiceConsumers(service, *input.Lines, thread, portGone, log));
    thread.Call([&] { thread.AnnounceMode(path.Start(input.Edges)); });
    thread.SetStep([&](std::int64_t stepNs) { path.Step(stepNs); });
    log(TLogLevel::Info, input.Device + " open, reading " +
                             std::string(StationTable(options.Station).Title) +
                             ": searching for the second");
    if (const std::string hint = UsbLatencyHint(input.Device); !hint.empty()) {
        log(TLogLevel::Warning, hint);
        const std::lock_guard<std::mutex> hold(path.ConsumersLock());
        service.NoteHint(hint);
    }
    thread.StartStepping();

    int exitCode = kServiceExitOk;
    timespec wait{kStatusEverySeconds, 0};
    std::string statusError;
    for (;;) {
        const int signal = sigtimedwait(&stopSignals, nullptr, &wait);
        if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP) break;
        if (signal == SIGUSR1 && portGone) {
            exitCode = kServiceExitPortError;
            break;
        }
        if (signal < 0 && errno == EAGAIN) {
            TServiceStatus status;
            thread.Call([&] {
                const std::lock_guard<std::mutex> hold(path.ConsumersLock());
                status = core.StatusNow();
            });
            const std::string error = core.WriteStatus(status);
            if (error != statusError && !error.empty()) log(TLogLevel::Warning, error);
            statusError = error;
        }
    }

    // Released in the order the decoder uses: polling off, DTR, RTS, then the port closed.
    thread.StopStepping();
    thread.Call([&] {
        path.Stop();
        const std::lock_guard<std::mutex> hold(path.ConsumersLock());
        ReleaseReceiverInput(input);
    });
    core.WriteStatus(core.StatusNow(true));
    log(TLogLevel::Info,
        exitCode == kServiceExitOk ? "stopped: port released" : "stopped: the port is gone");
    return exitCode;
}
