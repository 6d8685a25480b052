// dcf77d against chronyd for a stretch of generated signal, run by tools/bench service-modes: five
// runs at the same time, dcf77d waiting for line changes and polling every 5 ms, each on edges
// at the signal's whole milliseconds (a constant distance from a poller's grid) and on edges
// moved by a random fraction of a millisecond, and dcf77d on a line of the fake GPIO chip (the
// kernel's edge timestamps) on edges at random fractions. For each, the offsets chronyd took from
// dcf77d's samples (its refclocks log) once the time is locked, and dcf77d's CPU per minute and
// wake-ups per second (its threads' context switches); beside them the plain C 5 ms poller and the
// plain C program that waits for each edge, running at the same time on fake devices of their own.
//   dcf77-bench-service-modes MINUTES POLLER WAITER   prints one "name=value" line per run

#include "ChronyFixture.h"
#include "GeneratedSignal.h"
#include "ProcessFigures.h"

#include <QDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

struct TRunMode {
    const char *Name;
    bool Polled;
    double EdgeJitterMs;
    bool Gpio = false;
};

struct TMeasuredRun {
    TMeasuredRun(const TRunMode &mode, int minutes)
        : Mode(mode), Chronyd(true), Service(Chronyd.SocketPath(), Chronyd.Folder(),
                                             {.minutes = minutes + 4,
                                              .refuseLineWaits = mode.Polled,
                                              .edgeJitterMs = mode.EdgeJitterMs,
                                              .gpio = mode.Gpio}) {}
    TRunMode Mode;
    TChronyd Chronyd;
    TService Service;
    double CpuFrom = 0;
    long long SwitchesFrom = 0;
};

// A plain C program on a fake device of its own playing the same kind of signal. The device is
// configured through the environment, which the next device's set-up replaces: the process is
// started at once.
std::unique_ptr<TFakeModemDevice> StartFloor(QProcess &process, const char *program, int seconds) {
    auto device = std::make_unique<TFakeModemDevice>();
    const std::int64_t signalMs = RealtimeMs() / 60'000 * 60'000;
    device->SetScript(GeneratedCapture(signalMs, seconds + 120));
    device->AnchorScriptAt(signalMs);
    process.setProcessEnvironment(device->Environment());
    process.start(program, {QString::fromStdString(device->Path()), QString::number(seconds)});
    return device;
}

// The fake GPIO chip's thread, which delivers the edges as the kernel would.
constexpr const char *kFakeChipThread = "fake-gpio-chip";

double Figure(const QString &output, const char *name) {
    return output.section(QString(name) + "=", 1).section(' ', 0, 0).toDouble();
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: dcf77-bench-service-modes MINUTES POLLER WAITER\n");
        return 2;
    }
    const int minutes = std::atoi(argv[1]);
    const TRunMode modes[] = {
        {"edges_whole_ms", false, 0},
        {"polled_whole_ms", true, 0},
        {"edges_random_sub_ms", false, 1.0},
        {"polled_random_sub_ms", true, 1.0},
        {"gpio_random_sub_ms", false, 1.0, true},
    };
    std::vector<std::unique_ptr<TMeasuredRun>> runs;
    for (const TRunMode &mode : modes)
        runs.push_back(std::make_unique<TMeasuredRun>(mode, minutes));
    // Two and a half minutes for the lock (a minute mark, then a whole minute), then the run.
    QThread::sleep(150);

    // The floors, at the same time as the runs so that all meet the same machine.
    QProcess poller, waiter;
    const auto pollerDevice = StartFloor(poller, argv[2], minutes * 60);
    const auto waiterDevice = StartFloor(waiter, argv[3], minutes * 60);

    const std::int64_t fromUnixS = RealtimeMs() / 1000;
    // On the fake GPIO chip, the chip's own thread stands for the kernel: left out.
    const auto cpu = [](TMeasuredRun &run) {
        return CpuSeconds(run.Service.Process().processId(), kFakeChipThread, true);
    };
    const auto switches = [](TMeasuredRun &run) {
        return ContextSwitches(run.Service.Process().processId(), kFakeChipThread, true);
    };
    for (auto &run : runs) {
        run->CpuFrom = cpu(*run);
        run->SwitchesFrom = switches(*run);
    }
    QThread::sleep(static_cast<unsigned long>(minutes) * 60);
    bool allSampled = true;
    for (auto &run : runs) {
        const double cpuUsed = cpu(*run) - run->CpuFrom;
        const long long switched = switches(*run) - run->SwitchesFrom;
        const std::vector<double> offsets =
            LoggedOffsets(run->Chronyd.Folder() + "/refclocks.log", fromUnixS);
        double sum = 0, squares = 0;
        for (const double o : offsets)
            sum += o;
        const double mean = offsets.empty() ? 0 : sum / static_cast<double>(offsets.size());
        for (const double o : offsets)
            squares += (o - mean) * (o - mean);
        const double sd =
            offsets.size() > 1 ? std::sqrt(squares / static_cast<double>(offsets.size() - 1)) : 0;
        std::printf("run=%s samples=%zu mean_offset_ms=%.3f sd_ms=%.3f cpu_s_per_min=%.4f "
                    "wakeups_per_s=%.1f\n",
                    run->Mode.Name, offsets.size(), mean * 1000, sd * 1000, cpuUsed / minutes,
                    static_cast<double>(switched) / (minutes * 60.0));
        allSampled = allSampled && !offsets.empty();
    }
    poller.waitForFinished(60'000);
    // The waiter ends at the first edge after its time.
    waiter.waitForFinished(60'000);
    const QString pollerOut = QString::fromLocal8Bit(poller.readAllStandardOutput());
    const QString waiterOut = QString::fromLocal8Bit(waiter.readAllStandardOutput());
    std::printf("run=c_poller cpu_s_per_min=%.4f wakeups_per_s=%.1f\n",
                Figure(pollerOut, "cpu_s_per_min"), Figure(pollerOut, "steps") / (minutes * 60.0));
    std::printf("run=c_waiter cpu_s_per_min=%.4f wakeups_per_s=%.1f\n",
                Figure(waiterOut, "cpu_s_per_min"),
                Figure(waiterOut, "wakeups") / (minutes * 60.0));
    return allSampled ? 0 : 1;
}
