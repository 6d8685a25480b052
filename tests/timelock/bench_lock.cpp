// The lock benchmark: the exact decoder and the time lock on the same generated signal at two
// ladders of noise levels, every minute of both held against the truth. tools/bench lock runs it.
//   dcf77-bench-lock [--hours H] [--data FILE] [--floor-data FILE] [--only TEXT] [--station S]
// The noise floor ladder takes exact 5 ms steps of a signal with one flaw at a time (spike
// storms, pulses broken into fragments, a receiver clock off, outages) and their mixtures; the
// desktop ladder polls like a loaded desktop a signal with every flaw a little. Prints a table
// (Markdown) per ladder with, per level, the minutes each decoder got right and wrong, when the
// lock's first right minute came and how far its second 0 lay from the true edge. --data and
// --floor-data write the figures as tab-separated lines for the plots; --only runs the levels
// whose name contains TEXT. --station (msf, wwvb, jjy40, jjy60) runs instead both ladders on
// that station's generated signal through the lock set to it (no exact decoder reads them; no
// --data), and for WWVB the real module's day. Exits non-zero when the lock reported any wrong
// minute.

#include "DecoderHarness.h"
#include "LadderNoise.h"
#include "LockHarness.h"
#include "RealRecording.h"
#include "StationLadder.h"
#include "WwvbDayLock.h"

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
    bool Desktop; // polled like a loaded desktop, or in exact 5 ms steps
    // Where the level lies on the noise floor plots: its drop probability and its spike rate
    // (-1: not on that plot).
    double BrokenShare = -1, SpikeRate = -1;
};

const TLevel kLevels[] = {
    // The noise floor: a clean signal sampled in 5 ms steps, then one flaw at a time.
    {"clean", FloorNoise(0, 0, 0, 0, 101), false, 0, 0},
    {"spikes 1/s", FloorNoise(1, 0, 0, 0, 102), false, -1, 1},
    {"spikes 3/s", FloorNoise(3, 0, 0, 0, 103), false, -1, 3},
    {"spikes 8/s", FloorNoise(8, 0, 0, 0, 104), false, -1, 8},
    {"spikes 12/s", FloorNoise(12, 0, 0, 0, 105), false, -1, 12},
    {"spikes 16/s", FloorNoise(16, 0, 0, 0, 116), false, -1, 16},
    {"broken p = 0.1", FloorNoise(0, 0.1, 0, 0, 106), false, 0.1, -1},
    {"broken p = 0.2", FloorNoise(0, 0.2, 0, 0, 107), false, 0.2, -1},
    {"broken p = 0.3", FloorNoise(0, 0.3, 0, 0, 108), false, 0.3, -1},
    {"broken p = 0.5", FloorNoise(0, 0.5, 0, 0, 109), false, 0.5, -1},
    {"broken p = 0.6", FloorNoise(0, 0.6, 0, 0, 117), false, 0.6, -1},
    {"broken p = 0.7", FloorNoise(0, 0.7, 0, 0, 118), false, 0.7, -1},
    {"clock +250 ppm", FloorNoise(0, 0, 250e-6, 0, 110), false},
    {"clock +500 ppm", FloorNoise(0, 0, 500e-6, 0, 111), false},
    // Mixtures a real module produces: fragments and interference together, and a signal that
    // goes away for minutes and comes back.
    {"broken 0.2 + spikes 1/s", FloorNoise(1, 0.2, 0, 0, 112), false},
    {"broken 0.3 + spikes 3/s", FloorNoise(3, 0.3, 0, 0, 113), false},
    {"outages 3/h", FloorNoise(0, 0, 0, 3, 114), false},
    {"outages 3/h, broken 0.2 + spikes 1/s, +250 ppm", FloorNoise(1, 0.2, 250e-6, 3, 115), false},
    // Beyond the ladder: fragments and interference so heavy that the lock may report nothing,
    // but must never report a wrong minute.
    {"beyond: broken 0.6 + spikes 8/s", FloorNoise(8, 0.6, 0, 0, 119), false},
    {"beyond: broken 0.6 + spikes 12/s", FloorNoise(12, 0.6, 0, 0, 123), false},
    {"beyond: broken 0.6 + spikes 16/s", FloorNoise(16, 0.6, 0, 0, 121), false},
    {"beyond: broken 0.7 + spikes 8/s", FloorNoise(8, 0.7, 0, 0, 122), false},
    {"beyond: broken p = 0.8", FloorNoise(0, 0.8, 0, 0, 125), false},
    {"beyond: spikes 24/s", FloorNoise(24, 0, 0, 0, 124), false},
    // The desktop ladder: from a clean signal to a receiver that barely hears the transmitter.
    // Every level has some rate error, as every real receiver against a computer's tick count
    // has (a PC's is within 0.01 %, a real recording here ran 0.06 % off).
    {"desktop: clean", DesktopNoise(0, 0, 0, 0, 0.00003, 0, 1), true},
    {"desktop: 1 spike/min", DesktopNoise(1.0 / 60, 0.002, 0.02, 0.5, -0.00005, 0, 2), true},
    {"desktop: 1 spike/20 s", DesktopNoise(0.05, 0.005, 0.05, 1, 0.0001, 10, 3), true},
    {"desktop: 1 spike/5 s", DesktopNoise(0.2, 0.01, 0.1, 2, -0.0006, 20, 4), true},
    {"desktop: 1 spike/s", DesktopNoise(1, 0.02, 0.1, 4, 0.0006, 30, 5), true},
    {"desktop: 3 spikes/s", DesktopNoise(3, 0.05, 0.2, 6, -0.003, 40, 6), true},
    {"desktop: 8 spikes/s", DesktopNoise(8, 0.1, 0.3, 10, 0.005, 50, 7), true},
    {"desktop: real module (fitted)", RealModuleNoise(8), true},
};

