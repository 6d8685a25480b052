#include "ReplayService.h"

#include "CaptureSteps.h"
#include "ReferenceService.h"
#include "ServiceCore.h"
#include "StderrLog.h"
#include "VcdDump.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

constexpr std::int64_t kStatusEveryNs = 60'000'000'000;
// The first step plays this long after the start, so that setting up costs it nothing.
constexpr std::int64_t kLeadNs = 20'000'000;

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// Sleeps until the monotonic clock reaches atNs; false when a stop signal came first.
bool WaitUntil(std::int64_t atNs, const sigset_t &stopSignals) {
    for (;;) {
        const std::int64_t leftNs = atNs - ReadSystemClocks().MonotonicNs;
        if (leftNs <= 0) return true;
        const timespec wait{static_cast<time_t>(leftNs / 1'000'000'000),
                            static_cast<long>(leftNs % 1'000'000'000)};
        if (sigtimedwait(&stopSignals, nullptr, &wait) > 0) return false;
    }
}

std::string ErrorText(const std::string &file, const TReplayError &error) {
    return file + ": " + (error.Line ? "line " + std::to_string(error.Line) + ": " : "") +
           error.What;
}

// The recording's steps, a dump's or a capture's; empty with the reason when it cannot be read.
struct TRecording {
    std::ifstream File;
    TVcdSteps Dump;
    std::unique_ptr<TCaptureSteps> Capture;
    TStepSource *Steps = nullptr;
    std::optional<TReplayError> DumpCut;
    // Why the steps ended before the recording's end, if they did.
    std::optional<TReplayError> Fault() const {
        return Capture && Capture->Error() ? Capture->Error() : DumpCut;
    }
};

std::string OpenRecording(const std::string &path, const std::string &channel,
                          TRecording &recording) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return "cannot read " + path + ": is a directory";
    errno = 0;
    recording.File.open(path, std::ios::binary);
    if (!recording.File)
        return "cannot open " + path + ": " + (errno ? std::strerror(errno) : "open failed");
    if (LooksLikeVcd(recording.File)) {
        // A dump cut off in its last line plays what it holds, and then says where it ended.
        TVcdOptions dump;
        dump.Channel = channel;
        recording.DumpCut = ReadVcdSteps(recording.File, dump, recording.Dump);
        if (recording.DumpCut && !recording.DumpCut->CutOff)
            return ErrorText(path, *recording.DumpCut);
        if (recording.DumpCut)
            recording.DumpCut->What = "the dump is cut off here (" + recording.DumpCut->What + ")";
        recording.Steps = &recording.Dump;
    } else {
        recording.Capture = std::make_unique<TCaptureSteps>(recording.File);
        recording.Steps = recording.Capture.get();
    }
    return {};
}

} // namespace

int RunReplayService(const TServiceOptions &options) {
    const sigset_t stopSignals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a reader that has gone fails, and the log makes it a stop (see StderrLog.h).
    std::signal(SIGPIPE, SIG_IGN);
    TStderrLog stderrLog;
    const TServiceLog log = stderrLog.AsLog();
    const std::string &path = *options.ReplayFile;

    TRecording recording;
    if (const std::string error = OpenRecording(path, options.ReplayChannel, recording);
        !error.empty()) {
        log(TLogLevel::Error, error);
        return kServiceExitPortError;
    }

    // The first step is read ahead, so that a capture's notes above it have named the station
    // before the lock is set up.
    TCaptureStep firstStep;
    const bool haveFirst = recording.Steps->Next(firstStep);
    if (const std::optional<TReplayError> fault = recording.Fault(); fault && !haveFirst) {
        log(TLogLevel::Error, ErrorText(path, *fault));
        return kServiceExitPortError;
    }
    TServiceOptions played = options;
    if (recording.Capture) {
        const TStationChoice choice =
            ChooseStation(options.StationGiven ? std::optional(options.Station) : std::nullopt,
                          recording.Capture->Notes());
        played.Station = choice.Station;
        if (!choice.Clash().empty()) log(TLogLevel::Warning, path + ": " + choice.Clash());
    }

    TServiceCore core(played, log);
    if (!core.Ready()) return kServiceExitSinkError;
    TReferenceService &service = core.Service();
    service.NoteRecording(path);
    if (const std::string error = core.WriteStatus(core.StatusNow()); !error.empty()) {
        log(TLogLevel::Error, error);
        return kServiceExitSinkError;
    }

    log(TLogLevel::Warning, "replaying " + path + " in place of a receiver of " +
                                std::string(StationTable(played.Station).Title) +
                                ": the time sent is the recording's, not this moment's");
    // Once, at the first minute vouched for: how far the recording's time is from this clock,
    // which chronyd must be told to take off (its refclock option "offset").
    bool offsetTold = false;
    service.OnMinute = [&](const TLockMinute &minute, const TReferenceSample &sample) {
        if (offsetTold) return;
        offsetTold = true;
        const double behindS =
            static_cast<double>(sample.SystemNs) * 1e-9 - static_cast<double>(minute.Utc);
        char text[256];
        std::snprintf(text, sizeof text,
                      "the recording's time is %.3f s behind this computer's clock: a chronyd fed "
                      "from it wants \"offset %.3f\" on its refclock line",
                      behindS, behindS);
        log(TLogLevel::Warning, text);
    };

    // Every step at its recorded tick: the 32-bit count is unwrapped (each step moves forward by
    // the difference modulo 2^32) and laid from a moment just after now.
    const std::int64_t startNs = ReadSystemClocks().MonotonicNs + kLeadNs;
    std::int64_t nextStatusNs = startNs + kStatusEveryNs;
    std::int64_t axisMs = 0;
    std::uint32_t lastTick = 0;
    bool first = true, stopped = false;
    std::string statusError;
    TCaptureStep step = firstStep;
    for (bool more = haveFirst; more; more = recording.Steps->Next(step)) {
        if (!first) axisMs += static_cast<std::uint32_t>(step.Tick - lastTick);
        first = false;
        lastTick = step.Tick;
        const std::int64_t stepNs = startNs + axisMs * 1'000'000;
        if (!WaitUntil(stepNs, stopSignals)) {
            stopped = true;
            break;
        }
        service.Step(stepNs, step.Mask);
        if (stepNs >= nextStatusNs) {
            nextStatusNs += kStatusEveryNs;
            const std::string error = core.WriteStatus(core.StatusNow());
            if (error != statusError && !error.empty()) log(TLogLevel::Warning, error);
            statusError = error;
        }
    }

    int exitCode = kServiceExitOk;
    if (const std::optional<TReplayError> fault = recording.Fault(); fault && !stopped) {
        const std::string error = ErrorText(path, *fault);
        service.NoteError(error);
        log(TLogLevel::Error, error);
        exitCode = kServiceExitPortError;
    }
    core.WriteStatus(core.StatusNow(true));
    log(TLogLevel::Info,
        stopped ? "stopped: the replay ended early" : "stopped: the recording ended");
    return exitCode;
}
