#include "RunService.h"

#include "ChronySockSink.h"
#include "ClockStepPolicy.h"
#include "EdgePath.h"
#include "MetricsText.h"
#include "PollThread.h"
#include "PortDevicePath.h"
#include "PortOpening.h"
#include "ReceiverInput.h"
#include "ReferenceService.h"
#include "ReplaceFile.h"
#include "SharedProcessor.h"
#include "ShmSink.h"
#include "StatusJson.h"
#include "SystemClock.h"
#include "UsbLatencyTimer.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// systemd names the journal stream it connected as "<device>:<inode>"; only when standard error
// is still that stream (not redirected by a script in between) are the lines the journal's.
bool StderrIsTheJournal() {
    const char *stream = std::getenv("JOURNAL_STREAM");
    unsigned long long device = 0, inode = 0;
    struct stat info {};
    if (!stream || std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
    return ::fstat(STDERR_FILENO, &info) == 0 && info.st_dev == device && info.st_ino == inode;
}

// Lines from the poll thread and the main thread, never interleaved.
class TStderrLog {
public:
    TStderrLog() : FUnderJournal(StderrIsTheJournal()) {}
    void operator()(TLogLevel level, const std::string &message) {
        const std::string line =
            FormatLogLine(level, message, FUnderJournal, ReadSystemClocks().RealtimeNs) + "\n";
        const std::lock_guard<std::mutex> hold(FLock);
        const bool written = std::fwrite(line.data(), 1, line.size(), stderr) == line.size();
        if (std::fflush(stderr) == 0 && written) return;
        // The log's reader has gone ("dcf77d ... 2>&1 | head"; SIGPIPE is ignored): a stop, as a
        // closed terminal's SIGHUP is, through the same release. Any other failure costs only
        // the line.
        if (errno == EPIPE && !std::exchange(FReaderGone, true)) ::kill(::getpid(), SIGTERM);
        std::clearerr(stderr);
    }

private:
    const bool FUnderJournal;
    std::mutex FLock;
    bool FReaderGone = false;
};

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

} // namespace

int RunService(const TServiceOptions &options) {
    // Blocked in every thread made from here on, and taken by the main thread alone.
    const sigset_t stopSignals = ServiceSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a reader that has gone fails instead of ending the service holding the port.
    std::signal(SIGPIPE, SIG_IGN);

    TStderrLog stderrLog;
    const TServiceLog log = [&stderrLog](TLogLevel level, const std::string &message) {
        stderrLog(level, message);
    };

    std::vector<std::unique_ptr<TSampleSink>> sinks;
    if (options.ChronySocket)
        sinks.push_back(std::make_unique<TChronySockSink>(*options.ChronySocket, log));
    if (options.ShmUnit) {
        auto shm = std::make_unique<TShmSink>(*options.ShmUnit, log);
        if (!shm->Attached()) return kServiceExitSinkError;
        sinks.push_back(std::move(shm));
    }
    std::vector<TSampleSink *> sinkPointers;
    for (const auto &sink : sinks)
        sinkPointers.push_back(sink.get());

    TReferenceConfig config;
    config.ReceiverDelayMs = options.ReceiverDelayMs;
    config.Lock.Station = options.Station;
    config.LogEveryMinute = sinks.empty();
    TReferenceService service(config, sinkPointers, log);

    // The lock, the sinks and the status serve one thread at a time: while the port is open, the
    // edge path's consumers under its lock, on the poll thread or on the edge waiter's.
    auto statusNow = [&] {
        TServiceStatus status = service.Status();
        for (const auto &sink : sinks)
            if (status.LastError.empty()) status.LastError = sink->LastError();
        return status;
    };
    // The status file, then the metrics file; the first problem is the one told.
    auto writeStatus = [&](const TServiceStatus &status) -> std::string {
        std::string error;
        const std::int64_t now = ReadSystemClocks().RealtimeNs / 1'000'000'000;
        if (options.StatusFile)
            error = ReplaceFileWhole("status file", *options.StatusFile, StatusJson(status, now));
        if (options.MetricsFile) {
            const std::string metricsError =
                ReplaceFileWhole("metrics file", *options.MetricsFile, MetricsText(status, now));
            if (error.empty()) error = metricsError;
        }
        return error;
    };
    if (const std::string error = writeStatus(statusNow()); !error.empty()) {
        log(TLogLevel::Error, error);
        return kServiceExitSinkError;
    }

    // --set-clock: the clock helper, run on a worker thread of the setter's own, so that polling
    // goes on while it works. Its answer is logged once per change of outcome, as the window
    // shows it. Made before the poll thread, so that it outlives every step that may ask it.
    std::mutex outcomeLock;
    std::string lastOutcome;
    TClockStepPolicy stepPolicy;
    const TClockSetter setClock = options.SetClock ? SystemClockSetter() : TClockSetter{};
    if (setClock)
        service.OnMinute = [&](const TLockMinute &minute, const TReferenceSample &sample) {
            const std::optional<TClockStep> step = stepPolicy.Consider(minute, sample);
            if (!step) return;
            const auto tick = static_cast<std::uint32_t>(step->AtMonotonicNs / 1'000'000);
            // The instant in nanoseconds as well: the tick alone would cut it to the millisecond.
            const TClockRequest request{step->UnixMs, tick, step->AtMonotonicNs};
            setClock(request, [&, minute](const TClockSetResult &result) {
                const std::string text =
                    result.Ok ? "clock set to " + UtcTimeText(minute.Utc) + " at its start"
                              : result.Error;
                const std::lock_guard<std::mutex> hold(outcomeLock);
                if (text == lastOutcome && !result.Ok) return;
                lastOutcome = text;
                log(result.Ok ? TLogLevel::Info : TLogLevel::Error, text);
            });
        };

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
        writeStatus(statusNow());
        return kServiceExitPortError;
    }
    TSerialComponent *serial = input.Lines.get();

    // The lock gets each change at its own instant where the driver wakes on a line change
    // (TEdgePath); elsewhere the poll thread polls every 5 ms.
    std::atomic<bool> portGone{false};
    TEdgePath::TConsumers consumers;
    consumers.Edge = [&](std::int64_t ns, std::uint8_t mask) { service.StepEdge(ns, mask); };
    consumers.QuietThrough = [&](std::int64_t ns) { service.StepQuietThrough(ns); };
    consumers.Poll = [&](std::int64_t stepNs) {
        const std::uint8_t mask = ReadLineMask(*serial);
        if (!serial->LastError().empty()) {
            // Logged once: the step ends stepping and wakes the main thread to stop.
            service.NoteError(serial->LastError());
            log(TLogLevel::Error, serial->LastError());
            portGone = true;
            thread.StopStepping();
            ::kill(::getpid(), SIGUSR1);
            return;
        }
        service.Step(stepNs, mask);
    };
    consumers.Log = [&](const std::string &line) { log(TLogLevel::Warning, line); };
    TEdgePath path(thread, std::move(consumers));
    thread.Call([&] { thread.AnnounceMode(path.Start(input.Edges)); });
    thread.SetStep([&](std::int64_t stepNs) { path.Step(stepNs); });
    log(TLogLevel::Info, input.Device + " open: searching for the second");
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
                status = statusNow();
            });
            const std::string error = writeStatus(status);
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
    TServiceStatus stopped = statusNow();
    stopped.Stopped = true;
    writeStatus(stopped);
    log(TLogLevel::Info,
        exitCode == kServiceExitOk ? "stopped: port released" : "stopped: the port is gone");
    return exitCode;
}