struct TFigures {
    long Minutes = 0;
    long DecoderRight = 0, DecoderWrong = 0;
    long LockRight = 0, LockWrong = 0, LockHoldover = 0;
    double FirstRightMinutes = -1;  // axis time of the first right minute's second 0
    std::vector<double> EdgeErrors; // |estimated - true| of the lock's right minutes, ms
    // The lock's quality once a minute from the fifth minute on, when its five minutes are full.
    std::vector<double> Qualities;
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
    // A loaded desktop's steps, or exact ones.
    const TStepPlan steps = level.Desktop ? kDesktopSteps : TStepPlan{5, 0, 0, 0, 0, 0, 11};
    std::mt19937 random(steps.Seed);
    std::uniform_real_distribution<double> unit(0, 1);
    double nextQualityMs = 5 * 60000;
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
        if (axisMs >= nextQualityMs) {
            figures.Qualities.push_back(run.Lock.Quality());
            nextQualityMs += 60000;
        }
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
        if (figures.FirstRightMinutes < 0) figures.FirstRightMinutes = c.Minute.StartMs / 60000;
        if (c.Minute.State == TLockState::Holdover) ++figures.LockHoldover;
        figures.EdgeErrors.push_back(std::fabs(c.Minute.StartMs - c.TrueStartMs));
    }
    return figures;
}

double Share(long part, long whole) {
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0;
}

