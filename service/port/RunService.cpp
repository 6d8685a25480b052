#include "RunService.h"

#include "BlockSerial.h"
#include "ChronySockSink.h"
#include "ClockStepPolicy.h"
#include "MetricsText.h"
#include "PollThread.h"
#include "PortOpening.h"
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
// Where the driver wakes on a line change, the edge waiter's own thread hands the changes it
// stamped to the lock and cross-checks the lines, at the first change at least a pulse start's
// distance after the last hand-over; the poll thread sleeps meanwhile, so that the service wakes
// for the changes alone. The poll thread takes over where no change came for a while (no signal,
// the minute mark, a driver that never wakes) and looks again soon after a suspect cross-check.
constexpr std::int64_t kEdgeHandOverNs = 900'000'000;
constexpr std::int64_t kEdgeTakeOverNs = 1'500'000'000;
constexpr std::int64_t kCrossRecheckNs = 20'000'000;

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
    config.LogEveryMinute = sinks.empty();
    TReferenceService service(config, sinkPointers, log);

    // The lock, the sinks, the status and the port's waiter serve one thread at a time: the poll
    // thread in its steps and calls, the edge waiter's thread in its hand-overs.
    std::mutex serviceLock;
    auto statusNow = [&] {
        const std::lock_guard<std::mutex> hold(serviceLock);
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
    // A stop request while the port is being opened ends the service at once (the open may
    // never return); a stray SIGUSR1 stays pending for the loop below, which ignores it.
    sigset_t openingStops = stopSignals;
    sigdelset(&openingStops, SIGUSR1);
    TPortOpening opening = OpenPortUnlessStopped(thread, options.Port, openingStops);
    if (opening.StopSignal) {
        log(TLogLevel::Info, "stopped while the port was being opened: nothing held");
        std::_Exit(kServiceExitOk);
    }
    if (!opening.Serial) {
        log(TLogLevel::Error, opening.Error);
        return kServiceExitPortError;
    }
    std::unique_ptr<TBlockSerial> serial = std::move(opening.Serial);

    // Under serviceLock, as is everything below that steps the service or asks the waiter.
    bool waitingForEdges = false;
    std::int64_t lastHandOverNs = 0;
    std::int64_t pollThreadDueNs = 0; // when the poll thread has edge work of its own to do
    std::atomic<bool> portGone{false};

    auto pollStep = [&](std::int64_t stepNs) {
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
    auto fallBackToPolling = [&](const std::string &why) {
        serial->StopEdgeWaiting();
        waitingForEdges = false;
        if (!why.empty())
            log(TLogLevel::Warning, "dcf77-poll: " + why + ": " + kPollingMode + " from now on");
    };
    // The changes stamped so far to the lock, and the lines compared with what was announced;
    // the poll thread is due after a quiet while, or soon after a suspect cross-check.
    auto handOver = [&] {
        const TModemLineWaiter::TTaken taken = serial->TakeEdges();
        for (const TLineEdge &edge : taken.Edges)
            service.StepEdge(edge.Ns, edge.Mask);
        service.StepQuietThrough(taken.CompleteThroughNs);
        lastHandOverNs = taken.CompleteThroughNs;
        const TModemLineWaiter::TCheck check = serial->EdgeCrossCheck();
        pollThreadDueNs =
            lastHandOverNs +
            (check == TModemLineWaiter::TCheck::Suspect ? kCrossRecheckNs : kEdgeTakeOverNs);
        return check;
    };
    // On the waiter's thread after each reading. A poll thread that holds the lock is at the work
    // itself, or stops the waiting and waits for this thread to end: the change is handed over
    // with the next one then.
    auto onLineChange = [&](bool failed, std::int64_t changeNs) {
        if (failed) {
            thread.Wake(); // the poll thread falls back to polling
            return;
        }
        std::unique_lock<std::mutex> hold(serviceLock, std::try_to_lock);
        if (!hold.owns_lock() || !waitingForEdges || changeNs < 0 ||
            changeNs - lastHandOverNs < kEdgeHandOverNs)
            return;
        switch (handOver()) {
        case TModemLineWaiter::TCheck::Agrees: thread.PostponeTo(pollThreadDueNs); break;
        case TModemLineWaiter::TCheck::Suspect: thread.WakeAt(pollThreadDueNs); break;
        case TModemLineWaiter::TCheck::Silent:
            pollThreadDueNs = lastHandOverNs; // the poll thread falls back to polling
            thread.Wake();
            break;
        }
    };
    auto edgeStep = [&](std::int64_t stepNs) {
        if (!serial->EdgeFailure().empty()) {
            // A vanished device fails the polled read as well, which reports it as before.
            fallBackToPolling({});
            pollStep(stepNs);
            return;
        }
        if (stepNs >= pollThreadDueNs && handOver() == TModemLineWaiter::TCheck::Silent) {
            fallBackToPolling("a line showed a level that no change announced");
            pollStep(stepNs);
            return;
        }
        thread.StepNextAt(pollThreadDueNs);
    };

    // Where the driver wakes on a line change, the lock gets each change at its own instant;
    // elsewhere the poll thread polls every 5 ms.
    thread.Call([&] {
        const std::lock_guard<std::mutex> hold(serviceLock);
        const std::string why = serial->StartEdgeWaiting(onLineChange);
        waitingForEdges = why.empty();
        thread.AnnounceMode(waitingForEdges ? std::string(kEdgeMode)
                                            : std::string(kPollingMode) + " (" + why + ")");
    });
    thread.SetStep([&](std::int64_t stepNs) {
        const std::lock_guard<std::mutex> hold(serviceLock);
        if (waitingForEdges)
            edgeStep(stepNs);
        else
            pollStep(stepNs);
    });
    log(TLogLevel::Info, serial->Device() + " open: searching for the second");
    if (const std::string hint = UsbLatencyHint(serial->Device()); !hint.empty()) {
        log(TLogLevel::Warning, hint);
        const std::lock_guard<std::mutex> hold(serviceLock);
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
            thread.Call([&] { status = statusNow(); });
            const std::string error = writeStatus(status);
            if (error != statusError && !error.empty()) log(TLogLevel::Warning, error);
            statusError = error;
        }
    }

    // Released in the order the decoder uses: polling off, DTR, RTS, then the port closed.
    thread.StopStepping();
    thread.Call([&] {
        const std::lock_guard<std::mutex> hold(serviceLock);
        serial->SetDTR(false);
        serial->SetRTS(false);
        serial->CloseSocket();
        serial.reset();
    });
    TServiceStatus stopped = statusNow();
    stopped.Stopped = true;
    writeStatus(stopped);
    log(TLogLevel::Info,
        exitCode == kServiceExitOk ? "stopped: port released" : "stopped: the port is gone");
    return exitCode;
}
