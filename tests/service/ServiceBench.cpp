// dcf77d against chronyd for a stretch of clean generated signal, run by tools/bench service:
// the offsets chronyd took from dcf77d's samples (its refclocks log) once the time is locked, its
// own estimate of the source, and dcf77d's CPU per minute of polling beside the plain C 5 ms
// poller's, running at the same time on a fake device of its own. With --real, the fake device
// plays the real receiver's recording instead, its edges as recorded with the analyzer's rate
// taken out (so that a second of it lasts a real second), and chronyd is told the constant
// offset between the recording's time (2012) and now.
//   dcf77-bench-service MINUTES POLLER [--real]   prints "name=value" figures

#include "ChronyFixture.h"
#include "GeneratedSignal.h"
#include "ProcessFigures.h"
#include "RealScript.h"
#include "WwvbDay.h"

#include <QThread>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The real WWVB module's best hour (06 UTC) as a script, as RealScript makes the DCF77 one: a
// level change at each sample that differs from the one before, the reduced carrier on CTS.
bool WwvbScript(std::int64_t startMs, TRealScript &real) {
    const TWwvbDay &day = ReadWwvbDay(6, 7);
    if (!day.Error.empty() || day.Seconds.empty()) {
        std::fprintf(stderr, "dcf77-bench-service: %s\n", day.Error.c_str());
        return false;
    }
    std::ostringstream script;
    int mask = -1;
    const std::int64_t firstUtc = day.Seconds.front().Utc;
    for (const TWwvbSecond &second : day.Seconds)
        for (int k = 0; k < kWwvbSamplesPerSecond; ++k) {
            const int now = second.Reduced[static_cast<std::size_t>(k)] ? 1 : 0;
            if (now == mask) continue;
            mask = now;
            script << (second.Utc - firstUtc) * 1000 + k * kWwvbSampleMs << " " << mask << "\n";
        }
    real.Script = QByteArray::fromStdString(script.str());
    real.OffsetSeconds =
        (static_cast<double>(firstUtc) * 1000 - static_cast<double>(startMs)) / 1000;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    const bool wwvb = argc == 4 && std::string(argv[3]) == "--wwvb";
    const bool real = (argc == 4 && std::string(argv[3]) == "--real") || wwvb;
    if (argc != 3 && !real) {
        std::fprintf(stderr, "usage: dcf77-bench-service MINUTES POLLER [--real | --wwvb]\n");
        return 2;
    }
    const int minutes = std::atoi(argv[1]);

    TRealScript recording;
    const std::int64_t scriptAtMs = RealtimeMs() + 2000;
    std::string error;
    if (real &&
        !(wwvb ? WwvbScript(scriptAtMs, recording) : RealScript(scriptAtMs, recording, error))) {
        if (!error.empty()) std::fprintf(stderr, "dcf77-bench-service: %s\n", error.c_str());
        return 1;
    }
    // chronyd takes the constant offset of the recording's time off every sample, and for the
    // WWVB module its delay, 45 ms (the median measured on that day), given as the refclock's
    // offset.
    constexpr double kWwvbModuleDelaySeconds = 0.045;
    const double chronyOffset = -recording.OffsetSeconds + (wwvb ? kWwvbModuleDelaySeconds : 0.0);
    // The refclock line as docs/time-service.md gives it for the station.
    TChronyd chronyd(true,
                     real ? QStringLiteral("offset %1").arg(chronyOffset, 0, 'f', 6) : QString(),
                     wwvb ? QStringLiteral("WWVB") : QStringLiteral("DCF"));
    // Signal for the lock, the run and some to spare; the service never sets the clock here.
    TService service(chronyd.SocketPath(), chronyd.Folder(),
                     {.minutes = minutes + 4,
                      .script = recording.Script,
                      .scriptAtMs = scriptAtMs,
                      .extraArgs = wwvb ? QStringList{"--station", "wwvb"} : QStringList{}});
    // Two and a half minutes for the lock (a minute mark, then a whole minute; WWVB's a minute
    // more, as its frames give the minute they start), then the run.
    QThread::sleep(wwvb ? 210 : 150);

    // The floor: the plain C poller, at the same time as the run so that both meet the same
    // machine, on a device of its own playing the same kind of signal.
    TFakeModemDevice pollerDevice;
    const std::int64_t pollerSignalMs = RealtimeMs() / 60'000 * 60'000;
    pollerDevice.SetScript(GeneratedCapture(pollerSignalMs, (minutes + 2) * 60));
    pollerDevice.AnchorScriptAt(pollerSignalMs);
    QProcess poller;
    poller.setProcessEnvironment(pollerDevice.Environment());
    poller.start(argv[2],
                 {QString::fromStdString(pollerDevice.Path()), QString::number(minutes * 60)});

    const std::int64_t fromUnixS = RealtimeMs() / 1000;
    const double cpuFrom = CpuSeconds(service.Process().processId());
    QThread::sleep(static_cast<unsigned long>(minutes) * 60);
    const double cpu = CpuSeconds(service.Process().processId()) - cpuFrom;
    poller.waitForFinished(60'000);
    const QString pollerOut = QString::fromLocal8Bit(poller.readAllStandardOutput());
    const double pollerCpuPerMinute =
        pollerOut.section("cpu_s_per_min=", 1).section(' ', 0, 0).toDouble();

    const std::vector<double> offsets =
        LoggedOffsets(chronyd.Folder() + "/refclocks.log", fromUnixS, wwvb ? "WWVB" : "DCF");
    double sum = 0, squares = 0;
    for (const double o : offsets)
        sum += o;
    const double mean = offsets.empty() ? 0 : sum / static_cast<double>(offsets.size());
    for (const double o : offsets)
        squares += (o - mean) * (o - mean);
    const double sd =
        offsets.size() > 1 ? std::sqrt(squares / static_cast<double>(offsets.size() - 1)) : 0;

    const QString sources = chronyd.Ask("sources");
    const QString stats = chronyd.Ask("sourcestats");
    const QString tracking = chronyd.Ask("tracking");
    std::printf("samples=%zu mean_offset_ms=%.3f sd_ms=%.3f cpu_s_per_min=%.3f "
                "poller_cpu_s_per_min=%.3f signal_offset_s=%.3f\n",
                offsets.size(), mean * 1000, sd * 1000, cpu / minutes, pollerCpuPerMinute,
                recording.OffsetSeconds);
    std::printf("%s%s%s%s", qPrintable(sources), qPrintable(stats), qPrintable(tracking),
                qPrintable(service.Status()));
    return offsets.empty() ? 1 : 0;
}