void PrintHeader(const char *title) {
    std::printf("\n%s\n\n", title);
    std::printf("| noise level | minutes | exact decoder right | wrong | lock right | wrong | "
                "of them carried | first right minute | second 0 error median / 95 %% | "
                "quality 10 / 50 / 90 %% |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
}

std::FILE *OpenData(const char *path, const char *header) {
    if (!path) return nullptr;
    std::FILE *file = std::fopen(path, "w");
    if (!file) {
        std::perror(path);
        std::exit(2);
    }
    std::fprintf(file, "%s\n", header);
    return file;
}

// Both ladders on another station's signal, and for WWVB the real day; returns the lock's wrong
// minutes.
long RunOtherStation(TStationId id, double hours, std::int64_t startUnixMs, const char *only,
                     std::FILE *floor) {
    const TStationTable &table = StationTable(id);
    long wrong = 0;
    for (const bool desktop : {false, true}) {
        std::printf(desktop ? "\nThe desktop ladder, polled like a loaded desktop, %s:\n\n"
                            : "\nThe noise floor, exact 5 ms steps, %s:\n\n",
                    std::string(table.Title).c_str());
        std::printf("| noise level | minutes | lock right | wrong | of them carried | first right "
                    "minute | second 0 error median / 95 %% |\n");
        std::printf("|---|---|---|---|---|---|---|\n");
        for (const TLevel &level : kLevels) {
            if (level.Desktop != desktop || (only && !std::strstr(level.Name, only))) continue;
            const auto begun = steady_clock::now();
            const TStationRunFigures f = RunStation(id, level.Noise, hours, startUnixMs,
                                                    desktop ? kDesktopSteps : TStepPlan{});
            wrong += f.Wrong;
            char first[32] = "none";
            if (f.FirstRightMinutes >= 0)
                std::snprintf(first, sizeof first, "%.2f min", f.FirstRightMinutes);
            std::printf("| %s | %ld | %ld (%.1f %%) | %ld | %ld | %s | %.2f / %.2f ms |\n",
                        level.Name, f.Minutes, f.Right, Share(f.Right, f.Minutes), f.Wrong,
                        f.Holdover, first, Percentile(f.EdgeErrors, 0.5),
                        Percentile(f.EdgeErrors, 0.95));
            std::fflush(stdout);
            std::fprintf(stderr, "dcf77-bench-lock: %s took %.1f s\n", level.Name,
                         duration<double>(steady_clock::now() - begun).count());
            if (floor && (level.BrokenShare >= 0 || level.SpikeRate >= 0))
                std::fprintf(floor, "%s\t%g\t%g\t%.2f\t%ld\n", level.Name, level.BrokenShare,
                             level.SpikeRate, Share(f.Right, f.Minutes), f.Wrong);
        }
    }
    if (id != TStationId::Wwvb) return wrong;
    const TWwvbDay &day = ReadWwvbDay();
    if (!day.Error.empty()) {
        std::fprintf(stderr, "dcf77-bench-lock: %s\n", day.Error.c_str());
        std::exit(EXIT_FAILURE);
    }
    const TWwvbDayThroughLock run = PlayWwvbDay(day);
    wrong += run.Wrong;
    std::printf("\n| real recording | whole minutes | lock right | of them carried | wrong | "
                "second 0 after the true second, median (5 %% / 95 %%) |\n");
    std::printf("|---|---|---|---|---|---|\n");
    std::printf("| wwvb-2022-08-14 (24 h, 20 ms samples) | %zu | %d | %d | %d | %.1f (%.1f / %.1f) "
                "ms |\n",
                WwvbMinutes(day).size(), run.Right, run.Holdover, run.Wrong,
                WwvbQuantile(run.OffsetMs, 0.5), WwvbQuantile(run.OffsetMs, 0.05),
                WwvbQuantile(run.OffsetMs, 0.95));
    return wrong;
}

} // namespace

