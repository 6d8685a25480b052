// The lock benchmark: the exact decoder and the time lock on the same generated signal at a
// ladder of noise levels, every minute of both held against the truth. tools/bench lock runs it.
//   dcf77-bench-lock [--hours H] [--data FILE]
// Prints a table (Markdown) with, per level, the minutes each decoder got right and wrong and
// how far the lock's second 0 lay from the true edge; --data also writes the figures as
// tab-separated lines for the plot. Exits non-zero when the lock reported any wrong minute.

#include "DecoderHarness.h"
#include "LockHarness.h"
#include "RealRecording.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;

struct TLevel {
    const char *Name;
    TNoiseModel Noise;
};

TNoiseModel Model(double spikes, double dropped, double stretched, double fades, double rate,
                  double delay, std::uint64_t seed) {
    TNoiseModel m;
    m.SpikesPerSecond = spikes;
    m.DroppedPulses = dropped;
    m.StretchedPulses = stretched;
    m.FadesPerHour = fades;
    m.RateError = rate;
    m.DelayMs = delay;
    m.Seed = seed;
    return m;
}

// From a clean signal to a receiver that barely hears the transmitter. Every level has some
// rate error, as every real receiver against a computer's tick count has (a PC's is within
// 0.01 %, a real recording here ran 0.06 % off).
const TLevel kLevels[] = {
    {"clean", Model(0, 0, 0, 0, 0.00003, 0, 1)},
    {"1 spike/min", Model(1.0 / 60, 0.002, 0.02, 0.5, -0.00005, 0, 2)},
    {"1 spike/20 s", Model(0.05, 0.005, 0.05, 1, 0.0001, 10, 3)},
    {"1 spike/5 s", Model(0.2, 0.01, 0.1, 2, -0.0006, 20, 4)},
    {"1 spike/s", Model(1, 0.02, 0.1, 4, 0.0006, 30, 5)},
    {"3 spikes/s", Model(3, 0.05, 0.2, 6, -0.003, 40, 6)},
    {"8 spikes/s", Model(8, 0.1, 0.3, 10, 0.005, 50, 7)},
    {"real module (fitted)", RealModuleNoise(8)},
};

struct TFigures {
    long Minutes = 0;
    long DecoderRight = 0, DecoderWrong = 0;
    long LockRight = 0, LockWrong = 0, LockHoldover = 0;
    std::vector<double> EdgeErrors; // |estimated - true| of the lock's right minutes, ms
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

bool SameMinute(const TDcf77TimeRec &t, const TCivilMinute &c) {
    return t.AllOk == 1 && t.Year == c.Year && t.Month == c.Month && t.Day == c.Day &&
           t.DayOfWeek == c.DayOfWeek && t.Hour == c.Hour && t.Minute == c.Minute;
}

TFigures RunLevel(const TLevel &level, double hours, std::int64_t startUnixMs) {
    const TDcf77Signal generator;
    const TGeneratedPulses pulses(generator);
    const TNoisySignal signal(pulses, level.Noise, startUnixMs);
    TFigures figures;

    TFakeLines lines;
    TFakeTicks ticks;
    TDcf77Decoder decoder(lines, FakeClock(ticks, 2026));
    double axisMs = 0;
    decoder.OnData = [&](const TDcf77Rec &data) {
        if (data.Status != StatusComplete) return;
        // A frame completes at the end of the minute that sent it and carries the next one.
        const double sentMs = (axisMs - level.Noise.DelayMs) / (1 + level.Noise.RateError);
        const auto sentMinute =
            static_cast<std::int64_t>(std::floor((startUnixMs + sentMs - 30000) / 60000));
        const TDcf77TimeRec &time = decoder.Time();
        if (SameMinute(time, CivilMinuteAt(sentMinute * 60 + 60)))
            ++figures.DecoderRight;
        else if (time.AllOk == 1)
            ++figures.DecoderWrong;
    };

    TLockRun run;
    const double endMs = hours * 3600 * 1000;
    // Steps of a loaded desktop's poll loop: many a little late, a few after a stall.
    const TStepPlan steps = {5, 0, 0.3, 1, 0.0002, 60, 11};
    std::mt19937 random(steps.Seed);
    std::uniform_real_distribution<double> unit(0, 1);
    for (double next = 0; next < endMs; next += steps.PeriodMs) {
        axisMs = next;
        const double r = unit(random);
        if (r < steps.StallShare)
            axisMs += unit(random) * steps.StallMaxMs;
        else if (r < steps.StallShare + steps.LateShare)
            axisMs += unit(random) * steps.LateMaxMs;
        const std::uint8_t mask = signal.MaskAt(axisMs);
        lines.Mask = mask;
        ticks.Now = static_cast<std::uint32_t>(static_cast<std::int64_t>(axisMs));
        decoder.TimerTick();
        run.Lock.Step(axisMs, mask);
    }

    // The minutes the transmitter sent while the run lasted, on its own clock.
    figures.Minutes = static_cast<long>(
        std::floor((endMs - level.Noise.DelayMs) / (1 + level.Noise.RateError) / 60000));
    for (const TMinuteCheck &c : run.Checked(signal)) {
        if (!c.Right()) {
            ++figures.LockWrong;
            continue;
        }
        ++figures.LockRight;
        if (c.Minute.State == TLockState::Holdover) ++figures.LockHoldover;
        figures.EdgeErrors.push_back(std::fabs(c.Minute.StartMs - c.TrueStartMs));
    }
    return figures;
}

double Share(long part, long whole) {
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0;
}

} // namespace