int main(int argc, char **argv) {
    double hours = 36;
    const char *dataPath = nullptr, *floorPath = nullptr, *only = nullptr;
    TStationId station = TStationId::Dcf77;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--hours") && i + 1 < argc) {
            hours = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--data") && i + 1 < argc) {
            dataPath = argv[++i];
        } else if (!std::strcmp(argv[i], "--floor-data") && i + 1 < argc) {
            floorPath = argv[++i];
        } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
            only = argv[++i];
        } else if (!std::strcmp(argv[i], "--station") && i + 1 < argc) {
            const char *name = argv[++i];
            const std::optional<TStationId> named = StationByName(name);
            if (!named) {
                std::fprintf(stderr,
                             "dcf77-bench-lock: --station wants dcf77, msf, wwvb, jjy40 or jjy60, "
                             "not '%s'\n",
                             name);
                return 2;
            }
            station = *named;
        } else {
            std::fprintf(stderr, "usage: dcf77-bench-lock [--hours H] [--data FILE] "
                                 "[--floor-data FILE] [--only TEXT] [--station S]\n");
            return 2;
        }
    }
    if (!(hours > 0)) {
        std::fprintf(stderr, "dcf77-bench-lock: --hours wants a positive number\n");
        return 2;
    }
    std::FILE *data =
        OpenData(dataPath, "# index\tlevel\tdecoder right %\tlock right %\tlock median ms");
    std::FILE *floor = OpenData(floorPath, "# level\tdrop probability\tspikes per second\t"
                                           "lock right %\tlock wrong");

    // 12:00 UTC on 24 October 2026: the autumn change to CET falls in every level's first day.
    const std::int64_t start = UnixMsOf(sys_days{2026y / October / 24d}, 12h);
    std::printf("%g simulated hours per level\n", hours);
    if (station != TStationId::Dcf77) {
        const long wrong = RunOtherStation(station, hours, start, only, floor);
        if (floor) std::fclose(floor);
        std::printf("\nwrong minutes from the lock in all: %ld (target 0)\n", wrong);
        return wrong == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    long lockWrong = 0;
    int index = 0;
    bool desktopBegun = false;
    PrintHeader("The noise floor, exact 5 ms steps:");
    for (const TLevel &level : kLevels) {
        if (only && !std::strstr(level.Name, only)) continue;
        if (level.Desktop && !desktopBegun) {
            PrintHeader("The desktop ladder, polled like a loaded desktop:");
            desktopBegun = true;
        }
        const auto begun = steady_clock::now();
        const TFigures f = RunLevel(level, hours, start);
        const double seconds = duration<double>(steady_clock::now() - begun).count();
        lockWrong += f.LockWrong;
        char first[32] = "none";
        if (f.FirstRightMinutes >= 0)
            std::snprintf(first, sizeof first, "%.2f min", f.FirstRightMinutes);
        std::printf("| %s | %ld | %ld (%.1f %%) | %ld | %ld (%.1f %%) | %ld | %ld | %s | %.2f / "
                    "%.2f ms | %.0f / %.0f / %.0f %% |\n",
                    level.Name, f.Minutes, f.DecoderRight, Share(f.DecoderRight, f.Minutes),
                    f.DecoderWrong, f.LockRight, Share(f.LockRight, f.Minutes), f.LockWrong,
                    f.LockHoldover, first, Percentile(f.EdgeErrors, 0.5),
                    Percentile(f.EdgeErrors, 0.95), 100 * Percentile(f.Qualities, 0.1),
                    100 * Percentile(f.Qualities, 0.5), 100 * Percentile(f.Qualities, 0.9));
        std::fflush(stdout);
        std::fprintf(stderr, "dcf77-bench-lock: %s took %.1f s\n", level.Name, seconds);
        if (data && level.Desktop)
            std::fprintf(data, "%d\t%s\t%.2f\t%.2f\t%.3f\n", index++,
                         level.Name + std::strlen("desktop: "), Share(f.DecoderRight, f.Minutes),
                         Share(f.LockRight, f.Minutes), Percentile(f.EdgeErrors, 0.5));
        if (floor && (level.BrokenShare >= 0 || level.SpikeRate >= 0))
            std::fprintf(floor, "%s\t%g\t%g\t%.2f\t%ld\n", level.Name, level.BrokenShare,
                         level.SpikeRate, Share(f.LockRight, f.Minutes), f.LockWrong);
    }
    if (data) std::fclose(data);
    if (floor) std::fclose(floor);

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