int main(int argc, char **argv) {
    double hours = 36;
    const char *dataPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--hours") && i + 1 < argc) {
            hours = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--data") && i + 1 < argc) {
            dataPath = argv[++i];
        } else {
            std::fprintf(stderr, "usage: dcf77-bench-lock [--hours H] [--data FILE]\n");
            return 2;
        }
    }
    if (!(hours > 0)) {
        std::fprintf(stderr, "dcf77-bench-lock: --hours wants a positive number\n");
        return 2;
    }
    std::FILE *data = dataPath ? std::fopen(dataPath, "w") : nullptr;
    if (dataPath && !data) {
        std::perror(dataPath);
        return 2;
    }
    if (data)
        std::fprintf(data, "# index\tlevel\tdecoder right %%\tlock right %%\tlock median ms\n");

    // 12:00 UTC on 24 October 2026: the autumn change to CET falls in every level's first day.
    const std::int64_t start = UnixMsOf(sys_days{2026y / October / 24d}, 12h);
    std::printf("%g simulated hours per level, %zu levels (%g days in all)\n\n", hours,
                std::size(kLevels), hours * static_cast<double>(std::size(kLevels)) / 24);
    std::printf("| noise level | minutes | exact decoder right | wrong | lock right | wrong | "
                "of them carried | second 0 error median / 95 %% |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    long lockWrong = 0;
    int index = 0;
    for (const TLevel &level : kLevels) {
        const auto begun = steady_clock::now();
        const TFigures f = RunLevel(level, hours, start);
        const double seconds = duration<double>(steady_clock::now() - begun).count();
        lockWrong += f.LockWrong;
        std::printf("| %s | %ld | %ld (%.1f %%) | %ld | %ld (%.1f %%) | %ld | %ld | %.2f / %.2f ms "
                    "|\n",
                    level.Name, f.Minutes, f.DecoderRight, Share(f.DecoderRight, f.Minutes),
                    f.DecoderWrong, f.LockRight, Share(f.LockRight, f.Minutes), f.LockWrong,
                    f.LockHoldover, Percentile(f.EdgeErrors, 0.5), Percentile(f.EdgeErrors, 0.95));
        std::fflush(stdout);
        std::fprintf(stderr, "dcf77-bench-lock: %s took %.1f s\n", level.Name, seconds);
        if (data)
            std::fprintf(data, "%d\t%s\t%.2f\t%.2f\t%.3f\n", index, level.Name,
                         Share(f.DecoderRight, f.Minutes), Share(f.LockRight, f.Minutes),
                         Percentile(f.EdgeErrors, 0.5));
        ++index;
    }
    if (data) std::fclose(data);

    // The real receiver: its minutes against the recording's truth, the second-0 error against
    // the straight line through its pulse starts.
    const TRealFigures real = RunRealRecording();
    if (!real.Error.empty()) {
        std::fprintf(stderr, "dcf77-bench-lock: %s\n", real.Error.c_str());
        return EXIT_FAILURE;
    }
    lockWrong += real.Wrong;
    std::printf(
        "\n| real recording | complete minutes | lock right, locked | in holdover | wrong | "
        "seconds in holdover | second 0 error median / 95 %% |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    std::printf("| pollin-dcf1-1800s (30 min, analyzer +515 ppm) | %d | %d | %d | %d | %d | %.2f / "
                "%.2f ms |\n",
                real.CompleteMinutes, real.LockedRight, real.HoldoverRight, real.Wrong,
                real.HoldoverSeconds, RealPercentile(real.ErrorsMs, 0.5),
                RealPercentile(real.ErrorsMs, 0.95));
    std::printf("\nwrong minutes from the lock in all: %ld (target 0)\n", lockWrong);
    std::fflush(stdout);
    return lockWrong == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
